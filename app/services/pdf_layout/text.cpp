#include "app/services/pdf_layout/text.h"

#include <QPainter>
#include <QPen>
#include <QTextLayout>

namespace bornelle::services::layout {

namespace {

// Design metrics keep the widths independent of the 72 dpi device, where
// hinted advances would be rounded to whole points.
QTextOption line_option()
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    return option;
}

}  // namespace

QString qt_text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QFont sized_font(QFont font, double size)
{
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

double text_advance(const QString& text, const QFont& font, QPaintDevice& device)
{
    QTextLayout layout(text, font, &device);
    layout.setTextOption(line_option());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
        line.setLineWidth(1e6);
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return width;
}

void draw_text(QPainter& painter, double x, double baseline, const QString& text, const QFont& font)
{
    if (text.isEmpty()) {
        return;
    }
    QTextLayout layout(text, font, painter.device());
    layout.setTextOption(line_option());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, -line.ascent()));
    layout.endLayout();
    // All text is black, whatever stroke colour the caller set.
    const QPen stroke = painter.pen();
    painter.setPen(QPen(Qt::black));
    layout.draw(&painter, QPointF(x, baseline));
    painter.setPen(stroke);
}

}  // namespace bornelle::services::layout
