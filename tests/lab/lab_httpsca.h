#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace lab {

// A server certificate with its private key, as objects and as PEM text.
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

    // Adds this authority to the trusted ones of the process's default TLS configuration, which
    // every later connection starts from.
    void trustInThisProcess() const;

    struct Keys;

private:
    Keys *m_keys = nullptr;
    QSslCertificate m_certificate;
};

} // namespace lab
