/*
 * Turns a report's reference and determination title into a PDF file name, and that name into a
 * path. build_pdf_filename cleans each field, puts the fields into the pattern, completes the
 * extension and then steers the result away from device names; the fields must be cleaned first
 * because fill_pattern copies them as they are. The path functions build on that name:
 * proposed_output_path only computes, and resolve_output_path adds the creation of the folder.
 * unique_pdf_path takes a ready name and looks on the disk for a free variant of it.
 */
#include "reports/output/pdf_naming.h"
#include "platform/ascii_case.h"

#include "base/core/settings.h"
#include "base/qt/qt_text.h"
#include "platform/path_text.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <variant>

namespace bornelle::services {

namespace {

namespace fs = std::filesystem;

// The characters Windows refuses in a name, control characters included.
bool is_refused(char32_t c)
{
    // All refused characters are ASCII, so the test works on UTF-8 bytes (fill_pattern) as well as
    // on UTF-16 units (sanitize_filename_part): parts of a longer character never match.
    return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' ||
           c == '*';
}

// The underscore counts as junk because refused characters at the ends have already become
// underscores when this is asked.
bool is_edge_junk(QChar c)
{
    return c == u' ' || c == u'.' || c == u'_';
}

std::string pattern_error(std::string_view pattern, std::string_view fault)
{
    return "Modèle de nom de fichier PDF invalide « " + std::string(pattern) + " » : " + std::string(fault);
}

// The cleaned values for one file name. find matches names exactly, case included, and returns a
// pointer into this object, or null for an unknown name, the empty one of "{}" included.
struct PatternFields {
    std::string requisition;
    std::string determination;
    std::string titre;
    std::string nature;

    const std::string* find(std::string_view name) const
    {
        if (name == "requisition") {
            return &requisition;
        }
        if (name == "determination") {
            return &determination;
        }
        if (name == "titre") {
            return &titre;
        }
        if (name == "nature") {
            return &nature;
        }
        return nullptr;
    }
};

// The pattern's own characters are cleaned one by one so that no pattern can
// place a file outside the target folder; the fields are cleaned already.
std::string fill_pattern(std::string_view pattern, const PatternFields& fields)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '{') {
            // Doubled braces are tested before fields, so "{{{titre}}}" reads as a literal "{",
            // the field, then a literal "}".
            if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
                out += '{';
                ++i;
                continue;
            }
            const std::size_t close = pattern.find('}', i + 1);
            const std::size_t next_open = pattern.find('{', i + 1);
            // Another "{" before the "}" means the first was never closed, as in "{a{titre}". When
            // there is no further "{", next_open is npos, the largest value, and the comparison is
            // false.
            if (close == std::string_view::npos || next_open < close) {
                throw FilenamePatternError(pattern_error(pattern, "accolade « { » sans « } » correspondante."));
            }
            const std::string_view name = pattern.substr(i + 1, close - i - 1);
            const std::string* value = fields.find(name);
            if (value == nullptr) {
                throw FilenamePatternError(pattern_error(
                    pattern, "champ inconnu « {" + std::string(name) +
                                 "} » (champs possibles : {requisition}, {determination}, {titre}, {nature})."));
            }
            out += *value;
            // The loop's own increment then steps past the closing brace.
            i = close;
        } else if (c == '}') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            throw FilenamePatternError(
                pattern_error(pattern, "accolade « } » isolée (écrire « }} » pour une accolade)."));
        } else {
            // "a/b" becomes "a_b"; bytes of accented letters are 0x80 or above and pass unchanged.
            out += is_refused(static_cast<unsigned char>(c)) ? '_' : c;
        }
    }
    return out;
}

// Matches whole stems only, in any case: "com1" is a device, "COM10", "COM0" and "CONSOLE" are
// not.
bool is_device_name(std::string_view stem)
{
    static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view name : plain) {
        if (platform::iequals_ascii(stem, name)) {
            return true;
        }
    }
    if (stem.size() < 4 ||
        !(platform::iequals_ascii(stem.substr(0, 3), "COM") || platform::iequals_ascii(stem.substr(0, 3), "LPT"))) {
        return false;
    }
    // Windows counts the superscript digits one to three (U+00B9, U+00B2,
    // U+00B3, written here in UTF-8) as port numbers too.
    const std::string_view number = stem.substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Windows opens the device, not a file, for "CON.pdf" or "nul.x.pdf": the
// part before the first dot decides, trailing spaces ignored.
std::string avoid_device_name(std::string name)
{
    // Without a dot, find gives npos and the minimum makes the whole name the stem.
    const std::size_t dot = std::min(name.find('.'), name.size());
    std::string_view stem(name.data(), dot);
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    if (is_device_name(stem)) {
        // The underscore goes right after the device name, before any trailing spaces: "nul.x.pdf"
        // becomes "nul_.x.pdf" and "CON .pdf" becomes "CON_ .pdf". stem views into name, so it
        // must not be used after this insertion.
        name.insert(stem.size(), "_");
    }
    return name;
}

// The length is tested first: on a shorter name the subtraction would wrap around and substr would
// throw.
bool ends_with_pdf(std::string_view name)
{
    return name.size() >= 4 && platform::iequals_ascii(name.substr(name.size() - 4), ".pdf");
}

// An empty pattern stands for "none given", so a caller cannot ask for an empty one.
std::string current_pattern(std::string_view pattern)
{
    if (!pattern.empty()) {
        return std::string(pattern);
    }
    return pdf_filename_pattern();
}

// when_empty replaces only a value that is empty from the start. A value that cleaning empties,
// such as "///", gets the default fallback of sanitize_filename_part, "rapport".
std::string part_or(std::string_view value, std::string_view when_empty)
{
    return sanitize_filename_part(value.empty() ? when_empty : value);
}

bool entry_exists(const fs::path& path)
{
    // symlink_status: a dangling link is an entry too; other errors throw.
    return fs::symlink_status(path).type() != fs::file_type::not_found;
}

} // namespace

std::string sanitize_filename_part(std::string_view value, std::string_view fallback)
{
    QString text = qt_text(value).trimmed();
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text) {
        const char16_t code = c.unicode();
        const bool to_underscore = is_refused(code) || code == u' ';
        if (to_underscore || code == u'_') {
            // An underscore is added only if the last character kept is not one, so "a / b" gives
            // "a_b"; underscores already in the value join the run.
            if (!cleaned.endsWith(u'_')) {
                cleaned += u'_';
            }
        } else {
            cleaned += c;
        }
    }
    // Stripping comes after the replacement, so it also removes underscores made from refused
    // characters: "/12/34." becomes "_12_34." and then "12_34".
    qsizetype begin = 0;
    qsizetype end = cleaned.size();
    while (begin < end && is_edge_junk(cleaned[begin])) {
        ++begin;
    }
    while (end > begin && is_edge_junk(cleaned[end - 1])) {
        --end;
    }
    // The fallback is returned as it is, so it must already be fit for a file name.
    if (begin == end) {
        return std::string(fallback);
    }
    return utf8_text(cleaned.mid(begin, end - begin));
}

std::string determination_slug(std::string_view title)
{
    // QString upper-cases accented letters too ("é" to "É"), which an ASCII conversion of the
    // bytes would leave alone. A title of spaces becomes underscores, which cleaning strips, so
    // the fallback applies.
    const QString upper = qt_text(title).replace(u' ', u'_').toUpper();
    return sanitize_filename_part(utf8_text(upper), "DETERMINATION");
}

// With the pattern "{requisition}_{titre}", the requisition "T 12/34" and an empty titre, the name
// is "T_12_34_sans_titre.pdf". The pattern "con" first gives "con.pdf", then "con_.pdf".
std::string build_pdf_filename(const models::CadastreInfo& cadastre, std::string_view determination,
                               std::string_view pattern)
{
    const std::string chosen = current_pattern(pattern);
    PatternFields fields;
    fields.requisition = part_or(cadastre.requisition, "sans_requisition");
    fields.determination = determination_slug(determination);
    fields.titre = part_or(cadastre.titre, "sans_titre");
    fields.nature = part_or(cadastre.nature_affaire, "affaire");
    std::string name = fill_pattern(chosen, fields);
    if (!ends_with_pdf(name)) {
        name += ".pdf";
    }
    return avoid_device_name(std::move(name));
}

std::string build_pdf_filename(const models::ParsedReport& report, std::string_view pattern)
{
    // For a concrete record the NamedReport template is a better match than the conversion back to
    // ParsedReport, so this does not call itself.
    return std::visit([&](const auto& r) { return build_pdf_filename(r, pattern); }, report);
}

fs::path unique_pdf_path(const fs::path& target_dir, std::string_view filename, std::string_view disambiguator,
                         const PathClaimed& claimed)
{
    fs::create_directories(target_dir);
    const auto is_free = [&](const fs::path& candidate) {
        // claimed may be empty, and calling an empty std::function throws, hence the test before
        // the call.
        return !entry_exists(candidate) && !(claimed && claimed(candidate));
    };
    fs::path candidate = target_dir / platform::path_from_text(filename);
    if (is_free(candidate)) {
        return candidate;
    }
    // The last dot splits the name: "a.b.pdf" gives "a.b" and ".pdf". Without a dot the whole name
    // is the stem and the extension is empty.
    const std::size_t dot = filename.rfind('.');
    std::string stem(filename.substr(0, dot));
    const std::string extension(dot == std::string_view::npos ? std::string_view{} : filename.substr(dot));
    if (!disambiguator.empty()) {
        // The stem keeps the disambiguator for the counter below: "plan.pdf" with "lot 3" is tried
        // as "plan.pdf", "plan_lot_3.pdf", "plan_lot_3_2.pdf" and so on.
        stem += "_" + sanitize_filename_part(disambiguator);
        candidate = target_dir / platform::path_from_text(stem + extension);
        if (is_free(candidate)) {
            return candidate;
        }
    }
    // There is no upper limit, so claimed must accept some name in the end.
    for (unsigned long long counter = 2;; ++counter) {
        candidate = target_dir / platform::path_from_text(stem + "_" + std::to_string(counter) + extension);
        if (is_free(candidate)) {
            return candidate;
        }
    }
}

fs::path proposed_output_path(const fs::path& html_path, const std::optional<fs::path>& output_dir,
                              const models::CadastreInfo& cadastre, std::string_view determination, bool same_directory)
{
    // same_directory wins even when an output folder is given. A bare HTML file name has an empty
    // parent, which leaves the result relative to the current folder.
    const fs::path target = (same_directory || !output_dir) ? html_path.parent_path() : *output_dir;
    return target / platform::path_from_text(build_pdf_filename(cadastre, determination));
}

fs::path resolve_output_path(const fs::path& html_path, const std::optional<fs::path>& output_dir,
                             const models::CadastreInfo& cadastre, std::string_view determination, bool same_directory)
{
    fs::path path = proposed_output_path(html_path, output_dir, cadastre, determination, same_directory);
    // An empty parent means the current folder, where there is nothing to create.
    if (!path.parent_path().empty()) {
        fs::create_directories(path.parent_path());
    }
    return path;
}

fs::path resolve_output_path(const fs::path& html_path, const std::optional<fs::path>& output_dir,
                             const models::ParsedReport& report, bool same_directory)
{
    return std::visit([&](const auto& r) { return resolve_output_path(html_path, output_dir, r, same_directory); },
                      report);
}

fs::path proposed_output_path(const fs::path& html_path, const std::optional<fs::path>& output_dir,
                              const models::ParsedReport& report, bool same_directory)
{
    return std::visit(
        [&](const auto& r) {
            // The two fields are passed separately because this function has no NamedReport
            // template: passing r would convert it back to ParsedReport and call this overload
            // again.
            return proposed_output_path(html_path, output_dir, r.cadastre, r.determination, same_directory);
        },
        report);
}

} // namespace bornelle::services
