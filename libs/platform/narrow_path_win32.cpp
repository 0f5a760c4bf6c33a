#include "platform/narrow_path.h"

#include "platform/win32_text.h"

#include <windows.h>

#include <optional>

namespace platform {

namespace {

// The text in the ANSI code page, only when every character has its own
// there: a best-fit stand-in ('e' for 'è') would name another file.
std::optional<std::string> in_ansi_code_page(const std::wstring& wide)
{
    if (wide.empty()) {
        return std::string();
    }
    if (GetACP() == CP_UTF8) {
        return win32::to_utf8(wide);
    }
    const int length = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    const int size =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, text.data(), size, nullptr, &lossy);
    if (lossy) {
        return std::nullopt;
    }
    return text;
}

std::wstring short_form(const std::wstring& wide)
{
    const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring text(size, L'\0');
    const DWORD written = GetShortPathNameW(wide.c_str(), text.data(), size);
    if (written == 0 || written >= size) {
        return {};
    }
    text.resize(written);
    return text;
}

} // namespace

std::string narrow_api_path(const std::filesystem::path& path)
{
    const std::wstring& wide = path.native();
    if (std::optional<std::string> text = in_ansi_code_page(wide)) {
        return *text;
    }
    const std::wstring short_path = short_form(wide);
    if (!short_path.empty()) {
        if (std::optional<std::string> text = in_ansi_code_page(short_path)) {
            return *text;
        }
    }
    return {};
}

} // namespace platform
