/*
 * Tests the runpolicy functions: loading the four diagnosis keys of a Config.ini into a
 * KRunPolicy, the getters' defaults on a map, merging maps, deciding a diagnosis switch from
 * plug-in settings and the file, reading debug settings, and the once-per-process protocol policy.
 * m_stores, a member, is built before any slot runs and redirects the configuration, machine, data
 * and runtime folders to a temporary folder. The settings written here are thus meant to stay away
 * from real stores. init clears the debug group before each test row.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "config/krunpolicy.h"
#include "runtime/korvocloudsettings.h"
#include "runtime/kpluginssettings.h"
#include "tests/common/temporarystores.h"

namespace {

// Group of the debug keys; the switch and debug tests write below it, and resetDebugSettings
// removes it.
const QString kDebugGroup = QStringLiteral("knimbrel/debug");

// Writes Config.ini into `dir` (nothing when `content` is null) and answers its path.
QString writeConfigIni(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("Config.ini"));
    if (!content.isNull()) {
        QFile file(path);
        // An empty path on a failed open or short write lets callers QVERIFY; null content still
        // answers the path of a file that does not exist.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
    }
    return path;
}

void resetDebugSettings()
{
    tessrt::KPluginsSettings settings;
    settings.remove(kDebugGroup);
}

} // namespace

class TestRunPolicy final : public QObject
{
    Q_OBJECT

private slots:
    void init() { resetDebugSettings(); }

    void loadsFromConfigIni_data();
    void loadsFromConfigIni();
    void storesBoolsAsUnsignedAndOnlyFourKeys();
    void queriesDefaultOnEmptyMap();
    void mergeOverwritesGivenKeysOnly();

    void switchLookup_data();
    void switchLookup();

    void debugSettings_data();
    void debugSettings();

    void protocolPolicyReadOncePerProcess();

private:
    TemporaryStores m_stores;
};

void TestRunPolicy::loadsFromConfigIni_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<bool>("onlyDetect");
    QTest::addColumn<bool>("closeCloudSvrAllow");
    QTest::addColumn<int>("speedValue");
    QTest::addColumn<bool>("certificateRepair");
    // Whether the file names close_cloudsvr_allow at all, whatever its value;
    // isCloseCloudSvrChosen reads this from the path, not from the loaded map.
    QTest::addColumn<bool>("closeCloudSvrChosen"); // the file names close_cloudsvr_allow

    QTest::newRow("no file") << QByteArray() << false << true << 100 << false << false;
    QTest::newRow("empty file") << QByteArrayLiteral("") << false << true << 100 << false << false;
    // Keys outside the [diagnosis] group are ignored, so every value stays at its default.
    QTest::newRow("other group only")
        << QByteArrayLiteral("[client]\nonly_detect=true\nspeed_value=5\nclose_cloudsvr_allow=0\n")
        << false << true << 100 << false << false;
    QTest::newRow("cloud service close chosen")
        << QByteArrayLiteral("[diagnosis]\nclose_cloudsvr_allow=true\n") << false << true << 100
        << false << true;
    QTest::newRow("only detect") << QByteArrayLiteral("[diagnosis]\nonly_detect=true\n") << true
                                 << true << 100 << false << false;
    // Numbers read as bools: 1 is true, 0 is false, and 2 is also true.
    QTest::newRow("numbers as bools")
        << QByteArrayLiteral("[diagnosis]\nonly_detect=1\nclose_cloudsvr_allow=0\n"
                             "close_certverify_allow=2\n")
        << true << false << 100 << true << true;
    QTest::newRow("bool words in capitals")
        << QByteArrayLiteral("[diagnosis]\nclose_cloudsvr_allow=FALSE\n"
                             "close_certverify_allow=True\n")
        << false << false << 100 << true << true;
    QTest::newRow("no pause") << QByteArrayLiteral("[diagnosis]\nspeed_value=0\n") << false << true
                              << 0 << false << false;
    QTest::newRow("pause") << QByteArrayLiteral("[diagnosis]\nspeed_value=250\n") << false << true
                           << 250 << false << false;
    // Text that is not a number gives 0, no pause, rather than the default 100.
    QTest::newRow("pause not a number") << QByteArrayLiteral("[diagnosis]\nspeed_value=abc\n")
                                        << false << true << 0 << false << false;
    QTest::newRow("negative pause is none") << QByteArrayLiteral("[diagnosis]\nspeed_value=-50\n")
                                            << false << true << 0 << false << false;
    QTest::newRow("longest pause") << QByteArrayLiteral("[diagnosis]\nspeed_value=10000\n") << false
                                   << true << 10000 << false << false;
    // Pauses are capped at 10000, and so is the largest int.
    QTest::newRow("largest int is the longest pause")
        << QByteArrayLiteral("[diagnosis]\nspeed_value=2147483647\n") << false << true << 10000
        << false << false;
    // 4294967396 is 2^32 + 100, so a 32-bit wrap would give 100; the expected 10000 shows the
    // value is capped instead.
    QTest::newRow("past the int range does not wrap")
        << QByteArrayLiteral("[diagnosis]\nspeed_value=4294967396\n") << false << true << 10000
        << false << false;
    // Past 64 bits still gives the cap, not the 0 that non-numeric text gives.
    QTest::newRow("past 64 bits") << QByteArrayLiteral(
                                         "[diagnosis]\nspeed_value=99999999999999999999999\n")
                                  << false << true << 10000 << false << false;
}

void TestRunPolicy::loadsFromConfigIni()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, onlyDetect);
    QFETCH(bool, closeCloudSvrAllow);
    QFETCH(int, speedValue);
    QFETCH(bool, certificateRepair);
    QFETCH(bool, closeCloudSvrChosen);

    QTemporaryDir dir;
    const QString path = writeConfigIni(dir, content);
    QVERIFY(!path.isEmpty());
    const KRunPolicy policy = runpolicy::loadRunPolicy(path);
    QCOMPARE(runpolicy::onlyDetect(policy), onlyDetect);
    QCOMPARE(runpolicy::closeCloudSvrAllowed(policy), closeCloudSvrAllow);
    QCOMPARE(runpolicy::speedValue(policy), speedValue);
    QCOMPARE(runpolicy::certificateRepairAllowed(policy), certificateRepair);
    QCOMPARE(runpolicy::isCloseCloudSvrChosen(path), closeCloudSvrChosen);
}

void TestRunPolicy::storesBoolsAsUnsignedAndOnlyFourKeys()
{
    QTemporaryDir dir;
    const KRunPolicy policy = runpolicy::loadRunPolicy(writeConfigIni(
        dir, QByteArrayLiteral("[diagnosis]\nonly_detect=true\nenable_software_diagnosis=1\n")));
    // Only the four known keys are stored, in this order; enable_software_diagnosis is dropped,
    // and keys missing from the file are still present.
    QCOMPARE(policy.keys(),
             (QStringList{QStringLiteral("close_certverify_allow"),
                          QStringLiteral("close_cloudsvr_allow"), QStringLiteral("only_detect"),
                          QStringLiteral("speed_value")}));
    // Bools are kept as unsigned 1 or 0, including the default true of close_cloudsvr_allow.
    QCOMPARE(policy.value(QStringLiteral("only_detect")), QVariant(1u));
    QCOMPARE(policy.value(QStringLiteral("close_cloudsvr_allow")), QVariant(1u));
    QCOMPARE(policy.value(QStringLiteral("close_certverify_allow")), QVariant(0u));
}

void TestRunPolicy::queriesDefaultOnEmptyMap()
{
    const KRunPolicy empty;
    QCOMPARE(runpolicy::onlyDetect(empty), false);
    QCOMPARE(runpolicy::speedValue(empty), 100);
    QCOMPARE(runpolicy::certificateRepairAllowed(empty), false);
    QCOMPARE(runpolicy::closeCloudSvrAllowed(empty), true);
}

// The silent run's flow: a fresh map with repairs switched off, merged over a holder's map.
void TestRunPolicy::mergeOverwritesGivenKeysOnly()
{
    // holder mixes an unsigned flag, an int speed, and an unrelated key to show that the merge
    // touches only keys that silent holds.
    KRunPolicy holder{{QLatin1String(runpolicy::kOnlyDetect), 0u},
                      {QLatin1String(runpolicy::kSpeedValue), 7},
                      {QStringLiteral("extra"), QStringLiteral("kept")}};
    KRunPolicy silent;
    runpolicy::setRunPolicyValue(silent, runpolicy::kCloseCloudSvrAllow, true);
    // Setting a key again replaces its value, and a bool is stored as unsigned 0 or 1, as expected
    // shows.
    runpolicy::setRunPolicyValue(silent, runpolicy::kCloseCloudSvrAllow, false);
    runpolicy::setRunPolicyValue(silent, runpolicy::kOnlyDetect, true);

    // only_detect becomes 1u, close_cloudsvr_allow is added as 0u, and speed_value 7 and extra
    // stay because silent lacks them.
    runpolicy::mergeRunPolicy(holder, silent);
    const KRunPolicy expected{{QLatin1String(runpolicy::kOnlyDetect), 1u},
                              {QLatin1String(runpolicy::kCloseCloudSvrAllow), 0u},
                              {QLatin1String(runpolicy::kSpeedValue), 7},
                              {QStringLiteral("extra"), QStringLiteral("kept")}};
    QCOMPARE(holder, expected);
    QVERIFY(runpolicy::onlyDetect(holder));
}

void TestRunPolicy::switchLookup_data()
{
    QTest::addColumn<QVariant>("pluginValue"); // invalid: absent
    QTest::addColumn<QByteArray>("fileValue"); // null: absent
    QTest::addColumn<bool>("pluginDefault");
    QTest::addColumn<bool>("fileDefault");
    QTest::addColumn<bool>("expected");

    // The rows follow one rule: (the plug-in value, or else pluginDefault) or (the file value, or
    // else fileDefault); for example, plugin off with file on gives false or true, which is true.
    const QVariant absent;
    const QVariant on(true);
    const QVariant off(false);
    const QByteArray missing;
    const QByteArray yes = QByteArrayLiteral("true");
    const QByteArray no = QByteArrayLiteral("false");
    // Defaults of "enable_find_security_software": false and false.
    QTest::newRow("plugin on, file on") << on << yes << false << false << true;
    QTest::newRow("plugin on, file off") << on << no << false << false << true;
    QTest::newRow("plugin on, file absent") << on << missing << false << false << true;
    QTest::newRow("plugin off, file on") << off << yes << false << false << true;
    QTest::newRow("plugin off, file off") << off << no << false << false << false;
    QTest::newRow("plugin off, file absent") << off << missing << false << false << false;
    QTest::newRow("plugin absent, file on") << absent << yes << false << false << true;
    QTest::newRow("plugin absent, file off") << absent << no << false << false << false;
    QTest::newRow("both absent") << absent << missing << false << false << false;
    // Defaults of "enable_software_diagnosis": the plug-in default true decides when absent.
    QTest::newRow("plugin default on, absent") << absent << no << true << false << true;
    QTest::newRow("plugin off beats its default") << off << missing << true << false << false;
    QTest::newRow("file default on") << off << missing << false << true << true;
    // A stored text false counts as false and overrides the plug-in default true.
    QTest::newRow("plugin text false")
        << QVariant(QStringLiteral("false")) << missing << true << false << false;
}

void TestRunPolicy::switchLookup()
{
    QFETCH(QVariant, pluginValue);
    QFETCH(QByteArray, fileValue);
    QFETCH(bool, pluginDefault);
    QFETCH(bool, fileDefault);
    QFETCH(bool, expected);

    const QString key = QStringLiteral("enable_find_security_software");
    // An invalid QVariant leaves the key unwritten, and init has already removed any earlier
    // value.
    if (pluginValue.isValid()) {
        tessrt::KPluginsSettings settings;
        settings.setValue(kDebugGroup + QLatin1Char('/') + key, pluginValue);
    }
    QTemporaryDir dir;
    const QByteArray content =
        fileValue.isNull() ? QByteArray()
                           : QByteArrayLiteral("[diagnosis]\n") + key.toLatin1() + '=' + fileValue;
    const QString path = writeConfigIni(dir, content);
    // The same key is used in every row, and the enable_software_diagnosis rows only pass that
    // key's defaults as arguments.
    QCOMPARE(runpolicy::isDiagnosisSwitchOn(key, pluginDefault, fileDefault, path), expected);
}

void TestRunPolicy::debugSettings_data()
{
    QTest::addColumn<QVariantMap>("values"); // under knimbrel/debug
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("untilCount");
    QTest::addColumn<QStringList>("untilProblems");

    // With nothing set, the problem list is one empty string, as splitting an empty text on |
    // while keeping empty parts gives.
    QTest::newRow("defaults") << QVariantMap() << false << 0 << QStringList{QString()};
    QTest::newRow("set") << QVariantMap{{QStringLiteral("enable"), true},
                                        {QStringLiteral("until_count"), 5},
                                        {QStringLiteral("until_problem"),
                                         QStringLiteral("DnsProblem_DnsHijacked|SslProblem_X")}}
                         << true << 5
                         << QStringList{QStringLiteral("DnsProblem_DnsHijacked"),
                                        QStringLiteral("SslProblem_X")};
    // Texts convert: "true" to true, "3" to 3, and "|A||" splits into four parts with the empty
    // ones kept.
    QTest::newRow("texts") << QVariantMap{{QStringLiteral("enable"), QStringLiteral("true")},
                                          {QStringLiteral("until_count"), QStringLiteral("3")},
                                          {QStringLiteral("until_problem"), QStringLiteral("|A||")}}
                           << true << 3
                           << QStringList{QString(), QStringLiteral("A"), QString(), QString()};
    // A count that is not a number gives 0.
    QTest::newRow("empty and not a number")
        << QVariantMap{{QStringLiteral("enable"), QStringLiteral("false")},
                       {QStringLiteral("until_count"), QStringLiteral("many")},
                       {QStringLiteral("until_problem"), QString()}}
        << false << 0 << QStringList{QString()};
}

void TestRunPolicy::debugSettings()
{
    QFETCH(QVariantMap, values);
    QFETCH(bool, enabled);
    QFETCH(int, untilCount);
    QFETCH(QStringList, untilProblems);
    {
        tessrt::KPluginsSettings settings;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            settings.setValue(kDebugGroup + QLatin1Char('/') + it.key(), it.value());
    }
    QCOMPARE(runpolicy::debugEnabled(), enabled);
    QCOMPARE(runpolicy::debugUntilCount(), untilCount);
    QCOMPARE(runpolicy::debugUntilProblems(), untilProblems);
}

// The first call's answer is kept for the process, so the second call still reports true after the
// stored value turns false; no earlier code in this process may call isProtocolPolicyEnabled, or
// the first assertion would see that earlier answer.
void TestRunPolicy::protocolPolicyReadOncePerProcess()
{
    const QString key = QStringLiteral("usercenter/protocolpolicy/enable");
    {
        tessrt::KOrvoCloudSettings settings;
        settings.setValue(key, true);
    }
    QVERIFY(runpolicy::isProtocolPolicyEnabled());
    {
        tessrt::KOrvoCloudSettings settings;
        settings.setValue(key, false);
    }
    QVERIFY(runpolicy::isProtocolPolicyEnabled());
}

QTEST_GUILESS_MAIN(TestRunPolicy)
#include "test_runpolicy.moc"
