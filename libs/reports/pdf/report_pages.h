#pragma once

#include "reports/pdf/layout/block.h"
#include "reports/pdf/pdf_output.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace bornelle::services {

// What one page of a layout-engine report shows under its header.
struct ReportPage {
    layout::BlockPtr row; // the page's own line (page number, tolerance)
    layout::BlockPtr table;
};

// The parts every page of a layout-engine report shares.
struct ReportPageFrame {
    layout::BlockPtr header; // one block serves every page
    double space_above_row;
    double space_below_row;
};

// Lays out `page_count` pages on the report page, each one the header, a
// space, page(index).row, a space and page(index).table, and writes them
// with `title` as the title metadata through write_pdf_file; returns the
// path it took.
std::filesystem::path write_report_pages(const ReportPageFrame& frame, std::size_t page_count,
                                         const std::function<ReportPage(std::size_t index)>& page,
                                         const std::string& title, const PdfTarget& output);

} // namespace bornelle::services
