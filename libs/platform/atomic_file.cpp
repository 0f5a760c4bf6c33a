#include "platform/atomic_file.h"

#include "platform/file_sync.h"

#include <atomic>
#include <random>
#include <string>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

#ifdef BORNELLE_TEST_HOOKS
AtomicWriteHook g_hook = nullptr;
void step(std::string_view name)
{
    if (g_hook != nullptr) {
        g_hook(name);
    }
}
#else
void step(std::string_view) {}
#endif

} // namespace

#ifdef BORNELLE_TEST_HOOKS
void set_atomic_write_hook(AtomicWriteHook hook)
{
    g_hook = hook;
}
#endif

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
        step("started");
        file_sync::write_new_file(temporary, bytes);
        step("written");
        file_sync::flush_folder(folder);
        step("flushed");
        file_sync::replace_file(temporary, target);
        step("renamed");
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    file_sync::flush_folder(folder);
}

} // namespace platform
