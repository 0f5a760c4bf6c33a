#pragma once

#include "base/models/records.h"

#include <filesystem>
#include <optional>
#include <string>

namespace bornelle::services {

// %LOCALAPPDATA%/Bornelle/cadastre.json: the file that is read and written.
std::filesystem::path cadastre_path();

// ~/.bornelle/cadastre.json of earlier versions: read while the current file
// does not exist, never written.
std::filesystem::path legacy_cadastre_path();

// The remembered reference: the current file, else the legacy file, else an
// empty reference. A damaged file gives an empty reference without a word
// (the legacy file is not tried then). Never throws.
models::CadastreInfo load_cadastre();
models::CadastreInfo load_cadastre(const std::filesystem::path& current, const std::filesystem::path& legacy);

// The seven members of a JSON object in a file, or nothing when the file
// cannot be read, is longer than 1 MiB, nests deeper than 64 levels, is not
// JSON (a byte-order mark included), holds no object, or holds an array or
// an object under one of the seven members. Missing members are empty; a
// null is empty; numbers and booleans give their JSON text.
std::optional<models::CadastreInfo> read_cadastre_file(const std::filesystem::path& file);

// The file's exact text: the seven members in order, two-space indent,
// non-ASCII unescaped, no final newline.
std::string cadastre_json_text(const models::CadastreInfo& cadastre);

// Writes the reference to the current file (its folder created) through a
// temporary sibling and one rename. Throws std::filesystem::filesystem_error.
void save_cadastre(const models::CadastreInfo& cadastre);
void save_cadastre(const models::CadastreInfo& cadastre, const std::filesystem::path& file);

} // namespace bornelle::services
