/*
 * Draws the band at the top of a report page and composes its texts. header_block nests three
 * grids: an outer row holds the letterhead, a one-column centre grid and the SD circle, and the
 * last row of the centre grid holds a two-column grid for the numbers. The two drawables shape
 * their texts in their constructors, so paint only places finished lines and can run again for
 * each page. Coordinates in paint are points with y growing upwards, which is why the code counts
 * down from the height.
 */
#include "reports/pdf/letterhead.h"

#include "reports/pdf/layout/grid.h"
#include "reports/pdf/layout/text.h"

#include <QColor>

#include <memory>

namespace bornelle::services {

using layout::Cell;
using layout::Grid;
using layout::HAlign;
using layout::Padding;
using layout::VAlign;

namespace {

const QColor BORDER_COLOUR = QColor::fromRgbF(0.545f, 0.353f, 0.169f); // #8B5A2B

// In the order of Padding's fields: 4 pt left and right, 1 pt above and below.
constexpr Padding CENTRE_ROW_PADDING{4, 4, 1, 1};

} // namespace

ViraruBlock::ViraruBlock(const std::string& service, double width, double height, const FontRoles& fonts)
    : Drawable(width, height), m_cadastre_line(QStringLiteral("Service du Cadastre"), fonts.bold.font(9)),
      m_service_line(layout::qt_text(service), fonts.bold.font(11))
{
    const QFont line_font = fonts.bold.font(8);
    // The array takes its length from VIRARU_LINES, but the offsets in paint are fixed: a fifth
    // line would get its baseline at h - 49, right on the dashed rule at h - 50.
    for (std::size_t i = 0; i < VIRARU_LINES.size(); ++i) {
        m_agency_lines[i] = layout::TextLine(layout::qt_text(VIRARU_LINES[i]), line_font);
    }
}

void ViraruBlock::paint(layout::Canvas& canvas) const
{
    const double w = canvas.width();
    const double h = canvas.height();
    canvas.set_stroke(BORDER_COLOUR, 1.2);
    canvas.rounded_rect(0.5, 0.5, w - 1, h - 1, 2.5);

    double baseline = h - 11;
    for (const layout::TextLine& line : m_agency_lines) {
        canvas.centred_text(w / 2, baseline, line);
        baseline -= 9.5;
    }

    canvas.set_stroke(Qt::black, 0.8, {2, 2});
    canvas.line(0.15 * w, h - 50, 0.85 * w, h - 50);
    // Sets the stroke again without a pattern, so that the dashes stay limited to the rule.
    canvas.set_stroke(Qt::black, 0.8);

    canvas.centred_text(w / 2, h - 61, m_cadastre_line);
    canvas.centred_text(w / 2, h - 73, m_service_line);
}

SdCircle::SdCircle(const std::string& sd, const std::string& numero, double size, const FontRoles& fonts)
    : Drawable(size, size), m_sd(layout::qt_text(sd), fonts.bold.font(11)),
      m_numero(layout::qt_text(numero), fonts.bold.font(11))
{
}

void SdCircle::paint(layout::Canvas& canvas) const
{
    const double s = canvas.width();
    const double cx = s / 2;
    const double cy = s / 2;
    // The 1.5 pt inset exceeds half the stroke width (0.75 pt), so the outline stays inside the
    // square.
    const double r = s / 2 - 1.5;
    canvas.set_stroke(Qt::black, 1.5);
    canvas.circle(cx, cy, r);
    canvas.line(cx - r, cy, cx + r, cy);

    // A baseline lies under its text, so the lower text needs the larger offset to look balanced.
    // For 28 mm, r is about 38.2: the baselines fall about 11.5 above and 18.3 below the diameter.
    canvas.centred_text(cx, cy + 0.3 * r, m_sd);
    canvas.centred_text(cx, cy - 0.48 * r, m_numero);
}

layout::BlockPtr information_line(std::string_view label, std::string_view value, const FontRoles& fonts)
{
    std::vector<layout::Run> runs{
        {layout::qt_text(label), fonts.italic.font(11)},
        {QStringLiteral(" "), fonts.regular.font(11)},
    };
    // An empty value adds no run, and the line still prints its label.
    if (!value.empty()) {
        runs.push_back({layout::qt_text(value), fonts.bold.font(11)});
    }
    return std::make_shared<layout::Paragraph>(std::move(runs), 15, HAlign::LEFT, true);
}

std::string page_number_text(std::size_t page, std::size_t total)
{
    return "Page " + std::to_string(page) + " / " + std::to_string(total);
}

layout::BlockPtr header_block(const models::CadastreInfo& cadastre, const FontRoles& fonts, double content_width,
                              const HeaderTitle& title)
{
    // The centre takes what the two fixed columns leave: a content width of 190 mm gives 190 - 52
    // - 28 = 110 mm.
    const double centre_w = content_width - HEADER_BOX_W - HEADER_CIRCLE;

    auto numbers = std::make_shared<Grid>(std::vector<double>{0.52 * centre_w, 0.48 * centre_w});
    const Padding number_padding{0, 0, 3, 3};
    numbers->add_row(
        {Cell{information_line("Réquisition :", cadastre.requisition, fonts), number_padding, HAlign::LEFT,
              VAlign::MIDDLE},
         Cell{information_line("Titre :", cadastre.titre, fonts), number_padding, HAlign::LEFT, VAlign::MIDDLE}});

    auto centre = std::make_shared<Grid>(std::vector<double>{centre_w});
    auto centre_row = [&](layout::BlockPtr content) {
        centre->add_row({Cell{std::move(content), CENTRE_ROW_PADDING, HAlign::LEFT, VAlign::TOP}});
    };
    centre_row(layout::text_block(layout::qt_text(title.text), fonts.bold.font(title.size), title.leading,
                                  HAlign::CENTER, true));
    centre_row(std::make_shared<layout::Spacer>(title.gap_under));
    centre_row(information_line("Propriété dite :", cadastre.propriete_dite, fonts));
    centre_row(information_line("Nature de l'affaire :", cadastre.nature_affaire, fonts));
    centre_row(numbers);

    auto header = std::make_shared<Grid>(std::vector<double>{HEADER_BOX_W, centre_w, HEADER_CIRCLE});
    header->add_row({
        Cell{std::make_shared<ViraruBlock>(cadastre.service_cadastre, HEADER_BOX_W, HEADER_BOX_H, fonts),
             {},
             HAlign::LEFT,
             VAlign::TOP},
        Cell{centre, {}, HAlign::LEFT, VAlign::TOP},
        Cell{std::make_shared<SdCircle>(cadastre.sd, cadastre.sd_numero, HEADER_CIRCLE, fonts),
             {},
             HAlign::RIGHT,
             VAlign::TOP},
    });
    return header;
}

} // namespace bornelle::services
