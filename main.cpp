// Entry point of the window program: picks the kind of run, then brings the
// interactive application up in a fixed order.

#include "app/determinations/registry.h"
#include "app/services/core/app_paths.h"
#include "app/services/core/logging.h"
#include "app/services/core/settings.h"
#include "app/ui/deferred_steps.h"
#include "app/ui/main_window.h"
#include "platform/path_text.h"
#include "startup/early_args.h"
#include "startup/identity.h"

#include <QApplication>
#include <QIcon>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using bornelle::services::get_logger;

// Exit code of a run that cannot go on (bad settings, a smoke test this
// build cannot perform).
constexpr int EXIT_START_FAILED = 1;

int run_smoke_test(const std::optional<std::string>& expected_version)
{
    // The installation check arrives with the update client; until then a
    // smoke-test run must not report success to the updater.
    get_logger("startup")->error("Smoke-test non disponible dans cette version (version attendue : {})",
                                 expected_version.value_or("aucune"));
    return EXIT_START_FAILED;
}

// The settings are needed by everything after this point; a broken base file
// ends the start with a message that names the file.
bool settings_load_ok()
{
    try {
        bornelle::services::load_settings();
        return true;
    } catch (const bornelle::services::SettingsError& e) {
        get_logger("startup")->critical("{}", e.what());
        std::fprintf(stderr, "Bornelle : %s\n", e.what());
        return false;
    }
}

// Seam for the damaged-installation check of the update client.
bool check_and_handle_broken_install()
{
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> args(argv, argv + argc);
    const bornelle::EarlyOptions options = bornelle::_parse_early_args(args);

    try {
        bornelle::services::configure_logging();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Bornelle : impossible d'ouvrir le journal : %s\n", e.what());
        return EXIT_START_FAILED;
    }

    if (options.smoke_requested) {
        return run_smoke_test(options.expected_version);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(bornelle::APP_NAME));
    QApplication::setApplicationVersion(QString::fromUtf8(bornelle::APP_VERSION));
    QApplication::setOrganizationName(QString::fromUtf8(bornelle::ORGANIZATION_NAME));
    QApplication::setStyle(QString::fromUtf8(bornelle::WIDGET_STYLE));

    auto log = get_logger("startup");
    log->info("Démarrage de {} {}", bornelle::APP_NAME, bornelle::APP_VERSION);

    QIcon icon;
    if (auto file = bornelle::find_app_icon(bornelle::services::resources_dir())) {
        icon = QIcon(QString::fromUtf8(platform::path_text(*file)));
        QApplication::setWindowIcon(icon);
    }

    if (!settings_load_ok()) {
        return EXIT_START_FAILED;
    }
    // The report handlers copy their settings now, once for the whole run.
    bornelle::determinations::init_registry();

    if (!check_and_handle_broken_install()) {
        return EXIT_START_FAILED;
    }

    bornelle::ui::MainWindow window;
    if (!icon.isNull()) {
        window.setWindowIcon(icon);
    }
    window.show();

    // Each fires once, after the window has painted.
    QTimer::singleShot(600, &window, [&window] { bornelle::ui::maybe_show_announcement(window); });
    QTimer::singleShot(800, &window, [&window] { bornelle::ui::maybe_offer_update(window); });

    return QApplication::exec();
}
