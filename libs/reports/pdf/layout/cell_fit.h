#pragma once

#include <QFont>
#include <QString>
#include <QStringView>

namespace bornelle::services::layout {

// How a table cell prints a text that may be wider than the cell.
struct FittedText {
    QString text; // its lines separated by "\n"
    double size = 0;
    bool changed = false; // set smaller, wrapped or cut
    bool cut = false;     // shortened, ending in "…"

    int line_count() const { return static_cast<int>(text.count(QChar('\n'))) + 1; }
};

// The smallest size a cell text is set at before it wraps: three quarters
// of the table's size, in whole points (13 pt gives 10, 10 pt gives 8).
double cell_text_floor(double size);

// The advance of one line as a table cell draws it: a glyph per character
// placed by its advance, trailing blanks left out.
double cell_line_advance(QStringView line, const QFont& font);

// The one rule for a cell text wider than its cell's `width` (inside the
// padding), for every engine that prints a table: a text that fits stays as
// it is at `font`'s size; otherwise the largest whole size down to
// cell_text_floor at which it fits on one line; otherwise, at the floor,
// two lines broken where lines may break (anywhere when the first word is
// too wide), the second cut with "…" when it still does not fit. A text
// with line breaks of its own is left as it is.
FittedText fit_cell_text(const QString& text, const QFont& font, double width);

} // namespace bornelle::services::layout
