/*
 * Turns a loop-closure page into a report with one row per usable loop table. parse_report walks
 * the tables in document order, takes the loop's points from the caption and its figures from the
 * first data row, and rounds those with the decimals fixed at construction. A table that lacks the
 * expected classes, caption shape or cells is skipped, while a caption without any name or an
 * unreadable number ends the whole parse with HtmlParseError. The separator and decimals are only
 * read after construction, so parsing changes nothing in the handler.
 */
#include "app/determinations/fermeture_boucles_handler.h"

#include "app/determinations/handler_support.h"
#include "app/determinations/html_tree.h"
#include "app/models/errors.h"
#include "app/services/core/logging.h"
#include "app/services/core/settings.h"
#include "app/services/core/white_space.h"
#include "app/services/import/report_markers.h"
#include "platform/path_text.h"

#include <array>
#include <optional>

namespace bornelle::determinations {
namespace {

constexpr std::size_t METRIC_CELL_COUNT = 5;

// Splits on commas, trims each name and drops the empty ones: with "-" as separator, "B12, B7 ,B9"
// gives "B12-B7-B9" and "B1,,B2" gives "B1-B2". Only blanks and commas give an empty string, which
// parse_report refuses.
std::string join_points(std::string_view inner, const std::string& separator)
{
    std::string joined;
    bool first = true;
    std::size_t pos = 0;
    // The last name has no comma after it, so the end of the text stands in for one; pos then
    // becomes size + 1 and ends the loop. Going past the size matters: stopping at pos == size
    // would repeat the final pass forever.
    while (pos <= inner.size()) {
        std::size_t comma = inner.find(',', pos);
        if (comma == std::string_view::npos) {
            comma = inner.size();
        }
        std::string_view name = services::trim_white_space(inner.substr(pos, comma - pos));
        if (!name.empty()) {
            if (!first) {
                joined += separator;
            }
            joined += name;
            first = false;
        }
        pos = comma + 1;
    }
    return joined;
}

// The five cells of the loop's first data row, or nothing.
std::optional<std::array<std::string, METRIC_CELL_COUNT>> metric_cells(xmlNode* table)
{
    // The tree adds no tbody of its own, so a table written without one yields nothing here.
    xmlNode* body = first_element_named(table, "tbody");
    if (body == nullptr) {
        return std::nullopt;
    }
    std::array<xmlNode*, METRIC_CELL_COUNT> cells{};
    std::size_t count = 0;
    // Rows without td cells, such as headings made of th, are passed over. The first row with at
    // least one td decides, even when it is too short: later rows are not tried. Cells beyond the
    // fifth are ignored.
    for_each_element(body, "tr", [&](xmlNode* row) {
        count = row_cells(row, cells);
        return count == 0;
    });
    if (count < METRIC_CELL_COUNT) {
        return std::nullopt;
    }
    std::array<std::string, METRIC_CELL_COUNT> texts;
    for (std::size_t i = 0; i < METRIC_CELL_COUNT; ++i) {
        element_text(cells[i], texts[i]);
    }
    return texts;
}

} // namespace

// The result is a view into `caption`, so the caller must keep that text alive while using it.
std::optional<std::string_view> loop_caption_points(std::string_view caption)
{
    // The shortest accepted caption has five characters, as in "C1(A)".
    if (caption.size() < 5 || (caption[0] != 'C' && caption[0] != 'c')) {
        return std::nullopt;
    }
    std::size_t pos = 1;
    while (pos < caption.size() && caption[pos] >= '0' && caption[pos] <= '9') {
        ++pos;
    }
    // pos == 1 means that no digit followed the C. Requiring "(" at pos and ")" at the end also
    // guarantees two distinct characters, so the length computed below cannot wrap around.
    if (pos == 1 || pos >= caption.size() || caption[pos] != '(' || caption.back() != ')') {
        return std::nullopt;
    }
    // For "C3(B12, B7 ,B9)", pos is 2 and the size 15, so the 11 characters from index 3 are kept.
    std::string_view inner = caption.substr(pos + 1, caption.size() - pos - 2);
    // A closing parenthesis before the last one, as in "C1(A)(B)", makes the caption ambiguous and
    // is refused.
    if (inner.empty() || inner.find(')') != std::string_view::npos) {
        return std::nullopt;
    }
    return inner;
}

FermetureBouclesHandler::FermetureBouclesHandler()
    : FermetureBouclesHandler(services::boucle_separator(), configured_decimals())
{
}

FermetureBouclesHandler::FermetureBouclesHandler(std::string separator, int decimals)
    : DeterminationHandler(models::DeterminationType::FERMETURE_BOUCLES), m_separator(std::move(separator)),
      m_decimals(decimals)
{
}

bool FermetureBouclesHandler::can_parse(const models::HtmlDocument& document) const
{
    return contains_lower(document.content, services::LOOP_CLOSURE_REPORT_MARKER) &&
           contains_lower(document.content, services::LOOP_CLOSURE_COUNT_MARKER);
}

models::ParsedReport FermetureBouclesHandler::parse(const models::HtmlDocument& document,
                                                    const std::optional<models::CadastreInfo>& cadastre) const
{
    return parse_report(document, cadastre);
}

models::FermetureBouclesReport
FermetureBouclesHandler::parse_report(const models::HtmlDocument& document,
                                      const std::optional<models::CadastreInfo>& cadastre) const
{
    auto logger = services::get_logger("fermeture_boucles");
    HtmlTree tree(document.content, document.content_path);
    models::FermetureBouclesReport report;

    for_each_element(tree.root(), "table", [&](xmlNode* table) {
        // Returning true moves on to the next table; tables nested in this one get their own
        // visit.
        if (!has_class(table, "tableinfo_show")) {
            return true;
        }
        xmlNode* caption = nullptr;
        for_each_element(table, "caption", [&](xmlNode* candidate) {
            caption = has_class(candidate, "smalltable") ? candidate : nullptr;
            return caption == nullptr;
        });
        if (caption == nullptr) {
            return true;
        }
        std::string caption_text = element_text(caption);
        auto inner = loop_caption_points(caption_text);
        if (!inner) {
            return true;
        }
        // The caption has already identified a loop here, so missing figures are logged, unlike
        // the silent skips above.
        auto cells = metric_cells(table);
        if (!cells) {
            logger->warn("Ligne de métriques introuvable pour {}", caption_text);
            return true;
        }

        models::LoopClosureRow row;
        row.boucle = join_points(*inner, m_separator);
        // A caption such as "C1( , )" has the right shape but names no point.
        if (row.boucle.empty()) {
            throw models::HtmlParseError("Caption de boucle invalide : (" + std::string(*inner) + ")");
        }
        // Read in the record's order, not the columns' (the distance is the
        // second cell but comes last): of several bad cells in one row, the
        // refusal names the first in this order, so a reordering here
        // changes the message the user gets.
        row.fxy = read_cell_number((*cells)[2], m_decimals);
        row.fz = read_cell_number((*cells)[3], m_decimals);
        row.ppm = read_cell_number((*cells)[4], m_decimals);
        row.distances = read_cell_number((*cells)[1], m_decimals);
        report.rows.push_back(std::move(row));
        return true;
    });

    // Also reached when every candidate table was skipped, so a returned report has at least one
    // row.
    if (report.rows.empty()) {
        throw models::HtmlParseError("Aucune boucle extraite du fichier : " +
                                     platform::path_text(document.content_path));
    }
    logger->info("Fermeture des boucles : {} lignes extraites de {}", report.rows.size(),
                 platform::path_text(document.content_path.filename()));
    report.cadastre = cadastre.value_or(models::CadastreInfo{});
    return report;
}

} // namespace bornelle::determinations
