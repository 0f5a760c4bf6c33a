#pragma once

#include "app/models/records.h"

#include <filesystem>

namespace bornelle::services {

// Writes the loop-closure PDF with the layout engine: one page per chunk of
// loop_rows_per_page() rows, each opened by the header block. The file
// appears at `output` only once complete. Throws on any failure (fonts,
// layout, writing); logs nothing itself.
void write_fermeture_boucles_layout(const models::FermetureBouclesReport& report, const std::filesystem::path& output);

} // namespace bornelle::services
