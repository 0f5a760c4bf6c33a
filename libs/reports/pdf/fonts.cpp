/*
 * Turns font file paths into the six faces the report layouts print with, deciding the serif side
 * and the sans side separately. build_font_roles starts from the standard names, probes the
 * configured files, gives a side that lacks them a fallback family and registers the rest through
 * register_face. Registration hands an opened file to the layout module under a family, weight and
 * slant, the same three values that FontFace::font puts into the QFont. FontRolesCache keeps the
 * first successful result, and its registry carries the faces described so far from a failed
 * attempt to the next.
 */
#include "reports/pdf/fonts.h"

#include "base/qt/qt_text.h"
#include "platform/font_folder.h"
#include "platform/path_text.h"
#include "reports/pdf/layout/font_file.h"
#include "reports/pdf/layout/text.h"

#include <QStandardPaths>
#include <QStringList>

#include <array>

namespace bornelle::services {

namespace {

FontFace standard_face(std::string name, const char* family, QFont::Weight weight, bool italic)
{
    return FontFace{std::move(name), QString::fromLatin1(family), weight, italic};
}

// The error_code overload turns a failed probe into false instead of an exception, so the file
// counts as missing. Whether it can be read as a font only shows when it is opened.
bool is_font_file(const std::filesystem::path& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Registers one file under our handle name and describes its face; the
// style comes from the role. The family is the one the file names: Qt's
// font database, which would report the same, is not started for it.
FontFace register_face(const std::filesystem::path& file, const std::string& name, QFont::Weight weight, bool italic,
                       FontRegistry& registry)
{
    layout::FontFilePtr embedded = layout::FontFile::open(file);
    if (!embedded || embedded->family().empty()) {
        // The remembered face comes back as it is, with the family read at that time; neither
        // register_font_file nor remember runs for it.
        if (std::optional<FontFace> known = registry.find(name)) {
            return *known;
        }
        throw FontRegistrationError("Police illisible : " + platform::path_text(file) + " (" + name + ")");
    }
    // The family is copied out first because the next line moves the file pointer away.
    const QString family = QString::fromStdString(embedded->family());
    layout::register_font_file(family, weight, italic, std::move(embedded));
    FontFace face{name, family, weight, italic};
    registry.remember(face);
    return face;
}

// A standard-font role printed with `file`, registered under its own family.
FontFace fallback_face(const std::filesystem::path& file, const FontFace& standard)
{
    layout::FontFilePtr embedded = layout::FontFile::open(file);
    if (!embedded) {
        // Read a moment ago: changed or removed since.
        throw FontRegistrationError("Police illisible : " + platform::path_text(file) + " (" + standard.name + ")");
    }
    const QString family = QString::fromStdString(embedded->family());
    layout::register_font_file(family, standard.weight, standard.italic, std::move(embedded));
    // The handle keeps the standard name, such as Times-Bold; only the family changes. The
    // registry is neither asked nor filled here, so an unreadable fallback file throws at each
    // attempt.
    return FontFace{standard.name, family, standard.weight, standard.italic};
}

void use_fallback_serif(FontRoles& roles, const FallbackFamily& found)
{
    roles.regular = fallback_face(found.regular, roles.regular);
    roles.bold = fallback_face(found.bold, roles.bold);
    roles.italic = fallback_face(found.italic, roles.italic);
    // Without a bold italic file the role copies the bold face, which must already have been
    // replaced above; copied earlier, it would still name the standard Times family.
    roles.serif_bold_italic =
        found.bold_italic.empty() ? roles.bold : fallback_face(found.bold_italic, roles.serif_bold_italic);
}

void use_fallback_sans(FontRoles& roles, const FallbackFamily& found)
{
    roles.sans = fallback_face(found.regular, roles.sans);
    roles.sans_bold = fallback_face(found.bold, roles.sans_bold);
}

} // namespace

// Asks for the family, weight and slant the file was registered with; the handle name plays no
// part in the request.
QFont FontFace::font(double size) const
{
    QFont font;
    font.setFamilies(QStringList{family});
    font.setWeight(weight);
    font.setItalic(italic);
    return layout::sized_font(font, size);
}

// When no bold italic file was found, serif_bold_italic is a copy of the upright bold, so a
// request for both keeps the weight and loses the slant.
FontFace FontRoles::serif_face(bool want_bold, bool want_italic) const
{
    if (want_bold && want_italic) {
        return serif_bold_italic;
    }
    return want_bold ? bold : (want_italic ? italic : regular);
}

FontFace FontRoles::sans_face(bool want_bold, bool) const
{
    return want_bold ? sans_bold : sans;
}

// build_font_roles overwrites these families on both sides or throws; for a fallback side the
// name, weight and slant set here live on.
FontRoles fallback_font_roles()
{
    FontRoles roles;
    roles.regular = standard_face("Times-Roman", "Times", QFont::Normal, false);
    roles.bold = standard_face("Times-Bold", "Times", QFont::Bold, false);
    roles.italic = standard_face("Times-Italic", "Times", QFont::Normal, true);
    roles.serif_bold_italic = standard_face("Times-BoldItalic", "Times", QFont::Bold, true);
    roles.sans = standard_face("Helvetica", "Helvetica", QFont::Normal, false);
    roles.sans_bold = standard_face("Helvetica-Bold", "Helvetica", QFont::Bold, false);
    return roles;
}

// The values follow the field order of FontSources, and the six paths share one type, so a swapped
// pair would compile and print the wrong face. Nothing is probed here.
FontSources FontSources::windows_files(const std::filesystem::path& folder)
{
    return FontSources{folder / "times.ttf", folder / "timesbd.ttf", folder / "timesi.ttf", folder / "timesbi.ttf",
                       folder / "arial.ttf", folder / "arialbd.ttf", FallbackSearch()};
}

FontSources FontSources::liberation_files(const std::filesystem::path& folder)
{
    return FontSources{folder / "LiberationSerif-Regular.ttf",
                       folder / "LiberationSerif-Bold.ttf",
                       folder / "LiberationSerif-Italic.ttf",
                       folder / "LiberationSerif-BoldItalic.ttf",
                       folder / "LiberationSans-Regular.ttf",
                       folder / "LiberationSans-Bold.ttf",
                       FallbackSearch()};
}

FontSources default_font_sources()
{
    if (const std::optional<std::filesystem::path> folder = platform::windows_font_folder()) {
        return FontSources::windows_files(*folder);
    }
    // Debian's fonts-liberation2, then the older fonts-liberation, in every
    // XDG data folder (the user's first).
    static constexpr std::array<const char*, 4> SUBFOLDERS = {"fonts/truetype/liberation2", "fonts/truetype/liberation",
                                                              "fonts/liberation2", "fonts/liberation"};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char* sub : SUBFOLDERS) {
            const std::filesystem::path folder = std::filesystem::path(data.toStdU16String()) / sub;
            FontSources sources = FontSources::liberation_files(folder);
            // One regular face settles the folder, and sides are not combined across folders: if
            // this one holds only the serif files, its sans side counts as missing even when a
            // later folder has it.
            if (is_font_file(sources.serif) || is_font_file(sources.sans)) {
                return sources;
            }
        }
    }
    // These paths need not exist: build_font_roles probes them and sends a side without files to
    // the fallback search.
    return FontSources::liberation_files("/usr/share/fonts/truetype/liberation2");
}

FontSources system_font_sources()
{
    FontSources sources = default_font_sources();
    sources.fallback = FallbackSearch::system();
    return sources;
}

std::optional<FontFace> FontRegistry::find(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_faces.find(name);
    if (it == m_faces.end()) {
        return std::nullopt;
    }
    return it->second;
}

void FontRegistry::remember(const FontFace& face)
{
    std::lock_guard lock(m_mutex);
    m_faces[face.name] = face;
}

FontRoles build_font_roles(const FontSources& sources, FontRegistry& registry)
{
    FontRoles roles = fallback_font_roles();
    // With the regular and bold files present but the italic absent, this is false and the whole
    // serif side goes to the fallback family, rather than mixing two families.
    const bool serif_files =
        is_font_file(sources.serif) && is_font_file(sources.serif_bold) && is_font_file(sources.serif_italic);
    const bool sans_files = is_font_file(sources.sans) && is_font_file(sources.sans_bold);
    if (!serif_files || !sans_files) {
        const FallbackFamilies found = find_fallback_families(sources.fallback);
        // Both missing sides are checked before any file is registered, so a throw here leaves
        // nothing half registered. When neither side has a family, the message is about the serif
        // one.
        if (!serif_files && !found.serif) {
            throw FontRegistrationError(no_fallback_family_message(sources.fallback.serif_families, true));
        }
        if (!sans_files && !found.sans) {
            throw FontRegistrationError(no_fallback_family_message(sources.fallback.sans_families, false));
        }
        if (!serif_files) {
            use_fallback_serif(roles, *found.serif);
        }
        if (!sans_files) {
            use_fallback_sans(roles, *found.sans);
        }
    }
    if (serif_files) {
        roles.regular = register_face(sources.serif, "BornelleSerif", QFont::Normal, false, registry);
        roles.bold = register_face(sources.serif_bold, "BornelleSerif-Bold", QFont::Bold, false, registry);
        roles.italic = register_face(sources.serif_italic, "BornelleSerif-Italic", QFont::Normal, true, registry);
        // Only absence is forgiven here: a bold italic file that exists but cannot be read goes
        // through register_face and may throw.
        roles.serif_bold_italic =
            is_font_file(sources.serif_bold_italic)
                ? register_face(sources.serif_bold_italic, "BornelleSerif-BoldItalic", QFont::Bold, true, registry)
                : roles.bold;
    }
    if (sans_files) {
        roles.sans = register_face(sources.sans, "BornelleSans", QFont::Normal, false, registry);
        roles.sans_bold = register_face(sources.sans_bold, "BornelleSans-Bold", QFont::Bold, false, registry);
    }
    return roles;
}

const FontRoles& FontRolesCache::get(const std::function<FontSources()>& sources)
{
    // One build at a time: the file probes and the registration.
    std::lock_guard guard(m_mutex);
    // A throwing build leaves m_roles null, while m_registry keeps the faces remembered before the
    // throw. Once set, m_roles is not replaced, so the returned reference holds as long as the
    // cache lives.
    if (!m_roles) {
        m_roles = std::make_unique<const FontRoles>(build_font_roles(sources(), m_registry));
    }
    return *m_roles;
}

const FontRoles& register_fonts()
{
    static FontRolesCache cache;
    return cache.get(system_font_sources);
}

} // namespace bornelle::services
