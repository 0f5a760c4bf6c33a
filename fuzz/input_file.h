#pragma once

// What the fuzz targets share to hand an input to a reader of files.

#include <filesystem>
#include <string_view>

namespace bornelle::fuzz {

// A folder of this process under the system's temporary folder, made at the
// first call and removed when the process ends.
const std::filesystem::path& scratch_folder();

// Writes `bytes` to `file` whole, replacing what it held.
void write_input(const std::filesystem::path& file, std::string_view bytes);

} // namespace bornelle::fuzz
