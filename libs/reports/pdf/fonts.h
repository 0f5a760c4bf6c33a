#pragma once

#include "base/models/errors.h"
#include "reports/pdf/fallback_faces.h"

#include <QFont>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace bornelle::services {

// One face as the layout engine finds it: our handle name and the Qt font
// that prints with it.
struct FontFace {
    std::string name; // "BornelleSerif-Bold", or a standard font name such as "Times-Bold"
    QString family;
    QFont::Weight weight = QFont::Normal;
    bool italic = false;

    // This face at `size` points, ready for the layout module.
    QFont font(double size) const;
    bool operator==(const FontFace&) const = default;
};

// The five roles the layouts ask for, and how the serif and sans families
// resolve a bold or italic request inside a text run.
struct FontRoles {
    FontFace regular;
    FontFace bold;
    FontFace italic;
    FontFace sans;
    FontFace sans_bold;
    FontFace serif_bold_italic; // bold italic of the serif family

    FontFace serif_face(bool want_bold, bool want_italic) const;
    FontFace sans_face(bool want_bold, bool want_italic) const; // no slanted sans face
    bool operator==(const FontRoles&) const = default;
};

// The standard-font roles by name (Times-Roman … Helvetica-Bold), with Qt's
// Times and Helvetica as their families. build_font_roles prints them with
// the files of a fallback family instead.
FontRoles fallback_font_roles();

// A font file exists but cannot be registered (damaged, unreadable), or a
// side needs a fallback family and none is found as embeddable files.
class FontRegistrationError : public models::BornelleError {
public:
    using models::BornelleError::BornelleError;
};

// Where the six font files are; a file that does not exist is missing.
struct FontSources {
    std::filesystem::path serif;             // times.ttf
    std::filesystem::path serif_bold;        // timesbd.ttf
    std::filesystem::path serif_italic;      // timesi.ttf
    std::filesystem::path serif_bold_italic; // timesbi.ttf
    std::filesystem::path sans;              // arial.ttf
    std::filesystem::path sans_bold;         // arialbd.ttf
    // Where a side whose files are missing finds its faces (no folder
    // unless given).
    FallbackSearch fallback;

    // The Windows file names inside `folder`.
    static FontSources windows_files(const std::filesystem::path& folder);
    // The metric-compatible Liberation file names inside `folder`.
    static FontSources liberation_files(const std::filesystem::path& folder);
};

// C:\Windows\Fonts on Windows; elsewhere the Liberation faces found in the
// system's font folders.
FontSources default_font_sources();
// The same, with the fallback families searched in the system's font folders.
FontSources system_font_sources();

// The faces registered so far, by handle name: a damaged file is forgiven
// when its name is already known. Thread-safe.
class FontRegistry {
public:
    std::optional<FontFace> find(const std::string& name) const;
    void remember(const FontFace& face);

private:
    mutable std::mutex m_mutex;
    std::map<std::string, FontFace> m_faces;
};

// Registers what `sources` hold and builds the roles, without any caching:
// the three serif files all or nothing (the bold italic optional), the two
// sans files both or nothing. A side without its files keeps the standard
// names and prints with the first fallback family found. Throws
// FontRegistrationError for a file that exists but cannot be registered,
// unless `registry` already knows its name, and for a side that finds no
// fallback family (the message names the families and the remedy).
FontRoles build_font_roles(const FontSources& sources, FontRegistry& registry);

// Roles built once and then kept: the first successful get() builds them
// from the sources it is given (found only then), under a lock that also
// covers the file probes; later calls return them and read no file. A
// failed build is not kept, so the next call goes through every step again.
class FontRolesCache {
public:
    const FontRoles& get(const std::function<FontSources()>& sources);

private:
    std::mutex m_mutex;
    std::unique_ptr<const FontRoles> m_roles;
    FontRegistry m_registry;
};

// The process-wide roles from system_font_sources(), safe from any thread.
// Throws FontRegistrationError for a damaged font file.
const FontRoles& register_fonts();

} // namespace bornelle::services
