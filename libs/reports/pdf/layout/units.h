#pragma once

namespace bornelle::services::layout {

// Every length of the layout module is in PDF points (1/72 inch).
inline constexpr double PT_PER_MM = 72.0 / 25.4;
constexpr double mm(double millimetres)
{
    return millimetres * PT_PER_MM;
}

inline constexpr double A4_WIDTH = mm(210);
inline constexpr double A4_HEIGHT = mm(297);

struct Padding {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
};

enum class HAlign { LEFT, CENTER, RIGHT };
enum class VAlign { TOP, MIDDLE, BOTTOM };

// Where something aligned by `align` starts inside a space `spare` points
// larger than itself (negative when it overflows).
constexpr double align_offset(HAlign align, double spare)
{
    return align == HAlign::CENTER ? spare / 2 : align == HAlign::RIGHT ? spare : 0;
}

constexpr double align_offset(VAlign align, double spare)
{
    return align == VAlign::MIDDLE ? spare / 2 : align == VAlign::BOTTOM ? spare : 0;
}

} // namespace bornelle::services::layout
