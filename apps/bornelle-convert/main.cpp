// bornelle-convert: the batch of the window program, without a window.
#include "apps/bornelle-convert/convert_options.h"
#include "apps/bornelle-convert/convert_output.h"
#include "apps/bornelle-convert/report_files.h"

#include "base/core/failure_text.h"
#include "base/core/logging.h"
#include "base/qt/offscreen_platform.h"
#include "base/qt/qt_log_bridge.h"
#include "platform/path_text.h"
#include "reports/batch/batch.h"
#include "reports/determinations/registry.h"

#include "platform/environment.h"

#include <QGuiApplication>
#include <QStringList>

#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

using namespace bornelle;

// Written from the signal handler: a lock-free atomic store.
services::CancelFlag g_cancel;

extern "C" void on_interrupt(int)
{
    g_cancel.set();
    // A second Ctrl-C stops the program at once.
    std::signal(SIGINT, SIG_DFL);
}

std::vector<std::string> arguments_utf8()
{
    std::vector<std::string> args;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) {
        args.push_back(all[i].toStdString());
    }
    return args;
}

int usage_error(const std::string& message)
{
    std::cerr << "bornelle-convert : " << message << "\n"
              << "Essayez « bornelle-convert --help » pour plus d'informations.\n";
    return 2;
}

int run(const std::vector<std::string>& args)
{
    convert::ConvertOptions options;
    models::CadastreInfo cadastre;
    std::vector<std::filesystem::path> files;
    try {
        options = convert::parse_convert_args(args);
        if (options.help) {
            std::cout << convert::usage_text();
            return 0;
        }
        if (options.version) {
            std::cout << convert::version_text();
            return 0;
        }
        cadastre = convert::resolve_cadastre(options);
        files = convert::collect_report_files(options.inputs);
    } catch (const convert::UsageError& error) {
        return usage_error(error.what());
    }
    if (files.empty()) {
        return usage_error("aucune page .htm ou .html dans les dossiers donnés");
    }

    try {
        // The log goes to its file only: standard output carries the results.
        services::configure_logging(false);
    } catch (const std::exception& error) {
        std::cerr << "bornelle-convert : journal indisponible (" << error.what() << ")\n";
    }

    try {
        // The report handlers copy their settings once, before any file.
        determinations::init_registry();
    } catch (const std::exception& error) {
        std::cerr << "bornelle-convert : " << services::failure_text(error) << "\n";
        return 1;
    }

    convert::ProgressDisplay progress(std::cerr, platform::is_terminal(2));
    services::BatchOptions batch;
    batch.determination = options.determination;
    batch.max_workers = options.workers;
    batch.cancel_event = &g_cancel;
    batch.on_progress = [&](std::size_t done, std::size_t total, const std::string& name) {
        if (g_cancel.is_set()) {
            progress.cancelling();
        }
        progress.update(done, total, name);
    };

    std::signal(SIGINT, on_interrupt);
    std::vector<services::BatchItemResult> results;
    try {
        results = services::generate_batch(files, options.out_dir, cadastre, batch);
    } catch (const std::exception& error) {
        progress.finish();
        std::cerr << "bornelle-convert : " << services::failure_text(error) << "\n";
        return 1;
    }
    std::signal(SIGINT, SIG_DFL);
    progress.finish();

    for (const services::BatchItemResult& result : results) {
        std::cout << convert::result_line(result) << "\n";
    }
    std::cout << convert::summary_line(results) << "\n" << std::flush;
    return convert::exit_code(results);
}

} // namespace

int main(int argc, char** argv)
{
    // --help, --version and a wrong option are answered before Qt starts. Read from the
    // system's argument bytes: the conversion itself reads Qt's list, which
    // on Windows comes from the wide command line.
    try {
        std::vector<std::string> raw;
        for (int i = 1; i < argc; ++i) {
            raw.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
        }
        const convert::ConvertOptions early = convert::parse_convert_args(raw);
        if (early.help) {
            std::cout << convert::usage_text();
            return 0;
        }
        if (early.version) {
            std::cout << convert::version_text();
            return 0;
        }
    } catch (const convert::UsageError& error) {
        return usage_error(error.what());
    }
    services::use_offscreen_platform_by_default();
    // Qt's own warnings would mix with the results on the terminal.
    services::send_qt_messages_to_log();
    QGuiApplication app(argc, argv);
    const int code = run(arguments_utf8());
    // Every PDF is closed and every result printed: once the log and the
    // standard streams are flushed, leaving without tearing down Qt, its
    // fonts and the caches saves a tenth of a short run.
    spdlog::shutdown();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}
