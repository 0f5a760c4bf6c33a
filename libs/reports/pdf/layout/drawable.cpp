/*
 * Lets a block paint in its own box with y growing upwards. Each Canvas call turns box coordinates
 * into page coordinates, where y grows downwards, and passes them to the page; Drawable::draw
 * makes a Canvas for the one call to paint.
 */
#include "reports/pdf/layout/drawable.h"

#include "reports/pdf/layout/pdf_writer.h"

#include <QRectF>

namespace bornelle::services::layout {

Canvas::Canvas(PdfPage& page, QPointF top_left, double width, double height)
    : m_page(page), m_top_left(top_left), m_width(width), m_height(height)
{
}

QPointF Canvas::to_page(double x, double y) const
{
    // With the box's top at 100 and a height of 50, y = 0 gives 150, the bottom edge.
    return QPointF(m_top_left.x() + x, m_top_left.y() + m_height - y);
}

void Canvas::set_stroke(const QColor& colour, double line_width, const std::vector<double>& dashes)
{
    // Butt caps keep each dash its length; solid lines end square.
    m_page.set_stroke(colour, line_width, dashes.empty() ? LineCap::SQUARE : LineCap::BUTT, dashes);
}

void Canvas::line(double x1, double y1, double x2, double y2)
{
    m_page.line(to_page(x1, y1), to_page(x2, y2));
}

void Canvas::rounded_rect(double x, double y, double w, double h, double radius)
{
    // A QRectF starts at its top-left corner, which is the upper edge y + h here.
    m_page.rounded_rect(QRectF(to_page(x, y + h), QSizeF(w, h)), radius);
}

void Canvas::circle(double cx, double cy, double radius)
{
    m_page.ellipse(to_page(cx, cy), radius, radius);
}

void Canvas::centred_text(double x, double baseline, const TextLine& text)
{
    const QPointF at = to_page(x - text.advance() / 2, baseline);
    text.draw(m_page, at.x(), at.y());
}

void Drawable::draw(PdfPage& page, QPointF top_left, double) const
{
    Canvas canvas(page, top_left, m_width, m_height);
    paint(canvas);
}

} // namespace bornelle::services::layout
