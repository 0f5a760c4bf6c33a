#pragma once

namespace bornelle {

// Fixed at build time; the window title, the About box, the update check and
// the smoke test read them from here.
inline constexpr const char* APP_NAME = "Bornelle";
inline constexpr const char* ORGANIZATION_NAME = "Bornelle";
inline constexpr const char* WIDGET_STYLE = "Fusion";

// Defined in the identity library (identity.cpp), so that a program of
// another version is one more link of the same objects. The release's value
// is the version of the top CMakeLists.txt's project().
extern const char* const APP_VERSION;

} // namespace bornelle
