/*
 * Exercises the proxy diagnosis from end to end. Each case starts three lab sites, writes a login
 * proxy into the cloud settings and a system proxy into the user registry store, then checks which
 * problem the detect reports and which repair the repair picks. init makes fresh temporary stores
 * for every case and cleanup drops them. The raw bytes of the user store file are compared before
 * and after a repair, to show that it wrote nothing or that undo put everything back. The three
 * proxies, started once in initTestCase, send their outgoing connections from kProxyExit. Direct
 * calls to probeThroughProxy cover single proxy records, authentication and stopping at the first
 * site reached.
 */
#include <QFile>
#include <QtTest>

#include <memory>

#include "diagnosis/network/kproxydiagnosis.h"
#include "engine/krepairundo.h"
#include "platform/registrystore.h"
#include "runtime/kcommonsettings.h"
#include "runtime/korvocloudsettings.h"
#include "tests/common/temporarystores.h"
#include "tests/lab/lab_httpserver.h"
#include "tests/lab/lab_proxyserver.h"
#include "tests/lab/labports.h"

namespace registry = platform::registry;

namespace {

// Registry key under the user root whose ProxyEnable, ProxyServer and AutoConfigURL values
// writeSystemProxy fills; together they make up each case's system proxy setting.
const char kInternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// The proxies' connections to the sites leave from here; sites that take only this address
// are reachable through a proxy and not directly.
const QHostAddress kProxyExit(QStringLiteral("127.0.0.9"));
// Credentials the authenticating HTTP proxy and the SOCKS5 proxy demand, given to both through
// requireLogin in initTestCase.
const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("s3cret");
// Lab sites answer in milliseconds; only a silent one waits this long.
constexpr int kSiteTimeoutMs = 5000;
// Used only for silent sites, so their failure costs a fraction of a second rather than
// kSiteTimeoutMs.
constexpr int kShortTimeoutMs = 300;

// Reads the whole file behind the user registry store as raw bytes, so a test can compare the
// store before and after a repair; a file that cannot be opened reads as an empty array.
QByteArray userHive()
{
    QFile file(QString::fromStdString(registry::storeLocation(registry::Root::HKCU)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The enable switch is always written, but the server and automatic configuration values only when
// non-empty, so an empty string leaves that value as the fresh store had it.
void writeSystemProxy(quint32 enable, const QString &server, const QString &autoConfig)
{
    QVERIFY(registry::writeValue(registry::Root::HKCU, kInternetSettings, "ProxyEnable", enable));
    if (!server.isEmpty()) {
        QVERIFY(registry::writeValue(registry::Root::HKCU, kInternetSettings, "ProxyServer",
                                     server.toStdString()));
    }
    if (!autoConfig.isEmpty()) {
        QVERIFY(registry::writeValue(registry::Root::HKCU, kInternetSettings, "AutoConfigURL",
                                     autoConfig.toStdString()));
    }
}

// Type 2 selects the proxy/2 group, which holds host, port, user and password; after a repair the
// test reads the group named by whatever type was written.
void writeLoginProxy(const QString &host, quint16 port, const QString &user,
                     const QString &password)
{
    tessrt::KOrvoCloudSettings cloud;
    cloud.setValue(QStringLiteral("proxy/type"), 2);
    cloud.setValue(QStringLiteral("proxy/2/hostname"), host);
    cloud.setValue(QStringLiteral("proxy/2/port"), int(port));
    cloud.setValue(QStringLiteral("proxy/2/user"), user);
    cloud.setValue(QStringLiteral("proxy/2/password"), password);
}

} // namespace

// The three ways out against real proxies: tinyproxy (HTTP, also with Basic authentication)
// and microsocks (SOCKS5), in front of lab sites that, where a case says so, take connections
// only from the proxies.
class TestProxy final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void detectAndRepair_data();
    void detectAndRepair();
    void repairWritesBothStoresAndCanBeUndone_data();
    void repairWritesBothStoresAndCanBeUndone();
    void failedRepairChangesNothing();
    void probeThroughProxy_data();
    void probeThroughProxy();
    void probeStopsAtTheFirstSiteReached();

private:
    // Lab sites: "open" (everyone), "proxy-only", "empty" (empty bodies), "silent".
    void startSites(const QString &kind);
    // A proxy setting "host:port" of one kind: "http", "auth", "dead" (nothing listens).
    QString proxyAddress(const QString &kind) const;
    void configure(const QString &login, const QString &system, bool autoConfig);
    KProxyDiagnosis::Options options(int timeoutMs = kSiteTimeoutMs) const;

    // Plain HTTP proxy; proxyAddress maps the kind "http" to it, and the repair that copies the
    // system proxy is expected to point at its port.
    lab::ProxyServer m_http{lab::ProxyServer::Http};
    // HTTP proxy made to demand kUser and kPassword; every kind starting with "auth" maps to it.
    lab::ProxyServer m_httpWithLogin{lab::ProxyServer::Http};
    // SOCKS5 proxy with the same credentials; only probeThroughProxy uses it, by its port
    // directly.
    lab::ProxyServer m_socks{lab::ProxyServer::Socks5};
    // A port that was free when initTestCase asked, so a proxy setting pointing at it finds
    // nothing listening; zero means no free port was found.
    quint16 m_deadPort = 0;
    // Recreated by init for every data row, so registry and settings writes of one row never reach
    // the next.
    std::unique_ptr<TemporaryStores> m_stores;
    std::vector<std::unique_ptr<lab::HttpServer>> m_sites;
};

void TestProxy::initTestCase()
{
    // QSKIP in initTestCase skips every test of the class, since all of them rely on these
    // proxies.
    if (lab::ProxyServer::executable(lab::ProxyServer::Http).isEmpty() ||
        lab::ProxyServer::executable(lab::ProxyServer::Socks5).isEmpty())
        QSKIP("tinyproxy or microsocks is not installed");
    QVERIFY2(m_http.start(kProxyExit), qPrintable(m_http.errorText()));
    m_httpWithLogin.requireLogin(kUser, kPassword);
    QVERIFY2(m_httpWithLogin.start(kProxyExit), qPrintable(m_httpWithLogin.errorText()));
    m_socks.requireLogin(kUser, kPassword);
    QVERIFY2(m_socks.start(kProxyExit), qPrintable(m_socks.errorText()));
    m_deadPort = lab::freePort(QAbstractSocket::TcpSocket);
    QVERIFY(m_deadPort != 0);
}

void TestProxy::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
}

void TestProxy::cleanup()
{
    m_sites.clear();
    m_stores.reset();
}

void TestProxy::startSites(const QString &kind)
{
    // Replaces any earlier sites, and all three get the same kind. Only "empty" and "silent"
    // change the answer, so "open" and "proxy-only" both serve the portal page and differ only in
    // whom they accept.
    m_sites.clear();
    for (int i = 0; i < 3; ++i) {
        auto site = std::make_unique<lab::HttpServer>();
        if (kind == QLatin1String("proxy-only"))
            site->acceptOnlyFrom(kProxyExit);
        if (kind == QLatin1String("empty"))
            site->answerEmptyBody();
        else if (kind == QLatin1String("silent"))
            site->answerNothing();
        else
            site->answerBody("<html>portal</html>");
        QVERIFY(site->start());
        m_sites.push_back(std::move(site));
    }
}

QString TestProxy::proxyAddress(const QString &kind) const
{
    quint16 port = m_deadPort;
    if (kind == QLatin1String("http"))
        port = m_http.port();
    else if (kind.startsWith(QLatin1String("auth")))
        port = m_httpWithLogin.port();
    return QStringLiteral("127.0.0.1:") + QString::number(port);
}

// `login`: "off", or a proxy kind ("auth-wrong": the authenticating proxy, wrong password);
// `system`: "off", a proxy kind, or "per-protocol" (a server string that is no "host:port").
void TestProxy::configure(const QString &login, const QString &system, bool autoConfig)
{
    if (login != QLatin1String("off")) {
        const QStringList address = proxyAddress(login).split(QLatin1Char(':'));
        const bool withLogin = login.startsWith(QLatin1String("auth"));
        // Both "auth" kinds send kUser, but only exactly "auth" sends kPassword, so "auth-wrong"
        // is refused by the proxy. Kinds without login send an empty user and the password
        // "wrong".
        writeLoginProxy(address.at(0), quint16(address.at(1).toUInt()),
                        withLogin ? kUser : QString(),
                        login == QLatin1String("auth") ? kPassword : QStringLiteral("wrong"));
    }
    QString server;
    if (system == QLatin1String("per-protocol"))
        server = QStringLiteral("http=") + proxyAddress(QStringLiteral("http")) +
                 QStringLiteral(";https=") + proxyAddress(QStringLiteral("http"));
    else if (system != QLatin1String("off"))
        server = proxyAddress(system);
    // ProxyEnable is 0 only for "off", and the automatic configuration URL is written
    // independently of it, so a case can have no system proxy and still an automatic
    // configuration.
    writeSystemProxy(system == QLatin1String("off") ? 0 : 1, server,
                     autoConfig ? QStringLiteral("http://wpad.example/proxy.pac") : QString());
}

KProxyDiagnosis::Options TestProxy::options(int timeoutMs) const
{
    KProxyDiagnosis::Options options;
    // Drops whatever sites a default Options holds, so only this case's three lab sites are
    // probed, in start order.
    options.sites.clear();
    for (const auto &site : m_sites)
        options.sites.append(site->url(QStringLiteral("/")));
    options.siteTimeoutMs = timeoutMs;
    return options;
}

// Each row gives the login kind, system kind, site kind and whether an automatic configuration URL
// is set, then the expected problem and repair. A working login proxy is no problem. When the
// login proxy fails, a working system proxy is copied even where direct also works; otherwise
// direct is used by clearing the login proxy. When nothing reaches a site, only an automatic
// configuration URL makes a problem.
void TestProxy::detectAndRepair_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("sites");
    QTest::addColumn<bool>("autoConfig");
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("repair");

    QTest::newRow("login proxy works") << "http"
                                       << "off"
                                       << "proxy-only" << false << int(NoProblem) << int(NoMethod);
    QTest::newRow("login proxy with authentication works")
        << "auth"
        << "off"
        << "proxy-only" << false << int(NoProblem) << int(NoMethod);
    QTest::newRow("no login proxy, direct works, system proxy broken")
        << "off"
        << "dead"
        << "open" << false << int(NoProblem) << int(NoMethod);
    QTest::newRow("no login proxy, only the system proxy works")
        << "off"
        << "http"
        << "proxy-only" << false << int(ProxyProblem_IEProxyOnly) << int(ProxyMethod_SetIEProxy);
    QTest::newRow("dead login proxy, direct works")
        << "dead"
        << "off"
        << "open" << false << int(ProxyProblem_LoginProxyInvalid)
        << int(ProxyMethod_ClearLoginProxy);
    QTest::newRow("login proxy refuses the password, system proxy works")
        << "auth-wrong"
        << "http"
        << "proxy-only" << false << int(ProxyProblem_LoginProxyInvalid)
        << int(ProxyMethod_SetIEProxy);
    QTest::newRow("both work directly too: the system proxy is copied")
        << "dead"
        << "http"
        << "open" << false << int(ProxyProblem_LoginProxyInvalid) << int(ProxyMethod_SetIEProxy);
    QTest::newRow("nothing works, automatic configuration set")
        << "dead"
        << "dead"
        << "proxy-only" << true << int(ProxyProblem_AutoConfigURL)
        << int(ProxyMethod_Manual_CheckProxy);
    QTest::newRow("nothing works, no automatic configuration")
        << "off"
        << "dead"
        << "proxy-only" << false << int(NoProblem) << int(NoMethod);
    // The per-protocol string names the working HTTP proxy, yet the sites count as unreached
    // through it, so only the automatic configuration URL is left to report.
    QTest::newRow("per-protocol system proxy counts as unreachable")
        << "off"
        << "per-protocol"
        << "proxy-only" << true << int(ProxyProblem_AutoConfigURL)
        << int(ProxyMethod_Manual_CheckProxy);
    // Through the working system proxy the pages come back empty, which counts as not reaching a
    // site; with no automatic configuration URL this is still no problem.
    QTest::newRow("empty pages reach nothing")
        << "off"
        << "http"
        << "empty" << false << int(NoProblem) << int(NoMethod);
}

void TestProxy::detectAndRepair()
{
    QFETCH(QString, login);
    QFETCH(QString, system);
    QFETCH(QString, sites);
    QFETCH(bool, autoConfig);
    QFETCH(int, problem);
    QFETCH(int, repair);
    startSites(sites);
    configure(login, system, autoConfig);

    KProxyDiagnosis diagnosis(options());
    QCOMPARE(diagnosis.type(), ProxyDiagnosis);
    diagnosis.runDetect();
    QCOMPARE(int(diagnosis.lastProblem()), problem);
    const QByteArray before = userHive();
    diagnosis.runRepair();
    QCOMPARE(int(diagnosis.lastRepair()), repair);
    // Only the two repairs that must write nothing are held to unchanged store bytes; the writing
    // repairs are checked in repairWritesBothStoresAndCanBeUndone.
    if (repair == NoMethod || repair == ProxyMethod_Manual_CheckProxy)
        QCOMPARE(userHive(), before);
}

void TestProxy::repairWritesBothStoresAndCanBeUndone_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("sites");
    QTest::addColumn<int>("repair");
    QTest::addColumn<int>("switchValue");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("copyAddress");

    // Valid here because a data function runs after initTestCase has started m_http.
    const QString http = proxyAddress(QStringLiteral("http"));
    QTest::newRow("copy the system proxy")
        << "off"
        << "http"
        << "proxy-only" << int(ProxyMethod_SetIEProxy) << 1 << QStringLiteral("127.0.0.1") << http;
    // Clearing gives switch 0 and an empty proxy/0 group, while the common settings' address is
    // expected to read ":8080".
    QTest::newRow("clear the login proxy")
        << "dead"
        << "off"
        << "open" << int(ProxyMethod_ClearLoginProxy) << 0 << QString() << QStringLiteral(":8080");
}

void TestProxy::repairWritesBothStoresAndCanBeUndone()
{
    QFETCH(QString, login);
    QFETCH(QString, system);
    QFETCH(QString, sites);
    QFETCH(int, repair);
    QFETCH(int, switchValue);
    QFETCH(QString, host);
    QFETCH(QString, copyAddress);
    startSites(sites);
    configure(login, system, false);
    const QByteArray before = userHive();

    KProxyDiagnosis diagnosis(options());
    diagnosis.runDetect();
    diagnosis.runRepair();
    QCOMPARE(int(diagnosis.lastRepair()), repair);

    // Zero after clearing; after copying, the plain proxy's port, since that is the system proxy
    // of the copy row.
    const quint16 port = switchValue == 0 ? 0 : m_http.port();
    {
        // Both the cloud and the common settings must agree on the switch value, and neither may
        // carry a user or password.
        tessrt::KOrvoCloudSettings cloud;
        QCOMPARE(cloud.value(QStringLiteral("proxy/type")).toInt(), switchValue);
        cloud.beginGroup(QStringLiteral("proxy/") + QString::number(switchValue));
        QCOMPARE(cloud.value(QStringLiteral("hostname")).toString(), host);
        QCOMPARE(cloud.value(QStringLiteral("port")).toInt(), int(port));
        QCOMPARE(cloud.value(QStringLiteral("user")).toString(), QString());
        QCOMPARE(cloud.value(QStringLiteral("password")).toString(), QString());
        tessrt::KCommonSettings common;
        common.beginGroup(QStringLiteral("proxyinfo"));
        QCOMPARE(common.value(QStringLiteral("proxyaddr")).toString(), copyAddress);
        QCOMPARE(common.value(QStringLiteral("proxytype")).toInt(), switchValue);
        QCOMPARE(common.value(QStringLiteral("proxyusr")).toString(), QString());
        QCOMPARE(common.value(QStringLiteral("proxypsw")).toString(), QString());
    }
    // The login proxy now in place is the way that worked.
    diagnosis.runDetect();
    QCOMPARE(diagnosis.lastProblem(), NoProblem);

    // Undo must report Undone with nothing in left and restore the user store byte for byte,
    // undoing both the cloud and the common writes.
    const repairundo::UndoResult undo = repairundo::undoLastRepair();
    QCOMPARE(undo.status, repairundo::UndoResult::Undone);
    QVERIFY(undo.left.isEmpty());
    QCOMPARE(userHive(), before);
}

void TestProxy::failedRepairChangesNothing()
{
    startSites(QStringLiteral("proxy-only"));
    configure(QStringLiteral("off"), QStringLiteral("http"), false);
    KProxyDiagnosis diagnosis(options());
    diagnosis.runDetect();
    QCOMPARE(diagnosis.lastProblem(), ProxyProblem_IEProxyOnly);

    // In a store that cannot be written nothing changes: neither the switch nor either copy.
    QVERIFY(blockHiveWrites(QString::fromStdString(registry::storeLocation(registry::Root::HKCU))));
    // Taken after blocking, so equal bytes afterwards show that the repair wrote nothing into the
    // blocked store.
    const QByteArray broken = userHive();
    diagnosis.runRepair();
    // A repair that cannot write reports CertificateProblem_ContactCustomerService instead of
    // ProxyMethod_SetIEProxy.
    QCOMPARE(diagnosis.lastRepair(), CertificateProblem_ContactCustomerService);
    QCOMPARE(userHive(), broken);
}

// Rows give the record type, the proxy ("socks", "auth" or empty for direct), the password sent,
// the site kind, the timeout and whether a site is reached. Direct records fail against proxy-only
// sites because their connections do not come from kProxyExit.
void TestProxy::probeThroughProxy_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sites");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("reached");

    QTest::newRow("SOCKS5 with its password") << int(ProxyRecord::Socks5) << "socks" << kPassword
                                              << "proxy-only" << kSiteTimeoutMs << true;
    QTest::newRow("SOCKS5 with a wrong password") << int(ProxyRecord::Socks5) << "socks"
                                                  << "wrong"
                                                  << "proxy-only" << kSiteTimeoutMs << false;
    QTest::newRow("HTTP proxy with Basic authentication")
        << int(ProxyRecord::Login) << "auth" << kPassword << "proxy-only" << kSiteTimeoutMs << true;
    QTest::newRow("direct to sites that refuse it")
        << int(ProxyRecord::Direct) << "" << QString() << "proxy-only" << kSiteTimeoutMs << false;
    QTest::newRow("silent sites time out")
        << int(ProxyRecord::Direct) << "" << QString() << "silent" << kShortTimeoutMs << false;
}

void TestProxy::probeThroughProxy()
{
    QFETCH(int, type);
    QFETCH(QString, proxy);
    QFETCH(QString, password);
    QFETCH(QString, sites);
    QFETCH(int, timeoutMs);
    QFETCH(bool, reached);
    startSites(sites);

    ProxyRecord record;
    record.type = type;
    record.enabled = true;
    if (!proxy.isEmpty()) {
        record.host = QByteArrayLiteral("127.0.0.1");
        // Any non-empty proxy other than "socks" means the authenticating HTTP proxy, and every
        // proxy record carries kUser.
        record.port = proxy == QLatin1String("socks") ? m_socks.port() : m_httpWithLogin.port();
        record.user = kUser.toUtf8();
        record.password = password.toUtf8();
    }
    const KProxyDiagnosis diagnosis(options(timeoutMs));
    QCOMPARE(diagnosis.probeThroughProxy(record), reached);

    // In every row the same record, once disabled, must reach nothing, even where it reached a
    // site while enabled.
    record.enabled = false;
    QVERIFY(!diagnosis.probeThroughProxy(record));
}

void TestProxy::probeStopsAtTheFirstSiteReached()
{
    // Site 0 answers status 500, which counts as not reached, so the probe moves on. Site 1
    // succeeds, and site 2 must see no settled connection, showing that the probe stops at the
    // first site reached.
    startSites(QStringLiteral("open"));
    m_sites[0]->answerStatus(500);
    // No type, host or port is set, so the probe goes straight to the sites, which here accept
    // anyone.
    ProxyRecord direct;
    direct.enabled = true;

    const KProxyDiagnosis diagnosis(options());
    QVERIFY(diagnosis.probeThroughProxy(direct));
    QCOMPARE(m_sites[0]->requestCount(), 1);
    QCOMPARE(m_sites[1]->requestCount(), 1);
    QCOMPARE(m_sites[2]->settledConnectionCount(), 0);
}

QTEST_GUILESS_MAIN(TestProxy)
#include "test_proxy.moc"
