/*
 * Fits a cell text by measuring it at ever smaller whole sizes, then by splitting it into two
 * lines at the smallest one. cell_line_advance does the measuring throughout; the split search and
 * the final cut reach it through one predicate bound to the floor size and the cell width. Both
 * walk text boundaries from the start and stop at the first candidate that is too wide.
 */
#include "reports/pdf/layout/cell_fit.h"

#include "reports/pdf/layout/font_file.h"
#include "reports/pdf/layout/text.h"

#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace bornelle::services::layout {

namespace {

constexpr double FLOOR_SHARE = 0.75;
const QString ELLIPSIS = QStringLiteral("…");

// The result is a view of the same characters, so the text behind it must outlive it.
QStringView without_trailing_blanks(QStringView line)
{
    while (!line.isEmpty() && line.back().isSpace()) {
        line.chop(1);
    }
    return line;
}

QStringView without_leading_blanks(QStringView line)
{
    while (!line.isEmpty() && line.front().isSpace()) {
        line = line.mid(1);
    }
    return line;
}

// The longest start of `text` cut at one of `kind`'s boundaries (the end
// excluded) that fits; 0 when none does. Advances only grow with the
// length, so the search stops at the first start too wide.
qsizetype longest_fitting_start(const QString& text, QTextBoundaryFinder::BoundaryType kind,
                                const std::function<bool(QStringView)>& fits)
{
    qsizetype best = 0;
    QTextBoundaryFinder finder(kind, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary()) {
        // A separator of names ends the first line rather than opens the second.
        if (kind == QTextBoundaryFinder::Line && text[at].category() == QChar::Punctuation_Dash) {
            // In "Dupont – Martin" the boundary at 7 stands before the dash and is skipped; the
            // one at 9 leaves "Dupont –" on the first line.
            continue;
        }
        if (!fits(without_trailing_blanks(QStringView(text).left(at)))) {
            break;
        }
        best = at;
    }
    return best;
}

// `line` shortened by whole characters until it fits with "…" after it.
QString cut_to_fit(const QString& line, const std::function<bool(QStringView)>& fits)
{
    // The lone ellipsis is the least result, returned even when it is itself wider than the cell.
    QString best = ELLIPSIS;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < line.size(); at = finder.toNextBoundary()) {
        const QString candidate = without_trailing_blanks(QStringView(line).left(at)).toString() + ELLIPSIS;
        if (!fits(candidate)) {
            break;
        }
        best = candidate;
    }
    return best;
}

} // namespace

double cell_text_floor(double size)
{
    // Rounding up keeps the floor at three quarters or more: 9 pt gives 6.75, so 7.
    return std::ceil(size * FLOOR_SHARE);
}

double cell_line_advance(QStringView line, const QFont& font)
{
    line = without_trailing_blanks(line);
    if (line.isEmpty()) {
        return 0;
    }
    const double size = font.pointSizeF();
    double natural = 0;
    if (const FontFilePtr file = registered_font_file(font)) {
        std::vector<char32_t> characters;
        append_code_points(line, characters);
        for (const char32_t character : characters) {
            // Advances are in thousandths of the size: 500 at 10 pt makes 5 points before
            // qt_design_advance.
            natural += qt_design_advance(file->advance(file->nominal_glyph(character)) * size / 1000);
        }
        return natural;
    }
    // Only a font without a registered file needs Qt's font database.
    use_qt_font_database();
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> ids = raw.glyphIndexesForString(line.toString());
    for (const QPointF& advance : raw.advancesForGlyphIndexes(ids, QRawFont::UseDesignMetrics)) {
        natural += advance.x();
    }
    return natural;
}

FittedText fit_cell_text(const QString& text, const QFont& font, double width)
{
    const double size = font.pointSizeF();
    // A text with its own line break is returned unmeasured, so its lines may be wider than the
    // cell.
    if (text.contains(QChar('\n')) || cell_line_advance(text, font) <= width) {
        return FittedText{text, size, false, false};
    }
    // For tiny sizes the rounded floor can exceed the size itself (1.5 pt gives 2); the minimum
    // prevents enlarging the text.
    const double floor = std::min(size, cell_text_floor(size));
    // Starts at the largest whole size below the current one: 10.5 pt has floor 8 and tries 10, 9
    // and 8.
    for (double smaller = std::ceil(size) - 1; smaller >= floor; --smaller) {
        if (cell_line_advance(text, sized_font(font, smaller)) <= width) {
            return FittedText{text, smaller, true, false};
        }
    }

    const QFont small = sized_font(font, floor);
    const auto fits = [&](QStringView line) { return cell_line_advance(line, small) <= width; };
    qsizetype split = longest_fitting_start(text, QTextBoundaryFinder::Line, fits);
    if (split == 0) {
        // The first word alone is too wide: it breaks between characters,
        // keeping at least one on the first line.
        split = longest_fitting_start(text, QTextBoundaryFinder::Grapheme, fits);
        if (split == 0) {
            QTextBoundaryFinder first(QTextBoundaryFinder::Grapheme, text);
            // toNextBoundary returns -1 when there is no further boundary; the maximum keeps the
            // split moving forward.
            split = std::max<qsizetype>(1, first.toNextBoundary());
        }
    }
    // Blanks around the split are dropped from both lines, since the line break takes their place.
    const QString first_line = without_trailing_blanks(QStringView(text).left(split)).toString();
    QString second_line = without_leading_blanks(QStringView(text).mid(split)).toString();
    if (second_line.isEmpty()) {
        return FittedText{first_line, floor, true, false}; // one character wider than the cell
    }
    bool cut = false;
    if (!fits(second_line)) {
        second_line = cut_to_fit(second_line, fits);
        cut = true;
    }
    return FittedText{first_line + QChar('\n') + second_line, floor, true, cut};
}

} // namespace bornelle::services::layout
