#pragma once

#include "reports/pdf/layout/block.h"
#include "reports/pdf/layout/text.h"

#include <QColor>

#include <vector>

namespace bornelle::services::layout {

// Painting inside a drawable's own box: origin at its lower-left corner,
// y growing upwards, text positions are baselines.
class Canvas {
public:
    Canvas(PdfPage& page, QPointF top_left, double width, double height);

    double width() const { return m_width; }
    double height() const { return m_height; }

    // Stroke settings for what follows; `dashes` are on/off lengths in
    // points, empty for a solid line.
    void set_stroke(const QColor& colour, double line_width, const std::vector<double>& dashes = {});
    void line(double x1, double y1, double x2, double y2);
    void rounded_rect(double x, double y, double w, double h, double radius);
    void circle(double cx, double cy, double radius);
    // The advance width of `text` centred on x; nothing for an empty text.
    void centred_text(double x, double baseline, const TextLine& text);

private:
    QPointF to_page(double x, double y) const;

    PdfPage& m_page;
    QPointF m_top_left;
    double m_width;
    double m_height;
};

// A block of fixed size that paints itself through a Canvas.
class Drawable : public Block {
public:
    Drawable(double width, double height) : m_width(width), m_height(height) {}

    double width(double) const final { return m_width; }
    double height(double, QPaintDevice&) const final { return m_height; }
    void draw(PdfPage& page, QPointF top_left, double width) const final;

protected:
    virtual void paint(Canvas& canvas) const = 0;

private:
    double m_width;
    double m_height;
};

} // namespace bornelle::services::layout
