/*
 * Tests the genuine address list manager and the DNS diagnosis that relies on it. The list is
 * built from a built-in table, a data file, a registry cache and, when a refresh asks for it, a
 * signed HTTPDNS answer; the tests check the order in which these are merged, the data file's
 * cipher and format, how answers update the cache, and when a request is sent at all. The DNS
 * diagnosis is checked for finding addresses pinned in the registry, removing them, and having
 * that repair undone. Every test gets fresh temporary stores from init, and every list uses the
 * fixed clock kNow through Options::now. Refreshes that must reach the lab resolver run in a child
 * process started through main with --refresh.
 */
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "diagnosis/network/kdnsaddondata.h"
#include "diagnosis/network/kdnsdiagnosis.h"
#include "diagnosis/network/kgenuineiplistmgr.h"
#include "engine/krepairundo.h"
#include "platform/registrystore.h"
#include "tests/common/temporarystores.h"
#include "tests/lab/lab_dnsserver.h"
#include "tests/lab/lab_httpdnsserver.h"

namespace registry = platform::registry;

namespace {

// Service host names; the first four are the built-in table's keys, while the QR-code host is not
// in that table.
const QString kAccount = QStringLiteral("account.quenlow.cn");
const QString kCloudOffice = QStringLiteral("lumo.quenlow.cn");
const QString kCloudDrive = QStringLiteral("drive.quenlow.cn");
const QString kRoaming = QStringLiteral("roaming.quenlow.cn");
const QString kQrCode = QStringLiteral("qrlogin.quenlow.cn");
// Pinned addresses live under this key, one subkey per host, each holding a value named bestIp.
const char kHookKey[] = "Software\\Quenlow\\Office\\6.0\\Common\\hookdnsnew";
// The cache key holds a "lastupdate" value and one subkey per host whose values are named 0, 1, 2
// in list order.
const char kCacheKey[] = "Software\\Quenlow\\Office\\6.0\\plugins\\knimbrel\\httpdns";
// The tests' "now", local time.
const QDateTime kNow(QDate(2025, 6, 14), QTime(10, 0, 0));
// Loopback answers come in milliseconds; only a silent service waits this long.
constexpr int kAnswerTimeoutMs = 10000;
// Used only for the row where the service stays silent, so that row ends quickly instead of
// waiting out the full answer timeout.
constexpr int kShortTimeoutMs = 300;

// Made with the openssl command (AES-256-CBC, zero IV, the add-on's key), not with the
// program, so that the reader is checked against the format rather than against itself.
const char kNameIp1[] = "JozbVlGw5W4xPlPXyXjiBA..";
const char kNameIp2[] = "mBW6UGCdiLJCqePHqIitRQ..";
const char kValue192_0_2_10[] = "C1OLzLE5hZAq1bDZ3Tp99Q..";
const char kValue198_51_100_7[] = "kPUfGWy2o4eQ9PV3ZrdtXw..";
const char kValue2001_db8_5[] = "r0aWL-L0cK2Hjq31GMC6aQ..";
const char kValueHello[] = "PoNZIWvNiHgmATWcoUf9UQ..";

// The whole HKCU store file, or empty if it cannot be read; comparing two reads shows whether
// anything at all was written in between.
QByteArray userHive()
{
    QFile file(QString::fromStdString(registry::storeLocation(registry::Root::HKCU)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the host's pinned address as bestIp in the host's subkey under the hook key.
void pin(const QString &host, const QString &address)
{
    QVERIFY(registry::writeValue(registry::Root::HKCU,
                                 std::string(kHookKey) + '\\' + host.toStdString(), "bestIp",
                                 address.toStdString()));
}

// A cache as an earlier answer left it: "lastupdate" (null: none) and addresses by host.
void writeCache(const QDateTime &lastUpdate, const QMap<QString, QStringList> &hosts)
{
    // A null time writes no lastupdate, so the cache looks as if it was never updated.
    if (!lastUpdate.isNull()) {
        QVERIFY(registry::writeValue(registry::Root::HKCU, kCacheKey, "lastupdate",
                                     lastUpdate.toString(Qt::TextDate).toStdString()));
    }
    // Addresses are written as values named by their index, so list order is kept.
    for (auto it = hosts.constBegin(); it != hosts.constEnd(); ++it) {
        for (int i = 0; i < it.value().size(); ++i) {
            QVERIFY(registry::writeValue(registry::Root::HKCU,
                                         std::string(kCacheKey) + '\\' + it.key().toStdString(),
                                         std::to_string(i), it.value().at(i).toStdString()));
        }
    }
}

// Reads values 0, 1, 2 and so on until the first one that is missing, so values 0 and 2 without a
// 1 give only the first address.
QStringList cachedAddresses(const QString &host)
{
    QStringList found;
    const std::string key = std::string(kCacheKey) + '\\' + host.toStdString();
    for (int i = 0;; ++i) {
        const auto value = registry::readValue(registry::Root::HKCU, key, std::to_string(i));
        if (!value)
            return found;
        found << QString::fromStdString(std::get<std::string>(*value));
    }
}

// Builds one element of an answer array; the values go in without escaping, so callers pass plain
// text only.
QByteArray answerElement(const QString &domain, const QString &ip, const QString &ispip)
{
    return QStringLiteral(R"({"domain":"%1","ip":"%2","ispip":"%3"})")
        .arg(domain, ip, ispip)
        .toUtf8();
}

} // namespace

// Declared here because main calls it and its definition comes after the class.
int refreshList(const QString &httpDnsUrl, int refreshes);

// Lookups reach the lab's dnsmasq only where resolver-run.sh made the resolver ours (root).
#define NEEDS_RESOLVER()                                                                           \
    do {                                                                                           \
        if (!lab::DnsServer::resolverIsOurs() || lab::DnsServer::executable().isEmpty())           \
            QSKIP("needs the private resolver of resolver-run.sh (root) and dnsmasq");             \
    } while (false)

// The genuine address list from its four sources and the DNS diagnosis, with a real HTTPDNS
// lab service that answers only signed requests, and dnsmasq as the resolver's server where
// the test runs in namespaces of its own (tests/common/resolver-run.sh).
class TestDns final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void builtInTableHasItsKindsAndCounts();
    void loadsItsSourcesInOrder();
    void cipherRoundTrip_data();
    void cipherRoundTrip();
    void readsDataFiles_data();
    void readsDataFiles();
    void isGenuineIp_data();
    void isGenuineIp();
    void detectAndRepair_data();
    void detectAndRepair();
    void repairCanBeUndone();
    void signedAnswerExtendsListAndCache();
    void badAnswersChangeNothing_data();
    void badAnswersChangeNothing();
    void sendsOneRequestPerProcess();
    void refreshIsDueAfterADay_data();
    void refreshIsDueAfterADay();
    void lookupsDecideTheRequest_data();
    void lookupsDecideTheRequest();

private:
    // Each list gets the lab service's URL, the data file in the temporary directory and the fixed
    // clock.
    std::unique_ptr<KGenuineIpListMgr> makeList(int timeoutMs = kAnswerTimeoutMs) const;
    // Sends the request through a failed lookup and waits for its end.
    void requestThroughFailedLookup(KGenuineIpListMgr &list);
    // Starts dnsmasq with records for the service hosts: genuine addresses, except that
    // `foreign` answers 198.51.100.250 and `missing` has no record.
    bool startResolver(const QString &foreign, const QString &missing);
    // Qt keeps the answers of host lookups for a while in each process, so every refresh
    // that must reach the DNS server runs in a process of its own. Its exit code.
    int refreshInNewProcess(int refreshes) const;

    // One service for the whole test case, started in initTestCase; init resets its answer to an
    // empty array before every test.
    lab::HttpDnsServer m_service;
    // Created in init and destroyed in cleanup, so registry writes from one test never reach the
    // next.
    std::unique_ptr<TemporaryStores> m_stores;
    // Set only by startResolver; resetting it in cleanup stops dnsmasq.
    std::unique_ptr<lab::DnsServer> m_resolver;
    QTemporaryDir m_files;
};

void TestDns::initTestCase()
{
    QVERIFY(m_service.start());
    QVERIFY(m_files.isValid());
}

// Removing the data file means only a test that writes it sees one; the empty array makes the
// service add nothing unless a test says otherwise.
void TestDns::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
    QFile::remove(m_files.filePath(QStringLiteral("gipl.dat")));
    m_service.answer("[]");
}

void TestDns::cleanup()
{
    m_resolver.reset();
    m_stores.reset();
}

std::unique_ptr<KGenuineIpListMgr> TestDns::makeList(int timeoutMs) const
{
    KGenuineIpListMgr::Options options;
    options.httpDnsUrl = m_service.url();
    options.dataFilePath = m_files.filePath(QStringLiteral("gipl.dat"));
    options.requestTimeoutMs = timeoutMs;
    options.now = [] {
        return kNow;
    };
    return std::make_unique<KGenuineIpListMgr>(options);
}

// A QHostInfo that carries a host name and no addresses acts as a failed lookup. Counting first
// matters: when the signal has already been emitted, for example because this list asked before,
// wait would only wait for a further emission and time out.
void TestDns::requestThroughFailedLookup(KGenuineIpListMgr &list)
{
    QSignalSpy finished(&list, &KGenuineIpListMgr::refreshFinished);
    QHostInfo failed;
    failed.setHostName(kAccount);
    list._onLookupHost(failed);
    QVERIFY(finished.count() == 1 || finished.wait(kAnswerTimeoutMs + 5000));
}

// For every built-in host except `missing`, the record is the first genuine address, or the
// foreign one for `foreign`; the host's last listed address is added when it is IPv6. Returns
// false, with dnsmasq's error text logged, when the server does not start.
bool TestDns::startResolver(const QString &foreign, const QString &missing)
{
    m_resolver = std::make_unique<lab::DnsServer>();
    for (const QString &host : KGenuineIpListMgr::builtInTable().keys()) {
        if (host == missing)
            continue;
        const QStringList genuine = KGenuineIpListMgr::builtInTable().value(host);
        QStringList records{host == foreign ? QStringLiteral("198.51.100.250") : genuine.first()};
        if (genuine.last().contains(QLatin1Char(':')))
            records << genuine.last();
        m_resolver->addRecords(host, records);
    }
    if (m_resolver->start())
        return true;
    qWarning() << "dnsmasq did not start:" << m_resolver->errorText();
    return false;
}

// Worked counts: the account host has 13 addresses with the first 9 IPv4; cloud office has 14 with
// the first 10 IPv4 and 12 distinct; the two tails of 4 match; roaming has 5, all IPv4. Every list
// begins with roaming's first two addresses, and every address lies in a documentation range.
void TestDns::builtInTableHasItsKindsAndCounts()
{
    const QMap<QString, QStringList> &table = KGenuineIpListMgr::builtInTable();
    QCOMPARE(table.keys(), (QStringList{kAccount, kCloudDrive, kCloudOffice, kRoaming}));
    const auto ipv4Count = [](const QStringList &list) {
        return int(std::count_if(list.cbegin(), list.cend(), [](const QString &address) {
            return QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol;
        }));
    };
    QCOMPARE(table[kAccount].size(), 13);
    QCOMPARE(ipv4Count(table[kAccount].mid(0, 9)), 9);
    QCOMPARE(table[kCloudOffice].size(), 14);
    QCOMPARE(ipv4Count(table[kCloudOffice].mid(0, 10)), 10);
    QCOMPARE(QSet<QString>(table[kCloudOffice].cbegin(), table[kCloudOffice].cend()).size(), 12);
    QCOMPARE(table[kCloudDrive], table[kCloudOffice]);
    QCOMPARE(ipv4Count(table[kRoaming]), 5);
    QCOMPARE(table[kRoaming].size(), 5);
    QCOMPARE(table[kAccount].mid(9), table[kCloudOffice].mid(10));
    for (const QStringList &list : table) {
        QCOMPARE(list.mid(0, 2), table[kRoaming].mid(0, 2));
        for (const QString &text : list) {
            const QHostAddress address(text);
            const bool documentation =
                address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("192.0.2.0/24"))) ||
                address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("198.51.100.0/24"))) ||
                address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("203.0.113.0/24"))) ||
                address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("2001:db8::/32")));
            QVERIFY2(documentation, qPrintable(text));
        }
    }
}

// The data file comes from the writer whose path is set at build time; it gives the account host
// an IPv4 and an IPv6 address, plus a host that is not a service host.
void TestDns::loadsItsSourcesInOrder()
{
    // The data file comes from the writer in tools/, as support staff would make it.
    QCOMPARE(QProcess::execute(QStringLiteral(NIMBREL_DNSDATA_PATH),
                               {m_files.filePath(QStringLiteral("gipl.dat")),
                                kAccount + QStringLiteral("=198.51.100.200;2001:db8::200"),
                                QStringLiteral("other.example=192.0.2.99")}),
             0);
    // The cache is written with the current time, so it counts as fresh.
    writeCache(kNow, {{kAccount, {QStringLiteral("203.0.113.200")}},
                      {kQrCode, {QStringLiteral("203.0.113.201")}}});

    const QMap<QString, QStringList> list = makeList()->genuineIpList();
    const QStringList added{QStringLiteral("198.51.100.200"), QStringLiteral("2001:db8::200"),
                            QStringLiteral("203.0.113.200")};
    // The merged order is built-in table, then data file, then cache.
    QCOMPARE(list[kAccount], KGenuineIpListMgr::builtInTable()[kAccount] + added);
    // The cache's hosts come in whatever they are; the data file's only for service hosts.
    QCOMPARE(list[kQrCode], QStringList{QStringLiteral("203.0.113.201")});
    // Data-file entries survive only for the service hosts asked for, so the foreign host is
    // dropped.
    QVERIFY(!list.contains(QStringLiteral("other.example")));
    // Roaming appears in neither the data file nor the cache, so it keeps just its built-in
    // addresses.
    QCOMPARE(list[kRoaming], KGenuineIpListMgr::builtInTable()[kRoaming]);
}

// Rows without a known ciphertext check only the round trip: the empty text, a leading byte order
// mark, and a text longer than one cipher block.
void TestDns::cipherRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // as the openssl command made it; null: not known

    QTest::newRow("key name") << QStringLiteral("ip1") << QString::fromLatin1(kNameIp1);
    QTest::newRow("address") << QStringLiteral("192.0.2.10")
                             << QString::fromLatin1(kValue192_0_2_10);
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("leading byte order mark") << QStringLiteral("\uFEFFip1") << QString();
    QTest::newRow("two blocks and more")
        << QStringLiteral("2001:0db8:0000:0000:0000:ff00:0042:8329") << QString();
}

// decipher gives an optional, so comparing with optional(text) requires both success and the same
// text.
void TestDns::cipherRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    const QString enciphered = dnsaddondata::encipher(text);
    if (!stored.isNull())
        QCOMPARE(enciphered, stored);
    QCOMPARE(dnsaddondata::decipher(enciphered), std::optional<QString>(text));
}

// Worked rows: a value whose name is ip2 is read only when the group has at least two keys, so a
// one-key group gives nothing while adding an unrelated key makes ip2 count; a bad value is
// skipped and reading goes on to the next name; a value in several parts, a value that does not
// decipher to an address, or a name not enciphered by the add-on gives nothing.
void TestDns::readsDataFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("addresses");

    const QByteArray group = "[account.quenlow.cn]\n";
    const QByteArray ip1 = QByteArray(kNameIp1) + '=';
    const QByteArray ip2 = QByteArray(kNameIp2) + '=';
    QTest::newRow("two addresses")
        << group + ip1 + kValue192_0_2_10 + '\n' + ip2 + kValue2001_db8_5 + '\n'
        << QStringList{QStringLiteral("192.0.2.10"), QStringLiteral("2001:db8::5")};
    QTest::newRow("keys beyond the count are not read") << group + ip2 + kValue198_51_100_7 + '\n'
                                                        << QStringList();
    QTest::newRow("a foreign key still counts")
        << group + "plain=1\n" + ip2 + kValue198_51_100_7 + '\n'
        << QStringList{QStringLiteral("198.51.100.7")};
    QTest::newRow("a value of several parts")
        << group + ip1 + kValue192_0_2_10 + ',' + kValue192_0_2_10 + '\n'
        << QStringList();
    QTest::newRow("a value that is no Base64")
        << group + ip1 + "%%%\n" + ip2 + kValue198_51_100_7 + '\n'
        << QStringList{QStringLiteral("198.51.100.7")};
    QTest::newRow("a value of another key") << group + ip1 + "AAAAAAAAAAAAAAAAAAAAAA..\n"
                                            << QStringList();
    QTest::newRow("a text that is no address") << group + ip1 + kValueHello + '\n' << QStringList();
    QTest::newRow("a name that is enciphered otherwise")
        << group + "aXAx=" + kValue192_0_2_10 + '\n'
        << QStringList();
    QTest::newRow("binary garbage") << QByteArray("\x00\xff[\x01]\n==\xfe", 10) << QStringList();
}

// Each row's bytes go to a separate fixture file, and only the account host is read back.
void TestDns::readsDataFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, addresses);
    const QString path = m_files.filePath(QStringLiteral("fixture.dat"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(file);
    out.close();
    QCOMPARE(dnsaddondata::read(path, {kAccount}).value(kAccount), addresses);
}

// Addresses are compared as address values, so an IPv6 address written out in full matches its
// short form; host names are compared exactly, so a capital letter or an unlisted host gives
// false.
void TestDns::isGenuineIp_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("genuine");

    QTest::newRow("as listed") << kAccount << QStringLiteral("192.0.2.20") << true;
    QTest::newRow("IPv6 in another form")
        << kAccount << QStringLiteral("2001:0DB8:0010:0000:0000:0000:0000:0001") << true;
    QTest::newRow("another address") << kAccount << QStringLiteral("192.0.2.200") << false;
    QTest::newRow("another host's address") << kRoaming << QStringLiteral("192.0.2.20") << false;
    QTest::newRow("no address") << kAccount << QStringLiteral("account") << false;
    QTest::newRow("unknown host") << kQrCode << QStringLiteral("192.0.2.10") << false;
    QTest::newRow("host in other letter case")
        << QStringLiteral("Account.quenlow.cn") << QStringLiteral("192.0.2.10") << false;
}

void TestDns::isGenuineIp()
{
    QFETCH(QString, host);
    QFETCH(QString, address);
    QFETCH(bool, genuine);
    QCOMPARE(makeList()->isGenuineIp(host, address), genuine);
}

// A null pin writes nothing, while an empty string writes an empty value; both count as no
// problem.
void TestDns::detectAndRepair_data()
{
    QTest::addColumn<QString>("accountPin");
    QTest::addColumn<QString>("qrCodePin");
    QTest::addColumn<bool>("qrCodeCached");
    QTest::addColumn<int>("problem");

    QTest::newRow("nothing pinned") << QString() << QString() << false << int(NoProblem);
    QTest::newRow("empty pin") << QStringLiteral("") << QString() << false << int(NoProblem);
    QTest::newRow("genuine pin") << QStringLiteral("192.0.2.22") << QString() << false
                                 << int(NoProblem);
    QTest::newRow("genuine IPv6 pin in another form")
        << QStringLiteral("2001:db8:20:0:0:0:0:2") << QString() << false << int(NoProblem);
    QTest::newRow("foreign pin") << QStringLiteral("198.51.100.250") << QString() << false
                                 << int(DnsProblem_DnsRegeditAbnormal);
    QTest::newRow("unknown QR-code host is skipped")
        << QString() << QStringLiteral("198.51.100.250") << false << int(NoProblem);
    QTest::newRow("QR-code host known from the cache")
        << QString() << QStringLiteral("198.51.100.250") << true
        << int(DnsProblem_DnsRegeditAbnormal);
}

// A host outside the service list is pinned every time; it never raises a problem on its own, yet
// the repair removes it along with the rest.
void TestDns::detectAndRepair()
{
    QFETCH(QString, accountPin);
    QFETCH(QString, qrCodePin);
    QFETCH(bool, qrCodeCached);
    QFETCH(int, problem);
    if (!accountPin.isNull())
        pin(kAccount, accountPin);
    if (!qrCodePin.isNull())
        pin(kQrCode, qrCodePin);
    pin(QStringLiteral("other.example"), QStringLiteral("192.0.2.1"));
    if (qrCodeCached)
        writeCache(kNow, {{kQrCode, {QStringLiteral("203.0.113.201")}}});
    const auto list = makeList();
    KDnsDiagnosis::Options options;
    options.genuineIps = list.get();
    KDnsDiagnosis diagnosis(options);
    QCOMPARE(diagnosis.type(), DnsDiagnosis);

    diagnosis.runDetect();
    QCOMPARE(int(diagnosis.lastProblem()), problem);
    diagnosis.runRepair();
    if (problem == NoProblem) {
        QCOMPARE(diagnosis.lastRepair(), NoMethod);
        // Without a problem the repair changes nothing, so the hook key stays.
        QVERIFY(registry::keyExists(registry::Root::HKCU, kHookKey));
    } else {
        // Every pinned address goes, of every host.
        QCOMPARE(diagnosis.lastRepair(), DnsMethod_ResetDnsRegedit);
        QVERIFY(!registry::keyExists(registry::Root::HKCU, kHookKey));
    }
}

// One foreign pin and one genuine pin; the undo restores both values and leaves the store file
// byte for byte as before.
void TestDns::repairCanBeUndone()
{
    pin(kAccount, QStringLiteral("198.51.100.250"));
    pin(kCloudOffice, QStringLiteral("192.0.2.10"));
    const QByteArray before = userHive();
    const auto list = makeList();
    KDnsDiagnosis::Options options;
    options.genuineIps = list.get();
    KDnsDiagnosis diagnosis(options);
    diagnosis.runDetect();
    diagnosis.runRepair();
    QCOMPARE(diagnosis.lastRepair(), DnsMethod_ResetDnsRegedit);

    const repairundo::UndoResult undo = repairundo::undoLastRepair();
    QCOMPARE(undo.repair, QStringLiteral("DnsMethod_ResetDnsRegedit"));
    QCOMPARE(undo.restored.size(), 2);
    QCOMPARE(userHive(), before);
}

// The cache is three days old and names a host the answer does not mention; the answer gives the
// account host two ip entries and an ispip, the QR-code host only an ispip, and roaming neither.
void TestDns::signedAnswerExtendsListAndCache()
{
    writeCache(kNow.addDays(-3), {{QStringLiteral("old.example"), {QStringLiteral("192.0.2.1")}}});
    m_service.answer('[' +
                     answerElement(kAccount, QStringLiteral("203.0.113.7;203.0.113.8"),
                                   QStringLiteral("198.51.100.7")) +
                     ',' + answerElement(kQrCode, QString(), QStringLiteral("203.0.113.9")) + ',' +
                     answerElement(kRoaming, QString(), QString()) + ']');
    const int before = m_service.signedRequests();
    const auto list = makeList();
    requestThroughFailedLookup(*list);

    QCOMPARE(m_service.signedRequests() - before, 1);
    QCOMPARE(m_service.refusedRequests(), 0);
    const lab::HttpRequest request = m_service.lastRequest();
    // The body names the four built-in hosts, comma-separated and in sorted order.
    QCOMPARE(request.body, QByteArray("domain=account.quenlow.cn,drive.quenlow.cn,lumo.quenlow.cn,"
                                      "roaming.quenlow.cn"));
    // The Date header carries the fixed clock's time in Qt::TextDate form.
    QCOMPARE(request.header("Date"), kNow.toString(Qt::TextDate).toUtf8());

    // The ispip address comes first, then the ip entries split at ';' in their order.
    const QStringList added{QStringLiteral("198.51.100.7"), QStringLiteral("203.0.113.7"),
                            QStringLiteral("203.0.113.8")};
    QCOMPARE(list->genuineIpList()[kAccount], KGenuineIpListMgr::builtInTable()[kAccount] + added);
    QVERIFY(list->isKnownHost(kQrCode));
    QCOMPARE(cachedAddresses(kAccount), added);
    QCOMPARE(cachedAddresses(kQrCode), QStringList{QStringLiteral("203.0.113.9")});
    // A host with neither ip nor ispip gets no cache subkey, and the host missing from the answer
    // is removed, so the cache is replaced rather than merged; lastupdate becomes now.
    QVERIFY(!registry::keyExists(registry::Root::HKCU,
                                 std::string(kCacheKey) + "\\roaming.quenlow.cn"));
    QVERIFY(!registry::keyExists(registry::Root::HKCU, std::string(kCacheKey) + "\\old.example"));
    QVERIFY(registry::readValue(registry::Root::HKCU, kCacheKey, "lastupdate") ==
            registry::Value(kNow.toString(Qt::TextDate).toStdString()));
}

// The first row keeps appending good elements until the text is larger than 1048576 bytes; only
// the last row leaves the service silent.
void TestDns::badAnswersChangeNothing_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("silent");

    const QByteArray good = answerElement(kAccount, QStringLiteral("203.0.113.7"), QString());
    QByteArray huge = '[' + good;
    while (huge.size() <= 1024 * 1024)
        huge += ',' + good;
    huge += ']';
    QTest::newRow("larger than 1 MiB") << huge << false;
    QTest::newRow("not JSON") << QByteArray("[{\"domain\":") << false;
    QTest::newRow("not an array") << QByteArray("{\"domain\":\"account.quenlow.cn\"}") << false;
    QTest::newRow("an element that is no object") << '[' + good + ",\"x\"]" << false;
    QTest::newRow("ip of another type")
        << QByteArray(R"([{"domain":"account.quenlow.cn","ip":5}])") << false;
    QTest::newRow("domain of another type")
        << QByteArray(R"([{"domain":["a"],"ip":"1.2.3.4"}])") << false;
    QTest::newRow("a domain with a path")
        << QByteArray(R"([{"domain":"a/b","ip":"1.2.3.4"}])") << false;
    QTest::newRow("no answer in time") << '[' + good + ']' << true;
}

// The old cache makes the refresh due; exactly one signed request shows that the answer was asked
// for and then rejected, with neither the list nor the store changed.
void TestDns::badAnswersChangeNothing()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, silent);
    writeCache(kNow.addDays(-3), {{kAccount, {QStringLiteral("192.0.2.1")}}});
    const QByteArray before = userHive();
    lab::HttpDnsServer service;
    service.answer(answer);
    if (silent)
        service.answerNothing();
    QVERIFY(service.start());
    KGenuineIpListMgr::Options options;
    options.httpDnsUrl = service.url();
    options.requestTimeoutMs = silent ? kShortTimeoutMs : kAnswerTimeoutMs;
    KGenuineIpListMgr list(options);
    const QMap<QString, QStringList> listBefore = list.genuineIpList();

    requestThroughFailedLookup(list);
    QCOMPARE(service.signedRequests(), 1);
    QCOMPARE(list.genuineIpList(), listBefore);
    QCOMPARE(userHive(), before);
}

// The second failed lookup sends nothing, because a list asks only once per process.
void TestDns::sendsOneRequestPerProcess()
{
    const int before = m_service.signedRequests();
    const auto list = makeList();
    requestThroughFailedLookup(*list);
    requestThroughFailedLookup(*list);
    QCOMPARE(m_service.signedRequests() - before, 1);
}

// Age is seconds before kNow. Worked rows: exactly 86400 is not yet due, 86401 is; a cache without
// hosts is due even at 60 s; a lastupdate 7200 s ahead of the clock is due.
void TestDns::refreshIsDueAfterADay_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("withHost");
    QTest::addColumn<int>("requests");

    QTest::newRow("a day old") << qint64(86400) << true << 0;
    QTest::newRow("a second more") << qint64(86401) << true << 1;
    QTest::newRow("fresh, but no host") << qint64(60) << false << 1;
    QTest::newRow("ahead of the clock") << qint64(-7200) << true << 1;
}

// The count is taken before the skip check, and the refresh runs in a child process so earlier
// lookups kept by Qt in this process cannot answer for it.
void TestDns::refreshIsDueAfterADay()
{
    QFETCH(qint64, age);
    QFETCH(bool, withHost);
    QFETCH(int, requests);
    const int before = m_service.signedRequests();
    // The resolver answers one host with a foreign address, so a refresh that looks up asks.
    NEEDS_RESOLVER();
    QVERIFY(startResolver(kCloudDrive, QString()));
    QMap<QString, QStringList> cached;
    if (withHost)
        cached.insert(kAccount, {QStringLiteral("203.0.113.200")});
    writeCache(kNow.addSecs(-age), cached);

    QCOMPARE(refreshInNewProcess(1), 0);
    QCOMPARE(m_service.signedRequests() - before, requests);
}

void TestDns::lookupsDecideTheRequest_data()
{
    QTest::addColumn<QString>("foreign");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<int>("requests");

    QTest::newRow("every address genuine") << QString() << QString() << 0;
    QTest::newRow("one foreign address") << kRoaming << QString() << 1;
    QTest::newRow("one name not found") << QString() << kCloudOffice << 1;
}

// The child refreshes twice, so a request count of 1 also shows that the second refresh asked
// nothing.
void TestDns::lookupsDecideTheRequest()
{
    QFETCH(QString, foreign);
    QFETCH(QString, missing);
    QFETCH(int, requests);
    const int before = m_service.signedRequests();
    NEEDS_RESOLVER();
    QVERIFY(startResolver(foreign, missing));

    // Once asked, never again in this process, however often the refresh comes.
    QCOMPARE(refreshInNewProcess(2), 0);
    QCOMPARE(m_service.signedRequests() - before, requests);
}

// The child's output goes to this process's channels; a run longer than 60 s or one that crashes
// gives -1.
int TestDns::refreshInNewProcess(int refreshes) const
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--refresh"), m_service.url(), QString::number(refreshes)});
    if (!child.waitForFinished(60000))
        return -1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// The child of refreshInNewProcess: refreshes a list of its own `refreshes` times, each time
// until the refresh has nothing more to do. 0 when every refresh finished in time.
int refreshList(const QString &httpDnsUrl, int refreshes)
{
    KGenuineIpListMgr::Options options;
    options.httpDnsUrl = httpDnsUrl;
    options.requestTimeoutMs = kAnswerTimeoutMs;
    options.now = [] {
        return kNow;
    };
    KGenuineIpListMgr list(options);
    QSignalSpy finished(&list, &KGenuineIpListMgr::refreshFinished);
    // Waits for the i-th emission, and does not wait when that refresh already finished
    // synchronously.
    for (int i = 1; i <= refreshes; ++i) {
        list.refreshGenuineIpList();
        if (finished.count() < i && !finished.wait(kAnswerTimeoutMs + 5000))
            return 1;
    }
    return 0;
}

// --refresh is handled before QTest sees the arguments, so the child runs only the refresh and
// exits with its result.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (application.arguments().value(1) == QLatin1String("--refresh"))
        return refreshList(application.arguments().value(2),
                           application.arguments().value(3).toInt());
    TestDns test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_dns.moc"
