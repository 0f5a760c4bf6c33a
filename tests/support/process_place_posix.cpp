/*
 * Reads a process's /proc links; a link that cannot be read leaves its path empty, since the
 * error_code overload does not throw.
 */
#include "tests/support/process_place.h"

#include <string>
#include <system_error>

namespace bornelle::testing {

ProcessPlace process_place(std::int64_t pid)
{
    const std::filesystem::path proc = std::filesystem::path("/proc") / std::to_string(pid);
    std::error_code ec;
    ProcessPlace place;
    place.image = std::filesystem::read_symlink(proc / "exe", ec);
    place.working_dir = std::filesystem::read_symlink(proc / "cwd", ec);
    return place;
}

} // namespace bornelle::testing
