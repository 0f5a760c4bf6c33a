#pragma once

#include "base/models/errors.h"
#include "base/models/records.h"

#include <concepts>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bornelle::services {

// The file-name pattern names an unknown field or has unbalanced braces. It
// stops the production of the PDF, hence a PdfGenerationError: callers that
// show PDF failures show this one as well.
class FilenamePatternError : public models::PdfGenerationError {
public:
    using models::PdfGenerationError::PdfGenerationError;
};

// Anything with a land-registry reference and a determination title: both
// report records qualify.
template <class R>
concept NamedReport = requires(const R& report)
{
    {
        report.cadastre
        } -> std::convertible_to<const models::CadastreInfo&>;
    {
        report.determination
        } -> std::convertible_to<std::string_view>;
};

// One part of a file name: trimmed, characters Windows refuses and spaces
// made "_", runs of "_" reduced, " ._" stripped at both ends; `fallback`
// when nothing is left. Accents and case are kept.
std::string sanitize_filename_part(std::string_view value, std::string_view fallback = "rapport");

// A determination title as an upper-case name part ("1ere DETERMINATION" ->
// "1ERE_DETERMINATION"); "DETERMINATION" when nothing is left.
std::string determination_slug(std::string_view title);

// The PDF file name for a reference and a determination title, from
// `pattern`, or the setting pdf_filename_pattern when `pattern` is empty, or
// the default pattern when both are empty. Fields: {requisition},
// {determination}, {titre}, {nature}; "{{" and "}}" are literal braces.
// Characters of the pattern's own text that cannot stand in a file name
// (folder separators included) become "_", a Windows device name as stem
// gets "_" appended, and ".pdf" is appended unless the name ends with it in
// any case. Throws FilenamePatternError for an unknown field or unbalanced
// braces.
std::string build_pdf_filename(const models::CadastreInfo& cadastre, std::string_view determination,
                               std::string_view pattern = {});

template <NamedReport R> std::string build_pdf_filename(const R& report, std::string_view pattern = {})
{
    return build_pdf_filename(report.cadastre, report.determination, pattern);
}

std::string build_pdf_filename(const models::ParsedReport& report, std::string_view pattern = {});

// Tells whether a path is already promised to another writer although
// nothing may exist there yet.
using PathClaimed = std::function<bool(const std::filesystem::path&)>;

// A path in `target_dir` (created with its parents) where no entry of any
// kind exists and that `claimed` does not report: the name itself, then the
// stem with "_" and the cleaned disambiguator, then "_2", "_3", ... on the
// last stem tried. Only looks: another writer may take the name before the
// caller writes it, unless the caller serialises its own claims.
std::filesystem::path unique_pdf_path(const std::filesystem::path& target_dir, std::string_view filename,
                                      std::string_view disambiguator = {}, const PathClaimed& claimed = {});

// The PDF path of the single-file flow: in the HTML file's folder when
// `same_directory` is set or no output folder is given, else in
// `output_dir`; the folder is created. An existing file there is the
// caller's to handle.
std::filesystem::path resolve_output_path(const std::filesystem::path& html_path,
                                          const std::optional<std::filesystem::path>& output_dir,
                                          const models::CadastreInfo& cadastre, std::string_view determination,
                                          bool same_directory = true);

template <NamedReport R>
std::filesystem::path resolve_output_path(const std::filesystem::path& html_path,
                                          const std::optional<std::filesystem::path>& output_dir, const R& report,
                                          bool same_directory = true)
{
    return resolve_output_path(html_path, output_dir, report.cadastre, report.determination, same_directory);
}

std::filesystem::path resolve_output_path(const std::filesystem::path& html_path,
                                          const std::optional<std::filesystem::path>& output_dir,
                                          const models::ParsedReport& report, bool same_directory = true);

// The path resolve_output_path would give, without creating anything: a
// proposal shown while the user types must leave the disk alone.
std::filesystem::path proposed_output_path(const std::filesystem::path& html_path,
                                           const std::optional<std::filesystem::path>& output_dir,
                                           const models::CadastreInfo& cadastre, std::string_view determination,
                                           bool same_directory = true);
std::filesystem::path proposed_output_path(const std::filesystem::path& html_path,
                                           const std::optional<std::filesystem::path>& output_dir,
                                           const models::ParsedReport& report, bool same_directory = true);

} // namespace bornelle::services
