/*
 * Opens a file, folder or web address with the program the shell has registered for it. Both
 * openers prepare their argument first, an absolute path or an accepted address in wide
 * characters, then pass it to one helper that turns a shell failure into an error code.
 */
#include "platform/desktop.h"

#include "platform/web_address.h"
#include "platform/win32_text.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace platform {

namespace {

// The shell's "open" action: the program registered for the file's type,
// the explorer for a folder, the browser for a web address.
std::error_code shell_open(const std::wstring& target)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOASYNC makes the call finish the launch before it returns, so the calling thread
    // needs no message loop afterwards. SEE_MASK_FLAG_NO_UI keeps the shell's own error box away:
    // the caller gets the code instead.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NO_ASSOCIATION) {
            return missing_opener_error();
        }
        return {static_cast<int>(error), std::system_category()};
    }
    return {};
}

class Win32Desktop final : public Desktop {
public:
    std::error_code open_path(const std::filesystem::path& path) override
    {
        std::error_code error;
        // A relative path is fixed against the current folder here, not left to the shell's own
        // search.
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (error) {
            return error;
        }
        return shell_open(absolute.native());
    }

    std::error_code open_url(std::string_view url) override
    {
        // The shell's open action would also start a program or open a file named by this text, so
        // the check comes first.
        if (!is_web_address(url)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        return shell_open(win32::to_wide(url));
    }
};

} // namespace

Desktop& system_desktop()
{
    static Win32Desktop instance;
    return instance;
}

} // namespace platform
