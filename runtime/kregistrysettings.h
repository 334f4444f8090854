#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "platform/registrystore.h"

namespace tessrt {

// A QSettings whose values live in the registry store (platform/registrystore.h) under one
// registry key, e.g. "HKEY_CURRENT_USER\Software\Quenlow\Office\6.0\Common".
// Group and key names map to sub-keys and values ("a/b/c" = sub-key a\b, value c), compared
// without regard to case as on Windows. Integers are stored as DWORD values and texts as
// string values, so a value written here is the value that the registry path helpers read,
// in this process or another one, and the other way round.
//
// The key's values are read once at construction. Changes are kept in this object and written
// on sync(), when the event loop comes round, and on destruction: only the keys set or removed
// here, in one store transaction, so writers in other processes lose nothing. sync() also
// reloads what others wrote meanwhile.
//
// Stored forms, as the Windows native format has them: int and uint become DWORDs and read
// back as int (so a uint above INT_MAX reads back negative); everything else with a text form
// (bool as "true"/"false", 64-bit numbers, dates) becomes a string and reads back as QString,
// here too as soon as it is set. Values without a text form (lists, maps) stay in this object
// only. The default value of a sub-key is the key ".". Arrays (beginReadArray,
// beginWriteArray) are not supported. The (scope, organization, application) form reads only
// its own key: no fallback to OrganizationDefaults or the machine-wide key.
//
// QSettings' accessors are not virtual: the ones below hide them, so use this object through
// its own type (or a subclass), not through a QSettings pointer or reference. Groups
// (beginGroup, endGroup, group) are QSettings' own.
class KRegistrySettings : public QSettings
{
    Q_OBJECT
public:
    explicit KRegistrySettings(const QString &registryKeyPath, QObject *parent = nullptr);
    // The key a native-format QSettings(scope, organization, application) stands for:
    // HKCU (user scope) or HKLM (system scope) \Software\<organization>\<application>.
    KRegistrySettings(QSettings::Scope scope, const QString &organization,
                      const QString &application, QObject *parent = nullptr);
    ~KRegistrySettings() override;

    // The key as given (a short root name such as "HKCU" is spelled out), "\"-separated.
    QString registryKeyPath() const;

    // NoError; FormatError when the store could not be read; AccessError when the key path has
    // no known root or a write failed. The first error stays.
    QSettings::Status status() const;
    // The registry key path, as the Windows native format answers.
    QString fileName() const;
    // False when the key path has no known root.
    bool isWritable() const;

    void setValue(const QString &key, const QVariant &value);
    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    bool contains(const QString &key) const;
    // Removes the key and the group of that name; an empty key removes the current group.
    void remove(const QString &key);
    void clear();
    QStringList childKeys() const;
    QStringList childGroups() const;
    QStringList allKeys() const;
    // Writes this object's pending changes, then reloads the key from the store.
    void sync();

    // The store root of the key; empty when the key path has no known root.
    std::optional<platform::registry::Root> registryRoot() const;
    // For a caller that writes this object's changes in a transaction of its own, together
    // with other writes: the store changes of the setValue and remove calls not written yet,
    // in order, with key paths below registryRoot(). This object no longer writes them.
    std::vector<platform::registry::Change> takePendingChanges();

protected:
    bool event(QEvent *event) override;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace tessrt
