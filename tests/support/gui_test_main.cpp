// gtest main for tests that paint text: Qt's font machinery needs a
// QGuiApplication in the process.
#include "base/qt/offscreen_platform.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    bornelle::services::use_offscreen_platform_by_default();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
