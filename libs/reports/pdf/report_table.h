#pragma once

#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/cell_fit.h"
#include "reports/pdf/layout/grid.h"

#include <QFont>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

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

// The body texts of one row, one per column in column order, as every
// engine prints them: each through layout::fit_cell_text at the table's
// size and the width inside its column's padding. The whole texts of the
// cells that had to be cut are added to `cut`.
std::vector<layout::FittedText> fit_row_texts(std::span<const ReportColumn> columns, const ReportTableStyle& style,
                                              const FontRoles& fonts, std::span<const std::string> texts,
                                              std::vector<std::string>& cut);

// A data table over the report grid's width: the heading row first, then
// one row per add_row call. Texts print literally; a body text too wide
// for its cell is fitted (fit_row_texts).
class ReportTable {
public:
    ReportTable(std::span<const ReportColumn> columns, const ReportTableStyle& style, const FontRoles& fonts);

    // One text per column, in column order.
    void add_row(std::span<const std::string> texts);
    void add_row(std::initializer_list<std::string> texts) { add_row(std::span(texts.begin(), texts.size())); }

    std::shared_ptr<layout::Grid> grid() const { return m_grid; }
    // The whole texts of the cells that had to be cut, in table order.
    const std::vector<std::string>& cut_texts() const { return m_cut; }

private:
    layout::Cell cell(const QString& text, const QFont& font, layout::HAlign align) const;

    std::span<const ReportColumn> m_columns;
    ReportTableStyle m_style;
    QFont m_body_font;
    std::shared_ptr<layout::Grid> m_grid;
    std::vector<std::string> m_cut;
};

// One warning per cut text, naming the PDF and giving the text whole, so
// that nothing a report holds is lost from sight.
void log_cut_texts(const std::vector<std::string>& texts, const std::filesystem::path& pdf);

} // namespace bornelle::services
