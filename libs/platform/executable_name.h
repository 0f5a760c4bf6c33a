#pragma once

#include <string>
#include <string_view>

namespace platform {

// The file name of a program called `base` on this system: "Bornelle.exe"
// on Windows, "Bornelle" elsewhere.
inline std::string executable_name(std::string_view base)
{
#ifdef _WIN32
    return std::string(base) + ".exe";
#else
    return std::string(base);
#endif
}

} // namespace platform
