/*
 * Qt Test suite for KFeedbackConfigMgr. It covers downloading the feedback configuration from a
 * local TLS test server into the KNimbrelKitFeedBackCfgSettings cache, rejecting unsound or older
 * answers, and building feedback links from cached entries. initTestCase creates a test
 * certificate authority and trusts it in this process; init then empties the cache and starts a
 * fresh server with a certificate that authority issued. Helpers write cache values directly,
 * either as flat keys or as numbered entry groups, and take string snapshots so a test can compare
 * the cache before and after. Managers come from optionsFor, which leaves the config folder empty
 * when link-only tests pass no server.
 */
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "engine/kdiagnosistranslate.h"
#include "runtime/kprocess.h"
#include "services/feedback/kfeedbackconfigmgr.h"
#include "services/feedback/knimbrelkitfeedbackcfgsettings.h"
#include "tests/lab/lab_httpsca.h"
#include "tests/lab/lab_httpserver.h"

namespace {

using Snapshot = QMap<QString, QString>;

// Configured file name; the expected download target is the server's config folder path followed
// by this name.
const char kFileName[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c";
const char kPage[] = "https://feedback.test/feedback/pc";
// Already percent-encoded, and it appears in expected links exactly as written, so the manager
// does not encode it a second time.
const char kProductName[] = "ORVO%e7%99%bb%e5%bd%95%e8%af%8a%e6%96%ad";
// Query that every link built from plainIdentity must carry, in this order. linkBaseAndDetail puts
// it wherever the expected text has a '|'.
const char kParameters[] =
    "?app_type=client&product_id=1000001&product_name=ORVO%e7%99%bb%e5%bd%95%e8%af%8a%e6%96%ad"
    "&app_name=nimbrel-detect&app_version=12.1.0.1&app_dist=dist&app_hdid=hdid&app_guid=guid"
    "&version=v1";

// Field order as the links show it: product id, product name, app name, app version, then the
// values sent as app_dist, app_hdid and app_guid.
KFeedbackConfigMgr::Identity plainIdentity()
{
    return {
        QStringLiteral("1000001"),  QLatin1String(kProductName), QStringLiteral("nimbrel-detect"),
        QStringLiteral("12.1.0.1"), QStringLiteral("dist"),      QStringLiteral("hdid"),
        QStringLiteral("guid")};
}

KFeedbackConfigMgr::Options optionsFor(const lab::HttpServer *server,
                                       const QString &page = QLatin1String(kPage))
{
    KFeedbackConfigMgr::Options options;
    // With no server the folder is empty; those tests only build links and never wait for a
    // download.
    options.configFolder = server ? server->url(QStringLiteral("/orvo_cdn_config/")) : QString();
    options.configFileName = QLatin1String(kFileName);
    options.feedbackPage = page;
    options.identity = plainIdentity();
    // The transfer limit stays below the 15 s that waitForAnswer allows, so a stalled transfer
    // ends before the test gives up.
    options.transferTimeoutMs = 10000;
    return options;
}

// Every value is read back as text, so a level written as the integer 2 compares equal to "2" in
// expected snapshots.
Snapshot cacheSnapshot()
{
    const KNimbrelKitFeedBackCfgSettings cache;
    Snapshot snapshot;
    for (const QString &key : cache.allKeys())
        snapshot.insert(key, cache.value(key).toString());
    return snapshot;
}

void writeCache(const Snapshot &values)
{
    // Each key is written as given, so "0/type" lands inside group 0, just like writeEntries'
    // groups.
    KNimbrelKitFeedBackCfgSettings cache;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        cache.setValue(it.key(), it.value());
}

// "type|level|detail|url" per entry, as numbered groups of the cache.
void writeEntries(const QStringList &entries)
{
    KNimbrelKitFeedBackCfgSettings cache;
    for (int i = 0; i < entries.size(); ++i) {
        // An entry such as "SslProblem_ConnectError|3|D7|" splits into four fields with an empty
        // url; a missing field reads as empty text.
        const QStringList fields = entries.at(i).split(QLatin1Char('|'));
        cache.beginGroup(QString::number(i));
        cache.setValue(QStringLiteral("type"), fields.at(0));
        // Level is stored as an integer, not text, matching what a downloaded answer would store.
        cache.setValue(QStringLiteral("level"), fields.at(1).toInt());
        cache.setValue(QStringLiteral("detail"), fields.at(2));
        cache.setValue(QStringLiteral("url"), fields.at(3));
        cache.endGroup();
    }
}

QVector<KProblemType> problemsNamed(const QStringList &names)
{
    QVector<KProblemType> problems;
    // Names resolve through the same KDiagnosisTranslate instance the manager consults.
    for (const QString &name : names)
        problems.append(KDiagnosisTranslate::instance().problemByName(name));
    return problems;
}

// The manager's download has been handed to it (its slot runs first, being connected first).
bool waitForAnswer(KFeedbackConfigMgr &manager)
{
    // The network manager child exists only once a download has started, so its absence means
    // there is nothing to wait for and the helper returns false.
    auto *network = manager.findChild<QNetworkAccessManager *>();
    if (!network)
        return false;
    QSignalSpy finished(network, &QNetworkAccessManager::finished);
    // Waits up to 15 s for the reply to finish. The manager's own handler for the same signal runs
    // before this spy sees it.
    return finished.wait(15000);
}

QString textDate(qint64 secondsFromNow)
{
    // Produces lastupdate values in Qt::TextDate form; the test reads the stamp back in the same
    // form.
    return QDateTime::currentDateTime().addSecs(secondsFromNow).toString(Qt::TextDate);
}

} // namespace

class TestFeedbackConfig final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void downloadsOnlyWhenTheCacheIsStale_data();
    void downloadsOnlyWhenTheCacheIsStale();
    void takesOnlyANewerSoundAnswer_data();
    void takesOnlyANewerSoundAnswer();
    void linkBaseAndDetail_data();
    void linkBaseAndDetail();
    void linkValuesAreEncoded();
    void savedLinksAreThoseWithADetail();
    void entriesAreReadOncePerProcess();
    void identityOfThisInstallation();

private:
    // Root authority for the test server's certificate. It lives for the whole suite, so every
    // server started in init is issued a certificate from the same root.
    lab::TestCertificateAuthority m_ca{QStringLiteral("Nimbrel Lab Root")};
    lab::ServerIdentity m_identity;
    std::unique_ptr<lab::HttpServer> m_server;
};

void TestFeedbackConfig::initTestCase()
{
    qRegisterMetaType<QNetworkReply *>();
    QVERIFY(m_ca.isValid());
    m_identity = m_ca.issueServerIdentity();
    QVERIFY(m_identity.isValid());
    // Trusting the root in this process lets the manager's TLS request to the local server
    // succeed.
    m_ca.trustInThisProcess();
}

void TestFeedbackConfig::init()
{
    // An empty key removes every key of the cache, so each test starts without a stored
    // configuration.
    KNimbrelKitFeedBackCfgSettings().remove(QString());
    m_server = std::make_unique<lab::HttpServer>();
    // A fresh server per test keeps request targets and connection counts from leaking between
    // tests.
    m_server->useTls({m_identity.certificate}, m_identity.key);
    QVERIFY(m_server->start());
}

void TestFeedbackConfig::downloadsOnlyWhenTheCacheIsStale_data()
{
    // Rows with this target expect a download; an empty target expects none.
    const QString configured = QStringLiteral("/orvo_cdn_config/") + QLatin1String(kFileName);
    QTest::addColumn<Snapshot>("cache");
    QTest::addColumn<QString>("target");
    QTest::newRow("no cache") << Snapshot{} << configured;
    // Ten minutes old with no ttl is within the one-day default, so nothing is fetched. At 86460
    // s, one day plus a minute, the cache counts as stale.
    QTest::newRow("fresh") << Snapshot{{QStringLiteral("lastupdate"), textDate(-600)}} << QString();
    QTest::newRow("older than a day")
        << Snapshot{{QStringLiteral("lastupdate"), textDate(-86460)}} << configured;
    // A stored ttl of 300 s makes a 600 s old cache stale, even though it is well inside a day.
    QTest::newRow("older than its ttl") << Snapshot{{QStringLiteral("lastupdate"), textDate(-600)},
                                                    {QStringLiteral("ttl"), QStringLiteral("300")}}
                                        << configured;
    // A stamp in the future, like one that cannot be parsed, is treated as stale rather than as
    // fresh.
    QTest::newRow("written under a clock a year ahead")
        << Snapshot{{QStringLiteral("lastupdate"), textDate(365 * 86400)}} << configured;
    QTest::newRow("unreadable time")
        << Snapshot{{QStringLiteral("lastupdate"), QStringLiteral("yesterday")}} << configured;
    // Host and filename stored in the cache take the place of the configured folder and file name.
    QTest::newRow("folder and file named by the cache")
        << Snapshot{{QStringLiteral("host"), QStringLiteral("MIRROR")},
                    {QStringLiteral("filename"), QStringLiteral("feedback.json")}}
        << QStringLiteral("/mirror/feedback.json");
}

void TestFeedbackConfig::downloadsOnlyWhenTheCacheIsStale()
{
    QFETCH(Snapshot, cache);
    QFETCH(QString, target);
    if (cache.value(QStringLiteral("host")) == QLatin1String("MIRROR"))
        cache.insert(QStringLiteral("host"), m_server->url(QStringLiteral("/mirror/")));
    writeCache(cache);
    m_server->answerBody(R"({"version": 1, "ttl": 86400})");
    KFeedbackConfigMgr manager(optionsFor(m_server.get()));

    // Refreshing reports true whether or not a download was needed.
    QVERIFY(manager.refreshFeedbackConfig());
    if (target.isEmpty()) {
        // No network manager child and no settled connection mean no request was made.
        QVERIFY(!manager.findChild<QNetworkAccessManager *>());
        QCOMPARE(m_server->settledConnectionCount(), 0);
        return;
    }
    QVERIFY(waitForAnswer(manager));
    QCOMPARE(m_server->requestTargets(), QStringList{target});

    // A configuration that became current is not asked for again in the process.
    QVERIFY(manager.refreshFeedbackConfig());
    // Still one connection in total: the second refresh saw the just-stored configuration as
    // current.
    QCOMPARE(m_server->settledConnectionCount(), 1);
}

void TestFeedbackConfig::takesOnlyANewerSoundAnswer_data()
{
    // The first entry is complete. The second has an unknown type and lacks detail and ext, which
    // shows how such an entry is stored.
    const QByteArray sound =
        R"({"ttl": 3600, "version": 5, "code": 0, "url": "https://cfg.test/fb",
            "default": "https://cfg.test/default",
            "data": [{"type": "ProxyProblem_LoginProxyInvalid", "level": 2, "detail": "d1",
                      "ext": "e1", "url": ""},
                     {"type": "NoSuchProblem", "level": -1, "url": "https://help.test/x"}]})";
    // Expected cache after a sound answer: "url" becomes feedbackurl, "default" becomes
    // defaulturl, data entries become numbered groups, the unknown type becomes NoProblem, missing
    // fields become empty, and older keys such as savelink, filename and 7/type are gone.
    const Snapshot stored = {
        {QStringLiteral("0/type"), QStringLiteral("ProxyProblem_LoginProxyInvalid")},
        {QStringLiteral("0/level"), QStringLiteral("2")},
        {QStringLiteral("0/detail"), QStringLiteral("d1")},
        {QStringLiteral("0/ext"), QStringLiteral("e1")},
        {QStringLiteral("0/url"), QString()},
        {QStringLiteral("1/type"), QStringLiteral("NoProblem")},
        {QStringLiteral("1/level"), QStringLiteral("-1")},
        {QStringLiteral("1/detail"), QString()},
        {QStringLiteral("1/ext"), QString()},
        {QStringLiteral("1/url"), QStringLiteral("https://help.test/x")},
        {QStringLiteral("ttl"), QStringLiteral("3600")},
        {QStringLiteral("version"), QStringLiteral("5")},
        {QStringLiteral("feedbackurl"), QStringLiteral("https://cfg.test/fb")},
        {QStringLiteral("defaulturl"), QStringLiteral("https://cfg.test/default")},
    };
    Snapshot withoutUrls = stored;
    withoutUrls.remove(QStringLiteral("feedbackurl"));
    withoutUrls.remove(QStringLiteral("defaulturl"));
    // The padding alone is 1048576 bytes, so the whole body is larger than 1 MiB and must be
    // refused.
    QByteArray oversized = R"({"version": 9, "pad": ")";
    oversized += QByteArray(1024 * 1024, 'x') + "\"}";

    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("storedVersion");
    QTest::addColumn<Snapshot>("expected"); // empty: the cache stays as it was
    // Stored version 4 is older than the answer's 5, so it is accepted; stored 5 or 6 keeps the
    // cache, since only a strictly newer version replaces it.
    QTest::newRow("newer") << sound << 200 << 4 << stored;
    QTest::newRow("without url and default")
        << QByteArray(sound)
               .replace(R"("url": "https://cfg.test/fb",)", "")
               .replace(R"("default": "https://cfg.test/default",)", "")
        << 200 << 0 << withoutUrls;
    QTest::newRow("same version") << sound << 200 << 5 << Snapshot();
    QTest::newRow("older version") << sound << 200 << 6 << Snapshot();
    // A 500 status and every malformed body below (bad JSON, a non-object, a negative ttl, wrong
    // field types, oversize) leave the cache unchanged.
    QTest::newRow("server error") << sound << 500 << 0 << Snapshot();
    QTest::newRow("not JSON") << QByteArray(R"({"version": 9)") << 200 << 0 << Snapshot();
    QTest::newRow("not an object") << QByteArray("[9]") << 200 << 0 << Snapshot();
    QTest::newRow("negative ttl") << QByteArray(R"({"version": 9, "ttl": -5})") << 200 << 0
                                  << Snapshot();
    QTest::newRow("url not text") << QByteArray(R"({"version": 9, "url": 7})") << 200 << 0
                                  << Snapshot();
    QTest::newRow("data not a list")
        << QByteArray(R"({"version": 9, "data": {}})") << 200 << 0 << Snapshot();
    QTest::newRow("entry not an object")
        << QByteArray(R"({"version": 9, "data": ["x"]})") << 200 << 0 << Snapshot();
    QTest::newRow("level as text")
        << QByteArray(R"({"version": 9, "data": [{"type": "NoProblem", "level": "1"}]})") << 200
        << 0 << Snapshot();
    QTest::newRow("larger than 1 MiB") << oversized << 200 << 0 << Snapshot();
}

void TestFeedbackConfig::takesOnlyANewerSoundAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, storedVersion);
    QFETCH(Snapshot, expected);
    // What a newer answer replaces: the whole group, the download's own settings included.
    const QString oldTime = QStringLiteral("Mon Jan 1 00:00:00 2001");
    writeCache({{QStringLiteral("lastupdate"), oldTime},
                {QStringLiteral("savelink"), QStringLiteral("true")},
                {QStringLiteral("filename"), QLatin1String(kFileName)},
                {QStringLiteral("feedbackurl"), QStringLiteral("https://old.test/fb")},
                {QStringLiteral("7/type"), QStringLiteral("DnsProblem_DnsAbnormal")}});
    // Version is written as a number, separately from writeCache, which stores only text.
    KNimbrelKitFeedBackCfgSettings().setValue(QStringLiteral("version"), storedVersion);
    if (status == 200)
        m_server->answerBody(body);
    else
        m_server->answerStatus(status);
    // Taken after all writes, so a rejected answer must leave this exact state, old lastupdate
    // included.
    const Snapshot before = cacheSnapshot();

    KFeedbackConfigMgr manager(optionsFor(m_server.get()));
    // Its return value does not matter here; the test only waits for the reply and then inspects
    // the cache.
    manager.refreshFeedbackConfig();
    QVERIFY(waitForAnswer(manager));
    Snapshot after = cacheSnapshot();
    if (expected.isEmpty()) {
        QCOMPARE(after, before);
        return;
    }
    // lastupdate is removed from the snapshot before comparing, because it holds the time of
    // storing; it must be within 600 s of now.
    const QDateTime stamp =
        QDateTime::fromString(after.take(QStringLiteral("lastupdate")), Qt::TextDate);
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 600);
    QCOMPARE(after, expected);
}

void TestFeedbackConfig::linkBaseAndDetail_data()
{
    QTest::addColumn<QStringList>("entries"); // type|level|detail|url
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("link"); // before the parameters | after them
    // With no entries the link starts from the page option, and an empty page gives an empty link
    // with no query at all.
    QTest::newRow("nothing cached")
        << QStringList() << QStringList{QStringLiteral("SslProblem_ConnectError")}
        << QString::fromLatin1(kPage) << QString::fromLatin1(kPage) + QLatin1Char('|');
    QTest::newRow("no page known") << QStringList() << QStringList() << QString() << QString();
    // Row outcomes: one problem whose entries carry a single URL uses that URL; two problems with
    // URLs use feedbackurl and add the one detail present; entries only for other problems, or
    // details without URLs, fall back to defaulturl.
    QTest::newRow("one page")
        << QStringList{QStringLiteral(
                           "ProxyProblem_LoginProxyInvalid|1|d1|https://help.test/proxy"),
                       QStringLiteral("ProxyProblem_LoginProxyInvalid|5|d2|"),
                       QStringLiteral("SslProblem_ConnectError|9||https://help.test/ssl")}
        << QStringList{QStringLiteral("ProxyProblem_LoginProxyInvalid")}
        << QString::fromLatin1(kPage) << QStringLiteral("https://help.test/proxy|");
    QTest::newRow("two pages and one detail")
        << QStringList{QStringLiteral("ProxyProblem_LoginProxyInvalid|1||https://help.test/proxy"),
                       QStringLiteral("SslProblem_ConnectError|3|D7|https://help.test/ssl")}
        << QStringList{QStringLiteral("ProxyProblem_LoginProxyInvalid"),
                       QStringLiteral("SslProblem_ConnectError")}
        << QString::fromLatin1(kPage) << QStringLiteral("https://cfg.test/fb|&detail=D7");
    QTest::newRow("two details") << QStringList{QStringLiteral(
                                                    "ProxyProblem_LoginProxyInvalid|1|D1|"),
                                                QStringLiteral("SslProblem_ConnectError|3|D7|")}
                                 << QStringList{QStringLiteral("ProxyProblem_LoginProxyInvalid"),
                                                QStringLiteral("SslProblem_ConnectError")}
                                 << QString::fromLatin1(kPage)
                                 << QStringLiteral("https://cfg.test/default|");
    // The same problem listed twice still leads to its own URL rather than the shared feedbackurl.
    QTest::newRow("problem left unsolved by two passes")
        << QStringList{QStringLiteral(
               "ProxyProblem_LoginProxyInvalid|1|D1|https://help.test/proxy")}
        << QStringList{QStringLiteral("ProxyProblem_LoginProxyInvalid"),
                       QStringLiteral("ProxyProblem_LoginProxyInvalid")}
        << QString::fromLatin1(kPage) << QStringLiteral("https://help.test/proxy|");
    QTest::newRow("entries of other problems")
        << QStringList{QStringLiteral("SslProblem_ConnectError|3|D7|https://help.test/ssl")}
        << QStringList{QStringLiteral("ProxyProblem_LoginProxyInvalid")}
        << QString::fromLatin1(kPage) << QStringLiteral("https://cfg.test/default|");
}

void TestFeedbackConfig::linkBaseAndDetail()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, problems);
    QFETCH(QString, page);
    QFETCH(QString, link);
    writeEntries(entries);
    // Base URLs are cached only alongside entries, so rows without entries see neither feedbackurl
    // nor defaulturl.
    if (!entries.isEmpty())
        writeCache({{QStringLiteral("feedbackurl"), QStringLiteral("https://cfg.test/fb")},
                    {QStringLiteral("defaulturl"), QStringLiteral("https://cfg.test/default")}});
    KFeedbackConfigMgr manager(optionsFor(nullptr, page));
    QCOMPARE(manager.buildFeedbackLink(problemsNamed(problems), {}),
             QString(link).replace(QLatin1Char('|'), QLatin1String(kParameters)));
}

void TestFeedbackConfig::linkValuesAreEncoded()
{
    KFeedbackConfigMgr::Options options = optionsFor(nullptr);
    // These values contain query delimiters, so each must be percent-encoded: & as %26, = as %3D,
    // # as %23, a space as %20, and braces as %7B and %7D.
    options.identity->channel = QStringLiteral("a&b=c");
    options.identity->hardwareId = QStringLiteral("x#y z");
    options.identity->installationGuid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    KFeedbackConfigMgr manager(options);
    const QStringList unitIds = {QStringLiteral("plugin"), QStringLiteral("Unknown"),
                                 QStringLiteral("newsdk"), QStringLiteral("1.2.3.4"),
                                 QStringLiteral("unforcedlogin")};
    // Unit ids are joined with '|' and encoded as %7C; they come after ext in the query.
    manager.setUnitIds(unitIds);
    const QString ext = QStringLiteral("ProxyProblem_LoginProxyInvalid|SslProblem_ConnectError");
    const QString link = manager.buildFeedbackLink({}, {ext});

    QCOMPARE(link, QLatin1String(kPage) +
                       QStringLiteral("?app_type=client&product_id=1000001&product_name=") +
                       QLatin1String(kProductName) +
                       QStringLiteral("&app_name=nimbrel-detect&app_version=12.1.0.1"
                                      "&app_dist=a%26b%3Dc&app_hdid=x%23y%20z"
                                      "&app_guid=%7B6F9619FF-8B86-D011-B42D-00C04FC964FF%7D"
                                      "&version=v1&ext=ProxyProblem_LoginProxyInvalid%7C"
                                      "SslProblem_ConnectError&unit_id=plugin%7CUnknown%7Cnewsdk%7C"
                                      "1.2.3.4%7Cunforcedlogin"));
    // The service reads back exactly the values, and the link may be opened.
    const QUrlQuery query{QUrl(link)};
    // Decoding each item must give back the exact original, so no delimiter inside a value splits
    // the query.
    QCOMPARE(query.queryItemValue(QStringLiteral("app_dist"), QUrl::FullyDecoded),
             QStringLiteral("a&b=c"));
    QCOMPARE(query.queryItemValue(QStringLiteral("app_hdid"), QUrl::FullyDecoded),
             QStringLiteral("x#y z"));
    QCOMPARE(query.queryItemValue(QStringLiteral("unit_id"), QUrl::FullyDecoded),
             unitIds.join(QLatin1Char('|')));
    QCOMPARE(query.queryItemValue(QStringLiteral("ext"), QUrl::FullyDecoded), ext);
    // The built link must also pass the same filter that guards which addresses the runtime will
    // open.
    QVERIFY(tessrt::ksafe::KProcess::checkUrl(link));
}

void TestFeedbackConfig::savedLinksAreThoseWithADetail()
{
    writeEntries({QStringLiteral("SslProblem_ConnectError|3|D7|")});
    // savelink set to true makes the manager keep a built link in the cache under feedbacklink.
    writeCache({{QStringLiteral("savelink"), QStringLiteral("true")}});
    KFeedbackConfigMgr manager(optionsFor(nullptr));

    const QString withDetail =
        manager.buildFeedbackLink(problemsNamed({QStringLiteral("SslProblem_ConnectError")}), {});
    // One problem whose entry has detail D7 and no URL yields a link ending in &detail=D7.
    QVERIFY(withDetail.endsWith(QLatin1String("&detail=D7")));
    QCOMPARE(cacheSnapshot().value(QStringLiteral("feedbacklink")), withDetail);

    manager.buildFeedbackLink(problemsNamed({QStringLiteral("ProxyProblem_LoginProxyInvalid")}),
                              {});
    // A link built for a problem with no cached entry does not overwrite the saved link.
    QCOMPARE(cacheSnapshot().value(QStringLiteral("feedbacklink")), withDetail);
}

void TestFeedbackConfig::entriesAreReadOncePerProcess()
{
    writeEntries({QStringLiteral("SslProblem_ConnectError|3||https://help.test/first")});
    KFeedbackConfigMgr manager(optionsFor(nullptr));
    const QVector<KProblemType> problems =
        problemsNamed({QStringLiteral("SslProblem_ConnectError")});
    QVERIFY(manager.buildFeedbackLink(problems, {})
                .startsWith(QLatin1String("https://help.test/first?")));

    // Clearing and rewriting the cache with a new URL does not change what this manager builds,
    // since it keeps the entries it read first.
    KNimbrelKitFeedBackCfgSettings().remove(QString());
    writeEntries({QStringLiteral("SslProblem_ConnectError|3||https://help.test/second")});
    QVERIFY(manager.buildFeedbackLink(problems, {})
                .startsWith(QLatin1String("https://help.test/first?")));
}

void TestFeedbackConfig::identityOfThisInstallation()
{
    const KFeedbackConfigMgr::Identity identity = KFeedbackConfigMgr::productionIdentity();
    QCOMPARE(identity.productId, QStringLiteral("1000001"));
    QCOMPARE(identity.productName, QLatin1String(kProductName));
    QCOMPARE(identity.appName, QStringLiteral("nimbrel-detect"));
    // Hardware id must be exactly 32 lowercase hexadecimal characters. The guid and version are
    // only checked to be non-empty.
    QVERIFY(
        QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(identity.hardwareId).hasMatch());
    QVERIFY(!identity.installationGuid.isEmpty());
    QVERIFY(!identity.appVersion.isEmpty());
}

QTEST_GUILESS_MAIN(TestFeedbackConfig)

#include "test_feedbackconfig.moc"
