/*
 * Reads one coordinate report from HTML into a list of points. A caption or text search picks a
 * single table, and each of its rows that has enough cells and a point id becomes one row of the
 * report. The two error columns go through format_sigmas, whose answer also sorts the point: two
 * markers make it a point_ancien, anything else a point_nouveau. A missing table, a malformed
 * error value or a table without points ends in HtmlParseError. The node pointers passed around
 * belong to the HtmlTree local to parse_report and must not outlive it.
 */
#include "app/determinations/coordonnees_ajustees_handler.h"

#include "app/determinations/handler_support.h"
#include "app/determinations/html_tree.h"
#include "app/models/errors.h"
#include "app/services/decimal.h"
#include "app/services/logging.h"
#include "app/services/number_format.h"

#include <stdexcept>
#include <vector>

namespace bornelle::determinations {
namespace {

// Cells are read from the left: 0 point id, 1 x, 2 error of x, 3 y, 4 error of y, 5 z, 6 dz.
// Further cells in a row are ignored.
constexpr std::size_t COLUMN_COUNT = 7;

// Called from the constructor's initialiser list, so that a wrong type throws before the base
// class is built.
models::DeterminationType checked_coordinate_type(models::DeterminationType type)
{
    if (!models::is_coordonnees(type)) {
        throw std::logic_error("CoordonneesAjusteesHandler created for " +
                               std::string(models::determination_value(type)));
    }
    return type;
}

// Text that does not read as a number counts as not zero; format_sigmas then passes it to
// sigma_text, where a bad format becomes an error.
bool is_zero_error(std::string_view text)
{
    auto value = services::read_decimal(text);
    return value && value->is_zero();
}

std::string sigma_text(std::string_view error_text, int decimals)
{
    try {
        return services::format_fr(error_text, decimals);
    } catch (const services::NumberFormatError&) {
        throw models::HtmlParseError("Valeur numérique invalide : '" + std::string(error_text) + "'");
    }
}

// The table of section 4.4, or nullptr.
xmlNode* find_section_table(const HtmlTree& tree)
{
    const std::string title = ascii_lower(SECTION_TITLE);
    for (xmlNode* caption : elements_named(tree, nullptr, "caption")) {
        if (ascii_lower(element_text(caption, " ")).find(title) != std::string::npos) {
            // The first caption that names the section decides, even outside a table.
            return enclosing_element(caption, "table");
        }
    }
    // A table's text is part of the page's text: when the page lacks either
    // phrase no table can hold it, which spares walking every table.
    std::string page_text = element_text(tree.root(), " ");
    // The title is compared without regard to ASCII case, "Point ID" exactly as written.
    if (ascii_lower(page_text).find(title) == std::string::npos || page_text.find("Point ID") == std::string::npos) {
        return nullptr;
    }
    // An outer table comes before the tables nested in it, so a layout table around the wanted one
    // is returned. parse_report still reaches the inner rows, because it takes the tr elements at
    // any depth.
    for (xmlNode* table : elements_named(tree, nullptr, "table")) {
        std::string text = element_text(table, " ");
        if (ascii_lower(text).find(title) != std::string::npos && text.find("Point ID") != std::string::npos) {
            return table;
        }
    }
    return nullptr;
}

} // namespace

// The marker comes out as a pair or not at all: errors of 0 and 0.012 are both formatted as
// numbers, the zero included.
std::pair<std::string, std::string> format_sigmas(std::string_view east_err, std::string_view north_err, int decimals)
{
    if (is_zero_error(east_err) && is_zero_error(north_err)) {
        return {std::string(FIXED_POINT_MARKER), std::string(FIXED_POINT_MARKER)};
    }
    std::string sigma_x = sigma_text(east_err, decimals);
    std::string sigma_y = sigma_text(north_err, decimals);
    return {std::move(sigma_x), std::move(sigma_y)};
}

CoordonneesAjusteesHandler::CoordonneesAjusteesHandler(models::DeterminationType type)
    : CoordonneesAjusteesHandler(type, configured_decimals())
{
}

CoordonneesAjusteesHandler::CoordonneesAjusteesHandler(models::DeterminationType type, int decimals)
    : DeterminationHandler(checked_coordinate_type(type)), m_decimals(decimals)
{
}

// Searches the raw markup without building a tree. A match only says that the title occurs
// somewhere; parse can still throw when no table goes with it.
bool CoordonneesAjusteesHandler::can_parse(const models::HtmlDocument& document) const
{
    return contains_lower(document.content, ascii_lower(SECTION_TITLE));
}

models::ParsedReport CoordonneesAjusteesHandler::parse(const models::HtmlDocument& document,
                                                       const std::optional<models::CadastreInfo>& cadastre) const
{
    return parse_report(document, cadastre);
}

models::CoordonneesReport
CoordonneesAjusteesHandler::parse_report(const models::HtmlDocument& document,
                                         const std::optional<models::CadastreInfo>& cadastre) const
{
    HtmlTree tree(document.content);
    xmlNode* table = find_section_table(tree);
    if (table == nullptr) {
        throw models::HtmlParseError("Section 4.4 introuvable (" + std::string(SECTION_TITLE) +
                                     ") : " + utf8_path(document.content_path));
    }

    models::CoordonneesReport report;
    for (xmlNode* tr : elements_named(tree, table, "tr")) {
        std::vector<xmlNode*> cells = row_cells(tree, tr);
        // Drops short rows, such as spanning titles. Only td cells are counted, so a heading row
        // made of th cells has none and falls out here too.
        if (cells.size() < COLUMN_COUNT) {
            continue;
        }
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < COLUMN_COUNT; ++i) {
            // No separator here: a value split by tags, as in 12<b>.5</b>, must read as 12.5.
            texts.push_back(element_text(cells[i]));
        }
        const std::string& point_id = texts[0];
        // A heading row written with td cells is recognised by its first text.
        if (point_id.empty() || ascii_lower(point_id) == "point id") {
            continue;
        }

        models::CoordonneesRow row;
        std::tie(row.dx, row.dy) = format_sigmas(texts[2], texts[4], m_decimals);
        // Exactly one of the two name fields is filled, and this choice depends on what
        // format_sigmas returned just above.
        if (row.dx == FIXED_POINT_MARKER && row.dy == FIXED_POINT_MARKER) {
            row.point_ancien = point_id;
        } else {
            row.point_nouveau = point_id;
        }
        row.x = read_cell_number(texts[1], m_decimals);
        row.y = read_cell_number(texts[3], m_decimals);
        row.z = read_cell_number(texts[5], m_decimals);
        row.dz = read_cell_number(texts[6], m_decimals);
        report.rows.push_back(std::move(row));
    }

    // A report that is returned therefore has at least one row.
    if (report.rows.empty()) {
        throw models::HtmlParseError("Aucun point extrait du tableau 4.4 : " + utf8_path(document.content_path));
    }
    std::string_view title = models::determination_pdf_title(determination_type());
    services::get_logger("coordonnees_ajustees")
        ->info("{} : {} points extraits de {}", title, report.rows.size(), utf8_path(document.content_path.filename()));
    report.determination = std::string(title);
    report.cadastre = cadastre.value_or(models::CadastreInfo{});
    return report;
}

} // namespace bornelle::determinations
