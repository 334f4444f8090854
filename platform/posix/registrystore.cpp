#include "platform/registrystore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/hive.h"

namespace platform::registry {
namespace {

using hive::Key;

void applyChange(Key &root, const Change &change)
{
    switch (change.kind) {
    case Change::Kind::CreateKey:
        hive::makeKey(root, change.key);
        break;
    case Change::Kind::DeleteKey:
        hive::removeKey(root, change.key);
        break;
    case Change::Kind::SetValue:
        hive::setValue(hive::makeKey(root, change.key), change.name, change.value);
        break;
    case Change::Kind::DeleteValue:
        hive::removeValue(root, change.key, change.name);
        break;
    }
}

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

// The file a write replaces: the hive itself, or where its symbolic links lead, so that a
// hive the user links elsewhere stays linked.
std::string writeTarget(const std::string &path)
{
    const int kMaxLinks = 40;
    std::string current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string link(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size())
            return current;
        link.resize(static_cast<std::size_t>(length));
        if (link.front() != '/')
            link = current.substr(0, current.rfind('/') + 1) + link;
        current = link;
    }
    return current;
}

std::string directoryOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

enum class FileState
{
    Read,
    Missing,
    Unreadable,
};

FileState readFile(const std::string &path, std::string &content)
{
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(fd);
            return got == 0 ? FileState::Read : FileState::Unreadable;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

// Reports once per process and file, so that a hive that cannot be moved aside does not flood
// the log at every read.
void reportDamage(const std::string &path, const std::string &what)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> guard(mutex);
    if (reported.insert(path).second)
        std::fprintf(stderr, "nimbrel-detect: registry hive %s is damaged; %s\n", path.c_str(),
                     what.c_str());
}

// Moves a damaged hive to a name of its own, never over an earlier one, so that its keys can
// still be recovered by hand. True when it is out of the way.
bool setAside(const std::string &path)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    struct tm fields;
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", ::gmtime_r(&now, &fields));
    const std::string base = path + ".damaged-" + stamp;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string name = attempt == 1 ? base : base + '-' + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            reportDamage(path, "kept as " + name + ", starting empty");
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    reportDamage(path, std::string("it cannot be kept aside (") + std::strerror(errno) +
                           "), so it reads as empty and is not written");
    return false;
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

const char kTemporarySuffix[] = ".XXXXXX";

// Writes a temporary file beside the hive, flushes it to disk and renames it over the hive,
// so a reader sees either the old or the new hive, whatever happens in between.
bool replaceFile(const std::string &file, mode_t mode, const std::string &content)
{
    std::string name = file + kTemporarySuffix;
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    const bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(name.c_str(), file.c_str()) != 0) {
        ::unlink(name.c_str());
        return false;
    }
    const int directory = ::open(directoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

// Whether `name` is one that replaceFile() gives its temporary copy of `base`.
bool isTemporaryName(const std::string &name, const std::string &base)
{
    const std::size_t randomLength = std::strlen(kTemporarySuffix) - 1;
    if (name.size() != base.size() + 1 + randomLength || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.')
        return false;
    for (std::size_t i = base.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// Temporary files are only made under the hive's lock, so with the lock held every one left
// beside the hive belongs to a writer that died before its rename.
void removeStaleTemporaries(const std::string &file)
{
    const std::string directory = directoryOf(file);
    const std::string base = file.substr(file.rfind('/') + 1);
    DIR *listing = ::opendir(directory.c_str());
    if (!listing)
        return;
    while (const dirent *entry = ::readdir(listing)) {
        if (isTemporaryName(entry->d_name, base))
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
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

// The tree in the hive file, empty for a missing file; nothing when the file cannot be read or
// is damaged (`damaged` tells which).
std::optional<Key> readHive(const std::string &file, bool &damaged)
{
    damaged = false;
    std::string text;
    switch (readFile(file, text)) {
    case FileState::Missing:
        return Key();
    case FileState::Unreadable:
        return std::nullopt;
    case FileState::Read:
        break;
    }
    auto tree = hive::parse(text);
    damaged = !tree;
    return tree;
}

// Under the hive's lock: the tree in the file, empty for a missing file or one that was
// damaged and is now set aside; nothing when it cannot be read, or is damaged and stays.
std::optional<Key> loadLocked(const std::string &file)
{
    bool damaged = false;
    auto tree = readHive(file, damaged);
    if (!damaged)
        return tree;
    return setAside(file) ? std::optional<Key>(Key()) : std::nullopt;
}

// A damaged hive found by a reader is set aside under the lock, unless a writer replaced it
// meanwhile; when it cannot be, it reads as empty all the same.
Key recoverDamaged(const HiveLocation &where)
{
    const std::string file = writeTarget(where.file);
    const HiveLock lock(file + ".lock", where.fileMode);
    if (lock.held()) {
        if (auto tree = loadLocked(file))
            return std::move(*tree);
    }
    reportDamage(file, "it reads as empty");
    return Key();
}

std::optional<Key> loadRoot(Root root)
{
    const auto where = locate(root);
    if (!where)
        return std::nullopt;
    bool damaged = false;
    auto tree = readHive(where->file, damaged);
    return damaged ? recoverDamaged(*where) : tree;
}

struct Edit
{
    bool result; // what the operation reports
    bool dirty;  // whether the hive has to be written
};

// Read-modify-write of one hive under its lock; a damaged hive that stays is never written.
template <typename Operation>
bool editHive(Root root, Operation operation)
{
    const auto where = locate(root);
    if (!where || !makeDirectories(where->directory, where->directoryMode))
        return false;
    const std::string file = writeTarget(where->file);
    const HiveLock lock(file + ".lock", where->fileMode);
    if (!lock.held())
        return false;
    removeStaleTemporaries(file);
    auto tree = loadLocked(file);
    if (!tree)
        return false;
    const Edit edit = operation(*tree);
    if (!edit.dirty)
        return edit.result;
    return replaceFile(file, where->fileMode, hive::serialize(*tree)) && edit.result;
}

void collect(const Key &key, const std::string &path, std::vector<TreeValue> &out)
{
    for (const auto &entry : key.values)
        out.push_back(TreeValue{path, entry.second.first, entry.second.second});
    for (const auto &entry : key.keys) {
        const Key &child = entry.second;
        collect(child, path.empty() ? child.name : path + '\\' + child.name, out);
    }
}

void collectKeys(const Key &key, const std::string &path, std::vector<std::string> &out)
{
    out.push_back(path);
    for (const auto &entry : key.keys) {
        const Key &child = entry.second;
        collectKeys(child, path.empty() ? child.name : path + '\\' + child.name, out);
    }
}

std::optional<Value> findValue(const Key &root, const std::string &key, const std::string &name)
{
    const Key *found = hive::findKey(root, key);
    const Value *value = found ? hive::findValue(*found, name) : nullptr;
    return value ? std::optional<Value>(*value) : std::nullopt;
}

// The hive being edited inside transact(), a copy that is written only when the edit keeps it.
// A change beyond the key limits spoils the whole edit.
class KeyDraft : public Draft
{
public:
    explicit KeyDraft(Key &tree)
        : m_tree(tree)
    {}

    std::optional<Value> value(const std::string &key, const std::string &name) const override
    {
        return findValue(m_tree, key, name);
    }

    bool hasKey(const std::string &key) const override
    {
        return hive::findKey(m_tree, key) != nullptr;
    }

    std::vector<std::string> keys(const std::string &key) const override
    {
        std::vector<std::string> paths;
        if (const Key *found = hive::findKey(m_tree, key))
            collectKeys(*found, std::string(), paths);
        return paths;
    }

    std::vector<TreeValue> values(const std::string &key) const override
    {
        std::vector<TreeValue> found;
        if (const Key *at = hive::findKey(m_tree, key))
            collect(*at, std::string(), found);
        return found;
    }

    void apply(const Change &change) override
    {
        if (!hive::withinLimits(change.key)) {
            m_refused = true;
            return;
        }
        applyChange(m_tree, change);
        m_changed = true;
    }

    bool changed() const { return m_changed; }
    bool refused() const { return m_refused; }

private:
    Key &m_tree;
    bool m_changed = false;
    bool m_refused = false;
};

} // namespace

bool createKey(Root root, const std::string &key)
{
    if (!hive::withinLimits(key))
        return false;
    return editHive(root, [&](Key &tree) {
        const bool exists = hive::findKey(tree, key) != nullptr;
        hive::makeKey(tree, key);
        return Edit{true, !exists};
    });
}

bool keyExists(Root root, const std::string &key)
{
    const auto tree = loadRoot(root);
    return tree && hive::findKey(*tree, key) != nullptr;
}

std::optional<Value> readValue(Root root, const std::string &key, const std::string &name)
{
    const auto tree = loadRoot(root);
    return tree ? findValue(*tree, key, name) : std::nullopt;
}

bool writeValue(Root root, const std::string &key, const std::string &name, const Value &value)
{
    if (!hive::withinLimits(key))
        return false;
    return editHive(root, [&](Key &tree) {
        hive::setValue(hive::makeKey(tree, key), name, value);
        return Edit{true, true};
    });
}

bool deleteValue(Root root, const std::string &key, const std::string &name)
{
    return editHive(root, [&](Key &tree) {
        const bool removed = hive::removeValue(tree, key, name);
        return Edit{removed, removed};
    });
}

bool deleteKey(Root root, const std::string &key)
{
    return editHive(root, [&](Key &tree) {
        const bool removed = hive::removeKey(tree, key);
        return Edit{removed, removed};
    });
}

std::vector<std::string> subKeys(Root root, const std::string &key)
{
    std::vector<std::string> names;
    const auto tree = loadRoot(root);
    if (const Key *found = tree ? hive::findKey(*tree, key) : nullptr) {
        for (const auto &entry : found->keys)
            names.push_back(entry.second.name);
    }
    return names;
}

std::vector<std::string> valueNames(Root root, const std::string &key)
{
    std::vector<std::string> names;
    const auto tree = loadRoot(root);
    if (const Key *found = tree ? hive::findKey(*tree, key) : nullptr) {
        for (const auto &entry : found->values)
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
    if (const Key *found = hive::findKey(*tree, key))
        collect(*found, std::string(), values);
    return values;
}

bool applyChanges(Root root, const std::vector<Change> &changes)
{
    for (const Change &change : changes) {
        if (!hive::withinLimits(change.key))
            return false;
    }
    return editHive(root, [&](Key &tree) {
        for (const Change &change : changes)
            applyChange(tree, change);
        return Edit{true, !changes.empty()};
    });
}

bool transact(Root root, const std::function<bool(Draft &)> &edit)
{
    return editHive(root, [&](Key &tree) {
        KeyDraft draft(tree);
        const bool keep = edit(draft) && !draft.refused();
        return Edit{keep, keep && draft.changed()};
    });
}

std::string storeLocation(Root root)
{
    const auto where = locate(root);
    return where ? where->file : std::string();
}

} // namespace platform::registry
