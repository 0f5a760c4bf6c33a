#pragma once

#include "platform/environment.h"
#include "platform/path_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bornelle::testing {

// A per-user folder of its own and no HTML engine on PATH, so the layout
// engine writes loop-closure PDFs in milliseconds and nothing touches the
// real home folder.
class UiTest : public ::testing::Test {
protected:
    TempDir m_dir;
    TempDir m_empty_bin;
    ScopedEnv m_local{"LOCALAPPDATA", platform::path_text(m_dir / "local")};
    ScopedHome m_home{m_dir / "home"};
    // The PATH before the test's: where the build machine's tools are found.
    const std::optional<std::string> m_tools_path = platform::get_env("PATH");
    ScopedEnv m_path{"PATH", platform::path_text(m_empty_bin.path())};
};

// Waits, running the event loop, until `done` holds or five seconds pass.
template <class F> bool wait_until(F done, int timeout_ms = 5000)
{
    return QTest::qWaitFor(done, timeout_ms);
}

// A UiTest with the window's batch fixtures at hand.
class WindowTest : public UiTest {
protected:
    // The files of a batch, copies of one fixture in a folder of the test.
    std::vector<std::filesystem::path> copies(const char* name, int n)
    {
        std::vector<std::filesystem::path> out;
        for (int i = 0; i < n; ++i) {
            const std::filesystem::path p = m_dir / "in" / (std::to_string(i) + "_" + name);
            std::filesystem::create_directories(p.parent_path());
            std::filesystem::copy_file(fixture(std::string("batch/") + name), p,
                                       std::filesystem::copy_options::overwrite_existing);
            out.push_back(p);
        }
        return out;
    }

    // Until the window has no operation and no worker thread left.
    template <class Window> bool wait_idle(Window& w)
    {
        return wait_until([&] { return !w.busy() && w.current_thread() == nullptr; });
    }
};

// True when all of `widget` shows: it and its parents are visible and no
// parent (a scroll area's viewport among them) cuts any of it off.
inline bool shown_whole(const QWidget* widget)
{
    if (!widget->isVisible()) {
        return false;
    }
    const QWidget* window = widget->window();
    const QRect whole(widget->mapTo(window, QPoint(0, 0)), widget->size());
    QRect left = whole;
    for (const QWidget* p = widget->parentWidget(); p != nullptr; p = p->parentWidget()) {
        left &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        if (p == window) {
            break;
        }
    }
    return left == whole;
}

} // namespace bornelle::testing
