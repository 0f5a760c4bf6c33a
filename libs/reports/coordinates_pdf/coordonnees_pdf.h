#pragma once

#include "base/models/records.h"
#include "reports/pdf/pdf_output.h"

#include <filesystem>
#include <string>

namespace bornelle::services {

// The coordinates PDF of one determination, written by the layout engine
// only: one page per chunk of coordonnees_rows_per_page() points. Creates
// the output folder (a folder that cannot be created throws the file-system
// error unchanged). Any other failure throws PdfGenerationError; the file
// appears at the target only once complete (write_pdf_file), and the result
// names the path it took.
models::PdfResult generate_coordonnees_pdf(const models::CoordonneesReport& report, const PdfTarget& output);

// The determination in capitals, as printed and stored as the title.
std::string coordonnees_title(const std::string& determination);

} // namespace bornelle::services
