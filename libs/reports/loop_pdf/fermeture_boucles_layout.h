#pragma once

#include "base/models/records.h"
#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/cell_fit.h"
#include "reports/pdf/pdf_output.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bornelle::services {

// Writes the loop-closure PDF with the layout engine: one page per chunk of
// rows_per_page() rows, each opened by the header block. The file
// appears at the target only once complete (write_pdf_file); returns the
// path it took. Throws on any failure (fonts, layout, writing); logs only
// the texts it had to cut (log_cut_texts), once the file is written.
std::filesystem::path write_fermeture_boucles_layout(const models::FermetureBouclesReport& report,
                                                     const PdfTarget& output);

// The loop table's five body texts of `row`, in column order, as both
// engines print them (fit_row_texts with the loop table's columns); the
// whole texts of cut cells are added to `cut`.
std::vector<layout::FittedText> loop_row_texts(const models::LoopClosureRow& row, const FontRoles& fonts,
                                               std::vector<std::string>& cut);

} // namespace bornelle::services
