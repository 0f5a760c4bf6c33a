/*
 * Measures and draws rows of cells over fixed columns. Row heights are not stored: height and
 * draw_rows both work them out through row_height, so they agree when the caller measures with
 * layout_device(), which drawing uses. Drawing places the contents first, gathering the row edges
 * on the way, then strokes the lines over them.
 */
#include "reports/pdf/layout/grid.h"

#include "reports/pdf/layout/paragraph.h"

#include "reports/pdf/layout/pdf_writer.h"
#include "reports/pdf/layout/text.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace bornelle::services::layout {

namespace {

double inner_width(const Cell& cell, double column_width)
{
    // Padding of 6 on both sides of a column of 10 gives 0, not -2.
    return std::max(0.0, column_width - cell.padding.left - cell.padding.right);
}

} // namespace

Cell text_cell(const QString& text, const QFont& font, double leading, Padding padding, HAlign h_align, VAlign v_align)
{
    return Cell{text_block(text, font, leading, h_align), padding, h_align, v_align};
}

Grid::Grid(std::vector<double> column_widths, double line_width)
    : m_columns(std::move(column_widths)), m_line_width(line_width)
{
}

void Grid::add_row(std::vector<Cell> cells)
{
    // Measuring and drawing index every row by column, so a shorter row would be read past its
    // end.
    if (cells.size() != m_columns.size()) {
        throw std::invalid_argument("grid row with a wrong number of cells");
    }
    m_rows.push_back(std::move(cells));
}

double Grid::width(double) const
{
    return std::accumulate(m_columns.begin(), m_columns.end(), 0.0);
}

double Grid::row_height(std::size_t row, double, QPaintDevice& device) const
{
    double tallest = 0;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const Cell& cell = m_rows[row][c];
        const double avail = inner_width(cell, m_columns[c]);
        // Measured at the width the content takes, as in draw_rows; if the two differed, wrapped
        // text could outgrow its row.
        const double content = cell.content ? cell.content->height(cell.content->width(avail), device) : 0.0;
        tallest = std::max(tallest, content + cell.padding.top + cell.padding.bottom);
    }
    return tallest;
}

double Grid::height(double width, QPaintDevice& device) const
{
    double total = 0;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        total += row_height(r, width, device);
    }
    return total;
}

void Grid::draw(PdfPage& page, QPointF top_left, double width) const
{
    draw_rows(page, top_left, width, 0, m_rows.size());
}

void Grid::draw_rows(PdfPage& page, QPointF top_left, double width, std::size_t first, std::size_t last) const
{
    QPaintDevice& device = layout_device();
    // Holds one entry more than the rows drawn: from 100, heights of 12 and 20 give 100, 112 and
    // 132.
    std::vector<double> row_tops{top_left.y()};
    for (std::size_t r = first; r < last; ++r) {
        const double row_h = row_height(r, width, device);
        double x = top_left.x();
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const Cell& cell = m_rows[r][c];
            if (cell.content) {
                const double avail = inner_width(cell, m_columns[c]);
                const double content_w = cell.content->width(avail);
                const double content_h = cell.content->height(content_w, device);
                // Zero for the cell that sets the row's height, so vertical alignment moves only
                // the shorter ones.
                const double free_h = row_h - cell.padding.top - cell.padding.bottom - content_h;
                const double dy = align_offset(cell.v_align, free_h);
                const double dx = align_offset(cell.h_align, avail - content_w);
                // A paragraph aligns its own lines inside the width it gets.
                cell.content->draw(page, QPointF(x + cell.padding.left + dx, row_tops.back() + cell.padding.top + dy),
                                   content_w);
            }
            x += m_columns[c];
        }
        row_tops.push_back(row_tops.back() + row_h);
    }
    // Without rows there is still one edge in row_tops, which would print as a stray line.
    if (m_line_width <= 0 || first >= last) {
        return;
    }
    // Square caps run half the line width past each end, which fills the outer corners.
    page.set_stroke(Qt::black, m_line_width, LineCap::SQUARE);
    const double left = top_left.x();
    const double right = left + this->width(width);
    for (double y : row_tops) {
        page.line(QPointF(left, y), QPointF(right, y));
    }
    double x = left;
    // One pass more than there are columns draws the right border; the check below keeps that pass
    // from reading past m_columns.
    for (std::size_t c = 0; c <= m_columns.size(); ++c) {
        page.line(QPointF(x, row_tops.front()), QPointF(x, row_tops.back()));
        if (c < m_columns.size()) {
            x += m_columns[c];
        }
    }
}

} // namespace bornelle::services::layout
