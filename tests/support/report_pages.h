#pragma once

#include <string>

namespace bornelle::testing {

// A loop-closure page as tired HTML writers make it: every loop in a
// <div class="loopitem"> that is never closed, so the nesting grows by one
// level per loop. Loop n is "C{n}(A{n},B{n})" with a length of n metres and
// misclosures 0,01 / 0,02 / 1,5.
std::string unclosed_loop_items_page(int loops);

// An adjustment page whose table 4.4 (two points, P1 and P2) stands inside
// `depth` unclosed <div> elements.
std::string deeply_nested_coordinates_page(int depth);

} // namespace bornelle::testing
