#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::error_code last_error()
{
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

} // namespace

fs::path temporary_sibling(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    fs::path name = target.filename();
    name += "." + std::to_string(random() % 1000000) + "-" + std::to_string(counter++) + ".tmp";
    return target.parent_path() / name;
}

void write_file_atomically(const fs::path& target, std::string_view bytes)
{
    const fs::path temporary = temporary_sibling(target);
    std::error_code ignored;
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw fs::filesystem_error("cannot create the temporary file", temporary, last_error());
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            const std::error_code error = last_error();
            fs::remove(temporary, ignored);
            throw fs::filesystem_error("cannot write the file", temporary, error);
        }
    }
    std::error_code renamed;
    fs::rename(temporary, target, renamed);
    if (renamed) {
        fs::remove(temporary, ignored);
        throw fs::filesystem_error("cannot replace the file", temporary, target, renamed);
    }
}

} // namespace platform
