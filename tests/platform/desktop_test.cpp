/*
 * Checks the desktop object shared by the whole process and the RecordingDesktop that takes its
 * place in tests. Constructing the fake installs it and destroying it brings the system's own
 * back, so its scope decides who answers platform::desktop. While installed, it records requests
 * in order and answers them with error codes.
 */
#include "platform/desktop.h"

#include "tests/support/recording_desktop.h"

#include <gtest/gtest.h>

using bornelle::testing::RecordingDesktop;

namespace {

namespace fs = std::filesystem;

TEST(DesktopGlobal, IsTheSystemsUnlessReplaced)
{
    EXPECT_EQ(&platform::desktop(), &platform::system_desktop());
    {
        RecordingDesktop fake;
        // The addresses are compared, so this proves that the very same object answers.
        EXPECT_EQ(&platform::desktop(), &fake);
    }
    EXPECT_EQ(&platform::desktop(), &platform::system_desktop());
}

TEST(RecordingDesktop, RecordsRequestsAndAnswersAsTheRealOne)
{
    RecordingDesktop fake;
    EXPECT_FALSE(platform::desktop().open_path(fs::path(u8"/tmp/Dossier \u00e9t\u00e9")));
    EXPECT_FALSE(platform::desktop().open_url("https://example.org"));
    // A refused address is recorded too, as the expected list below shows.
    EXPECT_EQ(platform::desktop().open_url("ftp://example.org"), std::errc::invalid_argument);
    // The error set here is the answer to the next request, which is still recorded.
    fake.fail_with(std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(platform::desktop().open_path("/gone.pdf"), std::errc::no_such_file_or_directory);

    using Kind = RecordingDesktop::Kind;
    const std::vector<RecordingDesktop::Request> expected{{Kind::path, "/tmp/Dossier \u00e9t\u00e9"},
                                                          {Kind::url, "https://example.org"},
                                                          {Kind::url, "ftp://example.org"},
                                                          {Kind::path, "/gone.pdf"}};
    EXPECT_EQ(fake.requests(), expected);
}

} // namespace
