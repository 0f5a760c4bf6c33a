#include "platform/process_list.h"

#include "platform/win32_handle.h"
#include "platform/win32_text.h"

#include <windows.h>

#include <tlhelp32.h>

#include <system_error>

namespace platform {

namespace {

using win32::Handle;

bool same_text_ignoring_case(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::wstring absolute_image(const std::filesystem::path& image)
{
    std::error_code ec;
    auto path = std::filesystem::weakly_canonical(image, ec);
    if (ec) {
        path = std::filesystem::absolute(image, ec);
    }
    return (ec ? image : path).wstring();
}

// Calls `visit` with each process's id and executable file name until it
// gives true; false when the snapshot cannot be taken or nothing matched.
template <class Visit> bool any_process(Visit visit)
{
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return false;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (visit(entry.th32ProcessID, std::wstring(entry.szExeFile))) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<ProcessId> running_process_ids()
{
    std::vector<ProcessId> ids;
    any_process([&](DWORD pid, const std::wstring&) {
        ids.push_back(pid);
        return false;
    });
    return ids;
}

bool program_named_is_running(std::string_view file_name)
{
    const std::wstring wanted = win32::to_wide(file_name);
    return any_process([&](DWORD, const std::wstring& name) { return same_text_ignoring_case(name, wanted); });
}

bool program_image_is_running(const std::filesystem::path& image)
{
    const std::wstring wanted = absolute_image(image);
    const std::wstring wanted_name = std::filesystem::path(wanted).filename().wstring();
    return any_process([&](DWORD pid, const std::wstring& name) {
        if (!same_text_ignoring_case(name, wanted_name)) {
            return false;
        }
        Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (!process) {
            return true; // the name matches and the path cannot be read: count it
        }
        std::wstring path(32768, L'\0');
        DWORD size = static_cast<DWORD>(path.size());
        if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) {
            return true;
        }
        path.resize(size);
        return same_text_ignoring_case(path, wanted);
    });
}

} // namespace platform
