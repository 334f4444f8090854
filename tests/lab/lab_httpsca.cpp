/*
 * Builds a throwaway certificate authority with OpenSSL and issues certificates from it for Qt's
 * TLS classes. The constructor makes a P-256 key and a self-signed CA certificate, kept as raw
 * OpenSSL objects in Keys. issue() makes a fresh key for each certificate, fills subject, serial
 * and validity through newCertificate(), copies the issuer name from the CA, adds the requested
 * extensions with the CA as issuer context, and signs with the CA key. Results leave as PEM text
 * and as QSslCertificate and QSslKey parsed from that PEM, and every issuing call first checks
 * isValid().
 */
#include "tests/lab/lab_httpsca.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSslConfiguration>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace lab {

// Owned by the authority and freed in its destructor; either pointer stays null when construction
// stopped early.
struct TestCertificateAuthority::Keys
{
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
};

namespace {

// Backdating notBefore by 3600 s makes a certificate issued now already valid to a peer whose
// clock runs up to an hour behind.
constexpr long kValidBefore = 3600;       // seconds before now
// 2 * 24 * 3600 = 172800 s, so notAfter lands two days after issue.
constexpr long kValidFor = 2 * 24 * 3600; // seconds after now

// Certificates of one process must not share serial numbers with their issuer's others.
QAtomicInteger<long> g_serial(1);

// Builds one extension from OpenSSL's configuration text, such as "critical,CA:TRUE", and appends
// it; false when the text cannot be turned into an extension or adding fails.
bool addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    // No configuration database, so every value must be complete in the text itself.
    X509V3_set_ctx_nodb(&context);
    // Naming issuer and subject here is what lets values such as "keyid" and "hash" be computed
    // from their keys.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // The local extension is freed whether or not adding succeeded.
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for `key` with `subject`, not yet signed; the issuer's name is set later.
X509 *newCertificate(EVP_PKEY *key, const TestCertificateAuthority::Subject &subject)
{
    X509 *certificate = X509_new();
    if (!certificate)
        return nullptr;
    // Turns false at the first attribute OpenSSL rejects, such as an unknown short name, and the
    // && skips the remaining ones.
    bool named = true;
    X509_NAME *name = X509_get_subject_name(certificate);
    for (const auto &attribute : subject) {
        const QByteArray value = attribute.second.toUtf8();
        named = named && X509_NAME_add_entry_by_txt(
                             name, attribute.first.constData(), MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char *>(value.constData()),
                             value.size(), -1, 0) == 1;
    }
    // Version value 2 means X.509 v3, which extensions need. Serials come from g_serial, so in one
    // process they run 1, 2, 3 and never repeat. Any failing step frees the half-built certificate
    // and returns null.
    if (!named || X509_set_version(certificate, 2) != 1 ||
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), g_serial.fetchAndAddRelaxed(1)) != 1 ||
        !X509_gmtime_adj(X509_getm_notBefore(certificate), -kValidBefore) ||
        !X509_gmtime_adj(X509_getm_notAfter(certificate), kValidFor) ||
        X509_set_pubkey(certificate, key) != 1) {
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}

// A subject with a single CN attribute, used for the authority itself.
X509 *newCertificate(EVP_PKEY *key, const QString &commonName)
{
    return newCertificate(key, {{QByteArrayLiteral("CN"), commonName}});
}

// Serializes through a memory BIO; the QByteArray takes its own copy of the bytes before BIO_free
// releases the buffer. Empty when the BIO cannot be made or writing fails.
QByteArray certificatePem(X509 *certificate)
{
    BIO *bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (bio && PEM_write_bio_X509(bio, certificate) == 1) {
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        pem = QByteArray(data, int(size));
    }
    BIO_free(bio);
    return pem;
}

// As certificatePem, for the private key, written without cipher or passphrase.
QByteArray keyPem(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        pem = QByteArray(data, int(size));
    }
    BIO_free(bio);
    return pem;
}

} // namespace

// The key file is opened only after the certificate was written whole; a failed open or a short
// write of either file gives false.
bool ServerIdentity::writePem(const QString &certificateFile, const QString &keyFile) const
{
    QFile certificateOut(certificateFile);
    QFile keyOut(keyFile);
    return certificateOut.open(QIODevice::WriteOnly) &&
           certificateOut.write(certificatePem) == certificatePem.size() &&
           keyOut.open(QIODevice::WriteOnly) && keyOut.write(keyPem) == keyPem.size();
}

// Self-signed: the issuer name is the subject name, and addExtension gets the certificate as its
// own issuer. On any failure the constructor returns with m_certificate null, so isValid() is
// false; a key already made stays in m_keys for the destructor to free.
TestCertificateAuthority::TestCertificateAuthority(const QString &commonName)
    : m_keys(new Keys)
{
    m_keys->key = EVP_EC_gen("P-256");
    if (!m_keys->key)
        return;
    X509 *certificate = newCertificate(m_keys->key, commonName);
    if (!certificate)
        return;
    if (X509_set_issuer_name(certificate, X509_get_subject_name(certificate)) != 1 ||
        !addExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !addExtension(certificate, certificate, NID_subject_key_identifier, "hash") ||
        X509_sign(certificate, m_keys->key, EVP_sha256()) == 0) {
        X509_free(certificate);
        return;
    }
    m_keys->certificate = certificate;
    // Set last, so it is non-null only after signing succeeded.
    m_certificate = QSslCertificate(certificatePem(certificate), QSsl::Pem);
}

TestCertificateAuthority::~TestCertificateAuthority()
{
    X509_free(m_keys->certificate);
    EVP_PKEY_free(m_keys->key);
    delete m_keys;
}

bool TestCertificateAuthority::isValid() const
{
    return !m_certificate.isNull();
}

QSslCertificate TestCertificateAuthority::certificate() const
{
    return m_certificate;
}

// Alternative names cover the name and both loopback addresses, so a client using any of the three
// matches. "keyid" is read from the subject key identifier the constructor put on the CA.
ServerIdentity TestCertificateAuthority::issueServerIdentity() const
{
    return issue({{QByteArrayLiteral("CN"), QStringLiteral("localhost")}},
                 {{NID_basic_constraints, "CA:FALSE"},
                  {NID_key_usage, "critical,digitalSignature"},
                  {NID_ext_key_usage, "serverAuth"},
                  {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1"},
                  {NID_authority_key_identifier, "keyid"}});
}

ServerIdentity TestCertificateAuthority::issueCodeSigningIdentity(
    const Subject &subject, const QString &alternativeEmail, const char *extendedKeyUsage) const
{
    QList<QPair<int, QByteArray>> extensions = {{NID_basic_constraints, "CA:FALSE"},
                                                {NID_key_usage, "critical,digitalSignature"},
                                                {NID_ext_key_usage, extendedKeyUsage},
                                                {NID_authority_key_identifier, "keyid"}};
    // Without an address no subject alternative name extension is added at all.
    if (!alternativeEmail.isEmpty())
        extensions.append({NID_subject_alt_name, "email:" + alternativeEmail.toUtf8()});
    return issue(subject, extensions);
}

// Returns an empty identity, with isValid() false, when the authority is invalid or any step
// fails; once one extension fails the && skips the rest. The new key and certificate are freed
// here in every case, so only their PEM text and the Qt objects parsed from it leave.
ServerIdentity
TestCertificateAuthority::issue(const Subject &subject,
                                const QList<QPair<int, QByteArray>> &extensions) const
{
    ServerIdentity identity;
    if (!isValid())
        return identity;
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = key ? newCertificate(key, subject) : nullptr;
    X509 *issuer = m_keys->certificate;
    bool built =
        certificate && X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) == 1;
    for (const auto &extension : extensions)
        built = built &&
                addExtension(certificate, issuer, extension.first, extension.second.constData());
    if (built && X509_sign(certificate, m_keys->key, EVP_sha256()) != 0) {
        identity.certificatePem = certificatePem(certificate);
        identity.keyPem = keyPem(key);
        identity.certificate = QSslCertificate(identity.certificatePem, QSsl::Pem);
        identity.key = QSslKey(identity.keyPem, QSsl::Ec, QSsl::Pem);
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return identity;
}

// Empty when the authority is invalid; otherwise the key is rebuilt from its PEM text like an
// issued one.
ServerIdentity TestCertificateAuthority::ownIdentity() const
{
    ServerIdentity identity;
    if (!isValid())
        return identity;
    identity.certificatePem = certificatePem(m_keys->certificate);
    identity.keyPem = keyPem(m_keys->key);
    identity.certificate = m_certificate;
    identity.key = QSslKey(identity.keyPem, QSsl::Ec, QSsl::Pem);
    return identity;
}

void TestCertificateAuthority::trustInThisProcess() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace lab
