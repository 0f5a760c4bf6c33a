#pragma once

#include "app/models/records.h"
#include "app/services/pdf/pdf_output.h"

#include <filesystem>

namespace bornelle::services {

// Writes the loop-closure PDF with the layout engine: one page per chunk of
// rows_per_page() rows, each opened by the header block. The file
// appears at the target only once complete (write_pdf_file); returns the
// path it took. Throws on any failure (fonts, layout, writing); logs
// nothing itself.
std::filesystem::path write_fermeture_boucles_layout(const models::FermetureBouclesReport& report,
                                                     const PdfTarget& output);

} // namespace bornelle::services
