/*
 * Converts between root names and the Root enum, and splits and case-folds key paths; kRootNames
 * is the single table that both root lookups walk, and every comparison here changes only ASCII
 * letters.
 */
#include "platform/registrystore.h"

#include <cstring>

namespace platform::registry {
namespace {

struct RootName
{
    const char *shortName;
    const char *longName;
    Root root;
};

const RootName kRootNames[] = {
    {"HKCU", "HKEY_CURRENT_USER", Root::HKCU},
    {"HKLM", "HKEY_LOCAL_MACHINE", Root::HKLM},
    {"HKU", "HKEY_USERS", Root::HKU},
    {"HKCR", "HKEY_CLASSES_ROOT", Root::HKCR},
    {"HKCC", "HKEY_CURRENT_CONFIG", Root::HKCC},
};

// Only `text` is upper-cased, so this relies on `name` being upper case, as every table entry is;
// bytes outside a-z compare unchanged.
bool equalIgnoringCase(const std::string &text, const char *name)
{
    if (text.size() != std::strlen(name))
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != name[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<Root> rootNamed(const std::string &name)
{
    for (const RootName &entry : kRootNames) {
        if (equalIgnoringCase(name, entry.shortName) || equalIgnoringCase(name, entry.longName))
            return entry.root;
    }
    return std::nullopt;
}

std::vector<std::string> keyNames(const std::string &key)
{
    std::vector<std::string> names;
    std::string::size_type start = 0;
    while (start <= key.size()) {
        std::string::size_type end = key.find('\\', start);
        if (end == std::string::npos)
            end = key.size();
        if (end > start)
            names.push_back(key.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string foldedName(std::string name)
{
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

const char *rootLongName(Root root)
{
    for (const RootName &entry : kRootNames) {
        if (entry.root == root)
            return entry.longName;
    }
    // A Root value missing from the table gives empty text.
    return "";
}

} // namespace platform::registry
