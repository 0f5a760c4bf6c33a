/*
 * Turns a loop-closure page into one record per loop. The parser builds a tree, walks its tables,
 * and for each one takes the point names from the caption and the measures from the first row that
 * has cells. Tables of another kind are passed over, while an unreadable number or a caption
 * without names refuses the whole document. Once at least one row is read, the loop count stated
 * in the page is looked up and compared, and a difference is only logged. The separator and the
 * decimals are fixed at construction, and parsing changes no member.
 */
#include "reports/determinations/fermeture_boucles_handler.h"

#include "base/core/logging.h"
#include "base/core/settings.h"
#include "base/core/white_space.h"
#include "base/models/errors.h"
#include "platform/path_text.h"
#include "reports/determinations/handler_support.h"
#include "reports/determinations/html_tree.h"
#include "reports/import/report_markers.h"

#include <array>
#include <optional>

namespace bornelle::determinations {
namespace {

constexpr std::size_t METRIC_CELL_COUNT = 5;

// Splits at commas, trims each name and drops empty ones, so with "-" as separator both "B12, B7
// ,B9" and "B12,,B7,B9," give "B12-B7-B9". The result is empty when there is no name at all, which
// the caller has to check.
std::string join_points(std::string_view inner, const std::string& separator)
{
    std::string joined;
    bool first = true;
    std::size_t pos = 0;
    // The bound includes the size itself: after a trailing comma, pos equals the size and one more
    // pass sees an empty name. The last pass sets comma to the size, so pos ends one past it and
    // the loop stops.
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
    xmlNode* body = first_element_named(table, "tbody");
    if (body == nullptr) {
        return std::nullopt;
    }
    std::array<xmlNode*, METRIC_CELL_COUNT> cells{};
    std::size_t count = 0;
    for_each_element(body, "tr", [&](xmlNode* row) {
        count = row_cells(row, cells);
        // Goes on past rows without td cells, such as a heading made of th cells. The first row
        // with any td decides, even if it has fewer than five and a later row has enough.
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

// `lower` must already be in lower case, since only `text` is folded. Only the letters A to Z are
// folded; other bytes, accented letters included, must match exactly.
bool starts_lower(std::string_view text, std::string_view lower)
{
    if (text.size() < lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) {
            return false;
        }
    }
    return true;
}

// The whole number that opens `text` (blanks and a colon before it
// skipped), when it stands alone as a word.
std::optional<std::size_t> leading_count(std::string_view text)
{
    text = services::trim_white_space(text);
    if (!text.empty() && text.front() == ':') {
        text = services::trim_white_space(text.substr(1));
    }
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    // Nine digits stay below the limit of a 32-bit unsigned long, so std::stoul cannot throw here.
    // Only a space may follow the digits: "15 loops" gives 15, while "15.5" and "15m" give
    // nothing.
    constexpr std::size_t MAX_DIGITS = 9;
    if (digits == 0 || digits > MAX_DIGITS || (digits < text.size() && text[digits] != ' ')) {
        return std::nullopt;
    }
    return std::stoul(std::string(text.substr(0, digits)));
}

// The number of loops a report states: the whole number right after the
// first "Loop closure count" (any case) that has one, in the same text
// ("Loop closure count: 15") or in the next (the cell beside it).
std::optional<std::size_t> announced_loop_count(xmlNode* scope)
{
    const std::string_view marker = services::LOOP_CLOSURE_COUNT_MARKER;
    std::optional<std::size_t> count;
    bool number_next = false; // the marker ended the previous piece
    for_each_text_piece(scope, [&](std::string_view piece) {
        if (number_next) {
            // Cleared before the attempt, so that only the piece right after the marker can supply
            // the number. If it has none, the same piece is still searched for a marker of its own
            // below.
            number_next = false;
            count = leading_count(piece);
            if (count) {
                return false;
            }
        }
        for (std::size_t at = 0; at + marker.size() <= piece.size(); ++at) {
            if (starts_lower(piece.substr(at), marker)) {
                const std::string_view rest = piece.substr(at + marker.size());
                if (services::trim_white_space(rest).empty() || services::trim_white_space(rest) == ":") {
                    number_next = true;
                    return true;
                }
                count = leading_count(rest);
                // A marker followed by other words does not end the search: the walk goes on to
                // later pieces until one gives a number. Within one piece only the first marker is
                // tried.
                return !count;
            }
        }
        return true;
    });
    return count;
}

} // namespace

std::optional<std::string_view> loop_caption_points(std::string_view caption)
{
    // The shortest valid caption is "C1(A)", five characters. This check also makes the reads of
    // the first and last characters below valid.
    if (caption.size() < 5 || (caption[0] != 'C' && caption[0] != 'c')) {
        return std::nullopt;
    }
    std::size_t pos = 1;
    while (pos < caption.size() && caption[pos] >= '0' && caption[pos] <= '9') {
        ++pos;
    }
    // pos == 1 means that no digit follows the letter. Past this test "(" and ")" are two
    // different characters, so the length computed below cannot go under zero: "C3(B12, B7 ,B9)"
    // has 15 characters and pos 2, which leaves 11.
    if (pos == 1 || pos >= caption.size() || caption[pos] != '(' || caption.back() != ')') {
        return std::nullopt;
    }
    // From the first "(" to the last ")": a point's name may hold
    // parentheses of its own ("Pylône (ancien)").
    std::string_view inner = caption.substr(pos + 1, caption.size() - pos - 2);
    // Reached by "C12()", which is long enough for the first check but holds nothing between the
    // parentheses.
    if (inner.empty()) {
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
    // Both phrases are needed, in any order. They are searched in the page's source without
    // building a tree, so a phrase interrupted by a tag is not found.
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
        if (!has_class(table, "tableinfo_show")) {
            // In these callbacks true moves on to the next element and false ends the walk, so
            // returning true here skips just this table.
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
        auto cells = metric_cells(table);
        if (!cells) {
            // The caption has already shown that this is a loop, so leaving it out is logged,
            // unlike the silent skips above.
            logger->warn("Ligne de métriques introuvable pour {}", caption_text);
            return true;
        }

        models::LoopClosureRow row;
        row.boucle = join_points(*inner, m_separator);
        // A caption such as "C1(,)" has the right shape but names no point.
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

    if (report.rows.empty()) {
        throw models::HtmlParseError("Aucune boucle extraite du fichier : " +
                                     platform::path_text(document.content_path));
    }
    logger->info("Fermeture des boucles : {} lignes extraites de {}", report.rows.size(),
                 platform::path_text(document.content_path.filename()));
    // Searches the whole page, as the count may stand outside the loop tables.
    report.announced_loops = announced_loop_count(tree.root());
    if (const std::optional<std::string> mismatch = models::loop_count_warning(report)) {
        logger->warn("Nombre de boucles différent de celui du rapport : {} ({})", *mismatch,
                     platform::path_text(document.content_path.filename()));
    }
    report.cadastre = cadastre.value_or(models::CadastreInfo{});
    return report;
}

} // namespace bornelle::determinations
