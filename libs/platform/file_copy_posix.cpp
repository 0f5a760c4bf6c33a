/*
 * Relies on the standard library's copy, whose overload without an error code throws on failure.
 */
#include "platform/file_copy.h"

namespace platform {

void copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

} // namespace platform
