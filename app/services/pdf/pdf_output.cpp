/*
 * Brackets a PDF engine's run: the target's folder is made beforehand, and the file left behind is
 * measured before a result is returned.
 */
#include "app/services/pdf/pdf_output.h"

#include "app/models/errors.h"
#include "platform/path_text.h"

#include <string>
#include <system_error>

namespace bornelle::services {

void create_output_folder(const std::filesystem::path& output)
{
    // A bare name such as "a.pdf" has no parent, so nothing is created.
    if (output.has_parent_path()) {
        std::filesystem::create_directories(output.parent_path());
    }
}

models::PdfResult checked_pdf_result(const std::filesystem::path& output, std::string_view engine,
                                     spdlog::logger& logger)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(output, ec);
    // On failure file_size returns the largest value, not 0, so ec needs its own test.
    if (ec || size == 0) {
        throw models::PdfGenerationError("PDF non créé ou vide : " + platform::path_text(output));
    }
    logger.info("PDF généré : {} ({} octets, moteur={})", platform::path_text(output), size, engine);
    return models::PdfResult{output, std::string(engine)};
}

} // namespace bornelle::services
