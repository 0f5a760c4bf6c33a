// Writes one state file and ends abruptly at one step of the atomic writer:
//   state_write_child <last_good|pending_job|repair_job> <step> <marker>
// LOCALAPPDATA names the per-user folder. The marker goes into the file, so
// the parent can tell the new content from the old.
#include "platform/atomic_file.h"
#include "update/state_files.h"
#include "update/update_job.h"
#include "update/update_paths.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string g_stop_at;

void stop_here(std::string_view step)
{
    if (step == g_stop_at) {
        // Ends at once as a kill would: no destructor, no flush, the code
        // a shell gives SIGKILL.
        std::_Exit(128 + 9);
    }
}

} // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a failure ends the helper at once, which its test sees
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: state_write_child FILE STEP MARKER\n", stderr);
        return 2;
    }
    const std::string file = argv[1];
    g_stop_at = argv[2];
    const std::string marker = argv[3];
    platform::set_atomic_write_hook(&stop_here);
    using namespace bornelle::update;
    if (file == "last_good") {
        record_last_good(marker, "C:\\cache\\" + marker + "\\setup.exe", std::string(64, 'a'), "C:\\Bornelle");
    } else if (file == "pending_job") {
        UpdateJob job;
        job.job_id = marker;
        job.to_version = marker;
        job.setup_path = "C:\\cache\\" + marker + "\\setup.exe";
        job.notes = std::string(100000, 'n'); // a job large enough to need several writes
        write_pending_job(job);
    } else if (file == "repair_job") {
        JsonObject job;
        job["job_id"] = "repair-" + marker;
        job["rollback_only"] = true;
        write_json(pending_job_path(), job);
    } else {
        return 2;
    }
    return 0;
}
