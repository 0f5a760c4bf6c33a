/*
 * Writes a loop-closure report to a PDF, trying the HTML engine first and a layout engine if the
 * first one throws. Whichever engine ran, the file on disk is then checked before its path and the
 * engine's name are returned. PdfGenerationError is thrown when both engines fail or when the file
 * is missing or empty.
 */
#include "app/services/fermeture_boucles_pdf.h"

#include "app/models/errors.h"
#include "app/services/fermeture_boucles_layout.h"
#include "app/services/logging.h"
#include "app/services/path_text.h"
#include "app/services/pdf_engine_names.h"

#include <string>
#include <system_error>

namespace bornelle::services {

namespace {

using models::PdfGenerationError;

void write_with_html_engine(const models::FermetureBouclesReport& report, const std::filesystem::path& output,
                            const LoopPdfOptions& options)
{
    render_html_to_pdf(render_fermeture_boucles_html(report), templates_dir(), output, options.html_timeout);
}

} // namespace

models::PdfResult generate_fermeture_boucles_pdf(const models::FermetureBouclesReport& report,
                                                 const std::filesystem::path& output)
{
    return generate_fermeture_boucles_pdf(report, output, LoopPdfOptions{});
}

models::PdfResult generate_fermeture_boucles_pdf(const models::FermetureBouclesReport& report,
                                                 const std::filesystem::path& output, const LoopPdfOptions& options)
{
    auto logger = get_logger("pdf");
    // A bare file name has no parent path and needs no folder. A folder that cannot be created
    // throws a file-system error, outside the engine fallback.
    if (output.has_parent_path()) {
        std::filesystem::create_directories(output.parent_path());
    }

    std::string engine(HTML_ENGINE_NAME);
    try {
        write_with_html_engine(report, output, options);
    } catch (const std::exception& html_failure) {
        const std::string html_error = html_failure.what();
        logger->warn("Moteur {} indisponible ({}) ; le moteur {} prend le relais", HTML_ENGINE_NAME, html_error,
                     LAYOUT_ENGINE_NAME);
        // Records the engine that really writes the file, for both the log entry and the returned
        // result.
        engine = LAYOUT_ENGINE_NAME;
        try {
            write_fermeture_boucles_layout(report, output);
        } catch (const std::exception& layout_failure) {
            log_failure(*logger, spdlog::level::err, "Erreur génération PDF", layout_failure);
            // Carries both messages, since the first engine's failure explains why the second was
            // tried.
            throw PdfGenerationError("Erreur de génération PDF. " + std::string(HTML_ENGINE_NAME) + ": " + html_error +
                                     " | " + std::string(LAYOUT_ENGINE_NAME) + ": " + layout_failure.what());
        }
    }

    // An engine returning without an exception is not taken as proof of a file. This check only
    // throws; it does not start the other engine.
    std::error_code ec;
    const auto size = std::filesystem::file_size(output, ec);
    if (ec || size == 0) {
        throw PdfGenerationError("PDF non créé ou vide : " + path_text(output));
    }
    logger->info("PDF généré : {} ({} octets, moteur={})", path_text(output), size, engine);
    return models::PdfResult{output, engine};
}

} // namespace bornelle::services
