/*
 * Assembles a report page by page into one layout document, then writes it through write_pdf_file.
 * The page callback runs once per index, in ascending order, before any output file is created.
 */
#include "reports/pdf/report_pages.h"

#include "reports/pdf/layout/document.h"
#include "reports/pdf/letterhead.h"

#include <memory>

namespace bornelle::services {

std::filesystem::path write_report_pages(const ReportPageFrame& frame, std::size_t page_count,
                                         const std::function<ReportPage(std::size_t index)>& page,
                                         const std::string& title, const PdfTarget& output)
{
    layout::Document document(REPORT_PAGE);
    for (std::size_t i = 0; i < page_count; ++i) {
        // Breaks go between pages, so three pages need two and the first starts without one.
        if (i > 0) {
            document.page_break();
        }
        ReportPage blocks = page(i);
        document.add(frame.header);
        document.add(std::make_shared<layout::Spacer>(frame.space_above_row));
        document.add(std::move(blocks.row));
        document.add(std::make_shared<layout::Spacer>(frame.space_below_row));
        document.add(std::move(blocks.table));
    }
    // The engine writes to the temporary file but is also given the intended path.
    return write_pdf_file(output, [&](const std::filesystem::path& file) { document.write(file, title, output.path); });
}

} // namespace bornelle::services
