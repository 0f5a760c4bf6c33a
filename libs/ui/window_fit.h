#pragma once

#include <QSize>

namespace bornelle::ui {

// The window's starting and smallest sizes on a screen whose available area
// (without task bars, in the window's own pixels, so after any scale
// factor) is `available`: 1200 x 920 and 980 x 700 wherever they fit with
// the window's frame, less where they do not, so the window never starts
// larger than the screen nor can be kept from fitting it.
struct WindowSizes {
    QSize initial;
    QSize minimum;
};
WindowSizes fit_window(const QSize& available);

} // namespace bornelle::ui
