#include "reports/pdf/layout/font_file.h"

#include "base/qt/qt_text.h"
#include "platform/narrow_path.h"

#include <hb-ot.h>

#include <QByteArray>
#include <QFontDatabase>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

namespace bornelle::services::layout {

namespace {

// Big-endian fields of the tables the descriptor reads.
int read_i16(const char* data, unsigned length, unsigned at)
{
    if (at + 2 > length) {
        return 0;
    }
    const auto hi = static_cast<unsigned char>(data[at]);
    const auto lo = static_cast<unsigned char>(data[at + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((hi << 8) | lo));
}

// Reads a field of one table; 0 when the table or the field is missing.
struct Table {
    Table(hb_face_t* face, const char* tag)
        : blob(hb_face_reference_table(face, hb_tag_from_string(tag, 4))), data(hb_blob_get_data(blob.get(), &length))
    {
    }

    int i16(unsigned at) const { return read_i16(data, length, at); }
    double fixed(unsigned at) const { return i16(at) + static_cast<unsigned>(i16(at + 2) & 0xFFFF) / 65536.0; }

    HbBlobPtr blob;
    unsigned length = 0;
    const char* data;
};

// A PDF name may hold no blank, delimiter or control character.
std::string pdf_name_text(const std::string& name)
{
    std::string clean;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u > 0x20 && u < 0x7F && std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos) {
            clean += c;
        }
    }
    return clean.empty() ? std::string("Font") : clean;
}

// One entry of the name table, in UTF-8; empty when missing.
std::string name_text(hb_face_t* face, hb_ot_name_id_t id)
{
    std::array<char, 256> text{};
    unsigned size = text.size();
    if (hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, text.data()) == 0) {
        return {};
    }
    return std::string(text.data(), size);
}

// The family the font names itself: its typographic family, else its family.
std::string family_of(hb_face_t* face)
{
    std::string family = name_text(face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
    return family.empty() ? name_text(face, HB_OT_NAME_ID_FONT_FAMILY) : family;
}

// The writer embeds glyf (TrueType) and CFF outlines; a face without
// either (bitmap strikes, CFF2) cannot be printed from its file.
bool has_embeddable_outlines(hb_face_t* face)
{
    const Table glyf(face, "glyf");
    const Table cff(face, "CFF ");
    return hb_face_get_glyph_count(face) > 0 && (glyf.length > 0 || cff.length > 0);
}

struct Style {
    bool bold = false;
    bool italic = false;
    int weight = 400;
    int width = 5;
};

Style style_of(hb_face_t* face)
{
    const Table os2(face, "OS/2");
    if (os2.length >= 64) {
        const auto selection = static_cast<unsigned>(os2.i16(62) & 0xFFFF);
        const int weight = os2.i16(4);
        return Style{weight >= 600 || (selection & 0x20U) != 0, (selection & 0x01U) != 0, weight, os2.i16(6)};
    }
    const Table head(face, "head");
    const auto mac_style = static_cast<unsigned>(head.i16(44) & 0xFFFF);
    const bool bold = (mac_style & 0x01U) != 0;
    return Style{bold, (mac_style & 0x02U) != 0, bold ? 700 : 400, 5};
}

// A face of the file; nothing when it is no font the writer can embed
// (HarfBuzz reads a Type 1 file as an empty face).
HbFacePtr open_embeddable_face(const std::filesystem::path& file)
{
    const std::string name = platform::narrow_api_path(file);
    const HbBlobPtr blob(name.empty() ? nullptr : hb_blob_create_from_file_or_fail(name.c_str()));
    if (!blob) {
        return nullptr;
    }
    HbFacePtr face(hb_face_create(blob.get(), 0));
    if (!has_embeddable_outlines(face.get())) {
        return nullptr;
    }
    return face;
}

// Qt's weights are CSS-like; anything from semi-bold up prints with the
// bold file.
constexpr int BOLD_FROM = 600;

struct Face {
    QString family;
    bool bold = false;
    bool italic = false;
    const FontFile* file = nullptr;
};
using Faces = std::vector<Face>;

// Every table cell of every worker looks a face up, so a look-up touches
// no shared counter and takes no lock: readers load the current list,
// which is never changed once published, and registration publishes a new
// one. Lists and files are kept to the end of the process, so what a
// reader holds stays valid.
struct Registry {
    std::mutex mutex; // registration
    std::vector<std::unique_ptr<const Faces>> lists;
    std::vector<FontFilePtr> files;
    std::atomic<const Faces*> current{nullptr};
    // Files not yet handed to Qt's font database; `qt_pending` tells
    // without a lock whether there are any.
    std::mutex qt_mutex;
    std::vector<FontFilePtr> qt_waiting;
    std::atomic<bool> qt_pending{false};
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

FontFile::FontFile(HbFacePtr face_owner, std::filesystem::path path)
    : m_face(std::move(face_owner)), m_font(hb_font_create(m_face.get())), m_path(std::move(path))
{
    hb_face_t* face = m_face.get();
    hb_face_make_immutable(face);
    hb_font_make_immutable(m_font.get());
    m_glyph_count = hb_face_get_glyph_count(face);
    const unsigned upem = hb_face_get_upem(face);
    m_upem = upem == 0 ? 1000 : upem;
    m_scale = 1000.0 / m_upem;

    m_advances.reserve(m_glyph_count);
    for (hb_codepoint_t glyph = 0; glyph < m_glyph_count; ++glyph) {
        m_advances.push_back(hb_font_get_glyph_h_advance(m_font.get(), glyph) * m_scale);
    }

    const Table glyf(face, "glyf");
    m_true_type = glyf.length > 0;
    const Table head(face, "head");
    for (unsigned i = 0; i < 4; ++i) {
        m_bbox[i] = head.i16(36 + 2 * i) * m_scale;
    }
    const Table hhea(face, "hhea");
    m_ascender_units = hhea.i16(4);
    m_ascent = m_ascender_units * m_scale;
    m_descent = hhea.i16(6) * m_scale;
    const Table post(face, "post");
    m_italic_angle = post.fixed(4);

    std::array<char, 128> name{};
    unsigned size = name.size();
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name.data());
    m_postscript_name = pdf_name_text(std::string(name.data(), size));
    m_family = family_of(face);
    const Style style = style_of(face);
    m_bold = style.bold;
    m_italic = style.italic;
}

std::shared_ptr<const FontFile> FontFile::open(const std::filesystem::path& file)
{
    HbFacePtr face = open_embeddable_face(file);
    if (!face) {
        return nullptr;
    }
    return std::make_shared<const FontFile>(std::move(face), file);
}

std::optional<FontFileIdentity> embeddable_font_identity(const std::filesystem::path& file)
{
    const HbFacePtr face = open_embeddable_face(file);
    if (!face) {
        return std::nullopt;
    }
    const Style style = style_of(face.get());
    return FontFileIdentity{family_of(face.get()), style.bold, style.italic, style.weight, style.width};
}

std::shared_ptr<const FontFile> FontFile::from_tables(const QRawFont& font)
{
    static constexpr std::array<const char*, 16> TAGS = {"cmap", "head", "hhea", "hmtx", "maxp", "name",
                                                         "OS/2", "post", "glyf", "loca", "cvt ", "fpgm",
                                                         "prep", "gasp", "CFF ", "VORG"};
    const HbFacePtr builder(hb_face_builder_create());
    bool outlines = false;
    for (const char* tag : TAGS) {
        const QByteArray table = font.fontTable(tag);
        if (table.isEmpty()) {
            continue;
        }
        outlines = outlines || std::string_view(tag) == "glyf" || std::string_view(tag) == "CFF ";
        const HbBlobPtr blob(hb_blob_create(table.constData(), static_cast<unsigned>(table.size()),
                                            HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr));
        hb_face_builder_add_table(builder.get(), hb_tag_from_string(tag, 4), blob.get());
    }
    const HbBlobPtr whole(hb_face_reference_blob(builder.get()));
    HbFacePtr face(hb_face_create(whole.get(), 0));
    if (!outlines || hb_face_get_glyph_count(face.get()) == 0) {
        return nullptr;
    }
    return std::make_shared<const FontFile>(std::move(face));
}

double FontFile::advance(unsigned glyph) const
{
    return glyph < m_advances.size() ? m_advances[glyph] : 0.0;
}

double FontFile::ink_right(unsigned glyph) const
{
    hb_glyph_extents_t extents{};
    if (!hb_font_get_glyph_extents(m_font.get(), glyph, &extents)) {
        return 0;
    }
    return (extents.x_bearing + extents.width) * m_scale;
}

double FontFile::qt_ascent(double size) const
{
    const double pixels = std::floor(size + 0.5);
    return std::floor(m_ascender_units * pixels / m_upem * 64 + 0.5) / 64;
}

bool FontFile::same_head_table(const QByteArray& head) const
{
    const Table own(m_face.get(), "head");
    return own.length > 0 && static_cast<qsizetype>(own.length) == head.size() &&
           std::equal(own.data, own.data + own.length, head.constData());
}

unsigned FontFile::nominal_glyph(char32_t character) const
{
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(m_font.get(), character, &glyph) ? glyph : 0;
}

void register_font_file(const QString& family, int weight, bool italic, FontFilePtr file)
{
    Registry& all = registry();
    if (!file->path().empty()) {
        const std::lock_guard qt_lock(all.qt_mutex);
        all.qt_waiting.push_back(file);
        all.qt_pending = true;
    }
    const std::lock_guard lock(all.mutex);
    const Faces* current = all.current.load(std::memory_order_relaxed);
    auto list = std::make_unique<Faces>(current ? *current : Faces{});
    const Face face{family, weight >= BOLD_FROM, italic, file.get()};
    const auto same = [&](const Face& f) {
        return f.family == face.family && f.bold == face.bold && f.italic == face.italic;
    };
    if (const auto it = std::find_if(list->begin(), list->end(), same); it != list->end()) {
        *it = face;
    } else {
        list->push_back(face);
    }
    all.files.push_back(std::move(file));
    all.current.store(list.get(), std::memory_order_release);
    all.lists.push_back(std::move(list));
}

void use_qt_font_database()
{
    Registry& all = registry();
    if (!all.qt_pending) {
        return;
    }
    const std::lock_guard lock(all.qt_mutex);
    for (const FontFilePtr& file : all.qt_waiting) {
        // A file HarfBuzz read but Qt cannot: Qt then prints with a face
        // of its own choosing, as for any family it does not know.
        QFontDatabase::addApplicationFont(qt_path(file->path()));
    }
    all.qt_waiting.clear();
    all.qt_pending = false;
}

namespace {

FontFilePtr registered_file(const QString& family, bool bold, bool italic)
{
    const Faces* faces = registry().current.load(std::memory_order_acquire);
    if (faces == nullptr) {
        return nullptr;
    }
    for (const Face& face : *faces) {
        if (face.bold == bold && face.italic == italic && face.family == family) {
            // Registered files live as long as the process: the pointer
            // shares no owner, so copies of it touch no shared count.
            return FontFilePtr(FontFilePtr(), face.file);
        }
    }
    return nullptr;
}

} // namespace

FontFilePtr registered_font_file(const QRawFont& font)
{
    return registered_file(font.familyName(), font.weight() >= BOLD_FROM, font.style() != QFont::StyleNormal);
}

FontFilePtr registered_font_file(const QFont& font)
{
    const QStringList families = font.families();
    return registered_file(families.isEmpty() ? font.family() : families.front(), font.weight() >= BOLD_FROM,
                           font.style() != QFont::StyleNormal);
}

} // namespace bornelle::services::layout
