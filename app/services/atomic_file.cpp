/*
 * Replaces a file's content by writing the bytes to a temporary file beside the target and
 * renaming that over it, so the target keeps its old content until the new is complete.
 */
#include "app/services/atomic_file.h"

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

namespace bornelle::services {

namespace {

namespace fs = std::filesystem;

std::error_code last_error()
{
    // A stream can fail without setting errno; EIO then keeps the exception from carrying a code
    // that means success.
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

}  // namespace

void write_file_atomically(const fs::path& target, std::string_view bytes)
{
    // A random suffix keeps two writers of the same file off each other's
    // temporary file.
    fs::path temporary = target;
    temporary += ".tmp-" + std::to_string(std::random_device{}());
    std::error_code ignored;
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw fs::filesystem_error("cannot create the temporary file", temporary, last_error());
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk may show only here.
        out.close();
        if (!out) {
            // Taken before the removal, which may change errno.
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

}  // namespace bornelle::services
