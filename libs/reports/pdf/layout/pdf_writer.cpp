#include "reports/pdf/layout/pdf_writer.h"

#include "base/qt/qt_text.h"
#include "reports/pdf/layout/pdf_write_error.h"
#include "reports/pdf/layout/reuse_pool.h"

#include <hb-subset.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace bornelle::services::layout {

namespace {

// Bézier handle length of a quarter circle of radius 1.
constexpr double KAPPA = 0.5522847498307936;
// Glyphs this close to where the previous advance leaves the pen need no
// adjustment in the text operator. Qt's positions, cut to 1/64 point, drift
// from the font's exact widths by a fraction of that per glyph: a glyph
// thus stands at most this far from where Qt put it.
constexpr double PEN_SLACK = 0.04;
constexpr double BOX_PRECISION = 100; // the page box in hundredths of a point

void put_number(std::string& out, double value, int decimals)
{
    std::array<char, 32> buffer{};
    auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        out += '0';
        return;
    }
    char* last = end;
    if (std::find(buffer.data(), end, '.') != end) {
        while (last[-1] == '0') {
            --last;
        }
        if (last[-1] == '.') {
            --last;
        }
    }
    std::string_view text(buffer.data(), static_cast<std::size_t>(last - buffer.data()));
    if (text == "-0") {
        text = "0";
    }
    out += text;
}

void put_hex4(std::string& out, unsigned value)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    out += DIGITS[(value >> 12) & 0xF];
    out += DIGITS[(value >> 8) & 0xF];
    out += DIGITS[(value >> 4) & 0xF];
    out += DIGITS[value & 0xF];
}

// A code point as UTF-16 hex, the form a ToUnicode map and a text string take.
void put_utf16_hex(std::string& out, char32_t code)
{
    if (code >= 0x10000) {
        const char32_t v = code - 0x10000;
        put_hex4(out, 0xD800 + (v >> 10));
        put_hex4(out, 0xDC00 + (v & 0x3FF));
    } else {
        put_hex4(out, code);
    }
}

// The zlib streams of a file. libdeflate packs a whole buffer three to four
// times faster than zlib at the same ratio, but setting up its compressor
// costs about as much as packing a page, so compressors are kept for the
// next documents, one pool per level.
class Deflater {
public:
    explicit Deflater(int level) : m_level(level)
    {
        if (m_level > 0) {
            m_compressor.emplace(take_compressor(level));
        }
    }

    int level() const { return m_level; }

    const std::string& pack(std::string_view data)
    {
        libdeflate_compressor* compressor = m_compressor->get();
        m_out.resize(libdeflate_zlib_compress_bound(compressor, data.size()));
        const std::size_t packed =
            libdeflate_zlib_compress(compressor, data.data(), data.size(), m_out.data(), m_out.size());
        if (packed == 0) {
            throw PdfWriteError("Compression du PDF impossible");
        }
        m_out.resize(packed);
        return m_out;
    }

private:
    struct Free {
        void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
    };
    using Pool = ReusePool<libdeflate_compressor, Free>;

    static Pool::Lease take_compressor(int level)
    {
        constexpr int MOST = 12; // libdeflate's highest level
        if (level > MOST) {
            throw PdfWriteError("Compression du PDF impossible");
        }
        static std::array<Pool, MOST + 1> pools;
        return pools[static_cast<std::size_t>(level)].take([level] {
            Pool::Pointer compressor(libdeflate_alloc_compressor(level));
            if (!compressor) {
                throw PdfWriteError("Compression du PDF impossible");
            }
            return compressor;
        });
    }

    int m_level;
    std::optional<Pool::Lease> m_compressor;
    std::string m_out;
};

} // namespace

// What one document draws with each face: the glyphs and the characters
// they stand for.
struct UsedFont {
    FontFilePtr file;
    std::vector<char32_t> unicode;  // by glyph; 0 for none known
    std::vector<std::uint8_t> used; // by glyph, 1 once drawn (bytes: compared and scanned quickly)
};

class PdfFonts {
public:
    // The document's index of the face `font` prints with. Throws
    // PdfWriteError when the face cannot be embedded.
    std::size_t index(const QRawFont& font)
    {
        for (const auto& [raw, at] : m_seen) {
            if (raw == font) {
                return at;
            }
        }
        const QByteArray head = font.fontTable("head");
        FontFilePtr file = registered_font_file(font);
        if (file && !file->same_head_table(head)) {
            // Qt chose another file of that family (a Type 1 twin, say):
            // its glyph numbers are not the registered file's.
            file = nullptr;
        }
        if (!file) {
            // One face at many sizes is many raw fonts but one embedded face.
            for (const TableFace& known : m_table_faces) {
                if (!head.isEmpty() && known.head == head && known.family == font.familyName() &&
                    known.style == font.styleName()) {
                    m_seen.emplace_back(font, known.at);
                    return known.at;
                }
            }
            file = FontFile::from_tables(font);
            if (!file) {
                throw PdfWriteError("Police impossible à intégrer au PDF : " + font.familyName().toStdString());
            }
            m_table_faces.push_back(TableFace{font.familyName(), font.styleName(), head, index(file)});
        }
        const std::size_t at = index(file);
        m_seen.emplace_back(font, at);
        return at;
    }

    std::size_t index(const FontFilePtr& file)
    {
        std::size_t at = 0;
        while (at < m_fonts.size() && m_fonts[at].file->face() != file->face()) {
            ++at;
        }
        if (at == m_fonts.size()) {
            const unsigned count = file->glyph_count();
            m_fonts.push_back(UsedFont{file, std::vector<char32_t>(count, 0), std::vector<std::uint8_t>(count, 0)});
        }
        return at;
    }

    UsedFont& at(std::size_t index) { return m_fonts[index]; }
    const std::vector<UsedFont>& all() const { return m_fonts; }

private:
    // A face rebuilt from Qt's tables, known by its head table.
    struct TableFace {
        QString family;
        QString style;
        QByteArray head;
        std::size_t at;
    };
    std::vector<std::pair<QRawFont, std::size_t>> m_seen;
    std::vector<TableFace> m_table_faces;
    std::vector<UsedFont> m_fonts;
};

PdfPage::PdfPage(PdfFonts& fonts, double page_height) : m_fonts(fonts), m_height(page_height)
{
    m_content.reserve(16384);
}

void PdfPage::put(double value)
{
    put_number(m_content, value, 3);
    m_content += ' ';
}

void PdfPage::put_point(QPointF point)
{
    put(point.x());
    put(m_height - point.y());
}

void PdfPage::set_stroke(const QColor& colour, double width, LineCap cap, const std::vector<double>& dashes)
{
    end_text();
    if (colour != m_stroke_colour) {
        put(colour.redF());
        put(colour.greenF());
        put(colour.blueF());
        m_content += "RG\n";
        m_stroke_colour = colour;
    }
    if (width != m_line_width) {
        put(width);
        m_content += "w\n";
        m_line_width = width;
    }
    if (cap != m_cap) {
        m_content += cap == LineCap::SQUARE ? "2 J\n" : "0 J\n";
        m_cap = cap;
    }
    if (dashes != m_dashes) {
        m_content += '[';
        for (double length : dashes) {
            put(length);
        }
        m_content += "] 0 d\n";
        m_dashes = dashes;
    }
}

void PdfPage::line(QPointF from, QPointF to)
{
    end_text();
    put_point(from);
    m_content += "m ";
    put_point(to);
    m_content += "l S\n";
}

void PdfPage::rounded_rect(const QRectF& rect, double radius)
{
    end_text();
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    const double k = r * (1 - KAPPA);
    const double l = rect.left();
    const double t = rect.top();
    const double rt = rect.right();
    const double b = rect.bottom();
    auto curve = [&](QPointF c1, QPointF c2, QPointF end) {
        put_point(c1);
        put_point(c2);
        put_point(end);
        m_content += "c\n";
    };
    put_point(QPointF(l + r, t));
    m_content += "m\n";
    put_point(QPointF(rt - r, t));
    m_content += "l\n";
    curve(QPointF(rt - k, t), QPointF(rt, t + k), QPointF(rt, t + r));
    put_point(QPointF(rt, b - r));
    m_content += "l\n";
    curve(QPointF(rt, b - k), QPointF(rt - k, b), QPointF(rt - r, b));
    put_point(QPointF(l + r, b));
    m_content += "l\n";
    curve(QPointF(l + k, b), QPointF(l, b - k), QPointF(l, b - r));
    put_point(QPointF(l, t + r));
    m_content += "l\n";
    curve(QPointF(l, t + k), QPointF(l + k, t), QPointF(l + r, t));
    m_content += "h S\n";
}

void PdfPage::ellipse(QPointF centre, double rx, double ry)
{
    end_text();
    const double cx = centre.x();
    const double cy = centre.y();
    const double kx = rx * KAPPA;
    const double ky = ry * KAPPA;
    auto curve = [&](QPointF c1, QPointF c2, QPointF end) {
        put_point(c1);
        put_point(c2);
        put_point(end);
        m_content += "c\n";
    };
    put_point(QPointF(cx + rx, cy));
    m_content += "m\n";
    curve(QPointF(cx + rx, cy + ky), QPointF(cx + kx, cy + ry), QPointF(cx, cy + ry));
    curve(QPointF(cx - kx, cy + ry), QPointF(cx - rx, cy + ky), QPointF(cx - rx, cy));
    curve(QPointF(cx - rx, cy - ky), QPointF(cx - kx, cy - ry), QPointF(cx, cy - ry));
    curve(QPointF(cx + kx, cy - ry), QPointF(cx + rx, cy - ky), QPointF(cx + rx, cy));
    m_content += "h S\n";
}

void PdfPage::glyphs(const QGlyphRun& run, QPointF origin, QStringView text)
{
    const QList<quint32> ids = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (ids.isEmpty() || positions.size() != ids.size()) {
        return;
    }
    // Glyph runs of a line share one baseline.
    const double baseline = positions.front().y();
    std::vector<unsigned> glyphs(ids.begin(), ids.end());
    std::vector<double> x;
    x.reserve(glyphs.size());
    for (const QPointF& position : positions) {
        x.push_back(position.x());
    }
    show(m_fonts.index(run.rawFont()), run.rawFont().pixelSize(), QPointF(origin.x(), origin.y() + baseline), glyphs, x,
         text, run.isRightToLeft());
}

void PdfPage::glyphs(const FontFilePtr& font, double size, QPointF origin, const std::vector<unsigned>& ids,
                     const std::vector<double>& x, QStringView text)
{
    if (ids.empty() || x.size() != ids.size()) {
        return;
    }
    show(m_fonts.index(font), size, origin, ids, x, text, false);
}

void PdfPage::show(std::size_t index, double size, QPointF origin, const std::vector<unsigned>& ids,
                   const std::vector<double>& x, QStringView text, bool right_to_left)
{
    UsedFont& font = m_fonts.at(index);
    // Left-to-right text of one glyph per character maps glyph to character
    // one by one (the blank drawn is U+0020, whatever else shares its
    // glyph); otherwise each glyph maps to a character drawn whose
    // nominal glyph it is.
    std::vector<char32_t>& characters = m_characters;
    characters.clear();
    append_code_points(text, characters);
    const bool one_to_one = characters.size() == ids.size() && !right_to_left;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const unsigned glyph = ids[i];
        if (glyph >= font.used.size()) {
            continue;
        }
        font.used[glyph] = 1;
        if (one_to_one && glyph != 0 && font.unicode[glyph] == 0) {
            font.unicode[glyph] = characters[i];
        }
    }
    if (!one_to_one) {
        for (const char32_t character : characters) {
            const unsigned glyph = font.file->nominal_glyph(character);
            if (glyph != 0 && glyph < font.used.size() && font.used[glyph] && font.unicode[glyph] == 0) {
                font.unicode[glyph] = character;
            }
        }
    }

    // One text object for a run of text operators; the font is chosen again
    // only when it changes.
    if (!m_in_text) {
        m_content += "BT\n";
        m_in_text = true;
    }
    if (index != m_text_font || size != m_text_size) {
        m_content += "/F";
        m_content += std::to_string(index);
        m_content += ' ';
        put(size);
        m_content += "Tf\n";
        m_text_font = index;
        m_text_size = size;
    }
    m_content += "1 0 0 1 ";
    put_point(QPointF(origin.x() + x.front(), origin.y()));
    m_content += "Tm [<";
    double pen = x.front();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (std::abs(x[i] - pen) > PEN_SLACK) {
            m_content += "> ";
            put(-(x[i] - pen) * 1000 / size);
            m_content += '<';
            pen = x[i];
        }
        const unsigned glyph = ids[i] < font.used.size() ? ids[i] : 0;
        put_hex4(m_content, glyph);
        pen += font.file->advance(glyph) * size / 1000;
    }
    m_content += ">] TJ\n";
}

void PdfPage::end_text()
{
    if (m_in_text) {
        m_content += "ET\n";
        m_in_text = false;
        m_text_font = NO_FONT;
    }
}

const std::string& PdfPage::content()
{
    end_text();
    return m_content;
}

namespace {

// A stream object's body: its dictionary and its data, packed.
std::string stream_body(std::string dictionary, std::string_view data, Deflater& deflater)
{
    std::string body = "<< " + std::move(dictionary);
    if (deflater.level() > 0) {
        const std::string& packed = deflater.pack(data);
        body += " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n";
        body += packed;
    } else {
        body += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
        body += data;
    }
    body += "\nendstream";
    return body;
}

// The objects of a file, numbered from 1, written with their cross-reference
// table.
class ObjectTable {
public:
    std::size_t reserve()
    {
        m_bodies.emplace_back();
        return m_bodies.size();
    }

    void set(std::size_t number, std::string body) { m_bodies[number - 1] = std::move(body); }

    void set_stream(std::size_t number, std::string dictionary, std::string_view data, Deflater& deflater)
    {
        set(number, stream_body(std::move(dictionary), data, deflater));
    }

    std::string file(std::size_t root, std::size_t info) const
    {
        std::size_t total = 64;
        for (const std::string& body : m_bodies) {
            total += body.size() + 40;
        }
        std::string out;
        out.reserve(total);
        // A comment of bytes above 127 tells transfer tools the file is binary.
        out += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::vector<std::size_t> offsets;
        offsets.reserve(m_bodies.size());
        for (std::size_t i = 0; i < m_bodies.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n";
            out += m_bodies[i];
            out += "\nendobj\n";
        }
        const std::size_t xref = out.size();
        out += "xref\n0 " + std::to_string(m_bodies.size() + 1) + "\n0000000000 65535 f \n";
        for (std::size_t offset : offsets) {
            std::string digits = std::to_string(offset);
            out += std::string(10 - std::min<std::size_t>(10, digits.size()), '0') + digits + " 00000 n \n";
        }
        out += "trailer\n<< /Size " + std::to_string(m_bodies.size() + 1) + " /Root " + std::to_string(root) +
               " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    std::vector<std::string> m_bodies;
};

std::string reference(std::size_t number)
{
    return std::to_string(number) + " 0 R";
}

std::string utf16_text(const std::string& utf8)
{
    std::string out = "<FEFF";
    for (uint code : QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4()) {
        put_utf16_hex(out, code);
    }
    return out + ">";
}

// Six capital letters that name the subset: the same glyphs of the same
// face give the same name, so the same report gives the same file.
std::string subset_tag(const UsedFont& font)
{
    std::uint64_t hash = 14695981039346656037ULL;
    auto mix = [&](std::uint64_t value) {
        hash ^= value;
        hash *= 1099511628211ULL;
    };
    for (char c : font.file->postscript_name()) {
        mix(static_cast<unsigned char>(c));
    }
    for (std::size_t g = 0; g < font.used.size(); ++g) {
        if (font.used[g]) {
            mix(g);
        }
    }
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag += static_cast<char>('A' + hash % 26);
        hash /= 26;
    }
    return tag + "+";
}

// The face cut down to the glyphs drawn, each keeping its number, so that
// a character code of the page is the glyph's number in both fonts.
std::string subset_bytes(const UsedFont& font)
{
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input == nullptr) {
        throw PdfWriteError("Sous-ensemble de police impossible");
    }
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (std::size_t g = 0; g < font.used.size(); ++g) {
        if (font.used[g]) {
            hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
        }
    }
    // A PDF viewer neither shapes nor kerns: the layout tables are dead weight.
    hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "BASE", "JSTF", "MATH", "DSIG", "hdmx", "VDMX", "LTSH",
                            "PCLT", "morx", "kerx", "feat"}) {
        hb_set_add(dropped, hb_tag_from_string(tag, 4));
    }
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_face_t* subset = hb_subset_or_fail(font.file->face(), input);
    hb_subset_input_destroy(input);
    if (subset == nullptr) {
        throw PdfWriteError("Sous-ensemble de police impossible : " + font.file->postscript_name());
    }
    hb_blob_t* blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    std::string bytes(data, length);
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
    return bytes;
}

std::string widths(const UsedFont& font)
{
    std::string out = "[";
    std::size_t g = 0;
    while (g < font.used.size()) {
        if (!font.used[g]) {
            ++g;
            continue;
        }
        out += std::to_string(g) + " [";
        for (; g < font.used.size() && font.used[g]; ++g) {
            put_number(out, font.file->advance(static_cast<unsigned>(g)), 3);
            out += ' ';
        }
        out += "] ";
    }
    return out + "]";
}

std::string to_unicode_map(const UsedFont& font)
{
    std::vector<std::pair<unsigned, char32_t>> pairs;
    for (std::size_t g = 0; g < font.unicode.size(); ++g) {
        if (font.unicode[g] != 0) {
            pairs.emplace_back(static_cast<unsigned>(g), font.unicode[g]);
        }
    }
    std::string out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A bfchar section holds at most 100 entries.
    for (std::size_t from = 0; from < pairs.size(); from += 100) {
        const std::size_t to = std::min(pairs.size(), from + 100);
        out += std::to_string(to - from) + " beginbfchar\n";
        for (std::size_t i = from; i < to; ++i) {
            out += '<';
            put_hex4(out, pairs[i].first);
            out += "> <";
            put_utf16_hex(out, pairs[i].second);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// What an embedded face writes that depends only on the face, the glyphs
// drawn and the characters they stand for: the same for every document of
// a batch that draws the same header with the same glyphs, so it is made
// once. Subsetting and packing the font program is most of it.
struct FaceParts {
    std::string tag;        // the subset's name prefix
    std::string widths;     // the /W array
    std::string program;    // the font program's stream object
    std::string to_unicode; // the character map's stream object
};

FaceParts face_parts(const UsedFont& font, const std::string& tag, Deflater& deflater)
{
    const std::string bytes = subset_bytes(font);
    FaceParts parts;
    parts.tag = tag;
    parts.widths = widths(font);
    parts.program = stream_body(font.file->true_type() ? "/Length1 " + std::to_string(bytes.size())
                                                       : std::string("/Subtype /OpenType"),
                                bytes, deflater);
    parts.to_unicode = stream_body("", to_unicode_map(font), deflater);
    return parts;
}

// The parts of the latest documents' faces, shared by every writer.
// Entries never change once made; any number of threads read them at once.
class KeptFaces {
public:
    using Parts = std::shared_ptr<const FaceParts>;

    KeptFaces()
    {
        // MinGW's thread library makes a lock's system object at its first
        // use, and two threads using it first at the same moment can fail
        // (a worker's shared lock then aborts). Used once here, while the
        // single instance is made, it exists before any worker reaches it.
        const std::unique_lock lock(m_mutex);
    }

    // The tag names the glyph set, so comparing it first skips most
    // entries without looking at their glyphs.
    Parts find(const UsedFont& font, const std::string& tag, int level) const
    {
        std::shared_lock lock(m_mutex);
        for (const Entry& entry : m_entries) {
            if (entry.file == font.file && entry.level == level && entry.parts->tag == tag && entry.used == font.used &&
                entry.unicode == font.unicode) {
                return entry.parts;
            }
        }
        return nullptr;
    }

    void clear()
    {
        std::unique_lock lock(m_mutex);
        m_entries.clear();
    }

    void keep(const UsedFont& font, int level, Parts parts)
    {
        std::unique_lock lock(m_mutex);
        if (m_entries.size() == KEPT) {
            m_entries.pop_front();
        }
        m_entries.push_back(Entry{font.file, level, font.used, font.unicode, std::move(parts)});
    }

private:
    // Five faces a report, a few reports' worth.
    static constexpr std::size_t KEPT = 32;
    struct Entry {
        FontFilePtr file;
        int level;
        std::vector<std::uint8_t> used;
        std::vector<char32_t> unicode;
        Parts parts;
    };
    mutable std::shared_mutex m_mutex;
    std::deque<Entry> m_entries;
};

KeptFaces& kept_faces()
{
    static KeptFaces faces;
    return faces;
}

KeptFaces::Parts kept_face_parts(const UsedFont& font, Deflater& deflater)
{
    KeptFaces& faces = kept_faces();
    const std::string tag = subset_tag(font);
    if (KeptFaces::Parts known = faces.find(font, tag, deflater.level())) {
        return known;
    }
    auto parts = std::make_shared<const FaceParts>(face_parts(font, tag, deflater));
    faces.keep(font, deflater.level(), parts);
    return parts;
}

// Writes one embedded face; returns its font object's number.
std::size_t write_font(ObjectTable& objects, const UsedFont& font, Deflater& deflater)
{
    const KeptFaces::Parts parts = kept_face_parts(font, deflater);
    const std::size_t type0 = objects.reserve();
    const std::size_t cid_font = objects.reserve();
    const std::size_t descriptor = objects.reserve();
    const std::size_t program = objects.reserve();
    const std::size_t to_unicode = objects.reserve();
    const FontFile& file = *font.file;
    const std::string name = "/" + parts->tag + file.postscript_name();

    objects.set(type0, "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                           " /Encoding /Identity-H /DescendantFonts [" + reference(cid_font) + "] /ToUnicode " +
                           reference(to_unicode) + " >>");
    objects.set(cid_font, "<< /Type /Font /Subtype " +
                              std::string(file.true_type() ? "/CIDFontType2" : "/CIDFontType0") + " /BaseFont " + name +
                              " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                              " /FontDescriptor " +
                              reference(descriptor) + " /W " + parts->widths +
                              (file.true_type() ? " /CIDToGIDMap /Identity" : "") + " >>");
    std::string d = "<< /Type /FontDescriptor /FontName " + name;
    d += " /Flags " + std::to_string(file.italic_angle() != 0 ? 4 + 64 : 4) + " /FontBBox [";
    for (double v : file.bbox()) {
        put_number(d, v, 3);
        d += ' ';
    }
    d += "] /ItalicAngle ";
    put_number(d, file.italic_angle(), 3);
    d += " /Ascent ";
    put_number(d, file.ascent(), 3);
    d += " /Descent ";
    put_number(d, file.descent(), 3);
    d += " /CapHeight ";
    put_number(d, file.ascent(), 3);
    d += " /StemV 80 ";
    d += file.true_type() ? "/FontFile2 " : "/FontFile3 ";
    d += reference(program) + " >>";
    objects.set(descriptor, std::move(d));

    objects.set(program, parts->program);
    objects.set(to_unicode, parts->to_unicode);
    return type0;
}

} // namespace

void forget_kept_font_programs()
{
    kept_faces().clear();
}

PdfWriter::PdfWriter(double page_width, double page_height, int deflate_level)
    : m_width(std::round(page_width * BOX_PRECISION) / BOX_PRECISION),
      m_height(std::round(page_height * BOX_PRECISION) / BOX_PRECISION), m_deflate_level(deflate_level),
      m_fonts(std::make_unique<PdfFonts>())
{
}

PdfWriter::~PdfWriter() = default;

PdfPage& PdfWriter::new_page()
{
    // The box is rounded to what the file says; pages measure from its top.
    m_pages.push_back(std::make_unique<PdfPage>(*m_fonts, m_height));
    return *m_pages.back();
}

std::string PdfWriter::finish(const std::string& title) const
{
    ObjectTable objects;
    Deflater deflater(m_deflate_level);
    const std::size_t catalog = objects.reserve();
    const std::size_t page_tree = objects.reserve();
    const std::size_t info = objects.reserve();
    const std::size_t resources = objects.reserve();

    std::string fonts;
    for (std::size_t i = 0; i < m_fonts->all().size(); ++i) {
        fonts += "/F" + std::to_string(i) + " " + reference(write_font(objects, m_fonts->all()[i], deflater)) + " ";
    }
    objects.set(resources, "<< /Font << " + fonts + ">> >>");

    std::string box = "[0 0 ";
    put_number(box, m_width, 2);
    box += ' ';
    put_number(box, m_height, 2);
    box += ']';
    std::string kids;
    for (const auto& page : m_pages) {
        const std::size_t page_object = objects.reserve();
        const std::size_t content = objects.reserve();
        objects.set(page_object, "<< /Type /Page /Parent " + reference(page_tree) + " /MediaBox " + box +
                                     " /Resources " + reference(resources) + " /Contents " + reference(content) +
                                     " >>");
        objects.set_stream(content, "", page->content(), deflater);
        kids += reference(page_object) + " ";
    }
    objects.set(page_tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(m_pages.size()) + " >>");
    objects.set(catalog, "<< /Type /Catalog /Pages " + reference(page_tree) + " >>");
    objects.set(info, "<< /Title " + utf16_text(title) + " /Creator (Bornelle) /Producer (Bornelle) >>");
    return objects.file(catalog, info);
}

} // namespace bornelle::services::layout
