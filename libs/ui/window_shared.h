#pragma once

#include "base/core/failure_text.h"
#include "base/core/logging.h"
#include "base/models/determination.h"
#include "base/qt/qt_text.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QString>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

class QComboBox;
class QWidget;

// What the main window's source files and its jobs list share.
namespace bornelle::ui::window {

inline const QString TABLE_EMPTY_TEXT = QStringLiteral("Importez un HTML pour prévisualiser.");

std::shared_ptr<spdlog::logger> logger();

QString label_of(models::DeterminationType d);
QString file_name(const std::filesystem::path& path);

// The ten determinations, in their declaration order, each carrying its value.
void fill_determinations(QComboBox* combo);
std::optional<models::DeterminationType> determination_at(const QComboBox* combo, int index);
// Selects without telling the combo's listeners.
void select_quietly(QComboBox* combo, models::DeterminationType d);

// Runs a handler and shows any failure it lets out: an exception leaving a
// Qt slot would end the program.
template <class F> void guarded(MainWindow* main_window, F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        services::log_failure(*logger(), spdlog::level::err, "Erreur inattendue de la fenêtre", e);
        const QString message = services::qt_text(services::failure_text(e));
        main_window->_update_status(message, false);
        critical(main_window, QStringLiteral("Erreur"), message);
    } catch (...) {
        logger()->error("Erreur inattendue de la fenêtre");
    }
}

} // namespace bornelle::ui::window
