/*
 * Gives tests their folders and file helpers: a uniquely named temporary folder that deletes
 * itself, whole-file reading and writing that throw on failure, and paths built on base folders
 * fixed at build time. The folder's destructor ignores file system errors, so a failed clean-up
 * does not end a test run.
 */
#include "tests/support/temp_dir.h"

#include "platform/environment.h"
#include "platform/path_text.h"
#include "platform/process_id.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace bornelle::testing {

TempDir::TempDir()
{
    // Shared by all folders of the process; the process id keeps test programs running side by
    // side apart.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = "bornelle-test-" + std::to_string(platform::current_process_id()) + "-" +
                    std::to_string(counter++) + "-" + std::to_string(rd());
        auto candidate = std::filesystem::temp_directory_path() / name;
        // False means the name is taken, so the next attempt draws another; other errors throw.
        if (std::filesystem::create_directory(candidate)) {
            m_path = std::filesystem::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Folders made read-only by a test must not survive it.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The permission has to be there before increment() enters the folder. Links are skipped,
        // because permissions() would change their target.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::remove_all(m_path, ec);
}

void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed too, so this one test covers it.
    if (!out) {
        throw std::runtime_error("cannot write " + platform::path_text(path));
    }
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + platform::path_text(path));
    }
    std::ostringstream buffer;
    // An empty file sets buffer's fail bit, but str() still gives an empty string.
    buffer << in.rdbuf();
    return std::move(buffer).str();
}

std::filesystem::path fixture(const std::filesystem::path& rel)
{
    return std::filesystem::path(BORNELLE_FIXTURES_DIR) / rel;
}

std::filesystem::path sample(const std::filesystem::path& rel)
{
    return std::filesystem::path(BORNELLE_SAMPLES_DIR) / rel;
}

std::filesystem::path built_program(const std::string& name)
{
    return std::filesystem::path(BORNELLE_BIN_DIR) / name;
}

} // namespace bornelle::testing
