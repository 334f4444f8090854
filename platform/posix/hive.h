#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/registrystore.h"

// The tree of one POSIX registry hive and its text form. Internal to the POSIX backend (and its
// fuzz harness); callers go through registrystore.h.
namespace platform::registry::hive {

// The Windows registry's own limits, so that no key is stored here that Windows would refuse,
// and no tree is deep enough for the recursive walks below to exhaust the stack.
constexpr std::size_t kMaxKeyNameLength = 255; // UTF-16 code units, as Windows counts them
constexpr std::size_t kMaxKeyDepth = 512;

struct Key
{
    std::string name;                                            // as first written
    std::map<std::string, Key> keys;                             // by folded name
    std::map<std::string, std::pair<std::string, Value>> values; // folded name -> (name, value)

    bool operator==(const Key &other) const;
    bool operator!=(const Key &other) const { return !(*this == other); }
};

// Whether every name of the path is short enough and the path not too deep.
bool withinLimits(const std::string &path);

// The key at `path`, or null. Works for const and mutable trees alike.
const Key *findKey(const Key &root, const std::string &path);
Key *findKey(Key &root, const std::string &path);

// The key at `path`, created with its missing parents; the path must be within the limits.
Key &makeKey(Key &root, const std::string &path);

// The value `name` of the key, or null.
const Value *findValue(const Key &key, const std::string &name);

void setValue(Key &key, const std::string &name, const Value &value);

// Removes the key with everything below it; the root itself stays, emptied. True when a key
// was removed.
bool removeKey(Key &root, const std::string &path);

// True when a value was removed.
bool removeValue(Key &root, const std::string &path, const std::string &name);

// The hive file's text. It ends in a line that carries a checksum of everything before it, so
// a file cut short or changed from outside is told apart from a whole one.
std::string serialize(const Key &root);

// The tree of a hive file's text; empty when the text is damaged: not a hive, no valid end
// line, a malformed line, or a key beyond the limits. Files of the first format, which had no
// end line, are still read.
std::optional<Key> parse(const std::string &text);

} // namespace platform::registry::hive
