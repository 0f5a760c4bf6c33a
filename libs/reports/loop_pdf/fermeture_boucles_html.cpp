#include "base/core/app_paths.h"
#include "base/core/settings.h"
#include "base/models/errors.h"
#include "platform/file_bytes.h"
#include "platform/path_text.h"
#include "reports/loop_pdf/fermeture_boucles_layout.h"
#include "reports/loop_pdf/fermeture_boucles_pdf.h"
#include "reports/pdf/fonts.h"
#include "reports/pdf/page_chunks.h"

#include <QStringList>
#include <kainjow/mustache.hpp>

#include <array>
#include <charconv>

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

// A length in points with a dot, whatever the locale.
std::string css_points(double points)
{
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), points, std::chars_format::fixed, 3).ptr;
    return std::string(text.data(), end) + "pt";
}

// The text size of a fitted loop cell, and the padding that keeps its
// baselines where the layout engine puts them. The stylesheet's loop cells
// are padded 11 pt from the middle of their 1.1 pt grid line and move the
// text by the half-leading that 12 pt lines leave around the sans faces'
// 1.117 em (ascent plus descent); a smaller text moves by its own.
std::string fitted_cell_style(double size)
{
    constexpr double FROM_LINE = 11 - 1.1 / 2;
    constexpr double LEADING = 12;
    constexpr double SANS_HEIGHT_EM = 1.117;
    const double half_leading = (LEADING - SANS_HEIGHT_EM * size) / 2;
    return " style=\"font-size: " + css_points(size) + "; padding-top: " + css_points(FROM_LINE - half_leading) +
           "; padding-bottom: " + css_points(FROM_LINE + half_leading) + "\"";
}

// One cell as the template prints it: its escaped lines and, when its text
// had to be fitted, the style attribute that sets its size.
mustache::data cell_data(const layout::FittedText& fitted)
{
    std::string html;
    for (const QString& line : fitted.text.split(QChar('\n'))) {
        if (!html.empty()) {
            html += "<br>";
        }
        html += mustache::html_escape(line.toStdString());
    }
    mustache::data data;
    data.set("html", html);
    data.set("style", fitted.changed ? fitted_cell_style(fitted.size) : std::string());
    return data;
}

// The texts come fitted to their cells by the layout engine's rule, so that
// both engines print the same lines; Mustache has no filters, so the
// numbers go in already through format_fr.
mustache::data row_data(const models::LoopClosureRow& row, const FontRoles& fonts, std::vector<std::string>& cut)
{
    static constexpr std::array<const char*, 5> NAMES = {"boucle", "fxy", "fz", "ppm", "distances"};
    const std::vector<layout::FittedText> cells = loop_row_texts(row, fonts, cut);
    mustache::data data;
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        data.set(NAMES[i], cell_data(cells[i]));
    }
    return data;
}

mustache::data rows_data(const std::vector<models::LoopClosureRow>& rows, const FontRoles& fonts,
                         std::vector<std::string>& cut)
{
    mustache::data list{mustache::data::type::list};
    for (const auto& row : rows) {
        list.push_back(row_data(row, fonts, cut));
    }
    return list;
}

mustache::data template_context(const models::FermetureBouclesReport& report, std::vector<std::string>& cut)
{
    const FontRoles& fonts = register_fonts();
    // Every row is on a page: only the pages' rows count their cut texts.
    std::vector<std::string> cut_again;
    mustache::data report_data;
    report_data.set("cadastre", cadastre_data(report.cadastre));
    report_data.set("determination", report.determination);
    report_data.set("rows", rows_data(report.rows, fonts, cut_again));

    const auto chunks = page_chunks(report.rows, rows_per_page());
    mustache::data pages{mustache::data::type::list};
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        mustache::data page;
        page.set("page_idx", std::to_string(i + 1));
        page.set("rows", rows_data(chunks[i], fonts, cut));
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

std::string render_fermeture_boucles_html(const models::FermetureBouclesReport& report,
                                          std::vector<std::string>* cut_texts)
{
    std::vector<std::string> cut;
    const std::filesystem::path path = templates_dir() / FERMETURE_BOUCLES_TEMPLATE;
    mustache::mustache tmpl{read_template(path)};
    if (!tmpl.is_valid()) {
        throw PdfGenerationError("Modèle invalide " + platform::path_text(path) + " : " + tmpl.error_message());
    }
    std::string html = tmpl.render(template_context(report, cut));
    if (!tmpl.is_valid()) {
        throw PdfGenerationError("Modèle invalide " + platform::path_text(path) + " : " + tmpl.error_message());
    }
    if (cut_texts != nullptr) {
        *cut_texts = std::move(cut);
    }
    return html;
}

} // namespace bornelle::services
