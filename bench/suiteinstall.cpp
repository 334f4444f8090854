// A sound installation of the suite for the lab pass, in the stores of the environment
// (XDG_CONFIG_HOME, XDG_DATA_HOME, NIMBREL_MACHINE_STORE): the settings record, the folders the
// account library and the cloud files cache write to, the required files with the launcher
// signed by the vendor, and the checksum list written by the project's own writer. Prints the
// certificate of the authority that signed the launcher, which the lab must trust.
//
//   nimbrel-bench-suite FOLDER CHECKSUM-WRITER > authority.pem
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include "runtime/kcommonsettings.h"
#include "suite/ksuitefacts.h"
#include "tests/common/codesigner.h"
#include "tests/lab/lab_httpsca.h"

namespace {

const char kVersion[] = "12.1.0.1";
const char kVendorName[] = "Marrendell Quenlow Office Software Co.,Ltd";

bool writeChecksumList(const QString &writer, const QString &installRoot)
{
    QProcess process;
    process.start(writer, {installRoot});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: nimbrel-bench-suite FOLDER CHECKSUM-WRITER\n");
        return 2;
    }
    const QString root = QDir(arguments[1]).absoluteFilePath(QLatin1String(kVersion));
    lab::TestCertificateAuthority authority(QStringLiteral("Bench Code Signing Root"));
    CodeSigner signer;
    const QByteArray launcher =
        signer.sign(CodeSigner::unsignedImage(2),
                    authority.issueCodeSigningIdentity({{"CN", QLatin1String(kVendorName)}}));
    const bool written =
        !launcher.isEmpty() &&
        CodeSigner::write(root + QStringLiteral("/../vexlaunch.exe"), launcher) &&
        CodeSigner::write(root + QStringLiteral("/office6/klumoaccountsdk.dll"),
                          CodeSigner::unsignedImage(1)) &&
        CodeSigner::write(root + QStringLiteral("/office6/addons/lumo/page.html"), "<html>") &&
        QDir().mkpath(suitefacts::cloudFilesFolder() +
                      QStringLiteral("/userdata/lumo/filecache")) &&
        QDir().mkpath(suitefacts::accountLibraryDataFolder()) &&
        writeChecksumList(arguments[2], root);
    if (!written) {
        std::fprintf(stderr, "nimbrel-bench-suite: the installation could not be written\n");
        return 1;
    }
    {
        tessrt::KCommonSettings settings;
        settings.setValue(QStringLiteral("InstallRoot"), QDir::toNativeSeparators(root));
        settings.setValue(QStringLiteral("Version"), QLatin1String(kVersion));
    }
    const QByteArray pem = authority.certificate().toPem();
    std::fwrite(pem.constData(), 1, static_cast<std::size_t>(pem.size()), stdout);
    return 0;
}
