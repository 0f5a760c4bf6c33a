#pragma once

#include "base/models/records.h"

#include <spdlog/logger.h>

#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

namespace bornelle::services {

// The next name of the caller's naming rule once `taken` turned out to be
// taken by another writer.
using NextFreePath = std::function<std::filesystem::path(const std::filesystem::path& taken)>;

// Where a finished PDF goes. Given a path alone, a file already there is
// replaced whole (the user agreed to it). With `next_free`, nothing is ever
// replaced: when the path is taken by the time the PDF is complete (another
// program writing into the same folder), the PDF goes to next_free(path)
// instead, and so on until a name is free. Left unplaced, the complete PDF
// stays in its temporary sibling of `path`, which the caller puts in place
// (place_pdf_file) once it has chosen the name.
struct PdfTarget {
    PdfTarget(std::filesystem::path where) : path(std::move(where)) {}
    PdfTarget(std::filesystem::path where, NextFreePath next) : path(std::move(where)), next_free(std::move(next)) {}
    static PdfTarget left_unplaced(std::filesystem::path beside)
    {
        PdfTarget target(std::move(beside));
        target.unplaced = true;
        return target;
    }

    std::filesystem::path path;
    NextFreePath next_free;
    bool unplaced = false;
};

// Has `write` create the PDF in a new temporary sibling of target.path, then
// puts it in place as PdfTarget says and returns the path it took (the
// temporary file's, left unplaced). On any failure the temporary file is
// removed and nothing at the target changes.
std::filesystem::path write_pdf_file(const PdfTarget& target,
                                     const std::function<void(const std::filesystem::path& temporary)>& write);

// Puts a complete PDF in place as `target` says (never left unplaced) and
// returns the path it took; on failure the temporary file is removed.
std::filesystem::path place_pdf_file(const std::filesystem::path& temporary, const PdfTarget& target);

// Creates the folder that is to hold `output`, with its parents; a file
// system failure propagates unchanged.
void create_output_folder(const std::filesystem::path& output);

// The result of an engine that reported success: throws PdfGenerationError
// "PDF non créé ou vide : {output}" when the file is missing or empty,
// otherwise logs "PDF généré : …" and returns the PdfResult.
models::PdfResult checked_pdf_result(const std::filesystem::path& output, std::string_view engine,
                                     spdlog::logger& logger);

// The result of an engine that wrote `written` for `target`: checked as
// above once in place; a PDF left unplaced is checked by whoever places it.
models::PdfResult written_pdf_result(const std::filesystem::path& written, const PdfTarget& target,
                                     std::string_view engine, spdlog::logger& logger);

} // namespace bornelle::services
