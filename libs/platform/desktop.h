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

// What open_path and open_url give when the system has no program to open
// with (no xdg-open on PATH, no program registered for the file's type). It
// compares equal to std::errc::no_such_file_or_directory, but the file
// itself is there: callers tell the user so through is_missing_opener.
std::error_code missing_opener_error();
bool is_missing_opener(const std::error_code& error);

// The desktop of the running system.
Desktop& system_desktop();

// The desktop that callers use: the system's unless replaced.
Desktop& desktop();

// Replaces the desktop that desktop() returns (nullptr puts the system's
// back) and gives the previous one; for tests.
Desktop* set_desktop(Desktop* replacement);

} // namespace platform
