// The suite environment's integrity check over a generated installation (about 2,000 files,
// 400 MiB, page cache warm) against the read floor, the time to merely read the same bytes
// the same way in the same run; the same walk with zlib's CRC-32, which shows why the check
// uses libdeflate's; and the parse of a 50,000-line checksum list. Prints rows of the table of
// bench/run.sh.
//   bench_integrity [scratch folder]   (default: the system's temporary folder)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <zlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "diagnosis/system/korvoenvironmentdiagnosis.h"
#include "suite/kcrcmapreader.h"
#include "suite/kfilecrc.h"

namespace {

constexpr int kFiles = 2000;
constexpr qint64 kTotalBytes = 400ll * 1024 * 1024;
constexpr int kListLines = 50000;
constexpr int kRuns = 7;
// The reads of the floor: the check's own, and the 4 KiB blocks of a plain reader.
constexpr qint64 kCheckBlock = filecrc::kReadBlockSize;
constexpr qint64 kSmallBlock = 4096;

struct Tree
{
    QString root;
    QStringList files; // relative, "\"-separated
    qint64 bytes = 0;
};

// File sizes as an installation has them: most small, a few large, 400 MiB in all.
std::vector<qint64> fileSizes()
{
    std::mt19937 random(20260101);
    std::lognormal_distribution<double> shape(10.0, 1.6);
    std::vector<double> raw(kFiles);
    double sum = 0;
    for (double &size : raw)
        sum += size = shape(random);
    std::vector<qint64> sizes;
    for (const double size : raw)
        sizes.push_back(std::max<qint64>(1, qint64(size / sum * double(kTotalBytes))));
    return sizes;
}

QString relativePath(int index)
{
    static const char *const folders[] = {"office6", "office6\\addons\\lumo\\res",
                                          "office6\\addons\\cef", "office6\\plugins"};
    static const char *const endings[] = {".dll", ".exe", ".pak", ".dll"};
    return QStringLiteral("%1\\file%2%3")
        .arg(QLatin1String(folders[index % 4]))
        .arg(index)
        .arg(QLatin1String(endings[index % 4]));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString onDisk(const QString &root, const QString &relative)
{
    return root + QLatin1Char('/') + QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool generate(Tree &tree)
{
    std::mt19937_64 random(42);
    QList<QPair<QString, quint32>> list;
    const std::vector<qint64> sizes = fileSizes();
    for (int i = 0; i < kFiles; ++i) {
        QByteArray bytes(int(sizes[std::size_t(i)]), Qt::Uninitialized);
        for (int at = 0; at + 8 <= bytes.size(); at += 8) {
            const quint64 value = random();
            std::memcpy(bytes.data() + at, &value, 8);
        }
        const QString relative = relativePath(i);
        if (!writeFile(onDisk(tree.root, relative), bytes))
            return false;
        tree.files.append(relative);
        tree.bytes += bytes.size();
        list.append(
            {relative, filecrc::crc32Update(0, bytes.constData(), std::size_t(bytes.size()))});
    }
    return writeFile(onDisk(tree.root, QStringLiteral("utility\\crcmap.dat")),
                     KCrcMapReader::encode(list));
}

// Reads every file in blocks of `blockSize` as the check does, handing each block to `sum`.
bool readTree(const Tree &tree, qint64 blockSize,
              const std::function<void(const char *, qint64)> &sum)
{
    const std::unique_ptr<char[]> block(new char[std::size_t(blockSize)]);
    for (const QString &relative : tree.files) {
        QFile file(onDisk(tree.root, relative));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        for (qint64 got; (got = file.read(block.get(), blockSize)) > 0;)
            sum(block.get(), got);
    }
    return true;
}

// The fastest of kRuns runs of each, in milliseconds, the runs taken in turns so that a
// disturbance of the shared machine falls on all of them alike; the fastest run is the one
// least disturbed. Empty when a run failed.
std::vector<double> fastest(const std::vector<std::function<bool()>> &runs)
{
    std::vector<double> best(runs.size(), 1e300);
    for (int round = 0; round < kRuns; ++round) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            if (!runs[i]())
                return {};
            best[i] = std::min(best[i], double(timer.nsecsElapsed()) / 1e6);
        }
    }
    return best;
}

// A row of bench/run.sh's table: benchmark, measured, peer or floor, ratio, goal.
void printRow(const char *name, double ms, qint64 bytes, double floorMs)
{
    const double gbPerSecond = double(bytes) / (ms / 1e3) / 1e9;
    if (floorMs > 0)
        std::printf("| %s | %.1f ms, %.2f GB/s | read floor %.1f ms | %.2f | |\n", name, ms,
                    gbPerSecond, floorMs, ms / floorMs);
    else
        std::printf("| %s | %.1f ms, %.2f GB/s | - | - | |\n", name, ms, gbPerSecond);
}

bool benchIntegrity(const QString &scratch)
{
    Tree tree;
    tree.root = scratch + QStringLiteral("/install");
    if (!generate(tree))
        return false;
    quint64 sink = 0;
    const auto touch = [&sink](const char *data, qint64 size) {
        sink += quint8(data[size - 1]);
    };
    // Warms the page cache.
    readTree(tree, kCheckBlock, touch);

    const KOrvoEnvironmentDiagnosis diagnosis;
    const std::vector<double> ms = fastest({
        [&tree, &touch] { return readTree(tree, kCheckBlock, touch); },
        [&diagnosis, &tree] { return diagnosis.installIntegrityOk(tree.root); },
        [&tree, &sink] {
            uLong crc = 0;
            const bool read = readTree(tree, kCheckBlock, [&crc](const char *data, qint64 size) {
                crc = crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(size));
            });
            sink += crc;
            return read;
        },
        [&tree, &touch] { return readTree(tree, kSmallBlock, touch); },
    });
    if (ms.empty())
        return false;
    const QByteArray floorName = QStringLiteral("read floor: %1 files, %2 MiB, %3 KiB reads")
                                     .arg(kFiles)
                                     .arg(double(tree.bytes) / 1048576.0, 0, 'f', 0)
                                     .arg(kCheckBlock / 1024)
                                     .toUtf8();
    printRow(floorName.constData(), ms[0], tree.bytes, 0);
    printRow("integrity check (libdeflate CRC-32, list parse included)", ms[1], tree.bytes, ms[0]);
    printRow("the same walk with zlib's crc32", ms[2], tree.bytes, ms[0]);
    printRow("the same bytes read in 4 KiB blocks", ms[3], tree.bytes, ms[0]);
    return sink != 1;
}

bool benchListParse(const QString &scratch)
{
    QList<QPair<QString, quint32>> lines;
    for (int i = 0; i < kListLines; ++i)
        lines.append(
            {QStringLiteral("office6\\addons\\lumo\\res\\module%1\\file%2.dll").arg(i % 97).arg(i),
             quint32(i) * 2654435761u});
    const QString path = scratch + QStringLiteral("/crcmap-50000.dat");
    const QByteArray bytes = KCrcMapReader::encode(lines);
    if (!writeFile(path, bytes))
        return false;
    KCrcMap map;
    const std::vector<double> ms = fastest({[&path, &map] {
        return KCrcMapReader::load(path, map) && map.size() == kListLines;
    }});
    if (ms.empty())
        return false;
    printRow("checksum list parse, 50,000 lines", ms[0], bytes.size(), 0);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString base = app.arguments().value(1, QDir::tempPath());
    QTemporaryDir scratch(base + QStringLiteral("/nimbrel-bench-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_integrity: cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    if (!benchIntegrity(scratch.path()) || !benchListParse(scratch.path())) {
        std::fprintf(stderr, "bench_integrity: a run failed\n");
        return 1;
    }
    return 0;
}
