/*
 * Implements a QSettings whose values live in the registry store. Construction parses the key path
 * and loads the whole key into Data::entries, a map keyed by case-folded path; reads and child
 * listings answer from that map only. setValue, remove and clear update the map at once and queue
 * store operations in Data::pending. A posted UpdateRequest event, an explicit sync() or the
 * destructor then writes them in one applyChanges call, and sync afterwards reloads the map.
 * QSettings itself serves only for the group stack behind group().
 */
#include "runtime/kregistrysettings.h"

#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QMap>

#include "platform/registrystore.h"

namespace tessrt {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "nimbrel.runtime.settings")

namespace registry = platform::registry;

// QSettings only keeps the group stack here; values live in Data. Its own file machinery is
// pointed below a device file, so that anything reaching it through a QSettings pointer fails
// without creating a file anywhere, and its read/write functions do nothing.
const char kUnusedBackingFile[] = "/dev/null/nimbrel-registry-settings";

bool readNothing(QIODevice &, QSettings::SettingsMap &)
{
    return true;
}

bool writeNothing(QIODevice &, const QSettings::SettingsMap &)
{
    return true;
}

// The function-local static registers the format once per process; every instance then shares that
// same Format value.
QSettings::Format registryFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("nimbrelregistry"), readNothing, writeNothing);
    return format;
}

// Case folding of the store: ASCII only, so it keeps lengths and agrees with the store.
QString fold(QString text)
{
    for (QChar &c : text) {
        // Non-ASCII letters stay as they are, so "Ä" and "ä" are different names here.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() - 'A' + 'a');
    }
    return text;
}

// "a//b\c/" -> "a/b/c": settings keys take both separators and drop empty names.
QString normalizedKey(const QString &key)
{
    QString path = key;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A key made only of separators, such as "/", gives the empty path, which setValue ignores.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QVariant fromStored(const registry::Value &value)
{
    // A DWORD is reinterpreted as signed, so 4294967295 reads back as -1.
    if (const auto *dword = std::get_if<std::uint32_t>(&value))
        return static_cast<int>(static_cast<qint32>(*dword));
    return QString::fromStdString(std::get<std::string>(value));
}

std::optional<registry::Value> toStored(const QVariant &value)
{
    // Returns nullopt for values that get no stored form; setValue keeps those in memory only.
    switch (value.userType()) {
    case QMetaType::Int:
        // Negative ints keep their bit pattern, e.g. -1 is stored as 0xFFFFFFFF, and fromStored
        // turns it back into -1.
        return registry::Value(static_cast<std::uint32_t>(value.toInt()));
    case QMetaType::UInt:
        return registry::Value(static_cast<std::uint32_t>(value.toUInt()));
    case QMetaType::Bool:
        // Bool is stored as text, not as a DWORD, so it reads back as the QString "true" or
        // "false".
        return registry::Value(std::string(value.toBool() ? "true" : "false"));
    case QMetaType::UnknownType:
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return std::nullopt;
    default:
        // Other types with a string conversion, such as qlonglong or QDateTime, are stored as
        // their toString text.
        if (!value.canConvert<QString>())
            return std::nullopt;
        return registry::Value(value.toString().toStdString());
    }
}

// A value name of the store; the key's default value (the empty name) is ".".
QString settingsName(const std::string &name)
{
    return name.empty() ? QStringLiteral(".") : QString::fromStdString(name);
}

std::string storeName(const QString &name)
{
    // Inverse of settingsName: "." addresses the key's default value.
    return name == QLatin1String(".") ? std::string() : name.toStdString();
}

} // namespace

// Holds the parsed key, the in-memory copy of its values and the queue of unwritten operations;
// every public call of KRegistrySettings works on it.
struct KRegistrySettings::Data
{
    // path keeps the spelling in use, while the map key is its folded form.
    struct Entry
    {
        QString path; // as spelled, "a/b/c"
        QVariant value;
    };
    // One queued setValue (remove false, with a value) or remove/clear (remove true); an empty
    // path with remove means the whole key.
    struct Operation
    {
        bool remove;
        QString path;
        registry::Value value;
    };

    QString keyPath;
    // Empty when the key path names no known root; then nothing is read or queued, and isWritable
    // answers false.
    std::optional<registry::Root> root;
    std::string subKey;
    QMap<QString, Entry> entries; // by folded path
    std::vector<Operation> pending;
    QSettings::Status status = QSettings::NoError;
    // True while an UpdateRequest waits in the event queue, so a burst of changes posts only one
    // event.
    bool updatePosted = false;

    // Keeps the first error: a later failure never overwrites it, and nothing here resets status
    // to NoError.
    void setStatus(QSettings::Status error)
    {
        if (status == QSettings::NoError)
            status = error;
    }

    // Splits on either separator and takes the first name as the root. E.g.
    // "HKEY_CURRENT_USER/Software//X" gives subKey "Software\X", and keyPath is rebuilt from the
    // root's long name.
    void parseKeyPath(const QString &text)
    {
        QString path = text;
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
        QStringList names = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        const QString rootName = names.isEmpty() ? QString() : names.takeFirst();
        const std::optional<registry::Root> named = registry::rootNamed(rootName.toStdString());
        const QString sub = names.join(QLatin1Char('\\'));
        // An unknown root keeps the text as given for keyPath and leaves root empty, which
        // disables both reading and writing.
        if (!named) {
            keyPath = text;
            setStatus(QSettings::AccessError);
            return;
        }
        root = *named;
        subKey = sub.toStdString();
        keyPath = QLatin1String(registry::rootLongName(*named));
        if (!sub.isEmpty())
            keyPath += QLatin1Char('\\') + sub;
    }

    // The store key of a settings group path ("a/b" -> "<subKey>\a\b").
    std::string storeKey(const QString &groupPath) const
    {
        QString key = groupPath;
        key.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // With no subKey the group path alone is the key; an empty group then gives the empty key,
        // the root itself.
        if (subKey.empty())
            return key.toStdString();
        return key.isEmpty() ? subKey : subKey + '\\' + key.toStdString();
    }

    void reload()
    {
        if (!root)
            return;
        // Reads the whole tree below subKey in one call. On failure the earlier entries stay and
        // status becomes FormatError.
        const auto tree = registry::readTree(*root, subKey);
        if (!tree) {
            setStatus(QSettings::FormatError);
            return;
        }
        QMap<QString, Entry> loaded;
        for (const registry::TreeValue &item : *tree) {
            QString path = QString::fromStdString(item.subKey);
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QString name = settingsName(item.name);
            // Value "c" in sub-key "a\b" becomes "a/b/c", and the default value of sub-key "a"
            // becomes "a/.".
            path = path.isEmpty() ? name : path + QLatin1Char('/') + name;
            loaded.insert(fold(path), Entry{path, fromStored(item.value)});
        }
        // The loaded tree replaces the map whole, so values kept only in memory, those without a
        // stored form, are gone after a reload.
        entries.swap(loaded);
    }

    // The path with its groups spelled as they already are here, so one group never shows
    // up under two spellings.
    QString spelled(const QString &path) const
    {
        const QString folded = fold(path);
        const auto exact = entries.constFind(folded);
        if (exact != entries.constEnd())
            return exact->path;
        // Walks the ancestors from the deepest, e.g. for "A/B/c" it tries "a/b/" and then "a/".
        // The first map key under a prefix lends its spelling of that prefix. Because fold keeps
        // lengths, cut indexes the stored spelling too; cut > 0 stops before an empty leading
        // name.
        for (int cut = folded.lastIndexOf(QLatin1Char('/')); cut > 0;
             cut = folded.lastIndexOf(QLatin1Char('/'), cut - 1)) {
            const QString prefix = folded.left(cut + 1);
            const auto it = entries.lowerBound(prefix);
            if (it != entries.constEnd() && it.key().startsWith(prefix))
                return it->path.left(cut + 1) + path.mid(cut + 1);
        }
        return path;
    }

    void eraseTree(const QString &path)
    {
        const QString folded = fold(path);
        // An empty path gives the empty prefix, which every key starts with, so the whole map is
        // cleared.
        const QString prefix = folded.isEmpty() ? folded : folded + QLatin1Char('/');
        entries.remove(folded);
        auto it = entries.lowerBound(prefix);
        while (it != entries.end() && it.key().startsWith(prefix))
            it = entries.erase(it);
    }

    // Removing "a/b" removes value b of sub-key a and sub-key a\b, as the native format does.
    void appendChanges(const Operation &op, std::vector<registry::Change> &changes) const
    {
        // cut is -1 for a top-level name, so the group is empty and mid(0) is the whole path. E.g.
        // "a/b" gives key "<subKey>\a" and name "b".
        const int cut = op.path.lastIndexOf(QLatin1Char('/'));
        const std::string key = storeKey(cut < 0 ? QString() : op.path.left(cut));
        const std::string name = storeName(op.path.mid(cut + 1));
        if (!op.remove) {
            changes.push_back({registry::Change::Kind::SetValue, key, name, op.value});
            return;
        }
        // The empty path, from clear, has no value to delete, only the whole key storeKey("") =
        // subKey.
        if (!op.path.isEmpty())
            changes.push_back({registry::Change::Kind::DeleteValue, key, name, {}});
        changes.push_back({registry::Change::Kind::DeleteKey, storeKey(op.path), {}, {}});
    }

    // Queues a change for the next sync, which the event loop runs when there is one.
    void record(QObject *owner, const Operation &op)
    {
        // Without a known root nothing is queued, so changes stay in memory only.
        if (!root)
            return;
        pending.push_back(op);
        // With no application object no event is posted; the change then waits for sync() or
        // destruction.
        if (!updatePosted && QCoreApplication::instance()) {
            updatePosted = true;
            QCoreApplication::postEvent(owner, new QEvent(QEvent::UpdateRequest));
        }
    }

    std::vector<registry::Change> pendingChanges() const
    {
        std::vector<registry::Change> changes;
        for (const Operation &op : pending)
            appendChanges(op, changes);
        return changes;
    }

    bool writePending()
    {
        if (pending.empty() || !root)
            return true;
        // All pending changes go in one applyChanges call. On failure they stay queued for a later
        // sync or the destructor, and status becomes AccessError.
        if (!registry::applyChanges(*root, pendingChanges())) {
            setStatus(QSettings::AccessError);
            return false;
        }
        pending.clear();
        return true;
    }

    // Names right below `group`: keys (no further "/") or groups (first name of the rest).
    QStringList children(const QString &group, bool groups, bool all) const
    {
        // The group comes from QSettings' group() and is folded so that it matches the map keys.
        const QString folded = fold(normalizedKey(group));
        const QString prefix = folded.isEmpty() ? folded : folded + QLatin1Char('/');
        QStringList names;
        QString lastGroup;
        for (auto it = entries.lowerBound(prefix);
             it != entries.constEnd() && it.key().startsWith(prefix); ++it) {
            // rest is cut from the stored spelling, which has the prefix's length because folding
            // keeps lengths.
            const QString rest = it->path.mid(prefix.size());
            const int slash = rest.indexOf(QLatin1Char('/'));
            // allKeys takes every name below the group, inner slashes included; childKeys takes
            // only names without a slash.
            if (all || (!groups && slash < 0)) {
                names.append(rest);
            } else if (groups && slash > 0 && fold(rest.left(slash)) != fold(lastGroup)) {
                lastGroup = rest.left(slash);
                names.append(lastGroup);
            }
        }
        return names;
    }
};

KRegistrySettings::KRegistrySettings(const QString &registryKeyPath, QObject *parent)
    : QSettings(QLatin1String(kUnusedBackingFile), registryFormat(), parent)
    , d(std::make_unique<Data>())
{
    d->parseKeyPath(registryKeyPath);
    // Loads the key before any other call, so value() answers from the store as it was at
    // construction.
    d->reload();
}

KRegistrySettings::KRegistrySettings(QSettings::Scope scope, const QString &organization,
                                     const QString &application, QObject *parent)
    : KRegistrySettings((scope == QSettings::UserScope ? QStringLiteral("HKEY_CURRENT_USER")
                                                       : QStringLiteral("HKEY_LOCAL_MACHINE")) +
                            QStringLiteral("\\Software\\") + organization + QLatin1Char('\\') +
                            application,
                        parent)
{}

KRegistrySettings::~KRegistrySettings()
{
    // Writes whatever the event loop has not written yet, e.g. when no event loop ran at all.
    d->writePending();
}

QString KRegistrySettings::registryKeyPath() const
{
    return d->keyPath;
}

QSettings::Status KRegistrySettings::status() const
{
    return d->status;
}

QString KRegistrySettings::fileName() const
{
    return d->keyPath;
}

bool KRegistrySettings::isWritable() const
{
    return d->root.has_value();
}

void KRegistrySettings::setValue(const QString &key, const QVariant &value)
{
    // Gives the full path the existing spelling of its groups, so setting "A/x" where "a/y" exists
    // stores "a/x".
    const QString path = d->spelled(normalizedKey(group() + QLatin1Char('/') + key));
    // An empty key with no group normalizes to the empty path and is ignored.
    if (path.isEmpty())
        return;
    const auto stored = toStored(value);
    // The map holds the value as it would read back after a reload, e.g. true becomes the QString
    // "true" here too. A value without a stored form is kept as given.
    d->entries.insert(fold(path), Data::Entry{path, stored ? fromStored(*stored) : value});
    if (!stored) {
        qCWarning(lcSettings) << "not stored, no text form:" << path << value.typeName();
        return;
    }
    d->record(this, Data::Operation{false, path, *stored});
}

QVariant KRegistrySettings::value(const QString &key, const QVariant &defaultValue) const
{
    // No respelling is needed here, since the lookup goes by folded path.
    const QString path = normalizedKey(group() + QLatin1Char('/') + key);
    const auto it = d->entries.constFind(fold(path));
    return it == d->entries.constEnd() ? defaultValue : it->value;
}

bool KRegistrySettings::contains(const QString &key) const
{
    return d->entries.contains(fold(normalizedKey(group() + QLatin1Char('/') + key)));
}

void KRegistrySettings::remove(const QString &key)
{
    // An empty key inside a group removes that group. With no group the path is empty, which
    // eraseTree and appendChanges treat as the whole key.
    const QString path = normalizedKey(group() + QLatin1Char('/') + key);
    d->eraseTree(path);
    d->record(this, Data::Operation{true, path, {}});
}

void KRegistrySettings::clear()
{
    d->entries.clear();
    // Queues the empty-path removal, so the whole key is cleared, whatever the current group.
    d->record(this, Data::Operation{true, QString(), {}});
}

QStringList KRegistrySettings::childKeys() const
{
    return d->children(group(), false, false);
}

QStringList KRegistrySettings::childGroups() const
{
    return d->children(group(), true, false);
}

QStringList KRegistrySettings::allKeys() const
{
    return d->children(group(), false, true);
}

void KRegistrySettings::sync()
{
    // Reloads only after a successful write, so after a failed write the in-memory values,
    // unwritten changes included, stay in place.
    if (d->writePending())
        d->reload();
}

std::optional<registry::Root> KRegistrySettings::registryRoot() const
{
    return d->root;
}

std::vector<registry::Change> KRegistrySettings::takePendingChanges()
{
    // Pending is cleared while the entries keep the changes, so reads here are unaffected once the
    // caller takes over the writing.
    std::vector<registry::Change> changes = d->pendingChanges();
    d->pending.clear();
    return changes;
}

bool KRegistrySettings::event(QEvent *event)
{
    if (event->type() != QEvent::UpdateRequest)
        return QSettings::event(event);
    // The flag is cleared before syncing, so a change made from here on posts a fresh event.
    d->updatePosted = false;
    sync();
    return true;
}

} // namespace tessrt
