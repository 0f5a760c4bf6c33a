#include "update/install_layout.h"

#include "platform/environment.h"
#include "platform/executable_name.h"
#include "platform/path_text.h"

#include <system_error>

namespace fs = std::filesystem;

namespace bornelle::update {

namespace {

bool is_file(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool is_folder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool holds_a_file(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_file(it->path())) {
            return true;
        }
    }
    return false;
}

} // namespace

fs::path install_root()
{
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(platform::executable_dir(), ec);
    return ec ? platform::executable_dir() : dir;
}

fs::path main_exe_in(const fs::path& root)
{
    return root / platform::executable_name("Bornelle");
}

fs::path updater_in(const fs::path& root)
{
    return root / "updater" / platform::executable_name("Trellin");
}

std::pair<bool, std::string> critical_paths_ok(const fs::path& root, const fs::path& resources)
{
    const fs::path main = main_exe_in(root);
    if (!is_file(main)) {
        return {false, "Exe manquant : " + platform::path_text(main)};
    }
    const fs::path internal = root / INTERNAL_DIR;
    if (!is_folder(internal)) {
        return {false, "Dossier _internal manquant : " + platform::path_text(internal)};
    }
    // The settings file is the smoke test's own check, with its own code.
    const fs::path files[] = {
        resources / "app" / "ui" / "styles" / "app.qss",
        resources / "app" / "templates" / "fermeture_boucles.html",
    };
    for (const fs::path& file : files) {
        if (!is_file(file)) {
            return {false, "Fichier manquant : " + platform::path_text(file)};
        }
    }
    const fs::path icons = resources / "app" / "ui" / "assets";
    if (!is_file(icons / "bornelle.ico") && !is_file(icons / "bornelle.png")) {
        return {false, "Icone manquante : " + platform::path_text(icons / "bornelle.png")};
    }
    // Only an installation that carries its own Qt has this folder; a system
    // Qt brings its plugins itself.
    const fs::path plugins = internal / "platforms";
    if (is_folder(plugins) && !holds_a_file(plugins)) {
        return {false, "Plugin Qt manquant : " + platform::path_text(plugins)};
    }
    return {true, "ok"};
}

} // namespace bornelle::update
