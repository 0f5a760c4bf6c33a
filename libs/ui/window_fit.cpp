#include "ui/window_fit.h"

#include <algorithm>

namespace bornelle::ui {

namespace {

constexpr QSize PREFERRED{1200, 920};
constexpr QSize SMALLEST{980, 700};
// Title bar and borders that the window manager adds around the window;
// the sizes above are of the inside.
constexpr QSize FRAME{16, 40};

} // namespace

WindowSizes fit_window(const QSize& available)
{
    const QSize room = (available - FRAME).expandedTo(QSize(1, 1));
    WindowSizes sizes;
    sizes.minimum = SMALLEST.boundedTo(room);
    sizes.initial = PREFERRED.boundedTo(room);
    return sizes;
}

} // namespace bornelle::ui
