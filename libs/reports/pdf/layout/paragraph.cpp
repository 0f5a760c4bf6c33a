#include "reports/pdf/layout/paragraph.h"

#include "reports/pdf/layout/pdf_writer.h"
#include "reports/pdf/layout/reuse_pool.h"
#include "reports/pdf/layout/text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QStringTokenizer>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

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
        const int from = std::max(range.start, line.textStart());
        const int to = std::min(range.start + range.length, end);
        if (from < to) {
            width += text_advance(text.mid(from, to - from), range.format.font(), device);
        }
    }
    return width;
}

// A length as Qt keeps it, cut to 1/64 (a line's width and position).
double qt_fixed(double value)
{
    return std::trunc(value * 64) / 64;
}

// A face at a whole number of points, without kerning or spacing changes:
// Qt places its glyphs one per character by their cut advances.
bool plain_font(const QFont& font)
{
    const double size = font.pointSizeF();
    return size > 0 && size == std::floor(size) && !font.kerning() && font.letterSpacing() == 0 &&
           font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase;
}

// A character Qt draws as the face's glyph for it, one to one, and that
// breaks lines as a letter, a digit, a blank or a punctuation mark: no
// combining mark, control or format character, no other blank than the
// space, nothing written right to left, no surrogate.
bool plain_character(QChar c)
{
    if (c == QChar(' ')) {
        return true;
    }
    if (c.isSurrogate() || c.isMark() || c.isSpace() || c.category() == QChar::Other_Control ||
        c.category() == QChar::Other_Format || c.unicode() == 0x00AD) {
        return false;
    }
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirON:
        return true;
    default:
        return false;
    }
}

// How far Qt reckons a glyph's ink runs past its advance when it fits a
// word on a line: on whole pixels, the outline's right edge rounded up
// against the advance rounded. Both ends of what 1/64 pixel either way
// gives, for the rounding FreeType may do differently.
struct Overhang {
    double least = 0;
    double most = 0;
};

Overhang qt_overhang(const FontFile& file, unsigned glyph, double size)
{
    constexpr double GRID_DOUBT = 1.0 / 64;
    const double right = file.ink_right(glyph) * size / 1000;
    const double advance = file.advance(glyph) * size / 1000;
    Overhang overhang{1e9, -1e9};
    for (double dr : {-GRID_DOUBT, GRID_DOUBT}) {
        for (double da : {-GRID_DOUBT, GRID_DOUBT}) {
            const double past = std::max(0.0, std::ceil(right + dr) - std::floor(advance + da + 0.5));
            overhang.least = std::min(overhang.least, past);
            overhang.most = std::max(overhang.most, past);
        }
    }
    return overhang;
}

// What drawing table cells keeps from cell to cell: the ascents Qt gave
// and the buffers of a line. Qt answers an ascent under its font database's
// one lock; each scratch asks once per face and size, so table cells on
// parallel workers do not queue for it.
struct CellScratch {
    struct Known {
        FontFilePtr file; // held, not pointed to: a face registered again gets a new entry
        double size;
        double ascent;
    };
    std::vector<Known> known;
    std::vector<char32_t> characters;
    std::vector<unsigned> glyphs;
    std::vector<double> offsets;
};

ReusePool<CellScratch>::Lease take_cell_scratch()
{
    static ReusePool<CellScratch> pool;
    return pool.take([] { return std::make_unique<CellScratch>(); });
}

// The ascent Qt gives a face at the font's size. At a whole number of
// points the file answers it.
double cell_ascent(const FontFilePtr& file, const QFont& font, CellScratch& scratch)
{
    if (plain_font(font)) {
        return file->qt_ascent(font.pointSizeF());
    }
    use_qt_font_database();
    const double size = font.pointSizeF();
    for (const CellScratch::Known& k : scratch.known) {
        if (k.file == file && k.size == size) {
            return k.ascent;
        }
    }
    const double ascent = QFontMetricsF(font, &layout_device()).ascent();
    scratch.known.push_back(CellScratch::Known{file, size, ascent});
    return ascent;
}

} // namespace

Paragraph::Paragraph(std::vector<Run> runs, double leading, HAlign align, bool wrap)
    : m_runs(std::move(runs)), m_leading(leading), m_align(align), m_wrap(wrap), m_explicit_lines(1)
{
    for (Run& run : m_runs) {
        // QTextLayout breaks lines at the line separator, not at "\n".
        run.text.replace(QChar('\n'), QChar::LineSeparator);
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
        line.setLineWidth(m_wrap ? std::max(width, 1.0) : NO_WRAP_WIDTH);
    }
    layout->endLayout();
    return layout;
}

std::optional<Paragraph::Laid> Paragraph::lay_out_from_files(double width) const
{
    struct Face {
        FontFilePtr file;
        double size;
    };
    struct Char {
        QChar code;
        std::size_t face;
        unsigned glyph = 0;
        double advance = 0;
    };
    std::vector<Face> faces;
    std::vector<Char> chars;
    QString text;
    for (const Run& run : m_runs) {
        FontFilePtr file = registered_font_file(run.font);
        if (!file || !plain_font(run.font)) {
            return std::nullopt;
        }
        faces.push_back(Face{std::move(file), run.font.pointSizeF()});
        const Face& face = faces.back();
        for (QChar c : run.text) {
            if (c == QChar::LineSeparator) {
                chars.push_back(Char{c, faces.size() - 1});
                continue;
            }
            const unsigned glyph = plain_character(c) ? face.file->nominal_glyph(c.unicode()) : 0;
            if (glyph == 0) {
                return std::nullopt;
            }
            chars.push_back(Char{c, faces.size() - 1, glyph, file_advance(*face.file, glyph, face.size)});
        }
        text += run.text;
    }
    if (faces.empty()) {
        return std::nullopt;
    }

    // Where Qt may break a line: before a word that follows blanks (Qt
    // breaks there even before a colon or a closing quote), and where its
    // line boundary rules allow inside a word (after a hyphen, a slash).
    const auto n = static_cast<qsizetype>(chars.size());
    const auto ch = [&](qsizetype i) -> const Char& { return chars[static_cast<std::size_t>(i)]; };
    std::vector<bool> may_break(chars.size() + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < n; at = finder.toNextBoundary()) {
        may_break[static_cast<std::size_t>(at)] = true;
    }
    for (qsizetype at = 1; at < n; ++at) {
        if (ch(at).code == QChar(' ')) {
            may_break[static_cast<std::size_t>(at)] = false;
        } else if (ch(at - 1).code == QChar(' ')) {
            may_break[static_cast<std::size_t>(at)] = true;
        }
    }

    // Lines as Qt fills them: word after word while the words (without the
    // blanks after them) and the overhang of their last glyph fit. Where the
    // pixel grid leaves the overhang in doubt, or a word is too wide for a
    // line (Qt then breaks inside it), Qt lays the paragraph out itself.
    const double limit = qt_fixed(std::max(width, 1.0));
    std::vector<std::pair<qsizetype, qsizetype>> lines;
    std::vector<bool> wrapped; // by line: ended by the wrapping, not by the text
    const auto fill = [&](qsizetype from, qsizetype to) {
        if (!m_wrap) {
            lines.emplace_back(from, to);
            wrapped.push_back(false);
            return true;
        }
        qsizetype line_start = from;
        double used = 0;
        qsizetype word = from;
        while (word < to) {
            qsizetype end = word + 1;
            while (end < to && !may_break[static_cast<std::size_t>(end)]) {
                ++end;
            }
            qsizetype body_end = end;
            while (body_end > word && ch(body_end - 1).code == QChar(' ')) {
                --body_end;
            }
            double body = 0;
            double blanks = 0;
            for (qsizetype i = word; i < end; ++i) {
                (i < body_end ? body : blanks) += ch(i).advance;
            }
            Overhang overhang;
            if (body_end > word) {
                const Char& last = ch(body_end - 1);
                const Face& face = faces[last.face];
                overhang = qt_overhang(*face.file, last.glyph, face.size);
            }
            const bool over = used + body + overhang.least > limit;
            if (over != (used + body + overhang.most > limit)) {
                return false;
            }
            if (over) {
                if (word == line_start) {
                    return false; // Qt breaks inside the word
                }
                lines.emplace_back(line_start, word);
                wrapped.push_back(true);
                line_start = word;
                used = 0;
                continue;
            }
            used += body + blanks;
            word = end;
        }
        lines.emplace_back(line_start, to);
        wrapped.push_back(false);
        return true;
    };
    qsizetype segment = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || ch(i).code == QChar::LineSeparator) {
            if (!fill(segment, i)) {
                return std::nullopt;
            }
            segment = i + 1;
        }
    }

    Laid laid{width, static_cast<int>(lines.size()), {}, {}};
    // A line's ascent is its tallest face's; an empty line has its run's.
    const auto line_ascent = [&](qsizetype from, qsizetype to) {
        const Face& own = faces[from < n ? ch(from).face : faces.size() - 1];
        double ascent = own.file->qt_ascent(own.size);
        for (qsizetype i = from; i < to; ++i) {
            const Face& face = faces[ch(i).face];
            ascent = std::max(ascent, face.file->qt_ascent(face.size));
        }
        return ascent;
    };
    const double first_baseline = lines.empty() ? 0 : line_ascent(lines.front().first, lines.front().second);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const auto [from, to] = lines[l];
        double natural = 0;
        double pen = 0;
        for (qsizetype i = from; i < to; ++i) {
            pen += ch(i).advance;
            if (ch(i).code != QChar(' ')) {
                natural = pen;
            }
        }
        double x = 0;
        if (m_align == HAlign::CENTER) {
            x = (width - natural) / 2;
        } else if (m_align == HAlign::RIGHT) {
            x = width - natural;
        }
        // Placed as Qt places a line: its top, on 1/64, one ascent above
        // the baseline.
        const double ascent = line_ascent(from, to);
        const double top = qt_fixed(first_baseline + static_cast<double>(l) * m_leading - ascent);
        const QPointF origin(qt_fixed(x), top + ascent);
        // Qt draws no blank that ends a line the wrapping broke, and of the
        // blanks that end the text or a line before a line break, those
        // that stay inside the width.
        qsizetype drawn_to = to;
        double drawn_pen = pen;
        while (drawn_to > from && ch(drawn_to - 1).code == QChar(' ') && (wrapped[l] || drawn_pen > limit)) {
            --drawn_to;
            drawn_pen -= ch(drawn_to).advance;
        }
        pen = 0;
        for (qsizetype i = from; i < drawn_to; ++i) {
            const Char& c = ch(i);
            if (i == from || c.face != ch(i - 1).face) {
                const Face& face = faces[c.face];
                laid.file_glyphs.push_back(FileGlyphs{face.file, face.size, origin, {}, {}, {}});
            }
            FileGlyphs& piece = laid.file_glyphs.back();
            piece.glyphs.push_back(c.glyph);
            piece.x.push_back(pen);
            piece.text += c.code;
            pen += c.advance;
        }
    }
    laid.lines = std::max(1, laid.lines);
    return laid;
}

const Paragraph::Laid& Paragraph::laid_out(double width, QPaintDevice& device) const
{
    if (width == m_laid.width) {
        return m_laid;
    }
    std::optional<Laid> from_files = lay_out_from_files(width);
    m_laid = from_files ? std::move(*from_files) : lay_out_with_qt(width, device);
    return m_laid;
}

Paragraph::Laid Paragraph::lay_out_with_qt(double width, QPaintDevice& device) const
{
    use_qt_font_database();
    std::unique_ptr<QTextLayout> layout = lay_out(width, device);
    Laid laid{width, std::max(1, layout->lineCount()), {}, {}};
    if (layout->lineCount() > 0) {
        const double first_baseline = layout->lineAt(0).ascent();
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            const double natural = line_advance(*layout, line, device);
            const double x = align_offset(m_align, width - natural);
            line.setPosition(QPointF(x, first_baseline + i * m_leading - line.ascent()));
            std::vector<GlyphText> runs = glyph_runs(line, layout->text(), layout->formats());
            laid.glyphs.insert(laid.glyphs.end(), std::make_move_iterator(runs.begin()),
                               std::make_move_iterator(runs.end()));
        }
    }
    return laid;
}

namespace {

std::vector<Paragraph::Placed> placed_glyphs(const std::vector<GlyphText>& runs, const std::vector<FileGlyphs>& files)
{
    std::vector<Paragraph::Placed> placed;
    for (const GlyphText& run : runs) {
        const QList<quint32> ids = run.glyphs.glyphIndexes();
        const QList<QPointF> positions = run.glyphs.positions();
        for (qsizetype i = 0; i < ids.size() && i < positions.size(); ++i) {
            placed.push_back({ids[i], positions[i].x(), positions[i].y()});
        }
    }
    for (const FileGlyphs& glyphs : files) {
        for (std::size_t i = 0; i < glyphs.glyphs.size(); ++i) {
            placed.push_back({glyphs.glyphs[i], glyphs.origin.x() + glyphs.x[i], glyphs.origin.y()});
        }
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Paragraph::Placed& a, const Paragraph::Placed& b) {
        return a.baseline != b.baseline ? a.baseline < b.baseline : a.x < b.x;
    });
    return placed;
}

} // namespace

std::optional<std::vector<Paragraph::Placed>> Paragraph::placed_from_files(double width) const
{
    const std::optional<Laid> laid = lay_out_from_files(width);
    if (!laid) {
        return std::nullopt;
    }
    return placed_glyphs(laid->glyphs, laid->file_glyphs);
}

std::vector<Paragraph::Placed> Paragraph::placed_by_qt(double width) const
{
    const Laid laid = lay_out_with_qt(width, layout_device());
    return placed_glyphs(laid.glyphs, laid.file_glyphs);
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
    const Laid& laid = laid_out(width, layout_device());
    draw_glyph_runs(page, top_left, laid.glyphs);
    for (const FileGlyphs& glyphs : laid.file_glyphs) {
        glyphs.draw(page, top_left);
    }
}

// Table cells: one font, no wrapping. Mapping characters to glyphs
// directly (no shaping engine: these fonts need none for the report's
// scripts, and kerning is off) keeps a large table fast; a registered face
// is read from its own file, without making Qt load the face again.
void Paragraph::draw_plain_lines(PdfPage& page, QPointF top_left, double width) const
{
    const Run& run = m_runs.front();
    const FontFilePtr file = registered_font_file(run.font);
    std::optional<QRawFont> raw;
    if (!file) {
        use_qt_font_database();
        raw = QRawFont::fromFont(run.font);
    }
    const double size = run.font.pointSizeF(); // in points and pixels alike at 72 dpi
    const ReusePool<CellScratch>::Lease scratch = take_cell_scratch();
    const double ascent = file ? cell_ascent(file, run.font, *scratch) : raw->ascent();
    std::vector<char32_t>& characters = scratch->characters;
    std::vector<unsigned>& glyphs = scratch->glyphs;
    std::vector<double>& offsets = scratch->offsets;
    qsizetype i = 0;
    for (QStringView line : QStringView(run.text).tokenize(QChar(QChar::LineSeparator))) {
        const qsizetype index = i++;
        while (!line.isEmpty() && line.back().isSpace()) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        glyphs.clear();
        offsets.clear();
        double natural = 0;
        if (file) {
            characters.clear();
            append_code_points(line, characters);
            for (const char32_t character : characters) {
                glyphs.push_back(file->nominal_glyph(character));
                offsets.push_back(natural);
                natural += qt_design_advance(file->advance(glyphs.back()) * size / 1000);
            }
        } else {
            const QString text = line.toString();
            const QList<quint32> ids = raw->glyphIndexesForString(text);
            const QList<QPointF> advances = raw->advancesForGlyphIndexes(ids, QRawFont::UseDesignMetrics);
            for (qsizetype g = 0; g < ids.size(); ++g) {
                glyphs.push_back(ids[g]);
                offsets.push_back(natural);
                natural += advances[g].x();
            }
        }
        const double x = align_offset(m_align, width - natural);
        const QPointF origin(top_left.x() + x, top_left.y() + ascent + static_cast<double>(index) * m_leading);
        if (file) {
            page.glyphs(file, size, origin, glyphs, offsets, line);
        } else {
            QGlyphRun glyph_run;
            glyph_run.setRawFont(*raw);
            glyph_run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
            QList<QPointF> positions;
            for (double offset : offsets) {
                positions.append(QPointF(offset, 0));
            }
            glyph_run.setPositions(positions);
            page.glyphs(glyph_run, origin, line);
        }
    }
}

std::shared_ptr<Paragraph> text_block(const QString& text, const QFont& font, double leading, HAlign align, bool wrap)
{
    return std::make_shared<Paragraph>(std::vector<Run>{Run{text, font}}, leading, align, wrap);
}

} // namespace bornelle::services::layout
