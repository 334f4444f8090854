/*
 * Reads a file whole and hands its bytes to the platform Authenticode layer, first for the
 * signer's display name and then for trust against chosen anchors. isSignedByVendor reads the file
 * once and judges both the name and the chain on that same image.
 */
#include "diagnosis/system/kcodesigning.h"

#include <optional>

#include <QFile>

#include "platform/authenticode.h"

namespace codesigning {

namespace {

// Larger files are no suite module; they are not read into memory.
constexpr qint64 kMaxImageSize = 512ll * 1024 * 1024;

QByteArray readImage(const QString &path)
{
    QFile file(path);
    // An unopenable file and one larger than 512 MiB both give an empty image rather than an
    // error.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImageSize)
        return QByteArray();
    return file.readAll();
}

const std::uint8_t *bytesOf(const QByteArray &image)
{
    return reinterpret_cast<const std::uint8_t *>(image.constData());
}

// Converts the Qt trust store into the platform's anchors. File paths go through
// QFile::encodeName, the local 8-bit file-name encoding.
platform::authenticode::TrustAnchors anchorsOf(const TrustStore &trust)
{
    platform::authenticode::TrustAnchors anchors;
    anchors.systemStore = trust.systemStore;
    for (const QString &file : trust.certificateFiles)
        anchors.certificateFiles.push_back(QFile::encodeName(file).toStdString());
    return anchors;
}

std::optional<QString> signerNameOf(const QByteArray &image)
{
    const auto name = platform::authenticode::signerName(bytesOf(image), std::size_t(image.size()));
    if (!name)
        return std::nullopt;
    return QString::fromStdString(*name);
}

} // namespace

// The two entries differ only in a space and a trailing period. Because names are compared whole,
// any other spelling fails.
const QStringList &vendorSignerNames()
{
    static const QStringList names = {
        QStringLiteral("Marrendell Quenlow Office Software Co.,Ltd"),
        QStringLiteral("Marrendell Quenlow Office Software Co., Ltd."),
    };
    return names;
}

// Reads the file separately from isSignedByVendor. A name obtained here says nothing about trust.
bool signerName(const QString &path, QString &out)
{
    const auto name = signerNameOf(readImage(path));
    if (!name)
        return false;
    out = *name;
    return true;
}

bool isSignedByVendor(const QString &path, const TrustStore &trust)
{
    const QByteArray image = readImage(path);
    const auto name = signerNameOf(image);
    // Short-circuits in this order. The costlier chain check runs only for a file that has a
    // vendor name; any other signer returns false before it.
    return name && vendorSignerNames().contains(*name, Qt::CaseSensitive) &&
           platform::authenticode::isSignatureTrusted(bytesOf(image), std::size_t(image.size()),
                                                      anchorsOf(trust));
}

} // namespace codesigning
