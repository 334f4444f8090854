/*
 * Implements the registry store on the Windows registry. Key paths are split into names, rejoined
 * with backslashes and opened under one of five roots. Reads decode REG_DWORD into numbers and
 * REG_SZ or REG_EXPAND_SZ into UTF-8 text; writes store numbers as REG_DWORD and text as REG_SZ.
 * Listings sort names with ASCII case folded. transact() makes a kernel transaction where the
 * registry supports one, and the edit reads and changes through a RegistryDraft. The transaction
 * commits only if the edit returns true and no change failed; without a transaction, changes apply
 * directly and stay applied.
 */
#include "platform/registrystore.h"

#include <algorithm>
#include <utility>

#include <windows.h>

#include <ktmw32.h>

#include "platform/win32/ownedhandle.h"
#include "platform/win32/widetext.h"

// Every call goes through one of two key openers: plain, or inside a kernel transaction when
// `transaction` is given, which transact() and applyChanges() use.

namespace platform::registry {
namespace {

using win32::OwnedHandle;
using Key = win32::OwnedKey;
using win32::toUtf8;
using win32::toWide;

// Registry limits: 255 characters for a key name, 16,383 for a value name.
constexpr DWORD kMaxKeyName = 256;
// enumerate sizes its name buffers with these, one above each limit to leave room for the
// terminating zero.
constexpr DWORD kMaxValueName = 16384;
// A value that keeps growing while it is read is given up on.
constexpr int kReadAttempts = 4;

HKEY rootKey(Root root)
{
    switch (root) {
    case Root::HKCU:
        return HKEY_CURRENT_USER;
    case Root::HKLM:
        return HKEY_LOCAL_MACHINE;
    case Root::HKU:
        return HKEY_USERS;
    case Root::HKCR:
        return HKEY_CLASSES_ROOT;
    case Root::HKCC:
        return HKEY_CURRENT_CONFIG;
    }
    // Reached only for a Root outside the five cases; the null key is then passed on to the system
    // calls.
    return nullptr;
}

std::vector<std::wstring> splitKey(const std::string &key)
{
    std::vector<std::wstring> names;
    for (const std::string &name : keyNames(key))
        names.push_back(toWide(name));
    return names;
}

// The key path as the system takes it: empty names between separators dropped.
std::wstring keyPath(const std::vector<std::wstring> &names)
{
    std::wstring path;
    for (const std::wstring &name : names)
        path += (path.empty() ? L"" : L"\\") + name;
    return path;
}

std::wstring keyPath(const std::string &key)
{
    return keyPath(splitKey(key));
}

LONG openKey(HKEY parent, const std::wstring &path, REGSAM access, HANDLE transaction, Key &key)
{
    // Both branches write through key.out(), so key must be empty on entry.
    if (transaction)
        return RegOpenKeyTransactedW(parent, path.c_str(), 0, access, key.out(), transaction,
                                     nullptr);
    return RegOpenKeyExW(parent, path.c_str(), 0, access, key.out());
}

LONG createKeyPath(HKEY parent, const std::wstring &path, REGSAM access, HANDLE transaction,
                   Key &key)
{
    // Creating opens the key if it already exists and makes any missing keys along the path, so
    // creating an existing key succeeds.
    if (transaction)
        return RegCreateKeyTransactedW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       access, nullptr, key.out(), nullptr, transaction, nullptr);
    return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                           nullptr, key.out(), nullptr);
}

// Names of the key's sub-keys or values as the system lists them.
std::vector<std::wstring> enumerate(HKEY key, bool values)
{
    std::vector<std::wstring> names;
    // One buffer serves every index; length is reset each pass because the call replaces it with
    // the name's length without its zero.
    std::wstring name(values ? kMaxValueName : kMaxKeyName, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        const LONG result = values ? RegEnumValueW(key, index, name.data(), &length, nullptr,
                                                   nullptr, nullptr, nullptr)
                                   : RegEnumKeyExW(key, index, name.data(), &length, nullptr,
                                                   nullptr, nullptr, nullptr);
        // ERROR_NO_MORE_ITEMS ends the walk normally, but any other error also stops it, keeping
        // the names read so far.
        if (result != ERROR_SUCCESS)
            break;
        names.emplace_back(name.data(), length);
    }
    return names;
}

// UTF-8 names in the order the file-backed store keeps them (ASCII case folded).
std::vector<std::string> sortedNames(const std::vector<std::wstring> &names)
{
    std::vector<std::string> sorted;
    for (const std::wstring &name : names)
        sorted.push_back(toUtf8(name));
    // The sort is stable, so names whose folded forms compare equal stay in enumeration order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string &a, const std::string &b) {
        return foldedName(a) < foldedName(b);
    });
    return sorted;
}

std::optional<Value> decodeValue(DWORD type, const std::vector<BYTE> &data, DWORD size)
{
    // A REG_DWORD of any size other than four bytes falls through and, not being text, yields no
    // value.
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number = 0;
        std::copy(data.begin(), data.begin() + sizeof number, reinterpret_cast<BYTE *>(&number));
        return Value(static_cast<std::uint32_t>(number));
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    // A stored text need not end in a zero, nor stop at its first one; it ends at either.
    std::wstring text(size / sizeof(wchar_t), L'\0');
    std::copy(data.begin(), data.begin() + text.size() * sizeof(wchar_t),
              reinterpret_cast<BYTE *>(text.data()));
    // find gives npos when there is no zero, and min then keeps the full length; L"ab\0cd" with
    // size 10 decodes as "ab".
    text.resize(std::min(text.size(), text.find(L'\0')));
    return Value(toUtf8(text));
}

std::optional<Value> queryValue(HKEY key, const std::wstring &name)
{
    DWORD type = 0;
    DWORD size = 0;
    // This first call passes no buffer and only learns the type and byte size.
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        // The buffer is one wide character longer than size, but the call is offered only size
        // bytes.
        std::vector<BYTE> data(size + sizeof(wchar_t), 0);
        DWORD got = size;
        const LONG result = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &got);
        if (result == ERROR_SUCCESS)
            return decodeValue(type, data, got);
        if (result != ERROR_MORE_DATA)
            return std::nullopt;
        // On ERROR_MORE_DATA, got holds the size the value now needs, so the next attempt
        // allocates that much; after kReadAttempts tries the value counts as missing.
        size = got;
    }
    return std::nullopt;
}

LONG setValue(HKEY key, const std::wstring &name, const Value &value)
{
    if (const auto *number = std::get_if<std::uint32_t>(&value)) {
        const DWORD dword = *number;
        return RegSetValueExW(key, name.c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE *>(&dword), sizeof dword);
    }
    const std::wstring text = toWide(std::get<std::string>(value));
    // The size includes the terminating zero, so "ab" is stored as 6 bytes.
    const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE *>(text.c_str()), size);
}

// Deletes `name` below `parent` with everything under it, deepest keys first, so that the same
// steps serve a transaction (which has no tree deletion of its own).
LONG deleteTree(HKEY parent, const std::wstring &name, HANDLE transaction)
{
    Key key;
    LONG result = openKey(parent, name, KEY_READ | DELETE, transaction, key);
    if (result != ERROR_SUCCESS)
        return result;
    for (const std::wstring &child : enumerate(key.get(), false)) {
        result = deleteTree(key.get(), child, transaction);
        if (result != ERROR_SUCCESS)
            return result;
    }
    // The key must be closed before it is deleted; move-assigning an empty Key swaps the handle
    // into the temporary, which closes it at the end of the statement.
    key = Key();
    if (transaction)
        return RegDeleteKeyTransactedW(parent, name.c_str(), 0, 0, transaction, nullptr);
    return RegDeleteKeyW(parent, name.c_str());
}

// The roots belong to the system: only keys below one are ever deleted.
LONG deleteKeyPath(Root root, const std::string &key, HANDLE transaction)
{
    std::vector<std::wstring> names = splitKey(key);
    // A path that splits into no names would name the root and is refused with
    // ERROR_ACCESS_DENIED.
    if (names.empty())
        return ERROR_ACCESS_DENIED;
    const std::wstring last = names.back();
    names.pop_back();
    Key parent;
    // The parent needs only KEY_READ; deleteTree opens the child itself with DELETE rights.
    LONG result = openKey(rootKey(root), keyPath(names), KEY_READ, transaction, parent);
    if (result == ERROR_SUCCESS)
        result = deleteTree(parent.get(), last, transaction);
    return result;
}

LONG deleteValueAt(Root root, const std::string &key, const std::string &name, HANDLE transaction)
{
    Key opened;
    const LONG result = openKey(rootKey(root), keyPath(key), KEY_SET_VALUE, transaction, opened);
    // The key was opened through the transaction, so the deletion through its handle belongs to
    // the transaction too.
    return result == ERROR_SUCCESS ? RegDeleteValueW(opened.get(), toWide(name).c_str()) : result;
}

bool isMissing(LONG result)
{
    // applyChange counts a missing key or value as already deleted, and readTree treats it as an
    // empty tree.
    return result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND;
}

LONG applyChange(Root root, const Change &change, HANDLE transaction)
{
    Key key;
    switch (change.kind) {
    case Change::Kind::CreateKey:
        return createKeyPath(rootKey(root), keyPath(change.key), KEY_READ, transaction, key);
    case Change::Kind::SetValue: {
        // The key path is created first, so setting a value under a key that does not exist makes
        // the key.
        const LONG result =
            createKeyPath(rootKey(root), keyPath(change.key), KEY_SET_VALUE, transaction, key);
        return result == ERROR_SUCCESS ? setValue(key.get(), toWide(change.name), change.value)
                                       : result;
    }
    case Change::Kind::DeleteKey: {
        const LONG result = deleteKeyPath(root, change.key, transaction);
        return isMissing(result) ? ERROR_SUCCESS : result;
    }
    case Change::Kind::DeleteValue: {
        const LONG result = deleteValueAt(root, change.key, change.name, transaction);
        return isMissing(result) ? ERROR_SUCCESS : result;
    }
    }
    // Reached only for a kind outside the four cases.
    return ERROR_INVALID_PARAMETER;
}

void collect(HKEY key, const std::string &path, HANDLE transaction, std::vector<TreeValue> &out)
{
    // Values come before sub-keys, each group in folded-name order, so the output is depth first:
    // a key's own values, then each child's subtree. A value that cannot be read, or is neither
    // number nor text, is skipped, as is a child key that cannot be opened.
    for (const std::string &name : sortedNames(enumerate(key, true))) {
        if (auto value = queryValue(key, toWide(name)))
            out.push_back(TreeValue{path, name, std::move(*value)});
    }
    for (const std::string &name : sortedNames(enumerate(key, false))) {
        Key child;
        if (openKey(key, toWide(name), KEY_READ, transaction, child) == ERROR_SUCCESS)
            collect(child.get(), path.empty() ? name : path + '\\' + name, transaction, out);
    }
}

// The key itself ("") and every key below it, each before the keys below it.
void collectKeys(HKEY key, const std::string &path, HANDLE transaction,
                 std::vector<std::string> &out)
{
    out.push_back(path);
    for (const std::string &name : sortedNames(enumerate(key, false))) {
        Key child;
        if (openKey(key, toWide(name), KEY_READ, transaction, child) == ERROR_SUCCESS)
            collectKeys(child.get(), path.empty() ? name : path + '\\' + name, transaction, out);
    }
}

// The registry inside transact(), read and changed through the transaction when there is one.
// The first change that fails ends the edit: the changes after it are not applied.
class RegistryDraft : public Draft
{
public:
    RegistryDraft(Root root, HANDLE transaction)
        : m_root(root)
        , m_transaction(transaction)
    {}

    std::optional<Value> value(const std::string &key, const std::string &name) const override
    {
        Key opened;
        // Reads go through the transaction as well, so the edit sees its own earlier changes
        // before the commit.
        if (open(key, KEY_QUERY_VALUE, opened) != ERROR_SUCCESS)
            return std::nullopt;
        return queryValue(opened.get(), toWide(name));
    }

    bool hasKey(const std::string &key) const override
    {
        Key opened;
        return open(key, KEY_READ, opened) == ERROR_SUCCESS;
    }

    std::vector<std::string> keys(const std::string &key) const override
    {
        std::vector<std::string> paths;
        Key opened;
        if (open(key, KEY_READ, opened) == ERROR_SUCCESS)
            collectKeys(opened.get(), std::string(), m_transaction, paths);
        return paths;
    }

    std::vector<TreeValue> values(const std::string &key) const override
    {
        std::vector<TreeValue> found;
        Key opened;
        if (open(key, KEY_READ, opened) == ERROR_SUCCESS)
            collect(opened.get(), std::string(), m_transaction, found);
        return found;
    }

    void apply(const Change &change) override
    {
        // Once m_result holds an error, later changes are skipped, and transact() checks result()
        // to refuse the commit.
        if (m_result == ERROR_SUCCESS)
            m_result = applyChange(m_root, change, m_transaction);
    }

    LONG result() const { return m_result; }

private:
    LONG open(const std::string &key, REGSAM access, Key &opened) const
    {
        return openKey(rootKey(m_root), keyPath(key), access, m_transaction, opened);
    }

    Root m_root;
    // The transaction handle is borrowed from transact(), which holds it open for the draft's
    // whole life; null means changes apply directly.
    HANDLE m_transaction;
    LONG m_result = ERROR_SUCCESS;
};

// A kernel transaction the root's registry takes part in; none where the system has no
// transactions or its registry answers ERROR_CALL_NOT_IMPLEMENTED to transacted calls. The
// probe is the one transacted call Wine answers at all: it aborts a program that calls the
// others.
OwnedHandle registryTransaction(Root root)
{
    OwnedHandle transaction(CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr));
    Key probe;
    // The probe opens the root itself, an empty path, through the transaction, which changes
    // nothing.
    if (transaction && createKeyPath(rootKey(root), std::wstring(), KEY_READ, transaction.get(),
                                     probe) == ERROR_CALL_NOT_IMPLEMENTED)
        return OwnedHandle();
    return transaction;
}

} // namespace

bool createKey(Root root, const std::string &key)
{
    Key created;
    // Creating with KEY_READ opens the new or existing key, and Key closes it on return.
    return createKeyPath(rootKey(root), keyPath(key), KEY_READ, nullptr, created) == ERROR_SUCCESS;
}

bool keyExists(Root root, const std::string &key)
{
    Key opened;
    return openKey(rootKey(root), keyPath(key), KEY_READ, nullptr, opened) == ERROR_SUCCESS;
}

std::optional<Value> readValue(Root root, const std::string &key, const std::string &name)
{
    Key opened;
    if (openKey(rootKey(root), keyPath(key), KEY_QUERY_VALUE, nullptr, opened) != ERROR_SUCCESS)
        return std::nullopt;
    return queryValue(opened.get(), toWide(name));
}

bool writeValue(Root root, const std::string &key, const std::string &name, const Value &value)
{
    // The key path is created if needed before the value is set.
    return applyChange(root, Change{Change::Kind::SetValue, key, name, value}, nullptr) ==
           ERROR_SUCCESS;
}

bool deleteValue(Root root, const std::string &key, const std::string &name)
{
    return deleteValueAt(root, key, name, nullptr) == ERROR_SUCCESS;
}

bool deleteKey(Root root, const std::string &key)
{
    return deleteKeyPath(root, key, nullptr) == ERROR_SUCCESS;
}

std::vector<std::string> subKeys(Root root, const std::string &key)
{
    Key opened;
    if (openKey(rootKey(root), keyPath(key), KEY_READ, nullptr, opened) != ERROR_SUCCESS)
        return {};
    return sortedNames(enumerate(opened.get(), false));
}

std::vector<std::string> valueNames(Root root, const std::string &key)
{
    Key opened;
    if (openKey(rootKey(root), keyPath(key), KEY_READ, nullptr, opened) != ERROR_SUCCESS)
        return {};
    return sortedNames(enumerate(opened.get(), true));
}

std::optional<std::vector<TreeValue>> readTree(Root root, const std::string &key)
{
    std::vector<TreeValue> values;
    Key opened;
    // A missing key gives an empty tree, while any other failure, such as access denied, gives no
    // result.
    const LONG result = openKey(rootKey(root), keyPath(key), KEY_READ, nullptr, opened);
    if (result == ERROR_SUCCESS)
        collect(opened.get(), std::string(), nullptr, values);
    else if (!isMissing(result))
        return std::nullopt;
    return values;
}

bool applyChanges(Root root, const std::vector<Change> &changes)
{
    // Every change goes through the draft, which skips the rest after the first failure. The edit
    // still returns true, so transact() decides by the draft's result.
    return transact(root, [&](Draft &draft) {
        for (const Change &change : changes)
            draft.apply(change);
        return true;
    });
}

bool transact(Root root, const std::function<bool(Draft &)> &edit)
{
    // Closing a transaction that was not committed rolls it back.
    const OwnedHandle transaction = registryTransaction(root);
    RegistryDraft draft(root, transaction.get());
    if (!edit(draft) || draft.result() != ERROR_SUCCESS)
        return false;
    // Without a transaction the changes were applied directly, so success needs no commit.
    return !transaction || CommitTransaction(transaction.get()) != FALSE;
}

std::string storeLocation(Root)
{
    // There is no file location for this store; the answer is always empty.
    return std::string();
}

} // namespace platform::registry
