/*
 * Converts between UTF-8 and UTF-16 with two calls each way: the first measures, the second fills
 * a string of that size.
 */
#include "platform/win32_text.h"

#include <windows.h>

namespace platform::win32 {

std::wstring to_wide(std::string_view utf8)
{
    // The conversion call treats a zero length as an error, so empty text is answered here.
    if (utf8.empty()) {
        return {};
    }
    const int length = static_cast<int>(utf8.size());
    // With an explicit length the input needs no final null, and the size counts none.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), size);
    return out;
}

std::string to_utf8(std::wstring_view wide)
{
    if (wide.empty()) {
        return {};
    }
    const int length = static_cast<int>(wide.size());
    // For CP_UTF8 the last two arguments, the default character and its flag, must be null.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace platform::win32
