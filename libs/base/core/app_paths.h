#pragma once

#include <filesystem>

namespace bornelle::services {

// The folder of the installed data files (settings, icons, templates,
// styles): the installation's _internal folder when it holds them, else the
// executable's folder (a build tree). BORNELLE_RESOURCES_DIR replaces it, so
// that tests and tools built elsewhere can point at a build tree.
std::filesystem::path resources_dir();

// app/config/settings.json under the resources folder.
std::filesystem::path settings_path();

// settings.override.json in the per-user folder.
std::filesystem::path settings_override_path();

} // namespace bornelle::services
