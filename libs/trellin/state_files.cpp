#include "trellin/state_files.h"

#include "platform/atomic_file.h"
#include "platform/path_text.h"
#include "platform/user_folders.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <system_error>

namespace trellin {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

void write_state(const fs::path& target, const Json& object, bool ascii_only = false)
{
    fs::create_directories(target.parent_path());
    platform::write_file_atomically(target, object.dump(2, ' ', ascii_only));
}

// Runs a writer; a file-system error it throws becomes its failure.
template <class Writer> Result<void> writing(Writer writer)
{
    return catching_file_errors([&]() -> Result<void> {
        writer();
        return {};
    });
}

void remove_quietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::string now_text()
{
    return utc_time_text(std::time(nullptr));
}

} // namespace

fs::path updates_dir()
{
    fs::path folder = platform::user_data_dir() / "updates";
    fs::create_directories(folder);
    return folder;
}

fs::path updates_logs_dir(const fs::path& updates)
{
    fs::path folder = updates / "logs";
    fs::create_directories(folder);
    return folder;
}

Result<void> record_last_good(const fs::path& updates, const std::string& version, const fs::path& setup_path,
                              const std::string& sha256, const fs::path& install_dir, Log& log)
{
    return writing([&] {
        Json object;
        object["version"] = version;
        object["setup_path"] = platform::path_text(fs::absolute(setup_path));
        object["sha256"] = sha256;
        object["install_dir"] = platform::path_text(install_dir);
        object["recorded_at"] = now_text();
        write_state(updates / LAST_GOOD_FILE, object);
        log.info("last_good enregistre : " + version);
    });
}

Result<void> set_pending_verify(const fs::path& updates, const std::string& to_version, const std::string& job_id)
{
    return writing([&] {
        Json object;
        object["to_version"] = to_version;
        object["job_id"] = job_id;
        object["created_at"] = now_text();
        write_state(updates / PENDING_VERIFY_FILE, object, true);
    });
}

void clear_pending_verify(const fs::path& updates)
{
    remove_quietly(updates / PENDING_VERIFY_FILE);
}

Result<void> write_ready_marker(const fs::path& job_folder, const std::string& job_id)
{
    return writing([&] {
        Json object;
        object["job_id"] = job_id;
        object["written_at"] = now_text();
        write_state(job_folder / READY_MARKER_FILE, object);
    });
}

Result<void> write_in_progress(const fs::path& updates, const InProgress& state)
{
    return writing([&] {
        Json object;
        object["job_id"] = state.job_id;
        object["from_version"] = state.from_version;
        object["to_version"] = state.to_version;
        object["install_dir"] = platform::path_text(state.install_dir);
        object["phase"] = state.phase;
        object["updated_at"] = now_text();
        write_state(updates / IN_PROGRESS_FILE, object);
    });
}

void clear_in_progress(const fs::path& updates)
{
    remove_quietly(updates / IN_PROGRESS_FILE);
}

} // namespace trellin
