// Entry point of the window program: picks the kind of run, then brings the
// interactive application up in a fixed order.

#include "apps/bornelle/early_args.h"
#include "base/core/app_paths.h"
#include "base/core/logging.h"
#include "base/core/settings.h"
#include "base/identity/identity.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "platform/process_id.h"
#include "reports/determinations/registry.h"
#include "ui/deferred_steps.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/qt_translation.h"
#include "ui/test_seam.h"
#include "update/health_check.h"
#include "update/install_layout.h"
#include "update/smoke_test.h"
#include "update/update_outcome.h"
#include "update/updater_launch.h"

#include <QApplication>
#include <QIcon>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using bornelle::services::get_logger;

// Exit code of a run that cannot go on (bad settings, a damaged
// installation, a repair handed to the updater).
constexpr int EXIT_START_FAILED = 1;

// The settings are needed by everything after this point; a broken base file
// ends the start with a message that names the file, on screen too: a
// program started from its icon has nobody reading its standard error.
bool settings_load_ok()
{
    try {
        bornelle::services::ensure_settings_loaded();
        return true;
    } catch (const bornelle::services::SettingsError& e) {
        get_logger("startup")->critical("{}", e.what());
        std::fprintf(stderr, "Bornelle : %s\n", e.what());
        bornelle::ui::critical(nullptr, QStringLiteral("Démarrage impossible"),
                               QStringLiteral("Bornelle ne peut pas démarrer : ses paramètres sont illisibles.\n\n") +
                                   QString::fromUtf8(e.what()) +
                                   QStringLiteral("\n\nRéinstallez Bornelle si le problème persiste."));
        return false;
    }
}

// The damaged-installation check, with the application's message dialogs.
bool check_and_handle_broken_install()
{
    const auto text = [](const std::string& utf8) { return QString::fromUtf8(utf8); };
    bornelle::update::HealthCheckUi ui;
    ui.ask_yes_no = [&](const std::string& title, const std::string& message) {
        return bornelle::ui::ask_yes_no(nullptr, text(title), text(message));
    };
    ui.show_error = [&](const std::string& title, const std::string& message) {
        bornelle::ui::critical(nullptr, text(title), text(message));
    };
    ui.show_information = [&](const std::string& title, const std::string& message) {
        bornelle::ui::information(nullptr, text(title), text(message));
    };
    ui.request_quit = [] { QCoreApplication::quit(); };

    bornelle::update::HealthCheckContext context;
    context.root = bornelle::update::install_root();
    context.resources = bornelle::services::resources_dir();
    context.app_pid = static_cast<std::int64_t>(platform::current_process_id());
    context.wait_ready = [](const std::filesystem::path& job, const std::string& job_id,
                            platform::ChildProcess* updater) {
        return bornelle::update::wait_for_updater_ready(job, job_id, updater);
    };
    context.smoke_test = [&context](const std::string& expect_version) {
        return bornelle::update::run_smoke_test(expect_version, bornelle::APP_VERSION, context.root, context.resources);
    };
    return bornelle::update::check_and_handle_broken_install(ui, context);
}

int run_program(int argc, char* argv[])
{
    std::vector<std::string> args(argv, argv + argc);
    const bornelle::EarlyOptions options = bornelle::_parse_early_args(args);
    const std::vector<std::string> own_args(args.empty() ? args.end() : args.begin() + 1, args.end());
    bornelle::ui::record_test_event("start", {{"version", bornelle::APP_VERSION}, {"args", own_args}});

    // Answered before the log, the settings or Qt: no display is needed.
    if (options.version_requested) {
        std::printf("%s %s\n", bornelle::APP_NAME, bornelle::APP_VERSION);
        return 0;
    }

    try {
        bornelle::services::configure_logging();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Bornelle : impossible d'ouvrir le journal : %s\n", e.what());
        return EXIT_START_FAILED;
    }

    if (options.smoke_requested) {
        const int code =
            bornelle::update::run_smoke_test(options.expected_version, bornelle::APP_VERSION,
                                             bornelle::update::install_root(), bornelle::services::resources_dir());
        bornelle::ui::record_test_event("smoke", {{"code", code}});
        return code;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(bornelle::APP_NAME));
    QApplication::setApplicationVersion(QString::fromUtf8(bornelle::APP_VERSION));
    QApplication::setOrganizationName(QString::fromUtf8(bornelle::ORGANIZATION_NAME));
    QApplication::setStyle(QString::fromUtf8(bornelle::WIDGET_STYLE));
    bornelle::ui::install_qt_translation(); // before any dialog, the repair questions included
    bornelle::ui::start_test_seam();

    auto log = get_logger("startup");
    log->info("Démarrage de {} {}", bornelle::APP_NAME, bornelle::APP_VERSION);

    QIcon icon;
    if (auto file = bornelle::find_app_icon(bornelle::services::resources_dir())) {
        icon = QIcon(QString::fromUtf8(platform::path_text(*file)));
        QApplication::setWindowIcon(icon);
    }

    // Before the settings: a damaged installation may have lost them, and
    // only the check can repair it.
    if (!check_and_handle_broken_install()) {
        return EXIT_START_FAILED;
    }

    if (!settings_load_ok()) {
        return EXIT_START_FAILED;
    }
    // The report handlers copy their settings now, once for the whole run.
    bornelle::determinations::init_registry();

    // What the updater did since the last start, told once.
    if (auto notice = bornelle::update::take_outcome_notice()) {
        bornelle::ui::information(nullptr, QStringLiteral("Mise a jour"), QString::fromUtf8(*notice));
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

} // namespace

int main(int argc, char* argv[])
{
    const int code = run_program(argc, argv);
    bornelle::ui::record_test_event("exit", {{"code", code}});
    return code;
}
