#pragma once

#include "base/models/records.h"
#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/document.h"
#include "reports/pdf/layout/drawable.h"
#include "reports/pdf/layout/paragraph.h"
#include "reports/pdf/layout/units.h"

#include <array>
#include <string>
#include <string_view>

namespace bornelle::services {

inline constexpr double HEADER_BOX_W = layout::mm(52);
inline constexpr double HEADER_BOX_H = layout::mm(34);
inline constexpr double HEADER_CIRCLE = layout::mm(28);
inline constexpr std::array<std::string_view, 4> VIRARU_LINES = {"Duvara Zedariziz", "de la Conservation",
                                                                 "Foncière, du Cadastre", "et de la Cartographie"};

// Both report layouts: A4 portrait, 10 mm margins left and right, 8 mm top
// and bottom, and the flow a further 6 pt inside.
inline constexpr layout::PageGeometry REPORT_PAGE{
    layout::A4_WIDTH, layout::A4_HEIGHT, layout::Padding{layout::mm(10), layout::mm(10), layout::mm(8), layout::mm(8)},
    6.0};
// Every grid of both layouts runs from the left margin to the right one.
inline constexpr double REPORT_GRID_W = layout::mm(190);

// The agency's letterhead: rounded brown border, the four agency lines, a
// dashed rule, "Service du Cadastre" and the service's name. Texts are
// neither wrapped nor shrunk; a long service name runs past the border.
class ViraruBlock : public layout::Drawable {
public:
    ViraruBlock(const std::string& service, double width, double height, const FontRoles& fonts);

protected:
    void paint(layout::Canvas& canvas) const override;

private:
    // Shaped once: one header block serves every page of a document.
    std::array<layout::TextLine, VIRARU_LINES.size()> m_agency_lines;
    layout::TextLine m_cadastre_line;
    layout::TextLine m_service_line;
};

// The SD circle: `sd` above its horizontal diameter, `numero` below.
class SdCircle : public layout::Drawable {
public:
    SdCircle(const std::string& sd, const std::string& numero, double size, const FontRoles& fonts);

protected:
    void paint(layout::Canvas& canvas) const override;

private:
    layout::TextLine m_sd;
    layout::TextLine m_numero;
};

// What each layout puts at the head of its centre block.
struct HeaderTitle {
    std::string text;
    double size = 0;
    double leading = 0;
    double gap_under = 0;
};

// "label value": the label in italic, one regular space, the value in bold,
// 11 pt on 15 pt lines, wrapping at the cell's width; printed literally.
layout::BlockPtr information_line(std::string_view label, std::string_view value, const FontRoles& fonts);

// "Page 2 / 3".
std::string page_number_text(std::size_t page, std::size_t total);

// The row at the top of every page: letterhead | centre block | SD circle,
// over `content_width` (the letterhead and the circle keep their sizes).
layout::BlockPtr header_block(const models::CadastreInfo& cadastre, const FontRoles& fonts, double content_width,
                              const HeaderTitle& title);

} // namespace bornelle::services
