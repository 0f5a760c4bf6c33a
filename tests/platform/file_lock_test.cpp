#include "platform/file_lock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;
using bornelle::testing::TempDir;

TEST(FileLock, ASecondLockerWaitsForTheFirst)
{
    TempDir dir;
    const auto path = dir / "turn.lock";
    std::error_code error;
    auto first = platform::lock_file(path, 0ms, error);
    ASSERT_NE(first, nullptr) << error.message();
    EXPECT_TRUE(std::filesystem::exists(path));

    EXPECT_EQ(platform::lock_file(path, 0ms, error), nullptr);
    EXPECT_EQ(error, std::errc::timed_out);

    std::atomic<bool> released{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        released = true;
        first.reset();
    });
    auto second = platform::lock_file(path, 60s, error);
    EXPECT_TRUE(released.load()) << "the second lock was had while the first was held";
    EXPECT_NE(second, nullptr) << error.message();
    releaser.join();
}

TEST(FileLock, TheLockFileStaysForTheNextLocker)
{
    TempDir dir;
    const auto path = dir / "turn.lock";
    std::error_code error;
    platform::lock_file(path, 0ms, error).reset();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_NE(platform::lock_file(path, 0ms, error), nullptr) << error.message();
}

TEST(FileLock, AMissingFolderIsAnError)
{
    TempDir dir;
    std::error_code error;
    EXPECT_EQ(platform::lock_file(dir / "missing" / "turn.lock", 0ms, error), nullptr);
    EXPECT_TRUE(error);
    EXPECT_NE(error, std::errc::timed_out);
}

} // namespace
