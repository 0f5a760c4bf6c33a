/*
 * Measures and draws text made of runs, each with its own font, at a fixed leading. The
 * constructor normalises line breaks and counts them, which is all an unwrapped paragraph needs
 * for its height; a wrapped one is laid out by Qt for the given width, and laid_out() keeps the
 * last result for the next measuring or drawing. draw() sends an unwrapped single run to the quick
 * glyph path and other text to the kept layout; both put line i at i leadings below the first
 * baseline.
 */
#include "app/services/pdf/layout/paragraph.h"

#include "app/services/pdf/layout/pdf_writer.h"
#include "app/services/pdf/layout/text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace bornelle::services::layout {

namespace {

constexpr double NO_WRAP_WIDTH = 1e6;

// The advance of a line's text without its trailing blanks, run by run.
double line_advance(const QTextLayout& layout, const QTextLine& line, const QPaintDevice& device)
{
    const QString& text = layout.text();
    int end = line.textStart() + line.textLength();
    while (end > line.textStart() && (text[end - 1].isSpace() || text[end - 1] == QChar::LineSeparator)) {
        --end;
    }
    double width = 0;
    for (const QTextLayout::FormatRange& range : layout.formats()) {
        // Only the part of the run inside this line counts: a run over 0 to 8 and a line over 5 to
        // 12 share characters 5 to 7.
        const int from = std::max(range.start, line.textStart());
        const int to = std::min(range.start + range.length, end);
        if (from < to) {
            width += text_advance(text.mid(from, to - from), range.format.font(), device);
        }
    }
    return width;
}

// The ascent Qt gives a face at the font's size. Qt answers it under its
// font database's one lock; each thread asks once per face and size, so
// table cells on parallel workers do not queue for it.
double cell_ascent(const FontFilePtr& file, const QFont& font)
{
    // Held, not pointed to: a face registered again gets a new entry.
    struct Known {
        FontFilePtr file;
        double size;
        double ascent;
    };
    thread_local std::vector<Known> known;
    const double size = font.pointSizeF();
    for (const Known& k : known) {
        if (k.file == file && k.size == size) {
            return k.ascent;
        }
    }
    const double ascent = QFontMetricsF(font, &layout_device()).ascent();
    known.push_back(Known{file, size, ascent});
    return ascent;
}

} // namespace

Paragraph::Paragraph(std::vector<Run> runs, double leading, HAlign align, bool wrap)
    : m_runs(std::move(runs)), m_leading(leading), m_align(align), m_wrap(wrap), m_explicit_lines(1)
{
    for (Run& run : m_runs) {
        // QTextLayout breaks lines at the line separator, not at "\n".
        run.text.replace(QChar('\n'), QChar::LineSeparator);
        // Run boundaries start no line: "a\nb" followed by "c" is two lines.
        m_explicit_lines += static_cast<int>(run.text.count(QChar::LineSeparator));
    }
}

Paragraph::~Paragraph() = default;

std::unique_ptr<QTextLayout> Paragraph::lay_out(double width, QPaintDevice& device) const
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const Run& run : m_runs) {
        QTextLayout::FormatRange range;
        // Ranges index the joined text: runs of 3 and 4 characters start at 0 and 3.
        range.start = static_cast<int>(text.size());
        range.length = static_cast<int>(run.text.size());
        range.format.setFont(run.font);
        formats.append(range);
        text += run.text;
    }
    auto layout = std::make_unique<QTextLayout>(text, m_runs.empty() ? QFont() : m_runs.front().font, &device);
    QTextOption option;
    option.setUseDesignMetrics(false);
    option.setWrapMode(m_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // A column narrower than 1 is laid out at 1, so Qt never gets a zero or negative width.
        line.setLineWidth(m_wrap ? std::max(width, 1.0) : NO_WRAP_WIDTH);
    }
    layout->endLayout();
    return layout;
}

// Keeps one layout, keyed by the exact width, so measuring and then drawing at the same width
// shapes the text once. A call with another width replaces what the returned reference shows.
const Paragraph::Laid& Paragraph::laid_out(double width, QPaintDevice& device) const
{
    if (width == m_laid.width) {
        return m_laid;
    }
    std::unique_ptr<QTextLayout> layout = lay_out(width, device);
    // An empty layout still counts one line, so the paragraph keeps the height of one leading.
    Laid laid{width, std::max(1, layout->lineCount()), {}};
    if (layout->lineCount() > 0) {
        const double first_baseline = layout->lineAt(0).ascent();
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            const double natural = line_advance(*layout, line, device);
            const double x = align_offset(m_align, width - natural);
            // setPosition takes the line's top, so its own ascent is subtracted to put baselines
            // exactly one leading apart whatever the fonts. With a first ascent of 9, a leading of
            // 12 and a second line's ascent of 11, the second baseline is 21 and its top 10.
            line.setPosition(QPointF(x, first_baseline + i * m_leading - line.ascent()));
            std::vector<GlyphText> runs = glyph_runs(line, layout->text(), layout->formats());
            laid.glyphs.insert(laid.glyphs.end(), std::make_move_iterator(runs.begin()),
                               std::make_move_iterator(runs.end()));
        }
    }
    // Replaced only when complete, so a throw above leaves the former result usable.
    m_laid = std::move(laid);
    return m_laid;
}

int Paragraph::line_count(double width, QPaintDevice& device) const
{
    if (!m_wrap) {
        return m_explicit_lines;
    }
    return laid_out(width, device).lines;
}

double Paragraph::height(double width, QPaintDevice& device) const
{
    return line_count(width, device) * m_leading;
}

void Paragraph::draw(PdfPage& page, QPointF top_left, double width) const
{
    if (m_runs.empty()) {
        return;
    }
    if (!m_wrap && m_runs.size() == 1) {
        draw_plain_lines(page, top_left, width);
        return;
    }
    draw_glyph_runs(page, top_left, laid_out(width, layout_device()).glyphs);
}

// Table cells: one font, no wrapping. Mapping characters to glyphs
// directly (no shaping engine: these fonts need none for the report's
// scripts, and kerning is off) keeps a large table fast; a registered face
// is read from its own file, without making Qt load the face again.
void Paragraph::draw_plain_lines(PdfPage& page, QPointF top_left, double width) const
{
    const Run& run = m_runs.front();
    const FontFilePtr file = registered_font_file(run.font);
    const QRawFont raw = file ? QRawFont() : QRawFont::fromFont(run.font);
    const double size = run.font.pointSizeF(); // in points and pixels alike at 72 dpi
    const double ascent = file ? cell_ascent(file, run.font) : raw.ascent();
    const QStringList lines = run.text.split(QChar::LineSeparator);
    std::vector<unsigned> glyphs;
    std::vector<double> offsets;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        qsizetype end = lines[i].size();
        while (end > 0 && lines[i][end - 1].isSpace()) {
            --end;
        }
        if (end == 0) {
            // A blank line draws nothing but keeps its place, since i still counts it: in "a\n\nb"
            // the b sits two leadings below the a.
            continue;
        }
        const QString line = lines[i].left(end);
        glyphs.clear();
        offsets.clear();
        double natural = 0;
        if (file) {
            // Whole code points, so a surrogate pair maps to one glyph.
            for (uint character : line.toUcs4()) {
                glyphs.push_back(file->nominal_glyph(character));
                offsets.push_back(natural);
                // Font advances are thousandths of the size: 500 at 10 points is 5 before
                // qt_design_advance. Each offset is stored before its glyph's advance is added, so
                // natural ends as the line's full width.
                natural += qt_design_advance(file->advance(glyphs.back()) * size / 1000);
            }
        } else {
            const QList<quint32> ids = raw.glyphIndexesForString(line);
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(ids, QRawFont::UseDesignMetrics);
            for (qsizetype g = 0; g < ids.size(); ++g) {
                glyphs.push_back(ids[g]);
                offsets.push_back(natural);
                natural += advances[g].x();
            }
        }
        const double x = align_offset(m_align, width - natural);
        const QPointF origin(top_left.x() + x, top_left.y() + ascent + static_cast<double>(i) * m_leading);
        if (file) {
            page.glyphs(file, size, origin, glyphs, offsets, line);
        } else {
            QGlyphRun glyph_run;
            glyph_run.setRawFont(raw);
            glyph_run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
            QList<QPointF> positions;
            for (double offset : offsets) {
                // Offsets are relative to the origin, which already lies on the baseline, hence y
                // = 0.
                positions.append(QPointF(offset, 0));
            }
            glyph_run.setPositions(positions);
            page.glyphs(glyph_run, origin, line);
        }
    }
}

std::shared_ptr<Paragraph> text_block(const QString& text, const QFont& font, double leading, HAlign align, bool wrap)
{
    // With wrap off, this single run takes the quick path of draw().
    return std::make_shared<Paragraph>(std::vector<Run>{Run{text, font}}, leading, align, wrap);
}

} // namespace bornelle::services::layout
