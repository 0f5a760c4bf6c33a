// Feeds arbitrary bytes to the reader of the update state files (the job
// file and the outcome records go through it too). A file it accepts must
// come back unchanged when written in the common form and read again.

#include "update/state_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bornelle::update;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<JsonObject> object = parse_state_file(bytes);
    if (!object) {
        return 0;
    }
    const std::optional<JsonObject> again = parse_state_file(state_file_text(*object));
    if (!again || *again != *object) {
        std::abort();
    }
    for (const char* key : {"version", "setup_path", "sha256", "install_dir", "reason", "job_id", "phase"}) {
        (void)text_field(*object, key);
    }
    return 0;
}
