#pragma once

#include "reports/pdf/layout/block.h"
#include "reports/pdf/layout/units.h"

#include <QFont>
#include <QString>

#include <vector>

namespace bornelle::services::layout {

struct Cell {
    BlockPtr content; // nothing for an empty cell
    Padding padding;
    HAlign h_align = HAlign::LEFT;
    VAlign v_align = VAlign::TOP;
};

// A cell holding one paragraph of literal text, not wrapped.
Cell text_cell(const QString& text, const QFont& font, double leading, Padding padding, HAlign h_align, VAlign v_align);

// Rows of cells over fixed column widths. A row is as tall as its tallest
// cell (content plus vertical padding). With a line width above zero,
// black lines of that width run along every cell edge, outer border
// included, centred on the edges.
class Grid : public Block {
public:
    explicit Grid(std::vector<double> column_widths, double line_width = 0);

    void add_row(std::vector<Cell> cells);

    double width(double available) const override;
    double height(double width, QPaintDevice& device) const override;
    void draw(PdfPage& page, QPointF top_left, double width) const override;

    std::size_t row_count() const override { return m_rows.size(); }
    double row_height(std::size_t row, double width, QPaintDevice& device) const override;
    void draw_rows(PdfPage& page, QPointF top_left, double width, std::size_t first, std::size_t last) const override;

private:
    std::vector<double> m_columns;
    double m_line_width;
    std::vector<std::vector<Cell>> m_rows;
};

} // namespace bornelle::services::layout
