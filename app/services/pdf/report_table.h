#pragma once

#include "app/services/pdf/fonts.h"
#include "app/services/pdf/layout/grid.h"

#include <QFont>

#include <initializer_list>
#include <memory>
#include <span>
#include <string>

namespace bornelle::services {

// The look of a report's data table: headings in the sans bold role and
// centred, body in the sans role, every cell centred vertically, lines
// around every cell.
struct ReportTableStyle {
    double text_size;
    double leading;
    layout::Padding padding;
    double line_width;
};

struct ReportColumn {
    double share;        // of the grid's width
    const char* heading; // its lines separated by "\n"
    layout::HAlign body_align;
};

// A data table over the report grid's width: the heading row first, then
// one row per add_row call. Texts print literally and are not wrapped.
class ReportTable {
public:
    ReportTable(std::span<const ReportColumn> columns, const ReportTableStyle& style, const FontRoles& fonts);

    // One text per column, in column order.
    void add_row(std::initializer_list<std::string> texts);

    std::shared_ptr<layout::Grid> grid() const { return m_grid; }

private:
    layout::Cell cell(const std::string& text, const QFont& font, layout::HAlign align) const;

    std::span<const ReportColumn> m_columns;
    ReportTableStyle m_style;
    QFont m_body_font;
    std::shared_ptr<layout::Grid> m_grid;
};

} // namespace bornelle::services
