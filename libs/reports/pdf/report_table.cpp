/*
 * Builds the data table of a report and keeps track of texts that did not fit. ReportTable's
 * constructor fixes the column widths and adds the heading row; each add_row then fits its texts,
 * picks a font per cell and appends to the same grid. fit_row_texts exposes the same fitting
 * without a table, so both routes share one body font and one width calculation.
 */
#include "reports/pdf/report_table.h"

#include "base/core/logging.h"
#include "platform/path_text.h"
#include "reports/pdf/layout/text.h"
#include "reports/pdf/letterhead.h"

#include <cassert>
#include <vector>

namespace bornelle::services {

namespace {

QFont body_font(const ReportTableStyle& style, const FontRoles& fonts)
{
    return fonts.sans.font(style.text_size);
}

std::vector<layout::FittedText> fit_texts(std::span<const ReportColumn> columns, const ReportTableStyle& style,
                                          const QFont& font, std::span<const std::string> texts,
                                          std::vector<std::string>& cut)
{
    // The counts must match, since columns are indexed by the position of the text; the assert is
    // absent from builds that define NDEBUG.
    assert(texts.size() == columns.size());
    std::vector<layout::FittedText> fitted;
    fitted.reserve(texts.size());
    std::size_t i = 0;
    for (const std::string& text : texts) {
        // The grid is 190 mm, about 538.6 pt, so a share of 0.1 with 4 pt of padding on each side
        // leaves about 53.9 - 8 = 45.9 pt for the text.
        const double inside = columns[i++].share * REPORT_GRID_W - style.padding.left - style.padding.right;
        fitted.push_back(layout::fit_cell_text(layout::qt_text(text), font, inside));
        if (fitted.back().cut) {
            cut.push_back(text);
        }
    }
    return fitted;
}

} // namespace

std::vector<layout::FittedText> fit_row_texts(std::span<const ReportColumn> columns, const ReportTableStyle& style,
                                              const FontRoles& fonts, std::span<const std::string> texts,
                                              std::vector<std::string>& cut)
{
    return fit_texts(columns, style, body_font(style, fonts), texts, cut);
}

// The style is copied, but m_columns is a view: the column array must outlive the table, as
// add_row reads it again.
ReportTable::ReportTable(std::span<const ReportColumn> columns, const ReportTableStyle& style, const FontRoles& fonts)
    : m_columns(columns), m_style(style), m_body_font(body_font(style, fonts))
{
    std::vector<double> widths;
    for (const ReportColumn& column : columns) {
        widths.push_back(column.share * REPORT_GRID_W);
    }
    m_grid = std::make_shared<layout::Grid>(std::move(widths), style.line_width);
    const QFont heading_font = fonts.sans_bold.font(style.text_size);
    std::vector<layout::Cell> heading;
    for (const ReportColumn& column : columns) {
        // Headings skip the fitting step, so a heading too wide for its column is not reported in
        // cut_texts.
        heading.push_back(cell(layout::qt_text(column.heading), heading_font, layout::HAlign::CENTER));
    }
    m_grid->add_row(std::move(heading));
}

void ReportTable::add_row(std::span<const std::string> texts)
{
    const std::vector<layout::FittedText> fitted = fit_texts(m_columns, m_style, m_body_font, texts, m_cut);
    std::vector<layout::Cell> cells;
    cells.reserve(fitted.size());
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        const layout::FittedText& fit = fitted[i];
        // Only a cell whose fitted size differs gets its own font; the others share m_body_font.
        const QFont font = fit.size == m_style.text_size ? m_body_font : layout::sized_font(m_body_font, fit.size);
        cells.push_back(cell(fit.text, font, m_columns[i].body_align));
    }
    m_grid->add_row(std::move(cells));
}

layout::Cell ReportTable::cell(const QString& text, const QFont& font, layout::HAlign align) const
{
    return layout::text_cell(text, font, m_style.leading, m_style.padding, align, layout::VAlign::MIDDLE);
}

void log_cut_texts(const std::vector<std::string>& texts, const std::filesystem::path& pdf)
{
    if (texts.empty()) {
        return;
    }
    auto logger = get_logger("pdf");
    for (const std::string& text : texts) {
        logger->warn("Texte trop long pour sa case, coupé dans {} : {}", platform::path_text(pdf), text);
    }
}

} // namespace bornelle::services
