// Feeds arbitrary bytes to the job-file reader. A job it accepts must come
// back unchanged when written in the common form and read again.

#include "update/update_job.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bornelle::update;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<UpdateJob> job = parse_pending_job(bytes);
    if (!job) {
        return 0;
    }
    const std::optional<UpdateJob> again = parse_pending_job(state_file_text(job->to_dict()));
    if (!again || !(*again == *job)) {
        std::abort();
    }
    return 0;
}
