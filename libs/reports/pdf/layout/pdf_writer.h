#pragma once

#include "reports/pdf/layout/pdf_page.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace bornelle::services::layout {

// Deflate level of every stream (libdeflate's levels, 0 to 12; 0 stores).
// Measured on a 12-page report (the PDF benchmark): level 1 packs its
// 192 KB to 53.6 KB in 0.5 ms, level 6 to 49.3 KB in 3.8 ms.
inline constexpr int DEFLATE_LEVEL = 1;

// Every writer keeps the latest faces it cut down and packed for the next
// documents that draw the same glyphs. This forgets them, so that the next
// document costs what it costs alone (for measuring it).
void forget_kept_font_programs();

class PdfFonts;

// A PDF document written in memory: pages, the faces their glyphs use (each
// embedded as a subset) and the title.
class PdfWriter {
public:
    PdfWriter(double page_width, double page_height, int deflate_level = DEFLATE_LEVEL);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    PdfPage& new_page();
    std::size_t page_count() const { return m_pages.size(); }

    // The whole file; the text object a page left open is closed. Throws
    // PdfWriteError when a face cannot be subset or a stream packed.
    std::string finish(const std::string& title);

private:
    double m_width;
    double m_height;
    int m_deflate_level;
    std::unique_ptr<PdfFonts> m_fonts;
    std::vector<std::unique_ptr<PdfPage>> m_pages;
};

} // namespace bornelle::services::layout
