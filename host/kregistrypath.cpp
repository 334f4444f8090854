/*
 * Takes a full registry path apart into root, sub key and value name, and runs single DWORD and
 * text reads and writes on that path through the platform registry store.
 */
#include "host/kregistrypath.h"

#include <string>

namespace registry = platform::registry;

namespace {

const QChar kSeparator = QLatin1Char('\\');

std::optional<registry::Root> rootNamed(const QString &name)
{
    return registry::rootNamed(name.toStdString());
}

// A full path taken apart; `root` is empty when the path names no known root.
struct Location
{
    std::optional<registry::Root> root;
    std::string key;
    std::string name;
};

// The root is split off first and the value name second, so the text left in the middle is the sub
// key: "HKCU\Software\A\type" gives HKCU, "Software\A" and "type".
Location locate(QString path)
{
    Location location;
    location.root = splitRegistryRoot(path);
    const QString name = splitRegistryValueName(path);
    location.key = path.toStdString();
    location.name = name.toStdString();
    return location;
}

} // namespace

std::optional<registry::Root> splitRegistryRoot(QString &path)
{
    const int separator = path.indexOf(kSeparator);
    if (separator < 0) {
        path.clear();
        return std::nullopt;
    }
    const QString root = path.left(separator);
    path.remove(0, separator + 1);
    // A path whose text before the first backslash names no root still loses that text; the caller
    // sees only the empty result.
    return rootNamed(root);
}

QString splitRegistryValueName(QString &path)
{
    const int separator = path.lastIndexOf(kSeparator);
    if (separator < 0) {
        path.clear();
        return QString();
    }
    const QString name = path.mid(separator + 1);
    path.truncate(separator);
    return name;
}

bool readRegistryDword(const QString &path, quint32 &out)
{
    const Location location = locate(path);
    if (!location.root)
        return false;
    const auto value = registry::readValue(*location.root, location.key, location.name);
    if (!value || !std::holds_alternative<std::uint32_t>(*value))
        return false;
    out = std::get<std::uint32_t>(*value);
    return true;
}

qint32 readRegistryString(const QString &path, QString &out, int capacity)
{
    const Location location = locate(path);
    if (!location.root)
        return kRegistryFailed;
    const auto value = registry::readValue(*location.root, location.key, location.name);
    if (!value || !std::holds_alternative<std::string>(*value))
        return kRegistryFailed;
    const QString text = QString::fromStdString(std::get<std::string>(*value));
    // The terminating zero needs room too.
    if (text.size() >= capacity)
        return kRegistryFailed;
    out = text;
    return kRegistryOk;
}

bool writeRegistryDword(const QString &path, quint32 value)
{
    const Location location = locate(path);
    // An unknown root writes nothing and gives false.
    return location.root &&
           registry::writeValue(*location.root, location.key, location.name, value);
}
