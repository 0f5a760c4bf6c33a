#pragma once

#include <cstdint>
#include <filesystem>

namespace bornelle::testing {

// The program a running process was started from and the folder it works
// in, as the system tells them; empty paths for what it does not.
struct ProcessPlace {
    std::filesystem::path image;
    std::filesystem::path working_dir;
};

ProcessPlace process_place(std::int64_t pid);

} // namespace bornelle::testing
