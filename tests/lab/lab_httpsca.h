#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace lab {

// A certificate with its private key, as objects and as PEM text.
struct ServerIdentity
{
    QSslCertificate certificate;
    QSslKey key;
    QByteArray certificatePem;
    QByteArray keyPem;

    bool isValid() const { return !certificate.isNull() && !key.isNull(); }
    // Writes the two PEM files (for servers outside this process, such as nginx).
    bool writePem(const QString &certificateFile, const QString &keyFile) const;
};

// A certificate authority made at test time (P-256 keys, valid from an hour ago for two days),
// and the server certificates it signs.
class TestCertificateAuthority
{
public:
    explicit TestCertificateAuthority(const QString &commonName);
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority &) = delete;
    TestCertificateAuthority &operator=(const TestCertificateAuthority &) = delete;

    bool isValid() const;
    QSslCertificate certificate() const;

    // A certificate for "localhost", 127.0.0.1 and ::1, signed by this authority.
    ServerIdentity issueServerIdentity() const;

    // Subject attributes in order, by their short names ("CN", "O", "OU", "emailAddress", "C").
    using Subject = QList<QPair<QByteArray, QString>>;
    // A code-signing certificate with this subject, signed by this authority. With
    // `alternativeEmail`, the subject alternative name carries that e-mail address; with
    // `extendedKeyUsage` other than "codeSigning" it is meant for something else.
    ServerIdentity issueCodeSigningIdentity(const Subject &subject,
                                            const QString &alternativeEmail = QString(),
                                            const char *extendedKeyUsage = "codeSigning") const;

    // This authority's own self-signed certificate and key, to sign with it directly.
    ServerIdentity ownIdentity() const;

    // Adds this authority to the trusted ones of the process's default TLS configuration, which
    // every later connection starts from.
    void trustInThisProcess() const;

    struct Keys;

private:
    // A certificate for a new key, with `subject` and the extensions (NID, configuration
    // text), signed by this authority.
    ServerIdentity issue(const Subject &subject,
                         const QList<QPair<int, QByteArray>> &extensions) const;

    Keys *m_keys = nullptr;
    QSslCertificate m_certificate;
};

} // namespace lab
