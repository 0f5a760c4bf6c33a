/*
 * Gives a fixed path without checking that the folder exists.
 */
#include "platform/font_folder.h"

namespace platform {

std::optional<std::filesystem::path> windows_font_folder()
{
    return std::filesystem::path(L"C:\\Windows\\Fonts");
}

} // namespace platform
