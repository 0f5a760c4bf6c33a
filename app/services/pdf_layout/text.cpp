#include "app/services/pdf_layout/text.h"

#include <QPainter>
#include <QPen>
#include <QFontMetricsF>
#include <QImage>

namespace bornelle::services::layout {

QString qt_text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

namespace {

// Any 72 dpi device will do: fonts resolved for that resolution once are
// not resolved again by every metric query and every drawText on the PDF.
const QPaintDevice& points_device()
{
    static const QImage image = [] {
        QImage one(1, 1, QImage::Format_Mono);
        one.setDotsPerMeterX(2835);  // 72.009 dpi, which Qt rounds to 72
        one.setDotsPerMeterY(2835);
        return one;
    }();
    return image;
}

}  // namespace

QFont sized_font(QFont font, double size)
{
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return QFont(font, &points_device());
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
