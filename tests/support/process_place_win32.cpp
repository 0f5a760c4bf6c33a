/*
 * Asks Windows for a process's image path and reads its working folder out of that process's own
 * memory. One handle, opened with query and read rights, serves both and closes when process_place
 * returns. The folder is reached in steps, from PEB to process parameters to string, and a failed
 * step gives an empty path while the image path stays.
 */
#include "tests/support/process_place.h"

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <string>

namespace bornelle::testing {

namespace {

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser()
    {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
};

// True only when all sizeof(T) bytes arrive; T must be plain data, as its bytes are overwritten.
template <typename T> bool read_memory(HANDLE process, const void* address, T& out)
{
    SIZE_T read = 0;
    return ReadProcessMemory(process, address, &out, sizeof(T), &read) && read == sizeof(T);
}

// The current folder in the process parameters of the process's PEB:
// winternl.h leaves the field unnamed, at 0x38 in a 64-bit process.
std::filesystem::path working_dir_of(HANDLE process)
{
    using QueryInformation = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    PEB peb{};
    UNICODE_STRING folder{};
    if (query == nullptr || query(process, ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0 ||
        !read_memory(process, basic.PebBaseAddress, peb)) {
        return {};
    }
    constexpr std::size_t CURRENT_DIRECTORY = 0x38;
    // ProcessParameters is an address in the other process, so it is only offset here, never
    // dereferenced.
    const auto* parameters = reinterpret_cast<const std::byte*>(peb.ProcessParameters);
    if (!read_memory(process, parameters + CURRENT_DIRECTORY, folder) || folder.Length == 0) {
        return {};
    }
    // Length counts bytes, not characters: the 14 bytes of "C:\dir\" make 7 wide characters.
    std::wstring text(folder.Length / sizeof(wchar_t), L'\0');
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, folder.Buffer, text.data(), folder.Length, &read) || read != folder.Length) {
        return {};
    }
    // "C:\dir\" as the system keeps it; a drive's root keeps its separator.
    if (text.size() > 3 && text.back() == L'\\') {
        text.pop_back();
    }
    return std::filesystem::path(text);
}

} // namespace

ProcessPlace process_place(std::int64_t pid)
{
    ProcessPlace place;
    const HandleCloser process{
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid))};
    if (process.handle == nullptr) {
        return place;
    }
    std::wstring image(32768, L'\0');
    // Goes in as the buffer's capacity and comes back as the path's length without the terminator,
    // hence the resize.
    DWORD size = static_cast<DWORD>(image.size());
    if (QueryFullProcessImageNameW(process.handle, 0, image.data(), &size)) {
        image.resize(size);
        place.image = std::filesystem::path(image);
    }
    place.working_dir = working_dir_of(process.handle);
    return place;
}

} // namespace bornelle::testing
