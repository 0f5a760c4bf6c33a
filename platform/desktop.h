#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// What the window and the dialogs ask of the desktop. Each call returns at
// once, before the program it starts has finished; an empty error code means
// the request was handed over, anything else is the system's reason.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Opens a file or folder with its default program (the PDF viewer for a
    // PDF, the file manager for a folder). A relative path is taken from the
    // current folder.
    virtual std::error_code open_path(const std::filesystem::path& path) = 0;

    // Opens an address that is_web_address accepts in the default web
    // browser. Anything else is refused with std::errc::invalid_argument:
    // addresses come from the online service, and a file: address would run
    // a program.
    virtual std::error_code open_url(std::string_view url) = 0;
};

// The desktop of the running system.
Desktop& system_desktop();

// The desktop that callers use: the system's unless replaced.
Desktop& desktop();

// Replaces the desktop that desktop() returns (nullptr puts the system's
// back) and gives the previous one; for tests.
Desktop* set_desktop(Desktop* replacement);

} // namespace platform
