#pragma once

#include "tests/support/child_process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bornelle::testing {

// Runs one of the build machine's own programs (pdftotext, qpdf, openssl…)
// in `folder`, by name, and collects its outputs; paths it is handed are best
// relative to `folder`. A Windows test program under Wine starts it too, but
// Wine gives no handle on a Unix program (no wait, no exit code, no pipes):
// so a POSIX shell runs it, leaves its outputs and exit code in files of
// `folder`, and they are read once the code is there. The same on both
// systems. Throws when the shell cannot be started.
ChildResult run_host_program(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                             std::chrono::seconds timeout = std::chrono::seconds(120));

} // namespace bornelle::testing
