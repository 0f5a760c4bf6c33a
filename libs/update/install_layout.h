#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace bornelle::update {

// The installation's support folder: runtime libraries and data files.
inline constexpr const char* INTERNAL_DIR = "_internal";

// The folder of the running executable, absolute, links resolved.
std::filesystem::path install_root();

// The application's executable inside an installation folder, with the
// system's executable name ("Bornelle.exe" on Windows).
std::filesystem::path main_exe_in(const std::filesystem::path& root);

// The updater inside an installation folder ("updater/Trellin.exe" on
// Windows), not resolved.
std::filesystem::path updater_in(const std::filesystem::path& root);

// What a start needs of an installation, in this order: the executable, the
// _internal folder, then the files the window loads at start under
// `resources` (stylesheet, template, one of the two icons) and, when
// the installation carries a Qt platform plugin folder, a plugin in it.
// Gives (true, "ok") or (false, the message of the first thing missing).
std::pair<bool, std::string> critical_paths_ok(const std::filesystem::path& root,
                                               const std::filesystem::path& resources);

} // namespace bornelle::update
