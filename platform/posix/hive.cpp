/*
 * Keeps a tree of registry keys and values in memory and turns it to and from the hive text
 * format. Keys and values live in maps under foldedName of their names, with the first spelling
 * kept for output, so every lookup, update and removal goes through that folded form. Serializing
 * walks the tree depth first and appends a CRC-32 end line over everything before it. Parsing
 * picks the format from the header, verifies the end line for the current format, then rebuilds
 * the tree line by line through the same key-creation and setValue paths, refusing key paths
 * beyond the depth and name-length limits.
 */
#include "platform/posix/hive.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <zlib.h>

// A hive file is text: a header line, then for every key that holds values (or is an empty
// leaf) a line "[<key path>]" followed by its values as "<name>=dword:<decimal>" or
// "<name>=sz:<text>", then the end line "#end <CRC-32 of all bytes before it, 8 hex digits>".
// Bytes that would break the line structure ('%', control characters, and in names '=' and
// '[') are written as %XX, so any UTF-8 text round-trips. The first format had no end line.

namespace platform::registry::hive {
namespace {

// Header of the current format, whose body must be followed by a matching end line.
const char kHeader[] = "nimbrel-registry-hive 2";
const char kFirstFormatHeader[] = "nimbrel-registry-hive 1";
const char kEndTag[] = "#end ";
// Lowercase hex digits of the CRC in the end line.
const std::size_t kChecksumDigits = 8;
const char kDwordTag[] = "dword:";
const char kStringTag[] = "sz:";

// Characters as Windows counts them: UTF-16 code units.
std::size_t utf16Length(const std::string &utf8)
{
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx) as one unit and a
    // four-byte lead byte as two, a surrogate pair: "é" (C3 A9) counts 1, a four-byte character
    // counts 2.
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// A path fails if it has more than kMaxKeyDepth names or any name longer than kMaxKeyNameLength
// units.
bool namesWithinLimits(const std::vector<std::string> &names)
{
    if (names.size() > kMaxKeyDepth)
        return false;
    for (const std::string &name : names) {
        if (utf16Length(name) > kMaxKeyNameLength)
            return false;
    }
    return true;
}

// Creates each missing child under its folded name; a new child takes the given spelling and an
// existing one keeps its first, so two spellings that fold alike share one key.
Key &makeKeyFromNames(Key &root, const std::vector<std::string> &names)
{
    Key *key = &root;
    for (const std::string &name : names) {
        Key &child = key->keys[foldedName(name)];
        if (child.name.empty())
            child.name = name;
        key = &child;
    }
    return *key;
}

// Writes control bytes, DEL, '%' and each character of alsoEscaped as '%' plus two uppercase hex
// digits, e.g. "a=b%" with "=[" gives "a%3Db%25". Bytes from 0x80 up pass through, so UTF-8 stays
// as is.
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

// Reverses escape: each '%' needs two hex digits of either case, e.g. "%3d" gives '=', while "%4"
// or "%zz" refuse the text. out is cleared first and may hold a partial result on failure.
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

// A dword is written in decimal; string text escapes only the base set, since the parser takes
// everything after the first '=' as data.
std::string valueText(const Value &value)
{
    if (const auto *dword = std::get_if<std::uint32_t>(&value))
        return kDwordTag + std::to_string(*dword);
    return kStringTag + escape(std::get<std::string>(value), "");
}

// Recursion is bounded by the depth limit that every key path passed.
void writeKey(const Key &key, const std::string &path, std::string &out)
{
    // A section line is written for a key with values, or for a childless key other than the root,
    // so empty leaves survive; keys holding only subkeys get no line and are recreated from their
    // descendants' paths. Root values go under "[]".
    const bool isRoot = path.empty();
    if (!key.values.empty() || (key.keys.empty() && !isRoot)) {
        out += '[' + escape(path, "") + "]\n";
        for (const auto &entry : key.values)
            out += escape(entry.second.first, "=[") + '=' + valueText(entry.second.second) + '\n';
    }
    // Children follow the map order of folded names, and paths join display names with a
    // backslash, e.g. "Software\App".
    for (const auto &entry : key.keys)
        writeKey(entry.second, isRoot ? entry.second.name : path + '\\' + entry.second.name, out);
}

// zlib's crc32 takes a uInt length, so the data goes in chunks of at most 1 GiB with the CRC
// carried between them.
std::uint32_t checksum(const char *data, std::size_t size)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

// Always the tag, eight lowercase hex digits and a newline, e.g. CRC 0x1a2b gives "#end 00001a2b".
std::string endLine(std::uint32_t crc)
{
    char digits[kChecksumDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(crc));
    return kEndTag + std::string(digits) + '\n';
}

// Accepts 1 to 10 decimal digits, leading zeros allowed; ten digits cannot overflow the 64-bit
// accumulator, and anything above 4294967295 is refused.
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

// The name runs to the first '=' and is unescaped; the data must start with "dword:" or "sz:". A
// repeated name replaces the earlier value.
bool parseValueLine(const std::string &line, Key &key)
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
        setValue(key, name, dword);
        return true;
    }
    std::string text;
    if (data.compare(0, stringTag.size(), stringTag) != 0 ||
        !unescape(data.substr(stringTag.size()), text))
        return false;
    setValue(key, name, text);
    return true;
}

// The path is the text between the leading '[' and the final ']', unescaped; a path beyond the
// limits gives null, which fails the whole parse.
Key *parseKeyLine(const std::string &line, Key &root)
{
    std::string path;
    if (line.size() < 2 || line.back() != ']' || !unescape(line.substr(1, line.size() - 2), path))
        return nullptr;
    const std::vector<std::string> names = keyNames(path);
    return namesWithinLimits(names) ? &makeKeyFromNames(root, names) : nullptr;
}

// The key and value lines between the header and the end line.
bool parseBody(const std::string &text, std::string::size_type pos, Key &root)
{
    // A value line before any key line, or after a refused key line, finds current null and fails
    // the parse.
    Key *current = nullptr;
    while (pos < text.size()) {
        std::string::size_type end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // CRLF line ends are accepted and blank lines skipped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() == '[')
            current = parseKeyLine(line, root);
        if (!current || (line.front() != '[' && !parseValueLine(line, *current)))
            return false;
    }
    return true;
}

// The length of the content that the end line vouches for; empty without a valid end line.
std::optional<std::size_t> checkedContentLength(const std::string &text)
{
    // The end line is the last 14 bytes: five of tag, eight digits and the newline.
    const std::size_t endLength = std::strlen(kEndTag) + kChecksumDigits + 1;
    if (text.size() < endLength)
        return std::nullopt;
    const std::size_t content = text.size() - endLength;
    // The content must be empty or end in a newline so the end line stands alone; the CRC is
    // rebuilt and the whole line compared as text, so uppercase digits or bytes after the end line
    // fail.
    if ((content > 0 && text[content - 1] != '\n') ||
        text.compare(content, endLength, endLine(checksum(text.data(), content))) != 0)
        return std::nullopt;
    return content;
}

} // namespace

// Display names count too, so trees differing only in spelling are unequal.
bool Key::operator==(const Key &other) const
{
    return name == other.name && keys == other.keys && values == other.values;
}

bool withinLimits(const std::string &path)
{
    return namesWithinLimits(keyNames(path));
}

// An empty path gives the root; a name missing on the way gives null.
const Key *findKey(const Key &root, const std::string &path)
{
    const Key *key = &root;
    for (const std::string &name : keyNames(path)) {
        const auto it = key->keys.find(foldedName(name));
        if (it == key->keys.end())
            return nullptr;
        key = &it->second;
    }
    return key;
}

// Reuses the const walk; the result points into root, which the caller passed as non-const.
Key *findKey(Key &root, const std::string &path)
{
    return const_cast<Key *>(findKey(static_cast<const Key &>(root), path));
}

Key &makeKey(Key &root, const std::string &path)
{
    return makeKeyFromNames(root, keyNames(path));
}

const Value *findValue(const Key &key, const std::string &name)
{
    const auto it = key.values.find(foldedName(name));
    return it == key.values.end() ? nullptr : &it->second.second;
}

// A new value is stored under its folded name with the given spelling; an existing one keeps its
// first spelling and only the value, type included, changes.
void setValue(Key &key, const std::string &name, const Value &value)
{
    const auto it = key.values.find(foldedName(name));
    if (it == key.values.end())
        key.values.emplace(foldedName(name), std::make_pair(name, value));
    else
        it->second.second = value;
}

// An empty path resets the root, dropping its values and every subkey; otherwise the parent is
// walked and the last name erased with its whole subtree. A missing parent or key gives false.
bool removeKey(Key &root, const std::string &path)
{
    std::vector<std::string> names = keyNames(path);
    if (names.empty()) {
        root = Key();
        return true;
    }
    const std::string last = foldedName(names.back());
    names.pop_back();
    Key *parent = &root;
    for (const std::string &name : names) {
        const auto it = parent->keys.find(foldedName(name));
        if (it == parent->keys.end())
            return false;
        parent = &it->second;
    }
    return parent->keys.erase(last) > 0;
}

bool removeValue(Key &root, const std::string &path, const std::string &name)
{
    Key *key = findKey(root, path);
    return key && key->values.erase(foldedName(name)) > 0;
}

// The CRC covers the header and every body line, i.e. all bytes before the end line.
std::string serialize(const Key &root)
{
    std::string out = std::string(kHeader) + '\n';
    writeKey(root, std::string(), out);
    out += endLine(checksum(out.data(), out.size()));
    return out;
}

// The first line picks the format, a trailing CR removed; text with no newline or an unknown
// header is refused.
std::optional<Key> parse(const std::string &text)
{
    const std::string::size_type headerEnd = text.find('\n');
    if (headerEnd == std::string::npos)
        return std::nullopt;
    std::string header = text.substr(0, headerEnd);
    if (!header.empty() && header.back() == '\r')
        header.pop_back();
    Key root;
    // The first format is parsed to the end of the text with no checksum.
    if (header == kFirstFormatHeader) {
        if (!parseBody(text, headerEnd + 1, root))
            return std::nullopt;
        return root;
    }
    // The checked content must reach past the header line, and only it is parsed; e.g. a 24-byte
    // header line followed directly by the end line gives content length 24 and an empty root.
    const auto content = header == kHeader ? checkedContentLength(text) : std::nullopt;
    if (!content || *content < headerEnd + 1 ||
        !parseBody(text.substr(0, *content), headerEnd + 1, root))
        return std::nullopt;
    return root;
}

} // namespace platform::registry::hive
