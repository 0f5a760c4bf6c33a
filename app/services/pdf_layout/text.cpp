#include "app/services/pdf_layout/text.h"

#include <QPainter>
#include <QPen>
#include <QFontMetricsF>

namespace bornelle::services::layout {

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
    // QTextLine::naturalTextWidth() adds the last glyph's overhang on some
    // letters; the advance sum is what the PDF engine places glyphs by.
    return QFontMetricsF(font, &device).horizontalAdvance(text);
}

void draw_text(QPainter& painter, double x, double baseline, const QString& text, const QFont& font)
{
    if (text.isEmpty()) {
        return;
    }
    // All text is black, whatever stroke colour the caller set.
    const QPen stroke = painter.pen();
    painter.setPen(QPen(Qt::black));
    painter.setFont(font);
    painter.drawText(QPointF(x, baseline), text);
    painter.setPen(stroke);
}

}  // namespace bornelle::services::layout
