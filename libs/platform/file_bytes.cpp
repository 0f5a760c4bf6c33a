#include "platform/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, std::error_code code)
{
    throw std::filesystem::filesystem_error("cannot read file", path, code);
}

} // namespace

std::string read_file_bytes(const std::filesystem::path& path, std::size_t limit)
{
    // Opening a folder succeeds on some systems and then reads as empty;
    // report it as the read failure it is. A device or a pipe named by a
    // frame could block or never end: only regular files are read.
    std::filesystem::file_status status = std::filesystem::status(path);
    if (std::filesystem::is_directory(status)) {
        fail(path, std::make_error_code(std::errc::is_a_directory));
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        fail(path, std::make_error_code(std::errc::operation_not_supported));
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(path,
             errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error));
    }

    std::error_code size_error;
    std::uintmax_t expected = std::filesystem::file_size(path, size_error);
    constexpr std::size_t STEP = 64 * 1024;
    std::string data;
    data.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(size_error ? STEP : expected, limit)));

    std::size_t got = 0;
    std::streambuf& buffer = *in.rdbuf();
    while (true) {
        if (got == data.size()) {
            // The file may have grown since its size was taken.
            if (got >= limit || buffer.sgetc() == std::char_traits<char>::eof()) {
                break;
            }
            data.resize(std::min(limit, std::max(got * 2, got + STEP)));
        }
        std::streamsize n = buffer.sgetn(data.data() + got, static_cast<std::streamsize>(data.size() - got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}

bool starts_with_utf8_bom(std::string_view bytes)
{
    return bytes.starts_with("\xEF\xBB\xBF");
}

bool is_blank_bytes(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    });
}

} // namespace platform
