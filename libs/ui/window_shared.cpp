/*
 * Converts between determinations and what the main window shows: each combo entry pairs a visible
 * label with the determination's value, and lookups go by that value, so a label can be reworded
 * without breaking them.
 */
#include "ui/window_shared.h"

#include "base/qt/qt_text.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace bornelle::ui::window {

using models::DeterminationType;
using services::qt_text;

std::shared_ptr<spdlog::logger> logger()
{
    return services::get_logger("ui");
}

QString label_of(DeterminationType d)
{
    return qt_text(models::determination_label(d));
}

QString file_name(const std::filesystem::path& path)
{
    return services::qt_path(path.filename());
}

void fill_determinations(QComboBox* combo)
{
    for (DeterminationType d : models::ALL_DETERMINATIONS) {
        combo->addItem(label_of(d), qt_text(models::determination_value(d)));
    }
}

std::optional<DeterminationType> determination_at(const QComboBox* combo, int index)
{
    // A combo without a selection has index -1, which gives no determination.
    if (index < 0) {
        return std::nullopt;
    }
    return models::coerce_determination(services::utf8_text(combo->itemData(index).toString()));
}

void select_quietly(QComboBox* combo, DeterminationType d)
{
    const int index = combo->findData(qt_text(models::determination_value(d)));
    // findData gives -1 for a value the combo does not hold; the current choice then stays.
    if (index >= 0) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    }
}

} // namespace bornelle::ui::window
