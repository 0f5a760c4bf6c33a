/*
 * Lays out coordinate points as a paginated PDF, one table per page. The public function creates
 * the folder, then runs the layout in a try block. The layout splits the rows into chunks and
 * gives the page writer a callback that builds the page number row and the table of the chunk
 * asked for. That callback holds the chunks, the fonts and the list of cut texts by reference, so
 * they must outlive the writing.
 */
#include "reports/coordinates_pdf/coordonnees_pdf.h"

#include "base/core/failure_text.h"
#include "base/core/logging.h"
#include "base/core/settings.h"
#include "base/models/errors.h"
#include "base/numbers/number_format.h"
#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/grid.h"
#include "reports/pdf/layout/text.h"
#include "reports/pdf/letterhead.h"
#include "reports/pdf/page_chunks.h"
#include "reports/pdf/pdf_engine_names.h"
#include "reports/pdf/pdf_output.h"
#include "reports/pdf/report_pages.h"
#include "reports/pdf/report_table.h"

#include <array>
#include <memory>

namespace bornelle::services {

using layout::Grid;
using layout::HAlign;
using layout::mm;
using layout::Padding;
using layout::VAlign;

namespace {

constexpr ReportTableStyle TABLE_STYLE{10, 12, Padding{3, 3, 4, 4}, 0.9};
// The leading numbers are shares that add up to 1 (4 × 0.16 + 2 × 0.18), so a change to one needs
// an opposite change elsewhere. The order must match the cells that points_table puts in a row.
constexpr std::array<ReportColumn, 6> COLUMNS = {{
    {0.16, "Point Ancien", HAlign::LEFT},
    {0.16, "Point Nouveau", HAlign::LEFT},
    {0.18, "X (m)", HAlign::CENTER},
    {0.18, "Y (m)", HAlign::CENTER},
    {0.16, "σ X (m)", HAlign::CENTER},
    {0.16, "σ Y (m)", HAlign::CENTER},
}};

layout::BlockPtr page_number_row(std::size_t page, std::size_t total, const FontRoles& fonts)
{
    auto row = std::make_shared<Grid>(std::vector<double>{REPORT_GRID_W});
    row->add_row({layout::text_cell(layout::qt_text(page_number_text(page, total)), fonts.bold.font(11), 13,
                                    Padding{0, 0, 2, 2}, HAlign::RIGHT, VAlign::TOP)});
    return row;
}

layout::BlockPtr points_table(const std::vector<models::CoordonneesRow>& rows, const FontRoles& fonts,
                              std::vector<std::string>& cut)
{
    ReportTable table(COLUMNS, TABLE_STYLE, fonts);
    for (const models::CoordonneesRow& row : rows) {
        // The two errors go in unformatted because they are already text: a French number or the
        // fixed point marker.
        table.add_row({row.point_ancien, row.point_nouveau, format_fr(row.x), format_fr(row.y), row.dx, row.dy});
    }
    // Appended, not assigned, since the list also holds the cut texts of other pages.
    cut.insert(cut.end(), table.cut_texts().begin(), table.cut_texts().end());
    return table.grid();
}

std::filesystem::path write_coordonnees_layout(const models::CoordonneesReport& report, const std::string& title,
                                               const PdfTarget& output)
{
    const FontRoles& fonts = register_fonts();
    const auto chunks = page_chunks(report.rows, coordonnees_rows_per_page());
    const ReportPageFrame frame{header_block(report.cadastre, fonts, REPORT_GRID_W, HeaderTitle{title, 15, 18, mm(4)}),
                                mm(4), mm(3)};
    std::vector<std::string> cut;
    std::filesystem::path written = write_report_pages(
        frame, chunks.size(),
        [&](std::size_t i) {
            return ReportPage{page_number_row(i + 1, chunks.size(), fonts), points_table(chunks[i], fonts, cut)};
        },
        title, output);
    // Must come after write_report_pages, as the list is filled only while pages are built.
    log_cut_texts(cut, output.path);
    return written;
}

} // namespace

std::string coordonnees_title(const std::string& determination)
{
    return layout::qt_text(determination).toUpper().toStdString();
}

models::PdfResult generate_coordonnees_pdf(const models::CoordonneesReport& report, const PdfTarget& output)
{
    auto logger = get_logger("coordonnees_pdf");
    // Kept outside the try block so that a folder failure keeps its own type.
    create_output_folder(output.path);
    std::filesystem::path written;
    try {
        written = write_coordonnees_layout(report, coordonnees_title(report.determination), output);
    } catch (const std::exception& failure) {
        log_failure(*logger, spdlog::level::err, "Erreur génération PDF coordonnées", failure);
        throw models::PdfGenerationError("Erreur de génération PDF : " + failure_text(failure));
    }
    return written_pdf_result(written, output, LAYOUT_ENGINE_NAME, *logger);
}

} // namespace bornelle::services
