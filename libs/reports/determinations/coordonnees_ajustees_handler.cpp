#include "reports/determinations/coordonnees_ajustees_handler.h"
#include "platform/ascii_case.h"
#include "platform/path_text.h"

#include "base/core/logging.h"
#include "base/models/errors.h"
#include "base/numbers/decimal.h"
#include "base/numbers/number_format.h"
#include "reports/determinations/handler_support.h"
#include "reports/determinations/html_tree.h"
#include "reports/determinations/phrase_watch.h"
#include "reports/import/report_markers.h"

#include <array>
#include <stdexcept>
#include <tuple>

namespace bornelle::determinations {
namespace {

constexpr std::size_t COLUMN_COUNT = 7;
constexpr std::string_view POINT_ID_HEADER = "Point ID";
// The title as the report and the refusal write it is the family's marker.
static_assert(platform::iequals_ascii(SECTION_TITLE, services::COORDONNEES_MARKER));

models::DeterminationType checked_coordinate_type(models::DeterminationType type)
{
    if (!models::is_coordonnees(type)) {
        throw std::logic_error("CoordonneesAjusteesHandler created for " +
                               std::string(models::determination_value(type)));
    }
    return type;
}

bool is_zero_error(std::string_view text)
{
    auto parts = services::scan_decimal(text);
    return parts && parts->is_zero();
}

std::string sigma_text(std::string_view error_text, int decimals)
{
    try {
        return services::format_fr(error_text, decimals);
    } catch (const services::NumberFormatError&) {
        throw models::HtmlParseError("Valeur numérique invalide : '" + std::string(error_text) + "'");
    }
}

// Whether the spaced text of `element` holds the section title (letters in
// any case) and, when asked, "Point ID" as written. Stops reading as soon
// as it knows.
bool holds_section_phrases(xmlNode* element, bool with_point_id)
{
    PhraseWatch title(SECTION_TITLE, PhraseWatch::Case::IGNORE_ASCII);
    PhraseWatch point_id(POINT_ID_HEADER, PhraseWatch::Case::EXACT);
    auto done = [&] { return title.found() && (!with_point_id || point_id.found()); };
    bool first = true;
    for_each_text_piece(element, [&](std::string_view piece) {
        for (PhraseWatch* watch : {&title, &point_id}) {
            if (!first) {
                watch->feed(" ");
            }
            watch->feed(piece);
        }
        first = false;
        return !done();
    });
    return done();
}

// The table of section 4.4, or nullptr.
xmlNode* find_section_table(const HtmlTree& tree)
{
    xmlNode* named = nullptr;
    for_each_element(tree.root(), "caption", [&](xmlNode* caption) {
        named = holds_section_phrases(caption, false) ? caption : nullptr;
        return named == nullptr;
    });
    if (named != nullptr) {
        // The first caption that names the section decides, even outside a table.
        return enclosing_element(named, "table");
    }
    // A table's text is part of the page's text: when the page lacks either
    // phrase no table can hold it, which spares walking every table.
    if (!holds_section_phrases(tree.root(), true)) {
        return nullptr;
    }
    xmlNode* section = nullptr;
    for_each_element(tree.root(), "table", [&](xmlNode* table) {
        section = holds_section_phrases(table, true) ? table : nullptr;
        return section == nullptr;
    });
    return section;
}

} // namespace

std::pair<std::string, std::string> format_sigmas(std::string_view east_err, std::string_view north_err, int decimals)
{
    if (is_zero_error(east_err) && is_zero_error(north_err)) {
        return {std::string(models::FIXED_POINT_MARKER), std::string(models::FIXED_POINT_MARKER)};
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

bool CoordonneesAjusteesHandler::can_parse(const models::HtmlDocument& document) const
{
    return contains_lower(document.content, services::COORDONNEES_MARKER);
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
    HtmlTree tree(document.content, document.content_path);
    xmlNode* table = find_section_table(tree);
    if (table == nullptr) {
        throw models::HtmlParseError("Section 4.4 introuvable (" + std::string(SECTION_TITLE) +
                                     ") : " + platform::path_text(document.content_path));
    }

    models::CoordonneesReport report;
    // Reused from row to row: the cell texts are short and the rows many.
    std::array<xmlNode*, COLUMN_COUNT> cells{};
    std::array<std::string, COLUMN_COUNT> texts;
    for_each_element(table, "tr", [&](xmlNode* tr) {
        if (row_cells(tr, cells) < COLUMN_COUNT) {
            return true;
        }
        for (std::size_t i = 0; i < COLUMN_COUNT; ++i) {
            element_text(cells[i], texts[i]);
        }
        const std::string& point_id = texts[0];
        if (point_id.empty() || platform::iequals_ascii(point_id, "point id")) {
            return true;
        }

        // The errors are read first, East before North, since they decide
        // the point's kind; then East, North, Elevation and its error. Of
        // several bad cells in one row the refusal names the first in this
        // order, not the leftmost, so a reordering changes the message.
        models::CoordonneesRow row;
        std::tie(row.dx, row.dy) = format_sigmas(texts[2], texts[4], m_decimals);
        if (row.is_fixed()) {
            row.point_ancien = point_id;
        } else {
            row.point_nouveau = point_id;
        }
        row.x = read_cell_number(texts[1], m_decimals);
        row.y = read_cell_number(texts[3], m_decimals);
        row.z = read_cell_number(texts[5], m_decimals);
        row.dz = read_cell_number(texts[6], m_decimals);
        report.rows.push_back(std::move(row));
        return true;
    });

    if (report.rows.empty()) {
        throw models::HtmlParseError("Aucun point extrait du tableau 4.4 : " +
                                     platform::path_text(document.content_path));
    }
    std::string_view title = models::determination_pdf_title(determination_type());
    services::get_logger("coordonnees_ajustees")
        ->info("{} : {} points extraits de {}", title, report.rows.size(),
               platform::path_text(document.content_path.filename()));
    report.determination = std::string(title);
    report.cadastre = cadastre.value_or(models::CadastreInfo{});
    return report;
}

} // namespace bornelle::determinations
