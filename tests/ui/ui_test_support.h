#pragma once

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>

namespace bornelle::testing {

// A per-user folder of its own and no HTML engine on PATH, so the layout
// engine writes loop-closure PDFs in milliseconds and nothing touches $HOME.
class UiTest : public ::testing::Test {
protected:
    TempDir m_dir;
    TempDir m_empty_bin;
    ScopedEnv m_local{"LOCALAPPDATA", (m_dir / "local").string()};
    ScopedEnv m_home{"HOME", (m_dir / "home").string()};
    ScopedEnv m_path{"PATH", m_empty_bin.path().string()};
};

// Waits, running the event loop, until `done` holds or five seconds pass.
template <class F> bool wait_until(F done, int timeout_ms = 5000)
{
    return QTest::qWaitFor(done, timeout_ms);
}

} // namespace bornelle::testing
