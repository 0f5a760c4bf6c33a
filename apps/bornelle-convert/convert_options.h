#pragma once

#include "base/models/determination.h"
#include "base/models/records.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bornelle::convert {

// A wrong command line; what() is the French message for the user. The
// program then exits with code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Files converted at the same time unless --workers says otherwise: one per
// core, at most MAX_DEFAULT_WORKERS (past that the disk, not the processor,
// sets the pace), at least one.
inline constexpr int MAX_DEFAULT_WORKERS = 8;
int default_workers();

inline constexpr const char* CONVERT_PROGRAM_NAME = "bornelle-convert";

struct ConvertOptions {
    bool help = false;
    bool version = false;
    std::optional<models::DeterminationType> determination; // absent: automatic
    std::optional<std::filesystem::path> cadastre_file;     // absent: the remembered reference
    // Fields given one by one, in the order met; each replaces its field.
    std::vector<std::pair<std::string models::CadastreInfo::*, std::string>> cadastre_fields;
    std::filesystem::path out_dir = ".";
    int workers = default_workers();
    std::vector<std::filesystem::path> inputs;
};

// The arguments after the program's name, as UTF-8 texts. Accepts
// "--name value" and "--name=value"; "--" ends the options. Throws
// UsageError.
ConvertOptions parse_convert_args(const std::vector<std::string>& args);

// The --help text.
std::string usage_text();
// The --version line: "bornelle-convert {version}".
std::string version_text();

// The reference for every file: the --cadastre file or the remembered one,
// then the fields given on the command line. Throws UsageError when the
// --cadastre file cannot be read as a JSON object.
models::CadastreInfo resolve_cadastre(const ConvertOptions& options);

} // namespace bornelle::convert
