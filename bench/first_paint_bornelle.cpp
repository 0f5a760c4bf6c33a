// The Bornelle start as the program does it (logging, settings, report
// handlers, icon, stylesheet, saved reference, window), quitting on the
// window's first paint. Compare with first_paint_bare.
#include "apps/bornelle/early_args.h"
#include "base/core/app_paths.h"
#include "base/core/logging.h"
#include "base/core/settings.h"
#include "base/identity/identity.h"
#include "bench/paint_clock.h"
#include "platform/path_text.h"
#include "reports/determinations/registry.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>

namespace {

class QuitOnFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            print_first_paint_clock();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    bornelle::services::configure_logging();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(bornelle::APP_NAME));
    QApplication::setApplicationVersion(QString::fromUtf8(bornelle::APP_VERSION));
    QApplication::setStyle(QString::fromUtf8(bornelle::WIDGET_STYLE));
    QIcon icon;
    if (auto file = bornelle::find_app_icon(bornelle::services::resources_dir())) {
        icon = QIcon(QString::fromUtf8(platform::path_text(*file)));
        QApplication::setWindowIcon(icon);
    }
    bornelle::services::ensure_settings_loaded();
    bornelle::determinations::init_registry();
    bornelle::ui::MainWindow window;
    window.setWindowIcon(icon);
    QuitOnFirstPaint filter;
    // The central widget paints the first pixels of the page.
    window.centralWidget()->installEventFilter(&filter);
    window.show();
    return QApplication::exec();
}
