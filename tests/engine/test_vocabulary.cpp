/*
 * Checks the tables in KDiagnosisTranslate: names and display texts for problem values, names for
 * diagnosis values, and for repair methods the repair text, instruction, link text and help
 * address. initTestCase installs a BracketTranslator once, before the singleton is first used. The
 * translator wraps every text looked up in the KDiagnosisTranslate context in brackets, so
 * expected values built with translated() show which strings pass through translation while names
 * and addresses come back bare. Values missing from a table (gaps, negatives, past the end) fall
 * back to Unknown names and a default text. problemByName returns 0 for any name without an exact
 * match.
 */
#include <QCoreApplication>
#include <QTest>
#include <QTranslator>
#include <QUrl>

#include "engine/endpoints.h"
#include "engine/kdiagnosistranslate.h"

namespace {

// Wraps every text of the vocabulary's context in brackets, so a test sees which texts went
// through the translation and which (names, addresses) did not.
class BracketTranslator final : public QTranslator
{
public:
    // An empty result tells Qt there is no translation, so lookups in other contexts keep their
    // source text.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "KDiagnosisTranslate") != 0)
            return QString();
        return QLatin1Char('[') + QString::fromUtf8(sourceText) + QLatin1Char(']');
    }
    // Reports itself as non-empty so that Qt consults it at all.
    bool isEmpty() const override { return false; }
};

// Builds an expected text the same way the translator changes it.
QString translated(const char *text)
{
    return QLatin1Char('[') + QString::fromUtf8(text) + QLatin1Char(']');
}

// Expected help-desk address built from the host constant, an article number and an index, with
// fixed query text between them.
QString helpDesk(int article, int index)
{
    return QStringLiteral("https://") + QLatin1String(endpoints::kHelpDeskHost) +
           QStringLiteral("/detail?id=") + QString::number(article) +
           QStringLiteral("&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=") +
           QString::number(index);
}

// The singleton fixes its translated texts when it is first built, so initTestCase has to run
// before this is called.
const KDiagnosisTranslate &vocabulary()
{
    return KDiagnosisTranslate::instance();
}

} // namespace

class TestVocabulary final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void problems_data();
    void problems();
    void problemByName_data();
    void problemByName();
    void everyProblemNameLeadsBackToItsValue();
    void diagnosisNames_data();
    void diagnosisNames();
    void repairs_data();
    void repairs();
    void automaticRepairsHaveNoInstruction();
    void manualOnlyMethodsHaveNoRepairText();
    void addresses();

private:
    // A member so it lives as long as the test object, since installTranslator keeps only a
    // pointer.
    BracketTranslator m_translator;
};

// The instance translates once, when it is built: the translator must be in place before any
// test touches the vocabulary.
void TestVocabulary::initTestCase()
{
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void TestVocabulary::problems_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    const QString unknownName = QStringLiteral("UnknownProblem");
    const QString unknownText = translated("unknown problem");
    QTest::newRow("no problem") << 0 << QStringLiteral("NoProblem") << translated("no problem");
    QTest::newRow("gap 1") << 1 << unknownName << unknownText;
    QTest::newRow("gap 33") << 33 << unknownName << unknownText;
    // 52 is the last table entry, so 53 falls back like a gap.
    QTest::newRow("past the end") << 53 << unknownName << unknownText;
    QTest::newRow("negative") << -1 << unknownName << unknownText;
    QTest::newRow("first real") << 2 << QStringLiteral("LocalNetworkProblem_Disabled")
                                << translated("local network is disabled");
    // Texts are pinned letter for letter as the vocabulary returns them, so any edit to a table
    // text shows up here.
    QTest::newRow("misspelled text") << 41 << QStringLiteral("FireWallProblem_DomainIsEnabled")
                                     << translated("domain firewall is enbaled");
    QTest::newRow("shared text") << 37 << QStringLiteral("SecuritySoftwareProblem_Dazzle")
                                 << translated("encryption software interception");
    QTest::newRow("misspelled name")
        << 19 << QStringLiteral("CloudServiceProblem_NotLoadLumoaccoutsdk")
        << translated("cloud service load abnormal[4]");
    QTest::newRow("last") << 52 << QStringLiteral("ProtocolIPv6Detected")
                          << translated("ORVO host IPv6 detected");
}

void TestVocabulary::problems()
{
    QFETCH(int, value);
    QFETCH(QString, name);
    QFETCH(QString, text);
    const auto problem = static_cast<KProblemType>(value);
    QCOMPARE(vocabulary().problemName(problem), name);
    QCOMPARE(vocabulary().problemText(problem), text);
}

void TestVocabulary::problemByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");

    // 0 is both the value of NoProblem and the no-match result, so a caller cannot tell the two
    // apart.
    QTest::newRow("NoProblem is indistinguishable from no match")
        << QStringLiteral("NoProblem") << 0;
    QTest::newRow("no match") << QStringLiteral("NoSuchProblem") << 0;
    // problemName returns this fallback name, but problemByName does not map it back.
    QTest::newRow("default name is not an entry") << QStringLiteral("UnknownProblem") << 0;
    QTest::newRow("empty") << QString() << 0;
    // Matching is case-sensitive.
    QTest::newRow("case differs") << QStringLiteral("dnsproblem_dnsabnormal") << 0;
    QTest::newRow("display text is not a name") << QStringLiteral("DNS abnormal") << 0;
    QTest::newRow("exact") << QStringLiteral("DnsProblem_DnsAbnormal") << 7;
    QTest::newRow("after the gap") << QStringLiteral("SecuritySoftwareProblem_LdTerm") << 34;
}

void TestVocabulary::problemByName()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    QCOMPARE(int(vocabulary().problemByName(name)), value);
}

// Stored settings and feedback links carry names: every name must lead back to its own value.
void TestVocabulary::everyProblemNameLeadsBackToItsValue()
{
    int named = 0;
    // Scans past the last entry so the fallback is crossed too; 0 to 52 is 53 values, and the gaps
    // at 1 and 33 leave 51 names.
    for (int value = 0; value <= 60; ++value) {
        const QString name = vocabulary().problemName(static_cast<KProblemType>(value));
        if (name == QLatin1String("UnknownProblem"))
            continue;
        ++named;
        QCOMPARE(int(vocabulary().problemByName(name)), value);
    }
    QCOMPARE(named, 51);
}

void TestVocabulary::diagnosisNames_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");

    // Value 0 has no diagnosis entry and gets the same fallback as 14, just past the last entry.
    QTest::newRow("none") << 0 << QStringLiteral("UnknownDiagnosis");
    QTest::newRow("first") << 1 << QStringLiteral("LocalNetworkDiagnosis");
    QTest::newRow("firewall spelling") << 7 << QStringLiteral("FireWallDiagnosis");
    QTest::newRow("last") << 13 << QStringLiteral("ProtocolPolicyDiagnosis");
    QTest::newRow("past the end") << 14 << QStringLiteral("UnknownDiagnosis");
}

void TestVocabulary::diagnosisNames()
{
    QFETCH(int, value);
    QFETCH(QString, name);
    QCOMPARE(vocabulary().diagnosisName(static_cast<KDiagnosisType>(value)), name);
}

void TestVocabulary::repairs_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("repairText");
    QTest::addColumn<QString>("methodText");
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("url");

    // The repair-side lookups share one default text, named for a diagnosis type.
    const QString unknown = translated("unknown diagnosis type");
    const QString unknownName = QStringLiteral("UnknownMethod");
    const QString empty;

    // NoMethod has empty link text, yet its address is still the default text.
    QTest::newRow("nothing") << 0 << QStringLiteral("NoMethod") << translated("no method")
                             << translated("no method") << empty << unknown;
    // An unknown value gives the default text for all four texts.
    QTest::newRow("gap 1") << 1 << unknownName << unknown << unknown << unknown << unknown;
    QTest::newRow("past the end") << 28 << unknownName << unknown << unknown << unknown << unknown;
    // An automatic method has only a repair text; the instruction fields fall back to the default.
    QTest::newRow("automatic") << 7 << QStringLiteral("DnsMethod_ResetDnsRegedit")
                               << translated("reset dns regedit") << unknown << unknown << unknown;
    QTest::newRow("manual with article")
        << 11 << QStringLiteral("FireWallMethod_Manual_Close")
        << translated("please close firewall") << translated("please")
        << translated("close firewall") << helpDesk(138, 0);
    QTest::newRow("home page") << 13 << QStringLiteral("OrvoEnvironmentMethod_Manaul_ReinstallOrvo")
                               << translated("please reinstall ORVO") << translated("please")
                               << translated("reinstall orvo")
                               << QString::fromLatin1(endpoints::kMakerHomePage);
    // Link text and address are empty here, not the default, because the method has an instruction
    // but no link.
    QTest::newRow("instruction without link")
        << 14 << QStringLiteral("CloudServiceMethod_Manaul_RestartComputer")
        << translated("please restart computer")
        << translated("please restart your computer to repair the "
                      "cloud service")
        << empty << empty;
    QTest::newRow("article index 1")
        << 15 << QStringLiteral("SecuritySoftwareMethod_ContactAdminSolved")
        << translated("please contact administrator")
        << translated("please contact the company network administrator")
        << translated("release control") << helpDesk(2221, 1);
    QTest::newRow("close security software")
        << 16 << QStringLiteral("SecuritySoftwareMethod_LocalSolved")
        << translated("please close security software")
        << translated("please close security software") << empty << empty;
    // Methods from here on have no repair text, only an instruction with or without a link.
    QTest::newRow("view solution")
        << 21 << QStringLiteral("OrvoNetworkMethod_ViewSolution") << empty << translated("view")
        << translated("solution") << helpDesk(2218, 0);
    QTest::newRow("misspelled name")
        << 26 << QStringLiteral("LocalNetworMethodk_CheckNetworkSettings") << empty
        << translated("please check network settings") << empty << empty;
    QTest::newRow("last") << 27 << QStringLiteral("NotLoadPluginrunnerMethod_ReinstallOrvo")
                          << empty << translated("please") << translated("reinstall orvo")
                          << helpDesk(1662, 3);
}

void TestVocabulary::repairs()
{
    QFETCH(int, value);
    QFETCH(QString, name);
    QFETCH(QString, repairText);
    QFETCH(QString, methodText);
    QFETCH(QString, linkText);
    QFETCH(QString, url);
    const auto repair = static_cast<KRepairType>(value);
    QCOMPARE(vocabulary().repairName(repair), name);
    QCOMPARE(vocabulary().repairText(repair), repairText);
    QCOMPARE(vocabulary().methodText(repair), methodText);
    QCOMPARE(vocabulary().methodLinkText(repair), linkText);
    QCOMPARE(vocabulary().methodUrl(repair), url);
}

// What the program did by itself needs no instruction: the method, link text and address all
// fall back to the default text (not an address, not empty).
void TestVocabulary::automaticRepairsHaveNoInstruction()
{
    const QString unknown = translated("unknown diagnosis type");
    // Values 2 to 10 are the automatic methods; each needs a real repair text and gives the
    // default for all three instruction fields.
    for (int value = 2; value <= 10; ++value) {
        const auto repair = static_cast<KRepairType>(value);
        QVERIFY2(vocabulary().repairName(repair) != QLatin1String("UnknownMethod"),
                 qPrintable(QString::number(value)));
        QVERIFY(!vocabulary().repairText(repair).isEmpty());
        QVERIFY(vocabulary().repairText(repair) != unknown);
        QCOMPARE(vocabulary().methodText(repair), unknown);
        QCOMPARE(vocabulary().methodLinkText(repair), unknown);
        QCOMPARE(vocabulary().methodUrl(repair), unknown);
    }
}

void TestVocabulary::manualOnlyMethodsHaveNoRepairText()
{
    // Values 18 to 27 have an empty repair text but always an instruction; the value goes into the
    // failure message.
    for (int value = 18; value <= 27; ++value) {
        const auto repair = static_cast<KRepairType>(value);
        QCOMPARE(vocabulary().repairText(repair), QString());
        QVERIFY2(!vocabulary().methodText(repair).isEmpty(), qPrintable(QString::number(value)));
    }
}

// Every address is opened in the browser as it is: it must parse as HTTPS, and a help-desk
// address must name its article and index.
void TestVocabulary::addresses()
{
    // Skipping the scheme and the host checks the fixed path and query that helpDesk builds,
    // whatever the host constant holds.
    QCOMPARE(
        helpDesk(2218, 0).mid(int(qstrlen("https://")) + int(qstrlen(endpoints::kHelpDeskHost))),
        QStringLiteral("/detail?id=2218&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=0"));

    // StrictMode rejects addresses that would otherwise be tolerated; an empty path means the home
    // page has no trailing slash.
    const QUrl home(QLatin1String(endpoints::kMakerHomePage), QUrl::StrictMode);
    QVERIFY(home.isValid());
    QCOMPARE(home.scheme(), QStringLiteral("https"));
    QCOMPARE(home.path(), QString());

    // Twelve methods with their expected article and index; each address must equal helpDesk's
    // output, parse strictly and point at the help-desk host.
    const struct
    {
        KRepairType repair;
        int article;
        int index;
    } articles[] = {{FireWallMethod_Manual_Close, 138, 0},
                    {DnsMethod_Manual_Reset, 123, 0},
                    {SecuritySoftwareMethod_ContactAdminSolved, 2221, 1},
                    {ProxyMethod_Manual_CheckProxy, 2222, 0},
                    {CloudServiceMethod_CleanUpThePlugin, 1663, 5},
                    {CloudServiceMethod_ViewSolution, 1746, 1},
                    {OrvoNetworkMethod_ViewSolution, 2218, 0},
                    {SslConnectErrorMethod_ViewSolution, 1753, 0},
                    {SslCertAuthorityInvalidMethod_ViewSolution, 1660, 0},
                    {OrvoAccountFileEncryptedMethod_ViewSolution, 1751, 0},
                    {OrvoFolderDisableReadWriteMethod_ViewSolution, 1749, 0},
                    {NotLoadPluginrunnerMethod_ReinstallOrvo, 1662, 3}};
    for (const auto &article : articles) {
        const QString address = vocabulary().methodUrl(article.repair);
        QCOMPARE(address, helpDesk(article.article, article.index));
        const QUrl url(address, QUrl::StrictMode);
        QVERIFY2(url.isValid(), qPrintable(address));
        QCOMPARE(url.host(), QLatin1String(endpoints::kHelpDeskHost));
    }
}

// Creates a QCoreApplication, which initTestCase needs to install the translator.
QTEST_GUILESS_MAIN(TestVocabulary)
#include "test_vocabulary.moc"
