/*
 * Records registry repairs so they can be undone later, newest first, and undoes them.
 * commitRepair gathers the pending changes of its settings scopes and calls recordRepair in one
 * transaction on HKCU. recordRepair notes the state of every target before the changes, applies
 * them, and writes a numbered record of what really changed, trimming old records. undoLastRepair
 * replays the newest record backwards in its own transaction, and describe turns the outcome into
 * text.
 */
#include "engine/krepairundo.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/kdiagnosistranslate.h"
#include "host/kregistrypath.h"
#include "platform/registrystore.h"
#include "runtime/kpluginssettings.h"
#include "runtime/kregistrysettings.h"

namespace repairundo {

namespace {

namespace registry = platform::registry;
using registry::Change;
using registry::Draft;
using registry::Value;

const registry::Root kRoot = registry::Root::HKCU;

// Record layout below the records key, one sub-key per record numbered from 1:
//   <n>: "time" (ISO 8601, UTC), "repair" (its name)
//   <n>\values\<i>: "key", "name", "existed" (DWORD 0/1), "old" and "written" in their own
//       types, each only when there was such a value
//   <n>\keys\<i>: "key", "created" (DWORD 1: the repair created it, 0: it deleted it)
// The records key itself holds "created": how many keys, counted upwards from itself, the
// first record had to create, so that the last undo leaves the store as it found it.
const char kRecordsGroup[] = "knimbrel\\undo";
const char kTime[] = "time";
const char kRepair[] = "repair";
const char kValues[] = "values";
const char kKeys[] = "keys";
const char kKey[] = "key";
const char kName[] = "name";
const char kExisted[] = "existed";
const char kOld[] = "old";
const char kWritten[] = "written";
const char kCreated[] = "created";

// Empty parts add no stray separator: joinKey("a", "") is "a", joinKey("", "b") is "b", and
// joinKey("a", "b") is "a\b".
std::string joinKey(const std::string &key, const std::string &below)
{
    if (below.empty())
        return key;
    return key.empty() ? below : key + '\\' + below;
}

// "a\\b\\c" -> "a", "a\\b", "a\\b\\c".
std::vector<std::string> keyAndParents(const std::string &key)
{
    std::vector<std::string> chain;
    std::string path;
    for (const std::string &name : registry::keyNames(key)) {
        path = joinKey(path, name);
        chain.push_back(path);
    }
    return chain;
}

std::string recordsKey()
{
    QString path = tessrt::KPluginsSettings::registryKey();
    splitRegistryRoot(path);
    return joinKey(path.toStdString(), kRecordsGroup);
}

QString fullPath(const std::string &key, const std::string &name)
{
    return QLatin1String(registry::rootLongName(kRoot)) + QLatin1Char('\\') +
           QString::fromStdString(joinKey(key, name));
}

// Empty when the value is missing or holds no string, so a damaged record item is skipped rather
// than misread.
std::optional<std::string> textAt(const Draft &draft, const std::string &key, const char *name)
{
    const auto value = draft.value(key, name);
    if (!value || !std::holds_alternative<std::string>(*value))
        return std::nullopt;
    return std::get<std::string>(*value);
}

// A missing or non-DWORD value reads as 0, so an absent "existed" or "created" flag counts as
// false.
std::uint32_t dwordAt(const Draft &draft, const std::string &key, const char *name)
{
    const auto value = draft.value(key, name);
    return value && std::holds_alternative<std::uint32_t>(*value) ? std::get<std::uint32_t>(*value)
                                                                  : 0;
}

// The numbered sub-keys right below `key`, in ascending order.
std::vector<int> numberedChildren(const Draft &draft, const std::string &key)
{
    // draft.keys lists the whole subtree as relative paths, the key itself as an empty one. Only
    // single all-digit names of at most six characters pass, which keeps stoi within int: "12"
    // passes, while "", "12\values" and "x" are skipped.
    std::vector<int> numbers;
    for (const std::string &path : draft.keys(key)) {
        if (path.empty() || path.find('\\') != std::string::npos ||
            path.find_first_not_of("0123456789") != std::string::npos || path.size() > 6)
            continue;
        numbers.push_back(std::stoi(path));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Every value and key a list of changes may alter, as it is before and after them.
class Alterations
{
public:
    struct ValueState
    {
        std::string key;
        std::string name;
        std::optional<Value> before;
        std::optional<Value> after;
    };
    struct KeyState
    {
        std::string key;
        bool before = false;
        bool after = false;
    };

    // Must run for the whole list before any change is applied, so each noted before state
    // predates the repair. SetValue falls through because writing a value can create its key and
    // parents; DeleteKey notes every key and value in the subtree, since each may vanish.
    void noteTargets(const Draft &draft, const Change &change)
    {
        switch (change.kind) {
        case Change::Kind::SetValue:
            noteValue(draft, change.key, change.name);
            [[fallthrough]];
        case Change::Kind::CreateKey:
            for (const std::string &key : keyAndParents(change.key))
                noteKey(draft, key);
            break;
        case Change::Kind::DeleteValue:
            noteValue(draft, change.key, change.name);
            break;
        case Change::Kind::DeleteKey:
            for (const std::string &below : draft.keys(change.key))
                noteKey(draft, joinKey(change.key, below));
            for (const registry::TreeValue &value : draft.values(change.key))
                noteValue(draft, joinKey(change.key, value.subKey), value.name);
            break;
        }
    }

    void settle(const Draft &draft)
    {
        for (auto &entry : m_values)
            entry.second.after = draft.value(entry.second.key, entry.second.name);
        for (auto &entry : m_keys)
            entry.second.after = draft.hasKey(entry.second.key);
    }

    std::vector<ValueState> alteredValues() const { return altered(m_values); }
    std::vector<KeyState> alteredKeys() const { return altered(m_keys); }

private:
    // Keeps only entries whose state differs. A value set to what it already held, or a key
    // created and deleted within the same list, leaves nothing to record.
    template <typename State>
    static std::vector<State> altered(const std::map<std::string, State> &states)
    {
        std::vector<State> found;
        for (const auto &entry : states) {
            if (entry.second.before != entry.second.after)
                found.push_back(entry.second);
        }
        return found;
    }

    // The first note of a target wins, so later changes in the list never replace its before
    // state. The folded key and name are joined by a newline into one id, so paths that fold alike
    // share an entry.
    void noteValue(const Draft &draft, const std::string &key, const std::string &name)
    {
        const std::string path = splitKeyJoined(key);
        const std::string id = registry::foldedName(path) + '\n' + registry::foldedName(name);
        if (m_values.count(id) == 0)
            m_values.emplace(id, ValueState{path, name, draft.value(path, name), std::nullopt});
    }

    void noteKey(const Draft &draft, const std::string &key)
    {
        const std::string path = splitKeyJoined(key);
        if (m_keys.count(registry::foldedName(path)) == 0)
            m_keys.emplace(registry::foldedName(path), KeyState{path, draft.hasKey(path), false});
    }

    // The path with empty names between separators dropped, as the store reads it.
    static std::string splitKeyJoined(const std::string &key)
    {
        std::string path;
        for (const std::string &name : registry::keyNames(key))
            path = joinKey(path, name);
        return path;
    }

    std::map<std::string, ValueState> m_values; // by folded key and name
    std::map<std::string, KeyState> m_keys;     // by folded key
};

void setValue(Draft &draft, const std::string &key, const char *name, const Value &value)
{
    draft.apply(Change{Change::Kind::SetValue, key, name, value});
}

// How many keys from the records key upwards do not exist yet.
std::uint32_t missingRecordKeys(const Draft &draft, const std::string &records)
{
    std::uint32_t missing = 0;
    const std::vector<std::string> chain = keyAndParents(records);
    for (auto it = chain.rbegin(); it != chain.rend() && !draft.hasKey(*it); ++it)
        ++missing;
    return missing;
}

// Runs after the repair's changes are settled, so the record's own writes never count as
// alterations. Items are numbered from 0, while records count from 1.
void writeRecord(Draft &draft, const std::string &record, const QString &repair,
                 const Alterations &alterations)
{
    setValue(draft, record, kTime,
             QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString());
    setValue(draft, record, kRepair, repair.toStdString());
    int index = 0;
    for (const Alterations::ValueState &value : alterations.alteredValues()) {
        const std::string item =
            joinKey(record, std::string(kValues) + '\\' + std::to_string(index++));
        setValue(draft, item, kKey, value.key);
        setValue(draft, item, kName, value.name);
        // "existed" is always written; "old" and "written" appear only when the value was there
        // before or after, so a missing one means absent, not empty.
        setValue(draft, item, kExisted, std::uint32_t(value.before ? 1 : 0));
        if (value.before)
            setValue(draft, item, kOld, *value.before);
        if (value.after)
            setValue(draft, item, kWritten, *value.after);
    }
    index = 0;
    for (const Alterations::KeyState &key : alterations.alteredKeys()) {
        const std::string item =
            joinKey(record, std::string(kKeys) + '\\' + std::to_string(index++));
        setValue(draft, item, kKey, key.key);
        // 1 when the key exists after the repair (it created the key), 0 when it existed before
        // and is now gone (it deleted the key).
        setValue(draft, item, kCreated, std::uint32_t(key.after ? 1 : 0));
    }
}

bool recordRepair(Draft &draft, const QString &repair, const std::vector<Change> &changes)
{
    Alterations alterations;
    for (const Change &change : changes)
        alterations.noteTargets(draft, change);
    // The repair's own changes go into the same draft as the record, within one registry::transact
    // call.
    for (const Change &change : changes)
        draft.apply(change);
    alterations.settle(draft);
    // A repair that altered nothing writes no record and still reports success, so undo never
    // meets an empty record.
    if (alterations.alteredValues().empty() && alterations.alteredKeys().empty())
        return true;

    const std::string records = recordsKey();
    // Only the first record finds keys missing; later records see the records key in place, get 0,
    // and leave the stored count alone.
    const std::uint32_t missing = missingRecordKeys(draft, records);
    if (missing > 0)
        setValue(draft, records, kCreated, missing);
    std::vector<int> numbers = numberedChildren(draft, records);
    // One above the highest number present: with records 4 and 5 the new one is 6, and with none
    // it is 1.
    const int number = numbers.empty() ? 1 : numbers.back() + 1;
    writeRecord(draft, joinKey(records, std::to_string(number)), repair, alterations);
    // Deletes the oldest records so that, counting the new one, at most kMaxRecords remain. With N
    // earlier records, the first N + 1 - kMaxRecords entries of numbers go, and none go while N +
    // 1 is within the limit.
    for (std::size_t i = 0; i + std::size_t(kMaxRecords) < numbers.size() + 1; ++i)
        draft.apply(
            Change{Change::Kind::DeleteKey, joinKey(records, std::to_string(numbers[i])), {}, {}});
    return true;
}

// ---- undo

void restoreValues(Draft &draft, const std::string &record, UndoResult &result)
{
    const std::string values = joinKey(record, kValues);
    for (int index : numberedChildren(draft, values)) {
        const std::string item = joinKey(values, std::to_string(index));
        const auto key = textAt(draft, item, kKey);
        const auto name = textAt(draft, item, kName);
        if (!key || !name)
            continue;
        const bool existed = dwordAt(draft, item, kExisted) != 0;
        const auto old = draft.value(item, kOld);
        const QString path = fullPath(*key, *name);
        // A value is touched only if it still equals what the repair wrote, and two absent values
        // count as equal. A value that has changed since, or one recorded as existing but with no
        // old value, is left and reported. For example, a value X that the repair added is deleted
        // if X is still there, and kept if it now holds Y.
        if (draft.value(*key, *name) != draft.value(item, kWritten) || (existed && !old)) {
            result.left.append(path);
        } else if (existed) {
            draft.apply(Change{Change::Kind::SetValue, *key, *name, *old});
            result.restored.append(path);
        } else {
            draft.apply(Change{Change::Kind::DeleteValue, *key, *name, {}});
            result.removed.append(path);
        }
    }
}

// The keys of the record that the repair created (`created`) or deleted.
std::vector<std::string> recordedKeys(const Draft &draft, const std::string &record, bool created)
{
    std::vector<std::string> found;
    const std::string keys = joinKey(record, kKeys);
    for (int index : numberedChildren(draft, keys)) {
        const std::string item = joinKey(keys, std::to_string(index));
        const auto key = textAt(draft, item, kKey);
        if (key && (dwordAt(draft, item, kCreated) != 0) == created)
            found.push_back(*key);
    }
    return found;
}

bool isEmptyKey(const Draft &draft, const std::string &key)
{
    // Empty means the key exists and its subtree holds no other key and no value at all. A missing
    // key is not empty, so it is never deleted here.
    return draft.hasKey(key) && draft.keys(key).size() == 1 && draft.values(key).empty();
}

// Only keys the repair created are passed in, and each goes only if nothing has come into it
// since, so a key that a user has filled stays.
void removeEmptyKeys(Draft &draft, std::vector<std::string> keys)
{
    // Deepest first, so a parent is seen after its emptied children went.
    std::sort(keys.begin(), keys.end(), [](const std::string &a, const std::string &b) {
        return registry::keyNames(a).size() > registry::keyNames(b).size();
    });
    for (const std::string &key : keys) {
        if (isEmptyKey(draft, key))
            draft.apply(Change{Change::Kind::DeleteKey, key, {}, {}});
    }
}

// Once the last record is gone, the keys the first one created go too, when nothing else
// came into them.
void removeRecordsKeyWhenEmpty(Draft &draft, const std::string &records)
{
    // Goes on only when neither a record nor any other key is left below the records key; a
    // missing records key also stops here.
    if (draft.keys(records).size() != 1)
        return;
    const std::uint32_t created = dwordAt(draft, records, kCreated);
    draft.apply(Change{Change::Kind::DeleteValue, records, kCreated, {}});
    const std::vector<std::string> chain = keyAndParents(records);
    std::uint32_t level = 0;
    // Climbs at most "created" levels and stops at the first key that is not empty. With created
    // 2, undo and then knimbrel are deleted, and their parent is kept.
    for (auto it = chain.rbegin(); it != chain.rend() && level < created; ++it, ++level) {
        if (!isEmptyKey(draft, *it))
            break;
        draft.apply(Change{Change::Kind::DeleteKey, *it, {}, {}});
    }
}

// Returns false only when there is no record; undoLastRepair tells this case apart by its
// NothingToUndo status.
bool undoNewest(Draft &draft, UndoResult &result)
{
    const std::string records = recordsKey();
    const std::vector<int> numbers = numberedChildren(draft, records);
    if (numbers.empty()) {
        result.status = UndoResult::NothingToUndo;
        return false;
    }
    const std::string record = joinKey(records, std::to_string(numbers.back()));
    result.repair = QString::fromStdString(textAt(draft, record, kRepair).value_or(std::string()));
    result.time = QDateTime::fromString(
        QString::fromStdString(textAt(draft, record, kTime).value_or(std::string())), Qt::ISODate);
    result.remaining = int(numbers.size()) - 1;

    // Keys the repair deleted are recreated first; this also brings back those that held no
    // values.
    for (const std::string &key : recordedKeys(draft, record, false))
        draft.apply(Change{Change::Kind::CreateKey, key, {}, {}});
    restoreValues(draft, record, result);
    const std::vector<std::string> created = recordedKeys(draft, record, true);
    draft.apply(Change{Change::Kind::DeleteKey, record, {}, {}});
    // The records' own keys first: the repair may have created a parent they share.
    removeRecordsKeyWhenEmpty(draft, records);
    removeEmptyKeys(draft, created);
    result.status = UndoResult::Undone;
    return true;
}

} // namespace

// Null scopes are skipped. If any other scope is rooted outside kRoot, nothing is written and
// false is returned; otherwise the changes of all scopes form a single record.
bool commitRepair(KRepairType repair, const QList<tessrt::KRegistrySettings *> &scopes)
{
    std::vector<Change> changes;
    bool sameStore = true;
    for (tessrt::KRegistrySettings *scope : scopes) {
        if (!scope)
            continue;
        sameStore = sameStore && scope->registryRoot() == kRoot;
        for (Change &change : scope->takePendingChanges())
            changes.push_back(std::move(change));
    }
    if (!sameStore)
        return false;
    const QString name = KDiagnosisTranslate::instance().repairName(repair);
    return registry::transact(kRoot,
                              [&](Draft &draft) { return recordRepair(draft, name, changes); });
}

UndoResult undoLastRepair()
{
    UndoResult result;
    const bool written = registry::transact(kRoot, [&](Draft &draft) {
        result = UndoResult();
        return undoNewest(draft, result);
    });
    // NothingToUndo also returns false from the callback, so only an Undone status marks a
    // rejected write; in that case a blank result replaces it.
    if (!written && result.status == UndoResult::Undone)
        return UndoResult(); // Failed: the store took nothing
    return result;
}

// One line for the no-record and failure cases. For an undone repair, its name and time come
// first, then each path that was restored, removed or left, and how many records remain.
QString describe(const UndoResult &result)
{
    switch (result.status) {
    case UndoResult::NothingToUndo:
        return QStringLiteral("There is no repair to undo.\n");
    case UndoResult::Failed:
        return QStringLiteral("The settings could not be read or written; nothing was changed.\n");
    case UndoResult::Undone:
        break;
    }
    QString text = QStringLiteral("Undid the repair \"%1\" of %2.\n")
                       .arg(result.repair, result.time.toString(Qt::ISODate));
    for (const QString &path : result.restored)
        text += QStringLiteral("Restored: %1\n").arg(path);
    for (const QString &path : result.removed)
        text += QStringLiteral("Removed (the repair had added it): %1\n").arg(path);
    for (const QString &path : result.left)
        text += QStringLiteral("Left as it is (changed since the repair): %1\n").arg(path);
    if (result.remaining > 0)
        text += QStringLiteral("%1 earlier repair(s) can be undone by running /undo again.\n")
                    .arg(result.remaining);
    return text;
}

} // namespace repairundo
