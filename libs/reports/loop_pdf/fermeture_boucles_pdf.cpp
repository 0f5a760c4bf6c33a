/*
 * Produces the loop-closure PDF with the HTML engine, and falls back to the layout engine if that
 * throws. The output folder is created first, then each engine is tried in turn on the same
 * target; the name of the one that succeeded goes into the result. Only when both fail does the
 * caller get a PdfGenerationError, with a short cause, while the full texts go to the log.
 */
#include "reports/loop_pdf/fermeture_boucles_pdf.h"

#include "base/core/failure_text.h"
#include "base/core/logging.h"
#include "base/models/errors.h"
#include "reports/loop_pdf/engine_failure.h"
#include "reports/loop_pdf/fermeture_boucles_layout.h"
#include "reports/pdf/pdf_engine_names.h"
#include "reports/pdf/pdf_output.h"
#include "reports/pdf/report_table.h"

#include <string>
#include <vector>

namespace bornelle::services {

namespace {

using models::PdfGenerationError;

std::filesystem::path write_with_html_engine(const models::FermetureBouclesReport& report, const PdfTarget& output,
                                             const LoopPdfOptions& options)
{
    std::vector<std::string> cut;
    const std::string html = render_fermeture_boucles_html(report, &cut);
    std::filesystem::path written = render_html_to_pdf(html, templates_dir(), output, options.html_timeout);
    // Comes after rendering so that a failed attempt logs no cut texts; the layout engine then
    // logs its own list, and the same cuts are not reported twice.
    log_cut_texts(cut, output.path);
    return written;
}

} // namespace

models::PdfResult generate_fermeture_boucles_pdf(const models::FermetureBouclesReport& report, const PdfTarget& output)
{
    return generate_fermeture_boucles_pdf(report, output, LoopPdfOptions{});
}

models::PdfResult generate_fermeture_boucles_pdf(const models::FermetureBouclesReport& report, const PdfTarget& output,
                                                 const LoopPdfOptions& options)
{
    auto logger = get_logger("pdf");
    // Stands outside the try: a failure here goes straight to the caller, since the second engine
    // would need the same folder.
    create_output_folder(output.path);

    std::string engine(HTML_ENGINE_NAME);
    std::filesystem::path written;
    try {
        written = write_with_html_engine(report, output, options);
    } catch (const std::exception& html_failure) {
        const std::string html_error = failure_text(html_failure);
        logger->warn("Moteur {} indisponible ({}) ; le moteur {} prend le relais", HTML_ENGINE_NAME, html_error,
                     LAYOUT_ENGINE_NAME);
        engine = LAYOUT_ENGINE_NAME;
        // The fallback runs inside the first handler so that html_failure is still alive if this
        // attempt fails too; both_engines_failed_text needs both exceptions with their dynamic
        // types.
        try {
            written = write_fermeture_boucles_layout(report, output);
        } catch (const std::exception& layout_failure) {
            // The engines' whole texts go to the log; the user reads the cause.
            log_failure(*logger, spdlog::level::err,
                        "Erreur génération PDF. " + std::string(HTML_ENGINE_NAME) + ": " + html_error + " | " +
                            std::string(LAYOUT_ENGINE_NAME) + ": " + failure_text(layout_failure),
                        layout_failure);
            throw PdfGenerationError(both_engines_failed_text(html_failure, layout_failure, output.path));
        }
    }

    return written_pdf_result(written, output, engine, *logger);
}

} // namespace bornelle::services
