#pragma once

#include <string>

#include <windows.h>

namespace platform::win32 {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD rather than failing the call.
inline std::wstring toWide(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
inline std::string toUtf8(const wchar_t *text, std::size_t size)
{
    if (size == 0)
        return std::string();
    const int units = static_cast<int>(size);
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, units, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

inline std::string toUtf8(const std::wstring &text)
{
    return toUtf8(text.data(), text.size());
}

// A zero-terminated text of at most `capacity` units, as fixed-size system structures hold it.
inline std::string fixedToUtf8(const wchar_t *text, std::size_t capacity)
{
    std::size_t length = 0;
    while (length < capacity && text[length] != L'\0')
        ++length;
    return toUtf8(text, length);
}

} // namespace platform::win32
