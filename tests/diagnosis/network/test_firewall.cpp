/*
 * Runs the firewall diagnosis against an in-memory firewall and checks its verdict and the exact
 * sequence of policy calls it makes. policyOf gives the diagnosis a factory that builds one
 * TestPolicy per profile over a single shared Firewall. Each rule query and each policy
 * destruction is appended to Firewall::log, so a case can tell which profiles were asked, in what
 * order, and that each policy was released. The Firewall must outlive the diagnosis, because the
 * factory and every policy hold references to it.
 */
#include <QtTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diagnosis/network/kfirewalldiagnosis.h"
#include "platform/firewallpolicy.h"

using platform::firewall::Profile;

namespace {

// What the test's firewall holds, and what the diagnosis asked of it.
struct Firewall
{
    // A profile missing from this map reads as off, because isFirewallEnabled uses operator[],
    // which inserts false.
    std::map<Profile, bool> enabled;
    std::map<std::string, bool> rules; // name -> enabled
    std::vector<Profile> uncreatable;
    // isFirewallEnabled adds no entry, so the log holds only rule queries and releases.
    std::vector<std::string> log; // "rule <profile>", "release <profile>"
};

class TestPolicy : public platform::firewall::ProfilePolicy
{
public:
    TestPolicy(Firewall &firewall, Profile profile)
        : m_firewall(firewall)
        , m_profile(profile)
    {}
    // Logging in the destructor lets the expectations check that every created policy is released,
    // and in which order.
    ~TestPolicy() override { m_firewall.log.push_back("release " + name()); }

    bool isFirewallEnabled() const override { return m_firewall.enabled[m_profile]; }

    bool isRuleEnabled(const std::string &rule) const override
    {
        m_firewall.log.push_back("rule " + name());
        const auto it = m_firewall.rules.find(rule);
        // An absent rule and a present but disabled rule both answer false.
        return it != m_firewall.rules.end() && it->second;
    }

private:
    // Profiles print as their integer value; the expected logs read 1 for Domain, 2 for Private
    // and 4 for Public.
    std::string name() const { return std::to_string(static_cast<int>(m_profile)); }

    Firewall &m_firewall;
    Profile m_profile;
};

QStringList texts(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *text : list)
        result << QString::fromLatin1(text);
    return result;
}

KFirewallDiagnosis::Options policyOf(Firewall &firewall)
{
    KFirewallDiagnosis::Options options;
    options.createPolicy = [&firewall](Profile profile) -> std::unique_ptr<TestPolicy> {
        for (Profile missing : firewall.uncreatable) {
            if (missing == profile)
                return nullptr;
        }
        return std::make_unique<TestPolicy>(firewall, profile);
    };
    return options;
}

} // namespace

class TestFirewall final : public QObject
{
    Q_OBJECT

private slots:
    void detectAndRepair_data();
    void detectAndRepair();
    void systemPolicyOfThisPlatform();
};

void TestFirewall::detectAndRepair_data()
{
    QTest::addColumn<QList<bool>>("enabled"); // domain, private, public
    QTest::addColumn<int>("rule");            // 0 missing, 1 disabled, 2 enabled
    QTest::addColumn<bool>("publicMissing");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QStringList>("log");

    // Policies are created for Domain, Private and Public and released in reverse, 4 then 2 then
    // 1, whatever the verdict.
    const QStringList released = texts({"release 4", "release 2", "release 1"});
    QTest::newRow("all off: no rule asked")
        << QList<bool>{false, false, false} << 0 << false << int(NoProblem) << released;
    QTest::newRow("private on without the rule")
        << QList<bool>{false, true, false} << 0 << false << int(FireWallProblem_PrivateEnabled)
        << texts({"rule 2"}) + released;
    QTest::newRow("all on with the rule enabled")
        << QList<bool>{true, true, true} << 2 << false << int(NoProblem)
        << texts({"rule 1", "rule 2", "rule 4"}) + released;
    // With every profile on and the rule disabled, the diagnosis stops at the first profile,
    // Domain, so only "rule 1" is logged.
    QTest::newRow("a disabled rule counts as missing")
        << QList<bool>{true, true, true} << 1 << false << int(FireWallProblem_DomainIsEnabled)
        << texts({"rule 1"}) + released;
    QTest::newRow("public on alone")
        << QList<bool>{false, false, true} << 0 << false << int(FireWallProblem_PublicIsEnabled)
        << texts({"rule 4"}) + released;
    // With no Public policy, no profile is queried at all and the verdict is NoProblem, yet the
    // two policies already made are still released.
    QTest::newRow("a policy that cannot be made answers nothing")
        << QList<bool>{true, true, true} << 0 << true << int(NoProblem)
        << texts({"release 2", "release 1"});
}

void TestFirewall::detectAndRepair()
{
    QFETCH(QList<bool>, enabled);
    QFETCH(int, rule);
    QFETCH(bool, publicMissing);
    QFETCH(int, problem);
    QFETCH(QStringList, log);

    Firewall firewall;
    firewall.enabled = {{Profile::Domain, enabled[0]},
                        {Profile::Private, enabled[1]},
                        {Profile::Public, enabled[2]}};
    // An enabled rule with a longer, similar name is always present, so the expectations hold only
    // if the lookup matches the exact name.
    firewall.rules = {{"orvo.exe.bak", true}};
    // rule 1 adds the rule disabled, 2 adds it enabled, and 0 leaves it absent.
    if (rule > 0)
        firewall.rules["orvo.exe"] = rule == 2;
    if (publicMissing)
        firewall.uncreatable.push_back(Profile::Public);

    KFirewallDiagnosis diagnosis(policyOf(firewall));
    QCOMPARE(diagnosis.type(), FireWallDiagnosis);
    diagnosis.runDetect();
    QCOMPARE(int(diagnosis.lastProblem()), problem);
    QStringList asked;
    for (const std::string &entry : firewall.log)
        asked << QString::fromStdString(entry);
    QCOMPARE(asked, log);

    // Only a manual method: the firewall is never changed.
    firewall.log.clear();
    diagnosis.runRepair();
    QCOMPARE(diagnosis.lastRepair(), problem == NoProblem ? NoMethod : FireWallMethod_Manual_Close);
    // An empty log also means repair created no policy, since each policy logs its release.
    QVERIFY(firewall.log.empty());
}

void TestFirewall::systemPolicyOfThisPlatform()
{
    // Linux has no firewall profiles: the policy cannot be made, and the diagnosis stays quiet.
    QVERIFY(!platform::firewall::createProfilePolicy(Profile::Domain));
    KFirewallDiagnosis diagnosis;
    QCOMPARE(diagnosis.detect(), NoProblem);
}

QTEST_GUILESS_MAIN(TestFirewall)
#include "test_firewall.moc"
