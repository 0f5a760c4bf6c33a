#pragma once

#include "base/models/records.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bornelle::testing {

// A report with `rows` loops named B1..Bn and a cadastre reference.
models::FermetureBouclesReport loop_report(int rows);

// The renderer stand-in (tests/support/renderer_stand_in_main.cpp) as the
// only program on PATH for the life of the object, doing `steps` (its lines,
// as the stand-in reads them) each time it is started.
class RendererStandIn {
public:
    explicit RendererStandIn(const std::string& steps);

private:
    ScopedEnv m_path;
    ScopedEnv m_steps;
};

// The names of the entries of a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

// How often `needle` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& needle);

} // namespace bornelle::testing
