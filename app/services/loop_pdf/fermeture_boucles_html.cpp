/*
 * Turns a loop-closure report into HTML through a mustache template kept in the templates folder.
 * The report is first copied into a tree of mustache data whose numbers are already text, then the
 * template is read, parsed and rendered against it. A template that cannot be read, parsed or
 * rendered ends in PdfGenerationError. The key names set here are the ones the template has to
 * use.
 */
#include "app/models/errors.h"
#include "app/services/core/app_paths.h"
#include "app/services/core/settings.h"
#include "app/services/loop_pdf/fermeture_boucles_pdf.h"
#include "app/services/numbers/number_format.h"
#include "app/services/pdf/page_chunks.h"
#include "platform/file_bytes.h"
#include "platform/path_text.h"

#include <kainjow/mustache.hpp>

namespace bornelle::services {

namespace {

namespace mustache = kainjow::mustache;
using models::PdfGenerationError;

mustache::data cadastre_data(const models::CadastreInfo& cadastre)
{
    mustache::data data;
    data.set("service_cadastre", cadastre.service_cadastre);
    data.set("nature_affaire", cadastre.nature_affaire);
    data.set("propriete_dite", cadastre.propriete_dite);
    data.set("requisition", cadastre.requisition);
    data.set("titre", cadastre.titre);
    data.set("sd", cadastre.sd);
    data.set("sd_numero", cadastre.sd_numero);
    return data;
}

// Mustache has no filters, so the numbers go in already through format_fr.
mustache::data row_data(const models::LoopClosureRow& row)
{
    // A number that format_fr refuses, such as a non-finite one, throws NumberFormatError and
    // stops the whole rendering instead of leaving a blank cell.
    mustache::data data;
    data.set("boucle", row.boucle);
    data.set("fxy", format_fr(row.fxy));
    data.set("fz", format_fr(row.fz));
    data.set("ppm", format_fr(row.ppm));
    data.set("distances", format_fr(row.distances));
    return data;
}

mustache::data rows_data(const std::vector<models::LoopClosureRow>& rows)
{
    // A default-constructed data is an object, and push_back needs a list, so the type is given
    // explicitly.
    mustache::data list{mustache::data::type::list};
    for (const auto& row : rows) {
        list.push_back(row_data(row));
    }
    return list;
}

// The rows go in twice: whole under report, and cut into chunks under pages, so a template can
// loop over either. Both views format the same rows with row_data and therefore show the same
// texts.
mustache::data template_context(const models::FermetureBouclesReport& report)
{
    mustache::data report_data;
    report_data.set("cadastre", cadastre_data(report.cadastre));
    report_data.set("determination", report.determination);
    report_data.set("rows", rows_data(report.rows));

    const auto chunks = page_chunks(report.rows, rows_per_page());
    mustache::data pages{mustache::data::type::list};
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        mustache::data page;
        // Pages are numbered from 1 for display, so the last page_idx equals total_pages.
        page.set("page_idx", std::to_string(i + 1));
        page.set("rows", rows_data(chunks[i]));
        pages.push_back(page);
    }

    mustache::data context;
    context.set("report", report_data);
    context.set("pages", pages);
    context.set("total_pages", std::to_string(chunks.size()));
    return context;
}

std::string read_template(const std::filesystem::path& path)
{
    try {
        return platform::read_file_bytes(path);
    } catch (const std::filesystem::filesystem_error&) {
        throw PdfGenerationError("Modèle introuvable : " + platform::path_text(path));
    }
}

} // namespace

std::filesystem::path templates_dir()
{
    return resources_dir() / "app" / "templates";
}

std::string render_fermeture_boucles_html(const models::FermetureBouclesReport& report)
{
    const std::filesystem::path path = templates_dir() / FERMETURE_BOUCLES_TEMPLATE;
    mustache::mustache tmpl{read_template(path)};
    // The constructor does not throw on a syntax error but records it, so the state is checked
    // before rendering.
    if (!tmpl.is_valid()) {
        throw PdfGenerationError("Modèle invalide " + platform::path_text(path) + " : " + tmpl.error_message());
    }
    std::string html = tmpl.render(template_context(report));
    // Errors met during rendering are recorded in the same object, so it is checked again before
    // the text is returned.
    if (!tmpl.is_valid()) {
        throw PdfGenerationError("Modèle invalide " + platform::path_text(path) + " : " + tmpl.error_message());
    }
    return html;
}

} // namespace bornelle::services
