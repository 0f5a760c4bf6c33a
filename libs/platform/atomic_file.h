#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// A new name beside `target` for a file that is renamed over it once
// complete; unique per call, so two writers never share it.
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// Writes `bytes` to a new sibling of `target` and renames it over `target`
// in one step, so that a crash leaves either the old content or the new one,
// never a cut file. The folder must exist. Throws
// std::filesystem::filesystem_error; the temporary file is removed on failure.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

#ifdef BORNELLE_TEST_HOOKS
// Test builds only: called by write_file_atomically between its steps
// ("started", "written", "flushed", "renamed"), so that a test can stop the
// writer at each of them.
using AtomicWriteHook = void (*)(std::string_view step);
void set_atomic_write_hook(AtomicWriteHook hook);
#endif

} // namespace platform
