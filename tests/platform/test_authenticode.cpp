/*
 * Tests the file-backed signature reader on images built and signed during the run. initTestCase
 * builds one PE image and has it signed with a code-signing certificate from a test authority. It
 * also writes that authority's certificate into a temporary folder, where it serves as the only
 * trust anchor. The data functions derive variants from that signed image by rewriting single
 * bytes or fields at offsets taken from the builder's layout. The test functions pass each variant
 * to signerName and isSignatureTrusted through exact-size copies, and the malformed rows also
 * require an empty OpenSSL error queue afterwards.
 */
#include <vector>

#include <openssl/err.h>

#include <QTemporaryDir>
#include <QTest>

#include "platform/authenticode.h"
#include "tests/common/codesigner.h"
#include "tests/lab/lab_httpsca.h"

namespace authenticode = platform::authenticode;

namespace {

const QString kVendorName = QStringLiteral("Marrendell Quenlow Office Software Co.,Ltd");
// Differs from kVendorName only in spacing and punctuation, so a row can show that the name comes
// back as written.
const QString kOtherVendorName = QStringLiteral("Marrendell Quenlow Office Software Co., Ltd.");

// Runs on a copy of exactly the image's size, so that a read past its end is a read outside
// the allocation (which AddressSanitizer reports).
QString nameOf(const QByteArray &image)
{
    const std::vector<std::uint8_t> bytes(image.begin(), image.end());
    const auto name = authenticode::signerName(bytes.data(), bytes.size());
    return name ? QString::fromStdString(*name) : QStringLiteral("<none>");
}

// The same exact-size copy as nameOf, for the trust check.
bool trusted(const QByteArray &image, const authenticode::TrustAnchors &anchors)
{
    const std::vector<std::uint8_t> bytes(image.begin(), image.end());
    return authenticode::isSignatureTrusted(bytes.data(), bytes.size(), anchors);
}

// Toggles the lowest bit of one byte; the image is taken by value, so the caller's copy is
// unchanged.
QByteArray withByteFlipped(QByteArray image, int offset)
{
    image[offset] = char(image.at(offset) ^ 0x01);
    return image;
}

// The first digest algorithm the signature lists (SHA-256, first in its SignedData) turned into
// an identifier that names none.
QByteArray withUnknownDigest(QByteArray image)
{
    const QByteArray sha256 = QByteArray::fromHex("0609608648016503040201");
    const int at = image.indexOf(sha256);
    // An empty result reaches trust(), whose non-empty check then fails the row rather than
    // testing an unsigned image.
    if (at < 0)
        return QByteArray();
    // Only the identifier's last byte changes, so its length and every enclosing DER length stay
    // consistent and only the algorithm becomes unknown.
    image[at + sha256.size() - 1] = char(0x7F);
    return image;
}

} // namespace

// QTest runs initTestCase first and calls each data function just before its test. The data
// functions read m_signed, m_layout and m_securityEntry, so they depend on initTestCase having
// filled them.
class TestAuthenticode final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void signerName_data();
    void signerName();
    void trust_data();
    void trust();
    void malformedImages_data();
    void malformedImages();

private:
    lab::ServerIdentity vendorIdentity(const QString &name) const;
    authenticode::TrustAnchors testAnchors() const;
    // The image signed by a vendor certificate of the test authority, and its layout.
    QByteArray m_signed;
    PeBuilder::Layout m_layout;
    // Offset in the image of the security data directory entry: the table's file offset, then its
    // size, each four bytes.
    int m_securityEntry = 0;

    // Issues every vendor certificate; its own certificate is the anchor written to ca.pem.
    lab::TestCertificateAuthority m_ca{QStringLiteral("Nimbrel Code Signing Root")};
    // A self-issued certificate that carries the vendor name but has no link to m_ca.
    lab::TestCertificateAuthority m_selfSignedVendor{kVendorName};
    CodeSigner m_signer;
    // Holds ca.pem for the whole run; testAnchors only names the file inside it.
    QTemporaryDir m_dir;
};

lab::ServerIdentity TestAuthenticode::vendorIdentity(const QString &name) const
{
    return m_ca.issueCodeSigningIdentity(
        {{QByteArrayLiteral("C"), QStringLiteral("CN")}, {QByteArrayLiteral("CN"), name}});
}

authenticode::TrustAnchors TestAuthenticode::testAnchors() const
{
    authenticode::TrustAnchors anchors;
    anchors.systemStore = false;
    anchors.certificateFiles = {
        QFile::encodeName(m_dir.filePath(QStringLiteral("ca.pem"))).toStdString()};
    return anchors;
}

void TestAuthenticode::initTestCase()
{
    // Without the signing tool no signed image can be made, so the class is skipped instead of
    // failing.
    if (CodeSigner::tool().isEmpty())
        QSKIP("osslsigncode is not installed");
    QVERIFY(m_ca.isValid());
    QVERIFY(m_selfSignedVendor.isValid());
    // ca.pem must exist before any trust row runs, because testAnchors passes only its path.
    QVERIFY(
        CodeSigner::write(m_dir.filePath(QStringLiteral("ca.pem")), m_ca.certificate().toPem()));
    // The layout records where the builder placed headers and data; the data functions patch bytes
    // at those offsets.
    const QByteArray image = PeBuilder().setFileVersion(12, 1, 0, 1).build(&m_layout);
    m_signed = m_signer.sign(image, vendorIdentity(kVendorName));
    QVERIFY(!m_signed.isEmpty());
    // Data directory 4 follows the resource directory's entry (2) and the exception one (3).
    m_securityEntry = m_layout.resourceDirectoryEntry + 2 * 8;
}

void TestAuthenticode::signerName_data()
{
    using Subject = lab::TestCertificateAuthority::Subject;
    QTest::addColumn<Subject>("subject");
    QTest::addColumn<QString>("alternativeEmail");
    QTest::addColumn<QString>("name");

    // The rows trace the order in which a name is chosen: first common name, else organisational
    // unit, else organisation, else an e-mail attribute, else the alternative e-mail, else the
    // first attribute present.
    const QByteArray cn("CN"), ou("OU"), o("O"), email("emailAddress"), c("C"), l("L");
    QTest::newRow("common name first")
        << Subject{{o, QStringLiteral("Org")}, {ou, QStringLiteral("Unit")}, {cn, kVendorName}}
        << QString() << kVendorName;
    QTest::newRow("second vendor name")
        << Subject{{cn, kOtherVendorName}} << QString() << kOtherVendorName;
    QTest::newRow("first of two common names")
        << Subject{{cn, QStringLiteral("First")}, {cn, QStringLiteral("Second")}} << QString()
        << QStringLiteral("First");
    QTest::newRow("unit without a common name")
        << Subject{{o, QStringLiteral("Org")}, {ou, QStringLiteral("Unit")}} << QString()
        << QStringLiteral("Unit");
    QTest::newRow("organisation without unit")
        << Subject{{c, QStringLiteral("CN")}, {o, QStringLiteral("Org")}} << QString()
        << QStringLiteral("Org");
    QTest::newRow("e-mail attribute")
        << Subject{{l, QStringLiteral("Town")}, {email, QStringLiteral("sign@example.org")}}
        << QStringLiteral("alt@example.org") << QStringLiteral("sign@example.org");
    QTest::newRow("alternative e-mail")
        << Subject{{l, QStringLiteral("Town")}} << QStringLiteral("alt@example.org")
        << QStringLiteral("alt@example.org");
    QTest::newRow("first attribute at last")
        << Subject{{l, QStringLiteral("Town")}, {c, QStringLiteral("CN")}} << QString()
        << QStringLiteral("Town");
    QTest::newRow("text ends at a zero")
        << Subject{{cn, kVendorName + QChar(0) + QStringLiteral(" Imitations")}} << QString()
        << kVendorName;
}

void TestAuthenticode::signerName()
{
    using Subject = lab::TestCertificateAuthority::Subject;
    QFETCH(Subject, subject);
    QFETCH(QString, alternativeEmail);
    QFETCH(QString, name);

    // Each row signs a fresh unsigned image with a certificate issued for that row's subject.
    const QByteArray image = m_signer.sign(
        CodeSigner::unsignedImage(), m_ca.issueCodeSigningIdentity(subject, alternativeEmail));
    QVERIFY(!image.isEmpty());
    QCOMPARE(nameOf(image), name);
}

void TestAuthenticode::trust_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("systemStoreOnly");
    QTest::addColumn<bool>("trusted");

    QTest::newRow("signed by the test authority") << m_signed << false << true;
    // systemStoreOnly makes trust() use a default TrustAnchors, which leaves ca.pem out.
    QTest::newRow("authority not in the trust store") << m_signed << true << false;
    QTest::newRow("self-signed vendor name")
        << m_signer.sign(CodeSigner::unsignedImage(2), m_selfSignedVendor.ownIdentity()) << false
        << false;
    QTest::newRow("certificate for servers, not code")
        << m_signer.sign(
               CodeSigner::unsignedImage(3),
               m_ca.issueCodeSigningIdentity({{"CN", kVendorName}}, QString(), "serverAuth"))
        << false << false;
    QTest::newRow("resource changed after signing")
        << withByteFlipped(m_signed, m_layout.firstData + 48) << false << false;
    QTest::newRow("header changed after signing")
        << PeBuilder::withU16(m_signed, m_layout.optionalHeader + 68, 3) << false << false;
    QTest::newRow("data appended after signing") << m_signed + QByteArray(8, 'x') << false << false;
    // The test expects the field at optional-header offset 64 to lie outside the signed digest, so
    // changing it keeps trust; the change at offset 68 above must break it.
    QTest::newRow("checksum changed after signing")
        << PeBuilder::withU32(m_signed, m_layout.optionalHeader + 64, 0x12345678) << false << true;
    // Counting from the end reaches the signature bytes whatever the image's size.
    QTest::newRow("signature bytes changed")
        << withByteFlipped(m_signed, m_signed.size() - 40) << false << false;
    QTest::newRow("not signed") << CodeSigner::unsignedImage() << false << false;
    // Found by fuzzing: OpenSSL lost memory on such a signature (seen under AddressSanitizer).
    QTest::newRow("unknown digest algorithm") << withUnknownDigest(m_signed) << false << false;
}

void TestAuthenticode::trust()
{
    QFETCH(QByteArray, image);
    QFETCH(bool, systemStoreOnly);
    QFETCH(bool, trusted);

    QVERIFY(!image.isEmpty());
    // Starting from testAnchors and then replacing it keeps one path for both columns.
    authenticode::TrustAnchors anchors = testAnchors();
    if (systemStoreOnly)
        anchors = authenticode::TrustAnchors();
    // The leading :: selects the helper, since the fetched bool `trusted` hides it in this scope.
    QCOMPARE(::trusted(image, anchors), trusted);
}

void TestAuthenticode::malformedImages_data()
{
    QTest::addColumn<QByteArray>("image");

    quint32 tableOffset = 0;
    quint32 tableSize = 0;
    PeBuilder::Layout at = m_layout;
    {
        const QByteArray &s = m_signed;
        // The entry gives where the signature table starts and how long it is; each row below
        // makes one of these, the file's length, or the table's own header disagree with the rest.
        tableOffset = qFromLittleEndian<quint32>(s.constData() + m_securityEntry);
        tableSize = qFromLittleEndian<quint32>(s.constData() + m_securityEntry + 4);
    }
    const int table = int(tableOffset);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not an image") << QByteArray(4096, 'x');
    // Cutting the file halfway through the table leaves the directory's size running past the end
    // of the file.
    QTest::newRow("cut inside the signature") << m_signed.left(table + int(tableSize) / 2);
    QTest::newRow("cut before the table") << m_signed.left(table);
    QTest::newRow("table beyond the file")
        << PeBuilder::withU32(m_signed, m_securityEntry, 0x7FFFFFF0);
    // Values near 2^32 make offset plus size overflow a 32-bit sum.
    QTest::newRow("table offset wraps")
        << PeBuilder::withU32(m_signed, m_securityEntry, 0xFFFFFFF8);
    QTest::newRow("table size wraps")
        << PeBuilder::withU32(m_signed, m_securityEntry + 4, 0xFFFFFFF8);
    QTest::newRow("table inside the headers")
        << PeBuilder::withU32(m_signed, m_securityEntry, 0x40);
    // With only four directories declared, the security entry, the fifth, lies outside the
    // declared count.
    QTest::newRow("four data directories")
        << PeBuilder::withU32(m_signed, at.optionalHeader + 92, 4);
    QTest::newRow("entry longer than the table")
        << PeBuilder::withU32(m_signed, table, tableSize + 8);
    QTest::newRow("entry length wraps") << PeBuilder::withU32(m_signed, table, 0xFFFFFFFF);
    // A length of 8 covers only the entry's own length, revision and type fields, leaving no
    // signature content.
    QTest::newRow("entry without content") << PeBuilder::withU32(m_signed, table, 8);
    QTest::newRow("revision 1") << PeBuilder::withU16(m_signed, table + 4, 0x0100);
    QTest::newRow("X.509 entry type") << PeBuilder::withU16(m_signed, table + 6, 0x0001);
    QTest::newRow("not DER") << PeBuilder::withU32(m_signed, table + 8, 0xFFFFFFFF);
    // Rewrites two bytes in the DER header so that it claims more bytes than the entry holds.
    QTest::newRow("DER length beyond the entry")
        << PeBuilder::withU16(m_signed, table + 10, 0xFF7F);
}

void TestAuthenticode::malformedImages()
{
    QFETCH(QByteArray, image);
    // Every malformed row must give no name, no trust and no queued error.
    QCOMPARE(nameOf(image), QStringLiteral("<none>"));
    QVERIFY(!trusted(image, testAnchors()));
    // Nothing is left on the thread's OpenSSL error queue for the next TLS connection to find.
    QCOMPARE(ERR_peek_error(), 0ul);
}

QTEST_GUILESS_MAIN(TestAuthenticode)
#include "test_authenticode.moc"
