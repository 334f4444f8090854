#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The registry: keys below a few predefined roots, each key holding sub-keys and named values.
// Key paths are sub-key names joined with "\" (empty names between separators are skipped; the
// empty path is the root itself). Key and value names compare without regard to (ASCII) case,
// as on Windows; a name keeps the spelling it was first written with. Texts are UTF-8.
// Failures come back as false, an empty list or an empty optional; nothing throws.
//
// Backends: Windows uses the system registry (RegCreateKeyExW and friends). POSIX keeps one
// file-backed hive per root: HKCU under $XDG_CONFIG_HOME (else $HOME/.config), the machine-wide
// roots under $NIMBREL_MACHINE_STORE (else /var/lib/nimbrel-detect), both in "registry/". The
// variables are read at every call. A hive is replaced atomically under an exclusive lock, so
// concurrent writers in several processes lose nothing; a hive that is a symbolic link is
// written through to where it leads. A hive file that is damaged (cut short, changed from
// outside, or holding a key beyond the limits below) is moved aside to a name of its own
// ("<hive>.damaged-<UTC time>"), reported once on standard error, and the root starts empty;
// where it cannot be moved, the root reads as empty and writes to it fail.
//
// Key names longer than 255 characters and key paths deeper than 512 levels are refused, as
// Windows refuses them: a write with such a path fails and changes nothing (a transact() edit
// that applies one is not kept).
namespace platform::registry {

enum class Root
{
    HKCU, // HKEY_CURRENT_USER
    HKLM, // HKEY_LOCAL_MACHINE
    HKU,  // HKEY_USERS
    HKCR, // HKEY_CLASSES_ROOT
    HKCC, // HKEY_CURRENT_CONFIG
};

// The root named `name`: "HKCU" or "HKEY_CURRENT_USER", "HKLM" or "HKEY_LOCAL_MACHINE", "HKU"
// or "HKEY_USERS", "HKCR" or "HKEY_CLASSES_ROOT", "HKCC" or "HKEY_CURRENT_CONFIG", without regard
// to (ASCII) case; empty for any other text.
std::optional<Root> rootNamed(const std::string &name);

// The long name of the root, such as "HKEY_CURRENT_USER".
const char *rootLongName(Root root);

// The names of a key path in order, the empty names between separators dropped.
std::vector<std::string> keyNames(const std::string &key);

// A key or value name as names compare: ASCII letters in lower case, all else as it is.
std::string foldedName(std::string name);

// A stored value: a DWORD (REG_DWORD) or a text (REG_SZ); the alternative held is its type.
using Value = std::variant<std::uint32_t, std::string>;

// One value found below a key: its key path relative to that key ("" for the key itself).
struct TreeValue
{
    std::string subKey;
    std::string name;
    Value value;
};

// One step of an applyChanges() transaction; `key` is a full key path below the root.
struct Change
{
    enum class Kind
    {
        CreateKey,   // create `key` (and its parents) when missing
        DeleteKey,   // delete `key` with everything below it, when present
        SetValue,    // write `value` as `name` of `key`, creating the key path
        DeleteValue, // delete `name` of `key`, when present
    };
    Kind kind = Kind::SetValue;
    std::string key;
    std::string name;
    Value value;
};

// Creates the key and its missing parents; true when the key exists afterwards.
bool createKey(Root root, const std::string &key);

// True when the key exists.
bool keyExists(Root root, const std::string &key);

// The value `name` of `key`; empty when the key or value is missing or the store unreadable.
std::optional<Value> readValue(Root root, const std::string &key, const std::string &name);

// Writes the value, creating the key path; true on success.
bool writeValue(Root root, const std::string &key, const std::string &name, const Value &value);

// Deletes the value; true when a value was deleted, false when it was missing or on failure.
bool deleteValue(Root root, const std::string &key, const std::string &name);

// Deletes the key with all its sub-keys and values (the root itself stays, emptied); true when
// a key was deleted. Windows: a root holds every program's settings, so the empty path is
// refused (false) there.
bool deleteKey(Root root, const std::string &key);

// Names of the key's direct sub-keys, in case-insensitive order; empty when missing.
std::vector<std::string> subKeys(Root root, const std::string &key);

// Names of the key's values, in case-insensitive order; empty when missing.
std::vector<std::string> valueNames(Root root, const std::string &key);

// Every value of the key and of all keys below it, read at one moment; empty list for a
// missing key, empty optional when the store cannot be read or parsed.
std::optional<std::vector<TreeValue>> readTree(Root root, const std::string &key);

// Applies the changes in order as one transaction: other writers see all of them or none.
// True when all were applied. On Windows as transact() below.
bool applyChanges(Root root, const std::vector<Change> &changes);

// A root's registry inside transact(): reads see the changes applied so far.
class Draft
{
public:
    virtual ~Draft() = default;
    // The value `name` of `key`; empty when the key or value is missing.
    virtual std::optional<Value> value(const std::string &key, const std::string &name) const = 0;
    virtual bool hasKey(const std::string &key) const = 0;
    // The key itself ("") and every key below it, as paths relative to it spelled as stored,
    // each key before the keys below it; empty when the key is missing.
    virtual std::vector<std::string> keys(const std::string &key) const = 0;
    // Every value of the key and of all keys below it, as readTree() lists them.
    virtual std::vector<TreeValue> values(const std::string &key) const = 0;
    virtual void apply(const Change &change) = 0;
};

// Hands the root's registry to `edit` and keeps what it applied when it returns true, as one
// transaction: no other writer comes between its reads and its changes, and readers see all
// of its changes or none. When `edit` returns false nothing is written, and false comes back;
// false too when the store cannot be read or written.
// Windows: one kernel transaction (CreateTransaction and the transacted registry calls), which
// keeps the same promises. A system whose registry takes no part in transactions (Wine answers
// ERROR_CALL_NOT_IMPLEMENTED) gets the live registry instead: there each change takes effect as
// it is applied, other writers may come between, a failed change ends the edit's changes, and a
// false from `edit` takes nothing back, so portable callers decide before they apply anything.
bool transact(Root root, const std::function<bool(Draft &)> &edit);

// Where the root's hive lives (POSIX: its file); empty where the system keeps the registry.
std::string storeLocation(Root root);

} // namespace platform::registry
