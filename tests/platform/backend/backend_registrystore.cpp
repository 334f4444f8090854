/*
 * Exercises the registry store through a fixed test key under HKCU: the real registry on Windows,
 * and the program's own file-backed hive elsewhere. Values keep their type and bytes. Key and
 * value names match without regard to case but keep the spelling of their first write. Deleting a
 * key removes its whole subtree, and listings sort by lower-cased name. Lists of changes apply
 * strictly in order. A transaction works on a draft that sees its own changes and is kept only
 * when the callback returns true. Roots are separate, and a whole root may be emptied only where
 * the store is the program's own.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registrystore.h"
#include "tests/platform/backend/check.h"
#include "tests/platform/backend/testsupport.h"

namespace registry = platform::registry;
using registry::Root;
using registry::Value;

namespace {

// Every case works below a key of its own, removed afterwards. On Windows that is the real
// registry, of the throw-away Wine prefix when run by the test command; natively, the hive of
// the test's own store folders.
class TestKey
{
public:
    // Deletes anything an earlier, interrupted run left under the same name, so each case starts
    // from an empty key.
    explicit TestKey(const std::string &name)
        : m_path("Software\\NimbrelBackendTest\\" + name)
    {
        registry::deleteKey(Root::HKCU, m_path);
    }
    // Removes the whole shared parent key, and only under HKCU. Keys written under other roots
    // must be deleted by the case itself.
    ~TestKey() { registry::deleteKey(Root::HKCU, "Software\\NimbrelBackendTest"); }
    TestKey(const TestKey &) = delete;
    TestKey &operator=(const TestKey &) = delete;

    // Joins a relative path with a backslash; for example, key / "a\\b" gives
    // "Software\\NimbrelBackendTest\\Delete\\a\\b".
    std::string operator/(const std::string &sub) const { return m_path + '\\' + sub; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// The bytes of a file; empty for no file.
std::string fileBytes(const std::string &path)
{
    // A missing file leaves the stream failed, so this gives an empty string, the same as an empty
    // file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_CASE(valuesRoundTripWithTheirType)
{
    const TestKey key("RoundTrip");
    struct Case
    {
        const char *row;
        std::string name;
        Value value;
    };
    // Covers both dword extremes, together with texts and a name that resemble the file-backed
    // store's own syntax. None of these may be misread when the value is read back.
    const Case cases[] = {
        {"dword zero", "Zero", Value(0u)},
        {"dword max", "Max", Value(0xffffffffu)},
        {"text that reads as a number", "Number", Value(std::string("42"))},
        {"empty text", "Empty", Value(std::string())},
        {"utf-8", "Text", Value(std::string("Grüße 日本 🙂"))},
        {"line breaks, tab, control bytes", "Lines", Value(std::string("a\nb\r\n\tc\x01\x7f"))},
        {"backslashes and brackets", "Path", Value(std::string("C:\\x\\[y]=z%41"))},
        {"text that looks like a stored dword", "Typed", Value(std::string("dword:5"))},
        {"store syntax in the name", "[a]=b%41\n", Value(1u)},
        {"default value (empty name)", std::string(), Value(std::string("default"))},
    };
    for (const Case &c : cases) {
        ROW(c.row);
        CHECK(registry::writeValue(Root::HKCU, key.path(), c.name, c.value));
        // A value compares equal only if its type matches as well, so the text "42" must not come
        // back as a dword.
        CHECK(registry::readValue(Root::HKCU, key.path(), c.name) == c.value);
    }
    // Every later write leaves the earlier values as they were (the file-backed store rewrites
    // all of them each time).
    CHECK(registry::writeValue(Root::HKCU, key.path(), "after", 7u));
    for (const Case &c : cases) {
        ROW(c.row);
        CHECK(registry::readValue(Root::HKCU, key.path(), c.name) == c.value);
    }
    // The ten cases plus the "after" value make eleven names.
    CHECK(registry::valueNames(Root::HKCU, key.path()).size() == std::size(cases) + 1);
    CHECK(!registry::readValue(Root::HKCU, key.path(), "Missing"));
    // A missing subkey gives nothing, just as a missing value does.
    CHECK(!registry::readValue(Root::HKCU, key / "Missing", "Zero"));
}

TEST_CASE(namesIgnoreCaseAndKeepTheirFirstSpelling)
{
    const TestKey key("Case");
    CHECK(registry::writeValue(Root::HKCU, key / "Quenlow\\Common", "InstallRoot",
                               std::string("C:\\one")));
    // This write reaches the same key and value as the first one. It replaces the data but not the
    // stored spelling.
    CHECK(registry::writeValue(Root::HKCU, key / "QUENLOW\\common", "INSTALLROOT",
                               std::string("D:\\two")));
    CHECK(registry::keyExists(Root::HKCU, key / "quenlow"));
    CHECK(registry::readValue(Root::HKCU, key / "quenlow\\COMMON", "installroot") ==
          Value(std::string("D:\\two")));
    // Only the first spelling, "Quenlow", is listed.
    CHECK(registry::subKeys(Root::HKCU, key.path()) == std::vector<std::string>{"Quenlow"});
    CHECK(registry::valueNames(Root::HKCU, key / "Quenlow\\Common") ==
          std::vector<std::string>{"InstallRoot"});
    // Empty names between separators do not count.
    CHECK(registry::readValue(Root::HKCU, key.path() + "\\\\quenlow\\\\Common\\", "InstallRoot") ==
          Value(std::string("D:\\two")));
}

TEST_CASE(deletesValuesAndWholeKeys)
{
    const TestKey key("Delete");
    CHECK(registry::writeValue(Root::HKCU, key / "a\\b", "v1", 1u));
    CHECK(registry::writeValue(Root::HKCU, key / "a\\b\\c\\d", "v2", 2u));
    CHECK(registry::writeValue(Root::HKCU, key / "a\\e", "v3", 3u));

    // The delete matches "v1" despite the different case. Repeating it fails because the value is
    // gone.
    CHECK(registry::deleteValue(Root::HKCU, key / "a\\b", "V1"));
    CHECK(!registry::deleteValue(Root::HKCU, key / "a\\b", "v1"));
    CHECK(registry::keyExists(Root::HKCU, key / "a\\b")); // a key outlives its last value

    // Removes b together with everything below it, down to c\d and its value. A second delete then
    // fails because the key is gone.
    CHECK(registry::deleteKey(Root::HKCU, key / "A\\B"));
    CHECK(!registry::deleteKey(Root::HKCU, key / "a\\b"));
    CHECK(!registry::keyExists(Root::HKCU, key / "a\\b\\c"));
    CHECK(!registry::readValue(Root::HKCU, key / "a\\b\\c\\d", "v2"));
    // The sibling key e and its value survive the deletion of b.
    CHECK(registry::readValue(Root::HKCU, key / "a\\e", "v3") == Value(3u));
    CHECK(!registry::deleteKey(Root::HKCU, key / "never\\there"));
}

TEST_CASE(listsKeysValuesAndTreesInOneOrder)
{
    const TestKey key("List");
    const std::string top = key / "top";
    CHECK(registry::writeValue(Root::HKCU, top + "\\gamma", "z", 1u));
    CHECK(registry::writeValue(Root::HKCU, top + "\\Beta\\deep", "y", std::string("why")));
    CHECK(registry::writeValue(Root::HKCU, top + "\\_under", "u", 4u));
    CHECK(registry::writeValue(Root::HKCU, top, "B", 2u));
    CHECK(registry::writeValue(Root::HKCU, top, "a", 3u));
    CHECK(registry::createKey(Root::HKCU, top + "\\alpha"));

    // Case folded to lower case first, so "_" sorts before the letters on both systems.
    CHECK(registry::subKeys(Root::HKCU, top) ==
          (std::vector<std::string>{"_under", "alpha", "Beta", "gamma"}));
    // Lower-cased, "a" comes before "b". In raw byte order "B" (0x42) would come before "a"
    // (0x61), and likewise "Beta" before "_under".
    CHECK(registry::valueNames(Root::HKCU, top) == (std::vector<std::string>{"a", "B"}));
    CHECK(registry::keyExists(Root::HKCU, top + "\\alpha")); // an empty key is kept
    CHECK(registry::subKeys(Root::HKCU, key / "missing").empty());
    CHECK(registry::valueNames(Root::HKCU, key / "missing").empty());

    // The path is spelled "TOP" on purpose, to show case is ignored. The key's own values come
    // first with an empty subKey, then those of its subkeys in listing order. The empty key alpha
    // adds nothing, which leaves five entries.
    const auto tree = registry::readTree(Root::HKCU, key / "TOP");
    REQUIRE(tree && tree->size() == 5);
    const std::pair<const char *, const char *> order[] = {
        {"", "a"}, {"", "B"}, {"_under", "u"}, {"Beta\\deep", "y"}, {"gamma", "z"}};
    for (std::size_t i = 0; i < tree->size(); ++i) {
        ROW(order[i].second);
        CHECK((*tree)[i].subKey == order[i].first);
        CHECK((*tree)[i].name == order[i].second);
    }
    // The fourth entry is the text value under Beta\deep, and it keeps its text type.
    CHECK((*tree)[3].value == Value(std::string("why")));
    const auto missing = registry::readTree(Root::HKCU, key / "missing");
    // A missing key gives an empty tree, not a failure. readValue, by contrast, gives nothing for
    // a missing key.
    CHECK(missing && missing->empty());
}

TEST_CASE(appliesChangesInOrder)
{
    using Kind = registry::Change::Kind;
    const TestKey key("Changes");
    CHECK(registry::writeValue(Root::HKCU, key / "old", "gone", 1u));
    CHECK(registry::writeValue(Root::HKCU, key.path(), "drop", 1u));

    // Order matters. The first change writes under old\new, and the second then deletes OLD with
    // everything in it, including "gone" and the value just written. The third change recreates
    // old with a single value.
    const std::vector<registry::Change> changes = {
        {Kind::SetValue, key / "old\\new", "first", 1u},
        {Kind::DeleteKey, key / "OLD", {}, {}},
        {Kind::SetValue, key / "old", "second", std::string("2")},
        {Kind::DeleteValue, key.path(), "DROP", {}},
        {Kind::CreateKey, key / "empty", {}, {}},
        // Deleting what is not there is no failure inside a transaction.
        {Kind::DeleteValue, key / "missing", "none", {}},
        {Kind::DeleteKey, key / "missing\\deeper", {}, {}},
    };
    CHECK(registry::applyChanges(Root::HKCU, changes));

    CHECK(!registry::readValue(Root::HKCU, key / "old", "gone"));
    CHECK(!registry::keyExists(Root::HKCU, key / "old\\new"));
    CHECK(registry::readValue(Root::HKCU, key / "old", "second") == Value(std::string("2")));
    CHECK(!registry::readValue(Root::HKCU, key.path(), "drop"));
    CHECK(registry::keyExists(Root::HKCU, key / "empty"));
    // An empty list of changes succeeds and does nothing.
    CHECK(registry::applyChanges(Root::HKCU, {}));
}

TEST_CASE(transactionReadsItsOwnChangesAndKeepsThemOnlyWhenAsked)
{
    using Kind = registry::Change::Kind;
    const TestKey key("Transaction");
    CHECK(registry::writeValue(Root::HKCU, key / "Sub\\deep", "kept", 1u));
    // The location is empty on Windows, so the byte comparison below runs only against the
    // file-backed hive.
    const std::string hive = registry::storeLocation(Root::HKCU);
    const std::string before = fileBytes(hive);

    const auto edit = [&](registry::Draft &draft) {
        draft.apply({Kind::SetValue, key / "New", "v", std::string("x")});
        draft.apply({Kind::DeleteKey, key / "sub\\DEEP", {}, {}});
        CHECK(draft.value(key / "NEW", "V") == Value(std::string("x")));
        CHECK(!draft.hasKey(key / "sub\\deep"));
        CHECK(draft.hasKey(key / "SUB"));
        // Sub is still listed after its only child was deleted, and the key itself appears as the
        // empty first entry.
        CHECK(draft.keys(key.path()) == (std::vector<std::string>{"", "New", "Sub"}));
        CHECK(draft.values(key.path()).size() == 1);
        CHECK(draft.keys(key / "missing").empty());
    };
    // Returning false discards the draft, and transact reports false.
    CHECK(!registry::transact(Root::HKCU, [&](registry::Draft &draft) {
        edit(draft);
        return false;
    }));
    // Wine's registry takes no part in transactions, so there the changes were made as they
    // were applied.
    const bool takenBack = !testsupport::runsUnderWine();
    CHECK(registry::keyExists(Root::HKCU, key / "Sub\\deep") == takenBack);
    CHECK(registry::keyExists(Root::HKCU, key / "New") == !takenBack);
    // A discarded transaction leaves the hive file byte for byte as it was.
    if (!hive.empty())
        CHECK(fileBytes(hive) == before); // not even rewritten

    // Returning true keeps the same edits, so the new value exists and Sub\deep is gone.
    CHECK(registry::transact(Root::HKCU, [&](registry::Draft &draft) {
        edit(draft);
        return true;
    }));
    CHECK(registry::readValue(Root::HKCU, key / "new", "v") == Value(std::string("x")));
    CHECK(!registry::keyExists(Root::HKCU, key / "Sub\\deep"));
}

TEST_CASE(rootsAreSeparate)
{
    const TestKey key("Roots");
    const Root roots[] = {Root::HKCU, Root::HKLM};
    // HKCU gets 0 and HKLM gets 1 under the same path, so each read below proves which root it
    // reached.
    for (std::uint32_t i = 0; i < 2; ++i)
        CHECK(registry::writeValue(roots[i], key.path(), "Which", i));
    for (std::uint32_t i = 0; i < 2; ++i)
        CHECK(registry::readValue(roots[i], key.path(), "Which") == Value(i));
    // TestKey cleans up only under HKCU, so the HKLM copy is removed here. Doing so leaves HKCU's
    // value intact.
    CHECK(registry::deleteKey(Root::HKLM, key.path()));
    CHECK(registry::readValue(Root::HKCU, key.path(), "Which") == Value(0u));
}

TEST_CASE(aRootIsEmptiedOnlyWhereTheStoreIsTheProgramsOwn)
{
#ifdef _WIN32
    // The system's registry roots hold every program's settings.
    const TestKey key("Root");
    CHECK(registry::writeValue(Root::HKCU, key.path(), "kept", 1u));
    // An empty path is refused, and so is a path of separators only, which names the root since
    // empty names do not count.
    CHECK(!registry::deleteKey(Root::HKCU, std::string()));
    CHECK(!registry::deleteKey(Root::HKCU, "\\\\"));
    CHECK(registry::readValue(Root::HKCU, key.path(), "kept") == Value(1u));
    CHECK(registry::storeLocation(Root::HKCU).empty());
#else
    CHECK(registry::writeValue(Root::HKCU, "Software\\Quenlow", "v", 1u));
    // The program's own hive can be emptied as a whole, after which the root lists no subkeys.
    CHECK(registry::deleteKey(Root::HKCU, std::string()));
    CHECK(registry::subKeys(Root::HKCU, std::string()).empty());
    CHECK(!registry::storeLocation(Root::HKCU).empty());
#endif
}
