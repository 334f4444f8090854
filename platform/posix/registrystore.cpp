#include "platform/registrystore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// A hive file is text: a header line, then for every key that holds values (or is an empty
// leaf) a line "[<key path>]" followed by its values as "<name>=dword:<decimal>" or
// "<name>=sz:<text>". Bytes that would break the line structure ('%', control characters, and
// in names '=' and '[') are written as %XX, so any UTF-8 text round-trips.

namespace platform::registry {
namespace {

const char kHeader[] = "nimbrel-registry-hive 1";
const char kDwordTag[] = "dword:";
const char kStringTag[] = "sz:";

struct Node
{
    std::string name;
    std::map<std::string, Node> keys;                            // by folded name
    std::map<std::string, std::pair<std::string, Value>> values; // folded name -> (name, value)
};

std::string fold(const std::string &text)
{
    return foldedName(text);
}

// Works for const and mutable trees alike.
template <typename TreeNode>
TreeNode *findKey(TreeNode &root, const std::string &key)
{
    TreeNode *node = &root;
    for (const std::string &name : keyNames(key)) {
        const auto it = node->keys.find(fold(name));
        if (it == node->keys.end())
            return nullptr;
        node = &it->second;
    }
    return node;
}

Node &makeKey(Node &root, const std::string &key)
{
    Node *node = &root;
    for (const std::string &name : keyNames(key)) {
        Node &child = node->keys[fold(name)];
        if (child.name.empty())
            child.name = name;
        node = &child;
    }
    return *node;
}

void setNodeValue(Node &node, const std::string &name, const Value &value)
{
    const auto it = node.values.find(fold(name));
    if (it == node.values.end())
        node.values.emplace(fold(name), std::make_pair(name, value));
    else
        it->second.second = value;
}

// Removes the key with everything below it; the root itself always stays, emptied.
bool removeKey(Node &root, const std::string &key)
{
    std::vector<std::string> names = keyNames(key);
    if (names.empty()) {
        root = Node();
        return true;
    }
    const std::string last = fold(names.back());
    names.pop_back();
    Node *parent = &root;
    for (const std::string &name : names) {
        const auto it = parent->keys.find(fold(name));
        if (it == parent->keys.end())
            return false;
        parent = &it->second;
    }
    return parent->keys.erase(last) > 0;
}

std::optional<Value> findValue(const Node &root, const std::string &key, const std::string &name)
{
    const Node *node = findKey(root, key);
    if (!node)
        return std::nullopt;
    const auto it = node->values.find(fold(name));
    if (it == node->values.end())
        return std::nullopt;
    return it->second.second;
}

bool removeValue(Node &root, const std::string &key, const std::string &name)
{
    Node *node = findKey(root, key);
    return node && node->values.erase(fold(name)) > 0;
}

void applyChange(Node &root, const Change &change)
{
    switch (change.kind) {
    case Change::Kind::CreateKey:
        makeKey(root, change.key);
        break;
    case Change::Kind::DeleteKey:
        removeKey(root, change.key);
        break;
    case Change::Kind::SetValue:
        setNodeValue(makeKey(root, change.key), change.name, change.value);
        break;
    case Change::Kind::DeleteValue:
        removeValue(root, change.key, change.name);
        break;
    }
}

// ---- hive text

std::string escape(const std::string &text, const char *alsoEscaped)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool special =
            byte < 0x20 || byte == 0x7f || c == '%' || std::strchr(alsoEscaped, c) != nullptr;
        if (special) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool unescape(const std::string &text, std::string &out)
{
    out.clear();
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string valueText(const Value &value)
{
    if (const auto *dword = std::get_if<std::uint32_t>(&value))
        return kDwordTag + std::to_string(*dword);
    return kStringTag + escape(std::get<std::string>(value), "");
}

void writeNode(const Node &node, const std::string &path, std::string &out)
{
    const bool isRoot = path.empty();
    if (!node.values.empty() || (node.keys.empty() && !isRoot)) {
        out += '[' + escape(path, "") + "]\n";
        for (const auto &entry : node.values)
            out += escape(entry.second.first, "=[") + '=' + valueText(entry.second.second) + '\n';
    }
    for (const auto &entry : node.keys)
        writeNode(entry.second, isRoot ? entry.second.name : path + '\\' + entry.second.name, out);
}

std::string serialize(const Node &root)
{
    std::string out = std::string(kHeader) + '\n';
    writeNode(root, std::string(), out);
    return out;
}

bool parseDword(const std::string &digits, std::uint32_t &value)
{
    if (digits.empty() || digits.size() > 10)
        return false;
    unsigned long long number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number > 0xffffffffULL)
        return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

bool parseValueLine(const std::string &line, Node &node)
{
    const auto equals = line.find('=');
    std::string name;
    if (equals == std::string::npos || !unescape(line.substr(0, equals), name))
        return false;
    const std::string data = line.substr(equals + 1);
    const std::string dwordTag = kDwordTag;
    const std::string stringTag = kStringTag;
    if (data.compare(0, dwordTag.size(), dwordTag) == 0) {
        std::uint32_t dword = 0;
        if (!parseDword(data.substr(dwordTag.size()), dword))
            return false;
        setNodeValue(node, name, dword);
        return true;
    }
    std::string text;
    if (data.compare(0, stringTag.size(), stringTag) != 0 ||
        !unescape(data.substr(stringTag.size()), text))
        return false;
    setNodeValue(node, name, text);
    return true;
}

bool parse(const std::string &text, Node &root)
{
    Node *current = nullptr;
    bool headerSeen = false;
    std::string::size_type pos = 0;
    while (pos < text.size()) {
        std::string::size_type end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!headerSeen) {
            if (line != kHeader)
                return false;
            headerSeen = true;
        } else if (!line.empty() && line.front() == '[') {
            std::string path;
            if (line.size() < 2 || line.back() != ']' ||
                !unescape(line.substr(1, line.size() - 2), path))
                return false;
            current = &makeKey(root, path);
        } else if (!line.empty() && (!current || !parseValueLine(line, *current))) {
            return false;
        }
    }
    return true;
}

// ---- files

struct HiveLocation
{
    std::string directory;
    std::string file;
    mode_t directoryMode;
    mode_t fileMode;
};

const char *rootFileName(Root root)
{
    switch (root) {
    case Root::HKCU:
        return "HKCU.hive";
    case Root::HKLM:
        return "HKLM.hive";
    case Root::HKU:
        return "HKU.hive";
    case Root::HKCR:
        return "HKCR.hive";
    case Root::HKCC:
        return "HKCC.hive";
    }
    return "unknown.hive";
}

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::optional<HiveLocation> locate(Root root)
{
    if (root == Root::HKCU) {
        std::string config = environment("XDG_CONFIG_HOME");
        if (config.empty() || config.front() != '/') {
            const std::string home = environment("HOME");
            if (home.empty())
                return std::nullopt;
            config = home + "/.config";
        }
        const std::string directory = config + "/Quenlow/registry";
        return HiveLocation{directory, directory + '/' + rootFileName(root), 0700, 0600};
    }
    std::string machine = environment("NIMBREL_MACHINE_STORE");
    if (machine.empty())
        machine = "/var/lib/nimbrel-detect";
    const std::string directory = machine + "/registry";
    return HiveLocation{directory, directory + '/' + rootFileName(root), 0755, 0644};
}

// Reads the whole file; a missing file reads as empty.
bool readFile(const std::string &path, std::string &content)
{
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(fd);
            return got == 0;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool loadHive(const std::string &path, Node &root)
{
    std::string text;
    return readFile(path, text) && parse(text, root);
}

std::optional<Node> loadRoot(Root root)
{
    const auto where = locate(root);
    Node tree;
    if (!where || !loadHive(where->file, tree))
        return std::nullopt;
    return tree;
}

bool makeDirectories(const std::string &directory, mode_t mode)
{
    std::string::size_type pos = 0;
    while (pos != std::string::npos) {
        pos = directory.find('/', pos + 1);
        const std::string part = directory.substr(0, pos);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info;
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAll(int fd, const std::string &content)
{
    std::string::size_type done = 0;
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Writes a temporary file beside the hive, flushes it to disk and renames it over the hive,
// so a reader sees either the old or the new hive, whatever happens in between.
bool replaceFile(const HiveLocation &where, const std::string &content)
{
    std::string name = where.file + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    const bool written =
        ::fchmod(fd, where.fileMode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(name.c_str(), where.file.c_str()) != 0) {
        ::unlink(name.c_str());
        return false;
    }
    const int directory = ::open(where.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

// Holds an exclusive lock on a separate lock file (never on the hive, which is replaced).
class HiveLock
{
public:
    HiveLock(const std::string &path, mode_t mode)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode))
    {
        int result = -1;
        while (m_fd >= 0 && (result = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        m_held = result == 0;
    }
    ~HiveLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HiveLock(const HiveLock &) = delete;
    HiveLock &operator=(const HiveLock &) = delete;
    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

struct Edit
{
    bool result; // what the operation reports
    bool dirty;  // whether the hive has to be written
};

// Read-modify-write of one hive under its lock; an unreadable hive is never written.
template <typename Operation>
bool editHive(Root root, Operation operation)
{
    const auto where = locate(root);
    if (!where || !makeDirectories(where->directory, where->directoryMode))
        return false;
    const HiveLock lock(where->file + ".lock", where->fileMode);
    Node tree;
    if (!lock.held() || !loadHive(where->file, tree))
        return false;
    const Edit edit = operation(tree);
    if (!edit.dirty)
        return edit.result;
    return replaceFile(*where, serialize(tree)) && edit.result;
}

void collect(const Node &node, const std::string &path, std::vector<TreeValue> &out)
{
    for (const auto &entry : node.values)
        out.push_back(TreeValue{path, entry.second.first, entry.second.second});
    for (const auto &entry : node.keys) {
        const Node &child = entry.second;
        collect(child, path.empty() ? child.name : path + '\\' + child.name, out);
    }
}

void collectKeys(const Node &node, const std::string &path, std::vector<std::string> &out)
{
    out.push_back(path);
    for (const auto &entry : node.keys) {
        const Node &child = entry.second;
        collectKeys(child, path.empty() ? child.name : path + '\\' + child.name, out);
    }
}

// The hive being edited inside transact(), a copy that is written only when the edit keeps it.
class NodeDraft : public Draft
{
public:
    explicit NodeDraft(Node &tree)
        : m_tree(tree)
    {}

    std::optional<Value> value(const std::string &key, const std::string &name) const override
    {
        return findValue(m_tree, key, name);
    }

    bool hasKey(const std::string &key) const override { return findKey(m_tree, key) != nullptr; }

    std::vector<std::string> keys(const std::string &key) const override
    {
        std::vector<std::string> paths;
        if (const Node *node = findKey(m_tree, key))
            collectKeys(*node, std::string(), paths);
        return paths;
    }

    std::vector<TreeValue> values(const std::string &key) const override
    {
        std::vector<TreeValue> found;
        if (const Node *node = findKey(m_tree, key))
            collect(*node, std::string(), found);
        return found;
    }

    void apply(const Change &change) override
    {
        applyChange(m_tree, change);
        m_changed = true;
    }

    bool changed() const { return m_changed; }

private:
    Node &m_tree;
    bool m_changed = false;
};

} // namespace

bool createKey(Root root, const std::string &key)
{
    return editHive(root, [&](Node &tree) {
        const bool exists = findKey(tree, key) != nullptr;
        makeKey(tree, key);
        return Edit{true, !exists};
    });
}

bool keyExists(Root root, const std::string &key)
{
    const auto tree = loadRoot(root);
    return tree && findKey(*tree, key) != nullptr;
}

std::optional<Value> readValue(Root root, const std::string &key, const std::string &name)
{
    const auto tree = loadRoot(root);
    return tree ? findValue(*tree, key, name) : std::nullopt;
}

bool writeValue(Root root, const std::string &key, const std::string &name, const Value &value)
{
    return editHive(root, [&](Node &tree) {
        setNodeValue(makeKey(tree, key), name, value);
        return Edit{true, true};
    });
}

bool deleteValue(Root root, const std::string &key, const std::string &name)
{
    return editHive(root, [&](Node &tree) {
        const bool removed = removeValue(tree, key, name);
        return Edit{removed, removed};
    });
}

bool deleteKey(Root root, const std::string &key)
{
    return editHive(root, [&](Node &tree) {
        const bool removed = removeKey(tree, key);
        return Edit{removed, removed};
    });
}

std::vector<std::string> subKeys(Root root, const std::string &key)
{
    std::vector<std::string> names;
    const auto tree = loadRoot(root);
    if (const Node *node = tree ? findKey(*tree, key) : nullptr) {
        for (const auto &entry : node->keys)
            names.push_back(entry.second.name);
    }
    return names;
}

std::vector<std::string> valueNames(Root root, const std::string &key)
{
    std::vector<std::string> names;
    const auto tree = loadRoot(root);
    if (const Node *node = tree ? findKey(*tree, key) : nullptr) {
        for (const auto &entry : node->values)
            names.push_back(entry.second.first);
    }
    return names;
}

std::optional<std::vector<TreeValue>> readTree(Root root, const std::string &key)
{
    const auto tree = loadRoot(root);
    if (!tree)
        return std::nullopt;
    std::vector<TreeValue> values;
    if (const Node *node = findKey(*tree, key))
        collect(*node, std::string(), values);
    return values;
}

bool applyChanges(Root root, const std::vector<Change> &changes)
{
    return editHive(root, [&](Node &tree) {
        for (const Change &change : changes)
            applyChange(tree, change);
        return Edit{true, !changes.empty()};
    });
}

bool transact(Root root, const std::function<bool(Draft &)> &edit)
{
    return editHive(root, [&](Node &tree) {
        NodeDraft draft(tree);
        const bool keep = edit(draft);
        return Edit{keep, keep && draft.changed()};
    });
}

std::string storeLocation(Root root)
{
    const auto where = locate(root);
    return where ? where->file : std::string();
}

} // namespace platform::registry
