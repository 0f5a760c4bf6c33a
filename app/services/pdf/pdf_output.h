#pragma once

#include "app/models/records.h"

#include <spdlog/logger.h>

#include <filesystem>
#include <string_view>

namespace bornelle::services {

// Creates the folder that is to hold `output`, with its parents; a file
// system failure propagates unchanged.
void create_output_folder(const std::filesystem::path& output);

// The result of an engine that reported success: throws PdfGenerationError
// "PDF non créé ou vide : {output}" when the file is missing or empty,
// otherwise logs "PDF généré : …" and returns the PdfResult.
models::PdfResult checked_pdf_result(const std::filesystem::path& output, std::string_view engine,
                                     spdlog::logger& logger);

} // namespace bornelle::services
