#pragma once

#include "app/models/records.h"
#include "tests/support/log_capture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bornelle::testing {

// A report with `rows` loops named B1..Bn and a cadastre reference.
models::FermetureBouclesReport loop_report(int rows);

// An executable shell script `folder/name` with the given body.
std::filesystem::path write_script(const std::filesystem::path& folder, const std::string& name,
                                   const std::string& body);

// The names of the entries of a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

// How often `needle` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& needle);

} // namespace bornelle::testing
