/*
 * Checks how a text is made to fit the width of a cell: kept unchanged when it fits, else set
 * smaller in whole points down to a floor, then wrapped onto a second line, and cut with an
 * ellipsis when two lines are not enough. Widths come from the same measure that later checks the
 * returned lines, so a case can sit exactly on a limit or a hundredth below it.
 */
#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/cell_fit.h"
#include "reports/pdf/layout/text.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace bornelle::services::layout {
namespace {

// Widths are taken from the measure itself, so the cases hold with
// whatever face the machine prints the sans role with.
const QString LOOP = QStringLiteral("Château d'eau——Pylône (ancien)——B9");

QFont sans(double size)
{
    return register_fonts().sans.font(size);
}

double advance(const QString& text, double size)
{
    return cell_line_advance(text, sans(size));
}

// Wrapping may trade a blank for a line break, so texts are compared with both removed.
QString without_blanks(QString text)
{
    text.remove(QChar(' '));
    text.remove(QChar('\n'));
    return text;
}

struct WidthCase {
    const char* rule;
    std::function<double()> width;
    double size;
    int lines;
    bool cut;
};

TEST(CellFit, WidthsAroundEachLimit)
{
    const WidthCase cases[] = {
        {"fits_exactly_unchanged", [] { return advance(LOOP, 13); }, 13, 1, false},
        {"a_hair_too_wide_one_point_smaller", [] { return advance(LOOP, 13) - 0.01; }, 12, 1, false},
        {"fits_at_eleven", [] { return advance(LOOP, 11); }, 11, 1, false},
        {"fits_at_the_floor", [] { return advance(LOOP, 10); }, 10, 1, false},
        {"a_hair_too_wide_at_the_floor_wraps", [] { return advance(LOOP, 10) - 0.01; }, 10, 2, false},
        {"second_line_too_wide_is_cut", [] { return advance(LOOP, 10) / 3; }, 10, 2, true},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const double width = c.width();
        const FittedText fitted = fit_cell_text(LOOP, sans(13), width);
        EXPECT_EQ(fitted.size, c.size);
        EXPECT_EQ(fitted.line_count(), c.lines) << fitted.text.toStdString();
        EXPECT_EQ(fitted.cut, c.cut);
        EXPECT_EQ(fitted.changed, c.size != 13 || c.lines != 1);
        for (const QString& line : fitted.text.split(QChar('\n'))) {
            EXPECT_LE(advance(line, fitted.size), width) << line.toStdString();
        }
        if (c.cut) {
            EXPECT_TRUE(fitted.text.endsWith(QStringLiteral("…")));
            // At a third of the floor width two lines hold about two thirds of the text; what
            // stays before the one-character ellipsis must be the beginning of it.
            QString kept = without_blanks(fitted.text);
            kept.chop(1);
            EXPECT_TRUE(without_blanks(LOOP).startsWith(kept)) << fitted.text.toStdString();
        } else {
            EXPECT_EQ(without_blanks(fitted.text), without_blanks(LOOP)) << "nothing lost";
        }
    }
}

TEST(CellFit, LinesBreakBetweenNamesAndKeepTheSeparatorOnTheFirst)
{
    const QString names = QStringLiteral("Borne 1——Borne 2——Borne 3——Borne 4——Borne 5");
    // Exactly three names with their separators at the floor size, so the break falls after the
    // third separator.
    const double width = advance(QStringLiteral("Borne 1——Borne 2——Borne 3——"), 10);
    const FittedText fitted = fit_cell_text(names, sans(13), width);
    EXPECT_EQ(fitted.text, QStringLiteral("Borne 1——Borne 2——Borne 3——\nBorne 4——Borne 5"));
}

TEST(CellFit, AWordWiderThanTheCellBreaksBetweenCharacters)
{
    const QString word(60, QChar('A'));
    // With no place to break in 60 letters, 0.6 of the width puts about 36 on the first line and
    // the rest on the second.
    const double width = advance(word, 10) * 0.6;
    const FittedText fitted = fit_cell_text(word, sans(13), width);
    ASSERT_EQ(fitted.line_count(), 2);
    EXPECT_FALSE(fitted.cut);
    EXPECT_EQ(without_blanks(fitted.text), word);
    for (const QString& line : fitted.text.split(QChar('\n'))) {
        EXPECT_LE(advance(line, 10), width);
    }
}

TEST(CellFit, TextWithItsOwnLineBreaksIsLeftAsItIs)
{
    const QString heading = QStringLiteral("Distances\ncumulées (m)");
    // 5 is far too narrow for either line, yet the size stays 13.
    const FittedText fitted = fit_cell_text(heading, sans(13), 5);
    EXPECT_EQ(fitted.text, heading);
    EXPECT_EQ(fitted.size, 13);
    EXPECT_FALSE(fitted.changed);
}

TEST(CellFit, FloorIsThreeQuartersInWholePoints)
{
    // 13 × 0.75 = 9.75 gives 10, and 7.5 gives 8.
    EXPECT_EQ(cell_text_floor(13), 10);
    EXPECT_EQ(cell_text_floor(10), 8);
    EXPECT_EQ(cell_text_floor(12), 9);
}

} // namespace
} // namespace bornelle::services::layout
