/*
 * Builds a whole PDF in memory from pages drawn one at a time. Each page shares the writer's font
 * table and records there the glyphs it draws; finishing writes the fonts first, then the pages,
 * then the objects that tie them together. All drawing has to be done by then, since the font data
 * is taken from that table.
 */
#include "reports/pdf/layout/pdf_writer.h"

#include "reports/pdf/layout/pdf_fonts.h"
#include "reports/pdf/layout/pdf_objects.h"
#include "reports/pdf/layout/pdf_streams.h"
#include "reports/pdf/layout/pdf_syntax.h"

#include <cmath>

namespace bornelle::services::layout {

namespace {

constexpr double BOX_PRECISION = 100; // the page box in hundredths of a point

} // namespace

// A width of 595.2756 becomes 595.28, the same two decimals the page box is later written with.
PdfWriter::PdfWriter(double page_width, double page_height, int deflate_level)
    : m_width(std::round(page_width * BOX_PRECISION) / BOX_PRECISION),
      m_height(std::round(page_height * BOX_PRECISION) / BOX_PRECISION), m_deflate_level(deflate_level),
      m_fonts(std::make_unique<PdfFonts>())
{
}

PdfWriter::~PdfWriter() = default;

PdfPage& PdfWriter::new_page()
{
    // The box is rounded to what the file says; pages measure from its top.
    m_pages.push_back(std::make_unique<PdfPage>(*m_fonts, m_height));
    // Pages are held by pointer, so this reference stays valid when more pages are added.
    return *m_pages.back();
}

std::string PdfWriter::finish(const std::string& title)
{
    ObjectTable objects;
    Deflater deflater(m_deflate_level);
    // Numbers come first: each page names the page tree, whose own body needs the pages' numbers.
    const std::size_t catalog = objects.reserve();
    const std::size_t page_tree = objects.reserve();
    const std::size_t info = objects.reserve();
    const std::size_t resources = objects.reserve();
    objects.set(resources, "<< /Font " + write_fonts(objects, *m_fonts, deflater) + " >>");

    std::string box = "[0 0 ";
    put_number(box, m_width, 2);
    box += ' ';
    put_number(box, m_height, 2);
    box += ']';
    std::string kids;
    for (std::unique_ptr<PdfPage>& page : m_pages) {
        kids += reference(page->write(objects, page_tree, resources, box, deflater)) + " ";
    }
    objects.set(page_tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(m_pages.size()) + " >>");
    objects.set(catalog, "<< /Type /Catalog /Pages " + reference(page_tree) + " >>");
    objects.set(info, "<< /Title " + utf16_text(title) + " /Creator (Bornelle) /Producer (Bornelle) >>");
    return objects.file(catalog, info);
}

} // namespace bornelle::services::layout
