/*
 * Turns column descriptions and rows of text into a bordered grid. The constructor fixes the
 * widths and adds the heading row, so headings come before whatever add_row appends; both make
 * their cells through the same helper.
 */
#include "app/services/pdf/report_table.h"

#include "app/services/pdf/layout/text.h"
#include "app/services/pdf/letterhead.h"

#include <cassert>
#include <vector>

namespace bornelle::services {

// Only a span of the columns is kept, so the array behind it must outlive the table: add_row reads
// the alignments from it.
ReportTable::ReportTable(std::span<const ReportColumn> columns, const ReportTableStyle& style, const FontRoles& fonts)
    : m_columns(columns), m_style(style), m_body_font(fonts.sans.font(style.text_size))
{
    std::vector<double> widths;
    for (const ReportColumn& column : columns) {
        // The shares should sum to 1 for the table to reach the right margin; a share of 0.1 gives
        // 19 mm.
        widths.push_back(column.share * REPORT_GRID_W);
    }
    m_grid = std::make_shared<layout::Grid>(std::move(widths), style.line_width);
    const QFont heading_font = fonts.sans_bold.font(style.text_size);
    std::vector<layout::Cell> heading;
    for (const ReportColumn& column : columns) {
        heading.push_back(cell(column.heading, heading_font, layout::HAlign::CENTER));
    }
    m_grid->add_row(std::move(heading));
}

void ReportTable::add_row(std::initializer_list<std::string> texts)
{
    assert(texts.size() == m_columns.size());
    std::vector<layout::Cell> cells;
    cells.reserve(texts.size());
    std::size_t i = 0;
    for (const std::string& text : texts) {
        cells.push_back(cell(text, m_body_font, m_columns[i++].body_align));
    }
    m_grid->add_row(std::move(cells));
}

layout::Cell ReportTable::cell(const std::string& text, const QFont& font, layout::HAlign align) const
{
    return layout::text_cell(layout::qt_text(text), font, m_style.leading, m_style.padding, align,
                             layout::VAlign::MIDDLE);
}

} // namespace bornelle::services
