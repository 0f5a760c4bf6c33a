// gtest main for tests of the window and its dialogs: a QApplication on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "base/qt/offscreen_platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The offscreen platform's own screen is 800 x 800; the window is tested
    // on a desktop screen where its usual sizes fit, and on smaller screens
    // through the sizes it computes for them.
    const QString screens = QStringLiteral("bornelle-screens-%1.json").arg(QCoreApplication::applicationPid());
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool configured = platform.isEmpty() || platform == "offscreen";
    // Qt splits the platform's arguments at every ":", the one of a Windows
    // drive too: the file is named relative to the temporary folder, the
    // current folder while the application starts.
    const QString previous_dir = QDir::currentPath();
    if (configured && QDir::setCurrent(QDir::tempPath())) {
        QFile file(screens);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1200,)"
                       R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            file.close();
            qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(screens).toLocal8Bit());
        }
    }
    bornelle::services::use_offscreen_platform_by_default();
    QApplication app(argc, argv);
    if (configured) {
        QFile::remove(QDir::temp().filePath(screens));
        QDir::setCurrent(previous_dir);
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    QApplication::setStyle(QStringLiteral("Fusion"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
