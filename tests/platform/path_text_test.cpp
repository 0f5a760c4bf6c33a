#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::string with_system_separators(std::string text)
{
    for (char& c : text) {
        if (c == '/') {
            c = static_cast<char>(std::filesystem::path::preferred_separator);
        }
    }
    return text;
}

TEST(PathText, TextGivesBackTheSameNonAsciiPathWithTheSystemSeparators)
{
    // Qt's file dialog writes "C:/users/Hélène/…" on Windows too.
    for (const std::string text : {"C:/users/Hélène/Rapports GNSS/coupé.html", "rapports/été/a.htm", "réseau.html"}) {
        const std::filesystem::path path = platform::path_from_text(text);
        EXPECT_EQ(platform::path_text(path), with_system_separators(text)) << text;
        EXPECT_EQ(platform::path_text(path.filename()), text.substr(text.rfind('/') + 1)) << text;
    }
}

} // namespace
