/*
 * Loads Qt's French texts from the resources folder and installs them on the application, or logs
 * a warning and returns null.
 */
#include "ui/qt_translation.h"

#include "base/core/app_paths.h"
#include "base/core/logging.h"
#include "base/qt/qt_text.h"
#include "platform/path_text.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace bornelle::ui {

QTranslator* install_qt_translation()
{
    const std::filesystem::path file = services::resources_dir() / "app" / "translations" / "qtbase_fr.qm";
    // The application must already exist, as it becomes the parent; on failure the unique_ptr
    // still deletes the translator.
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(services::qt_path(file)) || !QCoreApplication::installTranslator(translator.get())) {
        services::get_logger("ui")->warn("Traduction de Qt introuvable ou illisible : {}", platform::path_text(file));
        return nullptr;
    }
    return translator.release(); // the application owns it
}

} // namespace bornelle::ui
