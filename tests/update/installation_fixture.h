#pragma once

#include "base/core/settings.h"
#include "platform/path_text.h"
#include "tests/support/fake_processes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "update/install_layout.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace bornelle::testing {

// The data files of a sound installation's _internal folder: the settings
// and what the start-up check asks for.
inline void write_installation_data(const std::filesystem::path& internal)
{
    write_file(internal / "app" / "config" / "settings.json", "{}");
    write_file(internal / "app" / "ui" / "styles" / "app.qss", "QWidget {}");
    write_file(internal / "app" / "templates" / "fermeture_boucles.html", "<html></html>");
    write_file(internal / "app" / "ui" / "assets" / "bornelle.png", "png");
}

// A sound installation in a folder of its own, a per-user folder of its own
// and a scripted system in place of the real processes.
class Installation : public ::testing::Test {
protected:
    Installation()
    {
        write_file(update::main_exe_in(root()), "exe");
        write_installation_data(internal());
        write_file(update::updater_in(root()), "trellin program bytes");
        bornelle::services::clear_settings_cache();
        m_previous = platform::set_processes(&m_processes);
    }
    ~Installation() override
    {
        platform::set_processes(m_previous);
        bornelle::services::clear_settings_cache();
    }

    std::filesystem::path root() const { return m_install.path(); }
    std::filesystem::path internal() const { return m_install / "_internal"; }
    std::filesystem::path updates() const { return m_user / "Bornelle" / "updates"; }

    TempDir m_install;
    TempDir m_user;
    ScopedEnv m_local{"LOCALAPPDATA", platform::path_text(m_user.path())};
    ScopedEnv m_resources{"BORNELLE_RESOURCES_DIR", platform::path_text(m_install / "_internal")};
    FakeProcesses m_processes;
    platform::Processes* m_previous = nullptr;
};

} // namespace bornelle::testing
