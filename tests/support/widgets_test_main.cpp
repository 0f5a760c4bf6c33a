// gtest main for tests of the window and its dialogs: a QApplication on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "app/services/qt/offscreen_platform.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    bornelle::services::use_offscreen_platform_by_default();
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
