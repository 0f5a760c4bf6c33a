#pragma once

#include <string_view>

namespace bornelle::services {

// Display names of the two PDF engines, shown to the user as "Moteur PDF : {engine}".
inline constexpr std::string_view LAYOUT_ENGINE_NAME = "Qt";
inline constexpr std::string_view HTML_ENGINE_NAME = "WeasyPrint";

} // namespace bornelle::services
