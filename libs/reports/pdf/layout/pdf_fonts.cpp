#include "reports/pdf/layout/pdf_fonts.h"

#include "reports/pdf/layout/harfbuzz_handles.h"
#include "reports/pdf/layout/pdf_objects.h"
#include "reports/pdf/layout/pdf_streams.h"
#include "reports/pdf/layout/pdf_syntax.h"
#include "reports/pdf/layout/pdf_write_error.h"
#include "reports/pdf/layout/pdf_writer.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace bornelle::services::layout {

std::size_t PdfFonts::index(const QRawFont& font)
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

std::size_t PdfFonts::index(const FontFilePtr& file)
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

std::string font_resource_name(std::size_t index)
{
    return "/F" + std::to_string(index);
}

namespace {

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
    const HbSubsetInputPtr input(hb_subset_input_create_or_fail());
    if (!input) {
        throw PdfWriteError("Sous-ensemble de police impossible");
    }
    // The sets belong to the input.
    hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
    hb_set_add(glyphs, 0);
    for (std::size_t g = 0; g < font.used.size(); ++g) {
        if (font.used[g]) {
            hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
        }
    }
    // A PDF viewer neither shapes nor kerns: the layout tables are dead weight.
    hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "BASE", "JSTF", "MATH", "DSIG", "hdmx", "VDMX", "LTSH",
                            "PCLT", "morx", "kerx", "feat"}) {
        hb_set_add(dropped, hb_tag_from_string(tag, 4));
    }
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);
    const HbFacePtr subset(hb_subset_or_fail(font.file->face(), input.get()));
    if (!subset) {
        throw PdfWriteError("Sous-ensemble de police impossible : " + font.file->postscript_name());
    }
    const HbBlobPtr blob(hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob.get(), &length);
    return std::string(data, length);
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

std::string write_fonts(ObjectTable& objects, const PdfFonts& fonts, Deflater& deflater)
{
    std::string dictionary = "<< ";
    for (std::size_t i = 0; i < fonts.all().size(); ++i) {
        dictionary += font_resource_name(i) + " " + reference(write_font(objects, fonts.all()[i], deflater)) + " ";
    }
    return dictionary + ">>";
}

void forget_kept_font_programs()
{
    kept_faces().clear();
}

} // namespace bornelle::services::layout
