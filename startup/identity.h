#pragma once

namespace bornelle {

// Fixed at build time; the window title, the About box, the update check and
// the smoke test read them from here.
inline constexpr const char* APP_NAME = "Bornelle";
inline constexpr const char* APP_VERSION = "1.3.3";
inline constexpr const char* ORGANIZATION_NAME = "Bornelle";
inline constexpr const char* WIDGET_STYLE = "Fusion";

} // namespace bornelle
