/*
 * Tests the HTTPS checks of the network diagnosis against lab servers whose certificates come from
 * two lab authorities, only one of them trusted by this process. init starts five fresh servers
 * for every case, one per page kind. options turns a list of kinds into page URLs and fixes the
 * diagnosis' clock at kNow and its version answer, so record ages and version rules are exact. The
 * detect combines whether any page was fetched with the browser's error record in the plugin
 * settings, written by writeRecord. readRecentCefNetworkError is tested on its own for how it
 * parses and ages that record, and an nginx server checks the fetch rules against a real web
 * server.
 */
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

#include "diagnosis/network/kssldiagnosis.h"
#include "runtime/kpluginssettings.h"
#include "suite/cefnetworkerror.h"
#include "tests/common/temporarystores.h"
#include "tests/lab/lab_httpnginx.h"
#include "tests/lab/lab_httpsca.h"
#include "tests/lab/lab_httpserver.h"
#include "tests/lab/labports.h"

namespace {

// Settings key of the browser's error record, the text "code|seconds since 1970" that record()
// builds.
const QString kRecordKey = QStringLiteral("klumoaccountsdk/networkerror/cef/common");
// The tests' "now", in seconds since 1970.
constexpr qint64 kNow = 1750000000;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
// Loopback pages come far sooner; only a page that never answers waits this long.
constexpr int kPageTimeoutMs = 10000;
// For the page that never answers.
constexpr int kShortTimeoutMs = 300;

// A browser error record "code|time" with the time `age` seconds before kNow.
QString record(int code, qint64 age)
{
    // Example: record(-202, kHour) gives "-202|1749996400"; a negative age puts the time after
    // kNow.
    return QString::number(code) + QLatin1Char('|') + QString::number(kNow - age);
}

// Writes the browser's record; a null text removes it.
void writeRecord(const QString &text)
{
    tessrt::KPluginsSettings settings;
    if (text.isNull())
        settings.remove(kRecordKey);
    else
        settings.setValue(kRecordKey, text);
}

} // namespace

class TestSsl final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void probeHttpsPages_data();
    void probeHttpsPages();
    void detectAndRepair_data();
    void detectAndRepair();
    void readsRecentCefNetworkError_data();
    void readsRecentCefNetworkError();
    void nginxPages_data();
    void nginxPages();

private:
    // The URL of a page of one kind: "page" (a trusted HTTPS page), "empty" (empty body),
    // "error" (status 500), "untrusted" (a certificate of an unknown authority), "silent"
    // (never answers) or "closed" (nothing listens).
    QString pageUrl(const QString &kind) const;
    KSslDiagnosis::Options options(const QStringList &kinds, bool version6OrLater = true,
                                   int timeoutMs = kPageTimeoutMs) const;

    // The authority trustInThisProcess trusts, so pages carrying m_identity verify.
    lab::TestCertificateAuthority m_ca{QStringLiteral("Nimbrel Lab Root")};
    // Never trusted, so a page carrying its identity fails verification; this is the "untrusted"
    // kind.
    lab::TestCertificateAuthority m_unknownCa{QStringLiteral("Unknown Lab Root")};
    lab::ServerIdentity m_identity;
    lab::ServerIdentity m_unknownIdentity;
    std::unique_ptr<TemporaryStores> m_stores;
    // Servers by kind; a kind with no entry here, such as "closed", gets m_closedPort from
    // pageUrl.
    std::map<QString, std::unique_ptr<lab::HttpServer>> m_servers;
    // A port that was free when init asked, so an HTTPS connection to it finds nothing listening.
    quint16 m_closedPort = 0;
};

void TestSsl::initTestCase()
{
    QVERIFY(m_ca.isValid());
    QVERIFY(m_unknownCa.isValid());
    m_identity = m_ca.issueServerIdentity();
    m_unknownIdentity = m_unknownCa.issueServerIdentity();
    QVERIFY(m_identity.isValid());
    QVERIFY(m_unknownIdentity.isValid());
    // Only the first authority becomes trusted, and only for this process.
    m_ca.trustInThisProcess();
}

void TestSsl::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());

    // Fresh servers for every case, so their counts belong to it alone.
    const QStringList kinds = {QStringLiteral("page"), QStringLiteral("empty"),
                               QStringLiteral("error"), QStringLiteral("untrusted"),
                               QStringLiteral("silent")};
    for (const QString &kind : kinds) {
        auto server = std::make_unique<lab::HttpServer>();
        const lab::ServerIdentity &identity =
            kind == QLatin1String("untrusted") ? m_unknownIdentity : m_identity;
        // Every server speaks TLS; kinds differ only in the certificate and in how they answer.
        server->useTls({identity.certificate}, identity.key);
        if (kind == QLatin1String("empty"))
            server->answerEmptyBody();
        else if (kind == QLatin1String("error"))
            server->answerStatus(500);
        else if (kind == QLatin1String("silent"))
            server->answerNothing();
        else
            server->answerBody("<html>welcome</html>");
        QVERIFY(server->start());
        m_servers[kind] = std::move(server);
    }
    m_closedPort = lab::freePort(QAbstractSocket::TcpSocket);
    QVERIFY(m_closedPort != 0);
}

void TestSsl::cleanup()
{
    m_servers.clear();
    m_stores.reset();
}

QString TestSsl::pageUrl(const QString &kind) const
{
    const auto server = m_servers.find(kind);
    if (server != m_servers.end())
        return server->second->url(QStringLiteral("/permit/afterLogin.html"));
    // Any kind without a server, "closed" or an unknown name alike, becomes an HTTPS URL on the
    // closed port.
    return QStringLiteral("https://127.0.0.1:%1/").arg(m_closedPort);
}

KSslDiagnosis::Options TestSsl::options(const QStringList &kinds, bool version6OrLater,
                                        int timeoutMs) const
{
    KSslDiagnosis::Options options;
    // Clears the default pages, so only the listed kinds are probed, in list order; an empty list
    // leaves no pages.
    options.pages.clear();
    for (const QString &kind : kinds)
        options.pages.append(pageUrl(kind));
    options.pageTimeoutMs = timeoutMs;
    // Both answers come from lambdas, so the diagnosis sees this case's version and kNow instead
    // of the real ones.
    options.isVersion6OrLater = [version6OrLater] {
        return version6OrLater;
    };
    options.now = [] {
        return kNow;
    };
    return options;
}

// A page counts as fetched only with a trusted certificate, a success status and a non-empty body
// within the timeout. A failure moves on to the next page, and an empty list fetches nothing.
void TestSsl::probeHttpsPages_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<bool>("fetched");
    // A server that must not be asked, because an earlier page was fetched.
    QTest::addColumn<QString>("unasked");
    QTest::addColumn<int>("timeoutMs");

    // After "page" is fetched, the error server must see no settled connection, so probing stops
    // at the first success.
    QTest::newRow("first page fetched")
        << QStringList{QStringLiteral("page"), QStringLiteral("error")} << true
        << QStringLiteral("error") << kPageTimeoutMs;
    QTest::newRow("second page fetched")
        << QStringList{QStringLiteral("closed"), QStringLiteral("page")} << true << QString()
        << kPageTimeoutMs;
    QTest::newRow("untrusted certificate")
        << QStringList{QStringLiteral("untrusted")} << false << QString() << kPageTimeoutMs;
    QTest::newRow("empty body") << QStringList{QStringLiteral("empty")} << false << QString()
                                << kPageTimeoutMs;
    QTest::newRow("error status") << QStringList{QStringLiteral("error")} << false << QString()
                                  << kPageTimeoutMs;
    QTest::newRow("no answer in time")
        << QStringList{QStringLiteral("silent")} << false << QString() << kShortTimeoutMs;
    QTest::newRow("nothing listens")
        << QStringList{QStringLiteral("closed")} << false << QString() << kPageTimeoutMs;
    QTest::newRow("no pages") << QStringList{} << false << QString() << kPageTimeoutMs;
}

void TestSsl::probeHttpsPages()
{
    QFETCH(QStringList, pages);
    QFETCH(bool, fetched);
    QFETCH(QString, unasked);
    QFETCH(int, timeoutMs);

    const KSslDiagnosis diagnosis(options(pages, true, timeoutMs));
    QCOMPARE(diagnosis.probeHttpsPages(), fetched);
    if (!unasked.isEmpty())
        QCOMPARE(m_servers.at(unasked)->settledConnectionCount(), 0);
}

// With no page fetched, a -202 record at most a day old gives the certificate-authority problem. A
// two-day-old -202 or any other recent code gives the connect error. Without a record the version
// decides: 5.x points at the authority, 6.0 or later at the connect error. One fetched page, as in
// the first row, is no problem even with a recent record.
void TestSsl::detectAndRepair_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("version6OrLater");
    QTest::addColumn<KProblemType>("problem");
    QTest::addColumn<KRepairType>("repair");

    // An untrusted page and a closed port, so no page is fetched.
    const QStringList bothFail = {QStringLiteral("untrusted"), QStringLiteral("closed")};
    QTest::newRow("public page loads, account page does not")
        << QStringList{QStringLiteral("page"), QStringLiteral("closed")} << record(-202, kHour)
        << true << NoProblem << NoMethod;
    QTest::newRow("recent untrusted-authority record")
        << bothFail << record(-202, kHour) << true << SslProblem_CertAuthorityInvalid
        << SslCertAuthorityInvalidMethod_ViewSolution;
    QTest::newRow("untrusted-authority record two days old")
        << bothFail << record(-202, 2 * kDay) << true << SslProblem_ConnectError
        << SslConnectErrorMethod_ViewSolution;
    QTest::newRow("recent other error")
        << bothFail << record(-105, kHour) << true << SslProblem_ConnectError
        << SslConnectErrorMethod_ViewSolution;
    QTest::newRow("no record, version 5.x")
        << bothFail << QString() << false << SslProblem_CertAuthorityInvalid
        << SslCertAuthorityInvalidMethod_ViewSolution;
    QTest::newRow("no record, version 6.0 or later")
        << bothFail << QString() << true << SslProblem_ConnectError
        << SslConnectErrorMethod_ViewSolution;
}

void TestSsl::detectAndRepair()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, record);
    QFETCH(bool, version6OrLater);
    QFETCH(KProblemType, problem);
    QFETCH(KRepairType, repair);
    writeRecord(record);

    KSslDiagnosis diagnosis(options(pages, version6OrLater));
    diagnosis.runDetect();
    QCOMPARE(diagnosis.lastProblem(), problem);
    diagnosis.runRepair();
    QCOMPARE(diagnosis.lastRepair(), repair);
}

// -999 means no usable recent record. The age limit includes its end: a time exactly kDay old
// (1749913600) is read, one second older is not. A time ahead of now is still read, and parts
// after the time are ignored.
void TestSsl::readsRecentCefNetworkError_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("code");

    // The current time as text, so in the rows that use it only the code can make the record fail.
    const QString now = QString::number(kNow);
    QTest::newRow("an hour old") << record(-202, kHour) << -202;
    QTest::newRow("exactly a day old") << record(-105, kDay) << -105;
    QTest::newRow("a second over a day old") << record(-105, kDay + 1) << -999;
    QTest::newRow("time ahead of now") << record(-202, -600) << -202;
    QTest::newRow("further parts ignored") << record(-202, kHour) + QStringLiteral("|x") << -202;
    QTest::newRow("no separator") << QStringLiteral("-202") << -999;
    QTest::newRow("empty time") << QStringLiteral("-202|") << -999;
    QTest::newRow("unparsable time") << QStringLiteral("-202|soon") << -999;
    QTest::newRow("code zero") << QStringLiteral("0|") + now << -999;
    QTest::newRow("unparsable code") << QStringLiteral("failed|") + now << -999;
    QTest::newRow("no record") << QString() << -999;
}

void TestSsl::readsRecentCefNetworkError()
{
    QFETCH(QString, record);
    QFETCH(int, code);
    writeRecord(record);

    // The current time is passed in, so kNow alone fixes each record's age.
    QCOMPARE(readRecentCefNetworkError(kNow), code);
}

// "/missing" has no route; with "/empty" it shows that nginx answers fall under the same fetch
// rules as the lab server's.
void TestSsl::nginxPages_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("fetched");

    QTest::newRow("page") << QStringList{QStringLiteral("/")} << true;
    QTest::newRow("empty page, then page")
        << QStringList{QStringLiteral("/empty"), QStringLiteral("/")} << true;
    QTest::newRow("empty page") << QStringList{QStringLiteral("/empty")} << false;
    QTest::newRow("missing page") << QStringList{QStringLiteral("/missing")} << false;
}

void TestSsl::nginxPages()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, fetched);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // nginx reads its certificate and key from files, so the trusted lab identity is written as
    // PEM into a temporary directory that lasts until the test ends.
    const QString certificateFile = dir.filePath(QStringLiteral("server.pem"));
    const QString keyFile = dir.filePath(QStringLiteral("server.key"));
    QVERIFY(m_identity.writePem(certificateFile, keyFile));

    lab::NginxServer nginx;
    nginx.useTls(certificateFile, keyFile);
    nginx.addRoute(QStringLiteral("/"), 200, "<html>welcome</html>");
    nginx.addRoute(QStringLiteral("/empty"), 200, QByteArray());
    QVERIFY2(nginx.start(), qPrintable(nginx.errorText()));

    // this-> is needed because within its own initializer the name options already means the local
    // variable. The empty kinds list yields no pages but keeps the fixed clock and version answer.
    KSslDiagnosis::Options options = this->options({});
    for (const QString &path : paths)
        options.pages.append(nginx.url(path));
    QCOMPARE(KSslDiagnosis(options).probeHttpsPages(), fetched);
}

QTEST_GUILESS_MAIN(TestSsl)
#include "test_ssl.moc"
