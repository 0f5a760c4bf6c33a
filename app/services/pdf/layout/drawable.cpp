/*
 * Lets a drawing be painted in its own coordinates, origin at the bottom left and y growing
 * upwards, on a page whose y grows downwards. Drawable::draw wraps the painter in a Canvas for
 * paint(); the canvas converts points through to_page and strokes shapes with the painter's
 * current pen.
 */
#include "app/services/pdf/layout/drawable.h"

#include <QPainter>
#include <QPen>

namespace bornelle::services::layout {

Canvas::Canvas(QPainter& painter, QPointF top_left, double width, double height)
    : m_painter(painter), m_top_left(top_left), m_width(width), m_height(height)
{
    m_painter.setBrush(Qt::NoBrush);
}

QPointF Canvas::to_page(double x, double y) const
{
    // With a top of 100 and a height of 50, y = 10 lands at 140.
    return QPointF(m_top_left.x() + x, m_top_left.y() + m_height - y);
}

void Canvas::set_stroke(const QColor& colour, double line_width, const std::vector<double>& dashes)
{
    QPen pen(colour);
    pen.setWidthF(line_width);
    pen.setJoinStyle(Qt::MiterJoin);
    if (dashes.empty()) {
        pen.setCapStyle(Qt::SquareCap);
    } else {
        // Qt counts dashes in pen widths; butt caps keep each dash its length.
        QList<qreal> pattern;
        for (double length : dashes) {
            // A 3 point dash under a 0.5 point pen becomes 6; the width must not be zero here.
            pattern.append(length / line_width);
        }
        pen.setDashPattern(pattern);
        pen.setCapStyle(Qt::FlatCap);
    }
    m_painter.setPen(pen);
}

void Canvas::line(double x1, double y1, double x2, double y2)
{
    m_painter.drawLine(to_page(x1, y1), to_page(x2, y2));
}

void Canvas::rounded_rect(double x, double y, double w, double h, double radius)
{
    // (x, y) is the lower left corner, so the page's top edge comes from y + h.
    const QPointF top_left = to_page(x, y + h);
    m_painter.drawRoundedRect(QRectF(top_left, QSizeF(w, h)), radius, radius);
}

void Canvas::circle(double cx, double cy, double radius)
{
    m_painter.drawEllipse(to_page(cx, cy), radius, radius);
}

void Canvas::centred_text(double x, double baseline, const TextLine& text)
{
    const QPointF at = to_page(x - text.advance() / 2, baseline);
    text.draw(m_painter, at.x(), at.y());
}

void Drawable::draw(QPainter& painter, QPointF top_left, double) const
{
    // Keeps the canvas's pen and brush from leaking into what is painted next.
    painter.save();
    Canvas canvas(painter, top_left, m_width, m_height);
    paint(canvas);
    painter.restore();
}

} // namespace bornelle::services::layout
