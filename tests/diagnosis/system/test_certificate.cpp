/*
 * Tests the signer-name and vendor checks on executables, and the certificate diagnosis built on
 * them, using fixture images that initTestCase signs with a throwaway certificate authority whose
 * certificate goes to ca.pem. Each test gets fresh TemporaryStores in init. init also points the
 * InstallRoot setting at a version folder below suiteFolder(), and the tests write vexlaunch.exe
 * and orvocloudsvr.exe in that folder's parent. options() trusts only ca.pem and not the system
 * store, so the verdicts do not depend on the machine. Rows name a fixture kind, and "none" means
 * no file is written.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "diagnosis/system/kcertificatediagnosis.h"
#include "diagnosis/system/kcodesigning.h"
#include "engine/krepairundo.h"
#include "runtime/kcommonsettings.h"
#include "tests/common/codesigner.h"
#include "tests/common/temporarystores.h"
#include "tests/lab/lab_httpsca.h"

namespace {

// kVendorName and kOtherVendorName are both expected to count as the vendor. kNearMiss differs
// from each only in spacing or a final dot and is expected not to count (see
// signerNameAndVendor_data).
const QString kVendorName = QStringLiteral("Marrendell Quenlow Office Software Co.,Ltd");
const QString kOtherVendorName = QStringLiteral("Marrendell Quenlow Office Software Co., Ltd.");
const QString kNearMiss = QStringLiteral("Marrendell Quenlow Office Software Co., Ltd");

// A fresh KCommonSettings on each call sees what repair wrote and what undo removed. A null
// QVariant means the key is absent.
QVariant verificationSetting()
{
    const tessrt::KCommonSettings settings;
    return settings.value(QLatin1String(KCertificateDiagnosis::kVerificationOffSetting));
}

} // namespace

class TestCertificate final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signerNameAndVendor_data();
    void signerNameAndVendor();
    void detect_data();
    void detect();
    void repair_data();
    void repair();

private:
    // The signed fixture of a kind: "vendor", "other vendor", "near miss", "self-signed",
    // "changed after signing", "unsigned", or "none" (no file).
    QByteArray fixture(const QString &kind) const;
    KCertificateDiagnosis::Options options() const;
    // The folder above the install root, where the two executables live.
    QString suiteFolder() const { return m_stores->path(QStringLiteral("ORVO")); }

    // Issues the fixture signing identities, and its certificate is the only trust root in
    // options().
    lab::TestCertificateAuthority m_ca{QStringLiteral("Nimbrel Code Signing Root")};
    // Carries the vendor name itself, so its own identity signs with the right name but chains to
    // no trusted root.
    lab::TestCertificateAuthority m_selfSignedVendor{kVendorName};
    QMap<QString, QByteArray> m_fixtures;
    // Lives for the whole test case, unlike m_stores, which init replaces for each test.
    QTemporaryDir m_caDir;
    CodeSigner m_signer;
    std::unique_ptr<TemporaryStores> m_stores;
};

void TestCertificate::initTestCase()
{
    // Without the signing tool no fixture can be made, so the whole case is skipped.
    if (CodeSigner::tool().isEmpty())
        QSKIP("osslsigncode is not installed");
    QVERIFY(
        CodeSigner::write(m_caDir.filePath(QStringLiteral("ca.pem")), m_ca.certificate().toPem()));
    // Each call issues a new identity with the given common name from m_ca and signs an unsigned
    // image. The build number makes each image distinct.
    const auto signedBy = [this](const QString &name, quint16 build) {
        return m_signer.sign(CodeSigner::unsignedImage(build),
                             m_ca.issueCodeSigningIdentity({{"CN", name}}));
    };
    m_fixtures[QStringLiteral("vendor")] = signedBy(kVendorName, 1);
    m_fixtures[QStringLiteral("other vendor")] = signedBy(kOtherVendorName, 2);
    m_fixtures[QStringLiteral("near miss")] = signedBy(kNearMiss, 3);
    m_fixtures[QStringLiteral("self-signed")] =
        m_signer.sign(CodeSigner::unsignedImage(4), m_selfSignedVendor.ownIdentity());
    // Flips one bit of byte 600 after signing, so the content no longer matches its signature
    // while the signer name stays readable (its row still expects kVendorName).
    QByteArray changed = signedBy(kVendorName, 5);
    changed[600] = char(changed.at(600) ^ 0x20);
    m_fixtures[QStringLiteral("changed after signing")] = changed;
    m_fixtures[QStringLiteral("unsigned")] = CodeSigner::unsignedImage(6);
    // A failed signing leaves an empty array, and the row key shows which one failed.
    for (auto it = m_fixtures.cbegin(); it != m_fixtures.cend(); ++it)
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
}

void TestCertificate::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
    // InstallRoot ends in a version folder with a trailing slash. The executables are placed one
    // level above it, in suiteFolder().
    tessrt::KCommonSettings settings;
    settings.setValue(QStringLiteral("InstallRoot"),
                      QDir::toNativeSeparators(suiteFolder() + QStringLiteral("/12.1.0.1/")));
}

void TestCertificate::cleanup()
{
    m_stores.reset();
}

QByteArray TestCertificate::fixture(const QString &kind) const
{
    return m_fixtures.value(kind);
}

KCertificateDiagnosis::Options TestCertificate::options() const
{
    KCertificateDiagnosis::Options options;
    // With the system store off, a self-signed or unsigned file cannot pass through machine trust,
    // and only chains to ca.pem count.
    options.trust.systemStore = false;
    options.trust.certificateFiles = QStringList{m_caDir.filePath(QStringLiteral("ca.pem"))};
    return options;
}

void TestCertificate::signerNameAndVendor_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name"); // null: no signer name
    QTest::addColumn<bool>("byVendor");

    QTest::newRow("vendor") << QStringLiteral("vendor") << kVendorName << true;
    QTest::newRow("other vendor name")
        << QStringLiteral("other vendor") << kOtherVendorName << true;
    QTest::newRow("near miss") << QStringLiteral("near miss") << kNearMiss << false;
    QTest::newRow("self-signed vendor name")
        << QStringLiteral("self-signed") << kVendorName << false;
    QTest::newRow("changed after signing")
        << QStringLiteral("changed after signing") << kVendorName << false;
    QTest::newRow("unsigned") << QStringLiteral("unsigned") << QString() << false;
    QTest::newRow("no file") << QStringLiteral("none") << QString() << false;
}

void TestCertificate::signerNameAndVendor()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(bool, byVendor);

    const QString path = m_stores->path(QStringLiteral("module.dll"));
    // For "none" nothing is written, so a missing file must behave like an unsigned one: no name
    // and not the vendor.
    if (kind != QLatin1String("none"))
        QVERIFY(CodeSigner::write(path, fixture(kind)));
    // Pre-set so the next checks prove that signerName leaves the out-parameter unchanged when it
    // returns false.
    QString signer = QStringLiteral("untouched");
    QCOMPARE(codesigning::signerName(path, signer), !name.isNull());
    QCOMPARE(signer, name.isNull() ? QStringLiteral("untouched") : name);
    QCOMPARE(codesigning::isSignedByVendor(path, options().trust), byVendor);
}

void TestCertificate::detect_data()
{
    QTest::addColumn<QString>("launcher");     // vexlaunch.exe
    QTest::addColumn<QString>("cloudService"); // orvocloudsvr.exe
    QTest::addColumn<KProblemType>("problem");

    const QString vendor = QStringLiteral("vendor");
    const QString none = QStringLiteral("none");
    // Both pass even though each carries a different accepted vendor name.
    QTest::newRow("both signed by the vendor")
        << vendor << QStringLiteral("other vendor") << NoProblem;
    // Missing executables are no problem; only a present file that fails the vendor check is.
    QTest::newRow("neither present") << none << none << NoProblem;
    QTest::newRow("only the cloud service, signed") << none << vendor << NoProblem;
    QTest::newRow("unsigned launcher")
        << QStringLiteral("unsigned") << vendor << CertificateProblem_VerifyFailed;
    // Any one failing file is enough for VerifyFailed, whichever of the two it is.
    QTest::newRow("near-miss cloud service")
        << vendor << QStringLiteral("near miss") << CertificateProblem_VerifyFailed;
    QTest::newRow("self-signed launcher")
        << QStringLiteral("self-signed") << vendor << CertificateProblem_VerifyFailed;
    QTest::newRow("cloud service changed after signing")
        << none << QStringLiteral("changed after signing") << CertificateProblem_VerifyFailed;
}

void TestCertificate::detect()
{
    QFETCH(QString, launcher);
    QFETCH(QString, cloudService);
    QFETCH(KProblemType, problem);

    // The version folder that InstallRoot points at must exist before the diagnosis runs.
    QVERIFY(QDir().mkpath(suiteFolder() + QStringLiteral("/12.1.0.1")));
    if (launcher != QLatin1String("none"))
        QVERIFY(
            CodeSigner::write(suiteFolder() + QStringLiteral("/vexlaunch.exe"), fixture(launcher)));
    if (cloudService != QLatin1String("none"))
        QVERIFY(CodeSigner::write(suiteFolder() + QStringLiteral("/orvocloudsvr.exe"),
                                  fixture(cloudService)));
    KCertificateDiagnosis diagnosis(options());
    QCOMPARE(diagnosis.detect(), problem);
}

void TestCertificate::repair_data()
{
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<bool>("permitted");
    QTest::addColumn<KRepairType>("repair");

    // A vendor-signed launcher leaves nothing detected, so no repair method is chosen.
    QTest::newRow("nothing found") << QStringLiteral("vendor") << true << NoMethod;
    // When the run policy forbids closing verification, the repair is customer service and no
    // setting is written.
    QTest::newRow("not permitted")
        << QStringLiteral("unsigned") << false << CertificateProblem_ContactCustomerService;
    QTest::newRow("permitted") << QStringLiteral("unsigned") << true
                               << CertificateMethod_CloseCertificateVerify;
}

void TestCertificate::repair()
{
    QFETCH(QString, launcher);
    QFETCH(bool, permitted);
    QFETCH(KRepairType, repair);

    // Only the launcher is written, so its verdict alone decides the row.
    QVERIFY(CodeSigner::write(suiteFolder() + QStringLiteral("/vexlaunch.exe"), fixture(launcher)));
    KCertificateDiagnosis diagnosis(options());
    KRunPolicy policy;
    runpolicy::setRunPolicyValue(policy, runpolicy::kCloseCertVerifyAllow, permitted);
    diagnosis.setRunPolicy(policy);
    // runRepair acts on what runDetect found, so this order is required.
    diagnosis.runDetect();
    diagnosis.runRepair();
    QCOMPARE(diagnosis.lastRepair(), repair);

    // Only the close-verification method writes the setting, with value 1. Every other outcome
    // leaves it absent.
    const bool written = repair == CertificateMethod_CloseCertificateVerify;
    QCOMPARE(verificationSetting(), written ? QVariant(1) : QVariant());
    // The setting goes again with /undo.
    const repairundo::UndoResult undo = repairundo::undoLastRepair();
    QCOMPARE(undo.status,
             written ? repairundo::UndoResult::Undone : repairundo::UndoResult::NothingToUndo);
    QCOMPARE(verificationSetting(), QVariant());
}

QTEST_GUILESS_MAIN(TestCertificate)
#include "test_certificate.moc"
