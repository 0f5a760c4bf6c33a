#include "platform/atomic_file.h"

#include "platform/file_sync.h"

#include <atomic>
#include <random>
#include <string>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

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
    const fs::path folder = target.parent_path();
    try {
        // The content and the new name reach the disk before the rename, the
        // rename itself after it: a power cut leaves the old file or the
        // whole new one.
        file_sync::write_new_file(temporary, bytes);
        file_sync::flush_folder(folder);
        file_sync::replace_file(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    file_sync::flush_folder(folder);
}

} // namespace platform
