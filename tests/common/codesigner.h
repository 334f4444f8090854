#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include "tests/common/pebuilder.h"
#include "tests/lab/lab_httpsca.h"

// Signs Windows images made at test time with osslsigncode (Debian's package), the way a
// release build signs them, with certificates of a test certificate authority.
class CodeSigner
{
public:
    // Distinct file versions, so that no two unsigned images of a test are the same bytes.
    static QByteArray unsignedImage(quint16 build = 1)
    {
        return PeBuilder().setFileVersion(12, 1, build, 0).build();
    }

    static QString tool() { return QStandardPaths::findExecutable(QStringLiteral("osslsigncode")); }

    // Signs `image` with `identity` and returns the signed bytes; empty when signing failed.
    QByteArray sign(const QByteArray &image, const lab::ServerIdentity &identity)
    {
        const QString input = m_dir.filePath(QStringLiteral("in.exe"));
        const QString output = m_dir.filePath(QStringLiteral("out.exe"));
        const QString certificate = m_dir.filePath(QStringLiteral("signer.pem"));
        const QString key = m_dir.filePath(QStringLiteral("signer.key"));
        QFile::remove(output);
        if (!write(input, image) || !identity.writePem(certificate, key))
            return QByteArray();
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(tool(),
                      {QStringLiteral("sign"), QStringLiteral("-certs"), certificate,
                       QStringLiteral("-key"), key, QStringLiteral("-h"), QStringLiteral("sha256"),
                       QStringLiteral("-in"), input, QStringLiteral("-out"), output});
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            qWarning("osslsigncode: %s", process.readAll().constData());
            return QByteArray();
        }
        QFile signedFile(output);
        return signedFile.open(QIODevice::ReadOnly) ? signedFile.readAll() : QByteArray();
    }

    static bool write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size();
    }

private:
    QTemporaryDir m_dir;
};
