/*
 * Gets a finished PDF to its destination without exposing a half-written file under the final
 * name. write_pdf_file lets the engine write into a temporary sibling, then place_pdf_file renames
 * it, unless the target is left unplaced. written_pdf_result then checks the placed file, or
 * passes an unplaced one through unchecked.
 */
#include "reports/pdf/pdf_output.h"

#include "base/models/errors.h"
#include "platform/atomic_file.h"
#include "platform/file_move.h"
#include "platform/path_text.h"

#include <stdexcept>
#include <string>
#include <system_error>

namespace bornelle::services {

namespace {

namespace fs = std::filesystem;

fs::path place(const fs::path& temporary, const PdfTarget& target)
{
    if (target.unplaced) {
        throw std::logic_error("place_pdf_file: a target left unplaced has no name yet");
    }
    // Without a naming rule, the rename replaces a file already at the path.
    if (!target.next_free) {
        fs::rename(temporary, target.path);
        return target.path;
    }
    fs::path candidate = target.path;
    // Trying the rename itself, rather than testing for existence first, leaves no gap in which
    // another program could take the name. Each refusal asks the rule for a name after the one
    // just refused.
    while (!platform::rename_no_replace(temporary, candidate)) {
        fs::path next = target.next_free(candidate);
        if (next == candidate) {
            // A rule that offers the taken name again would never end.
            throw fs::filesystem_error("no free name", candidate, std::make_error_code(std::errc::file_exists));
        }
        candidate = std::move(next);
    }
    return candidate;
}

} // namespace

fs::path write_pdf_file(const PdfTarget& target, const std::function<void(const fs::path& temporary)>& write)
{
    const fs::path temporary = platform::temporary_sibling(target.path);
    try {
        write(temporary);
    } catch (...) {
        // The error code overload keeps a failed removal from throwing in place of the original
        // exception, which is then rethrown.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    // Placing happens outside the try block because place_pdf_file removes the temporary file
    // itself on failure.
    return target.unplaced ? temporary : place_pdf_file(temporary, target);
}

fs::path place_pdf_file(const fs::path& temporary, const PdfTarget& target)
{
    try {
        return place(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void create_output_folder(const std::filesystem::path& output)
{
    // A bare name such as "report.pdf" has no parent path, so there is no folder to create.
    if (output.has_parent_path()) {
        std::filesystem::create_directories(output.parent_path());
    }
}

models::PdfResult checked_pdf_result(const std::filesystem::path& output, std::string_view engine,
                                     spdlog::logger& logger)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(output, ec);
    // A missing file shows up as an error code here, so it ends in the same exception as an empty
    // one.
    if (ec || size == 0) {
        throw models::PdfGenerationError("PDF non créé ou vide : " + platform::path_text(output));
    }
    logger.info("PDF généré : {} ({} octets, moteur={})", platform::path_text(output), size, engine);
    return models::PdfResult{output, std::string(engine)};
}

models::PdfResult written_pdf_result(const std::filesystem::path& written, const PdfTarget& target,
                                     std::string_view engine, spdlog::logger& logger)
{
    if (target.unplaced) {
        return models::PdfResult{written, std::string(engine)};
    }
    return checked_pdf_result(written, engine, logger);
}

} // namespace bornelle::services
