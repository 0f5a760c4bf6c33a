// Named pipes in the file system exist on POSIX systems only.
#include "reports/import/html_family.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using bornelle::services::detect_html_path;
using bornelle::testing::TempDir;
namespace fs = std::filesystem;

TEST(DetectHtmlPath, PipeIsRefusedRatherThanWaitedOn)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe.html").c_str(), 0600), 0);
    EXPECT_THROW(detect_html_path(dir / "pipe.html"), fs::filesystem_error);
}

} // namespace
