/*
 * Lays out the loop-closure report page by page and supplies the fitted cell texts that the HTML
 * engine prints too. write_fermeture_boucles_layout splits the rows into chunks and hands
 * write_report_pages a callback that builds a tolerance line and a loop table for each. loop_table
 * and loop_row_texts share the same columns, style and body_texts, which keeps both engines' lines
 * identical. Texts cut to fit are gathered in a list owned by the caller.
 */
#include "reports/loop_pdf/fermeture_boucles_layout.h"

#include "base/core/settings.h"
#include "base/numbers/number_format.h"
#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/grid.h"
#include "reports/pdf/layout/text.h"
#include "reports/pdf/letterhead.h"
#include "reports/pdf/page_chunks.h"
#include "reports/pdf/report_pages.h"
#include "reports/pdf/report_table.h"

#include <array>
#include <memory>

namespace bornelle::services {

using layout::Cell;
using layout::Grid;
using layout::HAlign;
using layout::mm;
using layout::Padding;
using layout::VAlign;

namespace {

// The HTML engine's fitted_cell_style repeats the 12, 11 and 1.1 as its own constants, so a change
// here must be made there and in the stylesheet as well.
constexpr ReportTableStyle TABLE_STYLE{13, 12, Padding{5, 5, 11, 11}, 1.1};
// The first figures are shares of the table width and add up to 1: widening one column means
// narrowing another.
constexpr std::array<ReportColumn, 5> COLUMNS = {{
    {0.42, "Boucle", HAlign::LEFT},
    {0.12, "fxy\n(m)", HAlign::CENTER},
    {0.12, "fz\n(m)", HAlign::CENTER},
    {0.15, "Précision\nPPM", HAlign::CENTER},
    {0.19, "Distances\ncumulées (m)", HAlign::CENTER},
}};

layout::BlockPtr tolerance_row(std::size_t page, std::size_t total, const FontRoles& fonts)
{
    const QFont italic = fonts.italic.font(10);
    const Padding line_padding{0, 2, 0, 1};
    // The inner grid's 22 + 133 mm fill the 155 mm first column of the outer row, which leaves 35
    // mm for the page number.
    auto tolerance = std::make_shared<Grid>(std::vector<double>{mm(22), mm(133)});
    auto cell = [&](const char* text) {
        return layout::text_cell(layout::qt_text(text), italic, 13, line_padding, HAlign::LEFT, VAlign::TOP);
    };
    tolerance->add_row({cell("Tolérance"), cell(": d < 10 Km --> f < 10 cm")});
    // The empty first cell keeps the second rule aligned under the first one.
    tolerance->add_row({cell(""), cell(": d > 10 Km --> f < d (Km)")});

    const Padding row_padding{0, 0, 4, 3};
    auto row = std::make_shared<Grid>(std::vector<double>{mm(155), mm(35)});
    row->add_row({Cell{tolerance, row_padding, HAlign::LEFT, VAlign::BOTTOM},
                  layout::text_cell(layout::qt_text(page_number_text(page, total)), fonts.bold.font(11), 13,
                                    row_padding, HAlign::RIGHT, VAlign::BOTTOM)});
    return row;
}

std::array<std::string, COLUMNS.size()> body_texts(const models::LoopClosureRow& row)
{
    // The order must follow COLUMNS and the names in the HTML engine's row_data. A column added
    // without a text here would still compile and print an empty cell.
    return {row.boucle, format_fr(row.fxy), format_fr(row.fz), format_fr(row.ppm), format_fr(row.distances)};
}

layout::BlockPtr loop_table(const std::vector<models::LoopClosureRow>& rows, const FontRoles& fonts,
                            std::vector<std::string>& cut)
{
    ReportTable table(COLUMNS, TABLE_STYLE, fonts);
    for (const models::LoopClosureRow& row : rows) {
        table.add_row(body_texts(row));
    }
    // Read only after every row is in, since the table collects its cut texts as rows are added.
    // Appending keeps those of earlier pages.
    cut.insert(cut.end(), table.cut_texts().begin(), table.cut_texts().end());
    return table.grid();
}

} // namespace

std::vector<layout::FittedText> loop_row_texts(const models::LoopClosureRow& row, const FontRoles& fonts,
                                               std::vector<std::string>& cut)
{
    return fit_row_texts(COLUMNS, TABLE_STYLE, fonts, body_texts(row), cut);
}

std::filesystem::path write_fermeture_boucles_layout(const models::FermetureBouclesReport& report,
                                                     const PdfTarget& output)
{
    const FontRoles& fonts = register_fonts();
    const auto chunks = page_chunks(report.rows, rows_per_page());
    const HeaderTitle title{"FERMETURE DES BOUCLES", 16, 20, mm(5)};
    const ReportPageFrame frame{header_block(report.cadastre, fonts, REPORT_GRID_W, title), mm(8), mm(5)};
    std::vector<std::string> cut;
    // The callback captures the chunks, fonts and cut list by reference, so they must outlive this
    // call. Its index starts at 0, while the printed page number starts at 1.
    std::filesystem::path written = write_report_pages(
        frame, chunks.size(),
        [&](std::size_t i) {
            return ReportPage{tolerance_row(i + 1, chunks.size(), fonts), loop_table(chunks[i], fonts, cut)};
        },
        report.determination, output);
    // If writing throws, this is skipped and no cut text is reported for a file that does not
    // exist.
    log_cut_texts(cut, output.path);
    return written;
}

} // namespace bornelle::services
