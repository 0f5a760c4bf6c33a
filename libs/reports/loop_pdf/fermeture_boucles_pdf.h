#pragma once

#include "base/models/records.h"
#include "reports/loop_pdf/html_renderer.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bornelle::services {

inline constexpr std::string_view FERMETURE_BOUCLES_TEMPLATE = "fermeture_boucles.html";

// app/templates under the resources folder: the template and what it references.
std::filesystem::path templates_dir();

// The template filled for this report: `report` (cadastre fields,
// determination, rows), `pages` (one chunk of rows_per_page() rows per
// page, never empty, each with its page_idx) and `total_pages`. Each cell
// of a row is `html` (its escaped text, lines joined by <br>) and `style`
// (empty, or the attribute that sets the size of a text fitted to its
// cell: loop_row_texts); numbers arrive as format_fr texts. `cut_texts`
// gets the whole texts of the cells that had to be cut. Throws
// PdfGenerationError when the template is missing or invalid.
std::string render_fermeture_boucles_html(const models::FermetureBouclesReport& report,
                                          std::vector<std::string>* cut_texts = nullptr);

struct LoopPdfOptions {
    std::chrono::milliseconds html_timeout = HTML_RENDER_TIMEOUT;
};

// Writes the loop-closure PDF at the target, creating its folder: the HTML
// engine first, the layout engine when that fails (with a warning); the
// result names the path the PDF took (PdfTarget). Throws PdfGenerationError
// when both fail or no non-empty file results; a folder that cannot be
// created throws the file-system error unchanged.
models::PdfResult generate_fermeture_boucles_pdf(const models::FermetureBouclesReport& report, const PdfTarget& output);
models::PdfResult generate_fermeture_boucles_pdf(const models::FermetureBouclesReport& report, const PdfTarget& output,
                                                 const LoopPdfOptions& options);

} // namespace bornelle::services
