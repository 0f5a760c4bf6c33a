/*
 * Holds the digest functions to known SHA-256 values, from memory and from files. The in-memory
 * result then serves as the measure for reading one file in pieces of several sizes, and paths
 * that cannot be read as files must throw.
 */
#include "platform/sha256.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using bornelle::testing::TempDir;
using bornelle::testing::write_file;

struct KnownDigest {
    // Doubles as the name of the file written for the case, so it must be distinct and valid in a
    // path.
    const char* rule;
    std::string bytes;
    const char* hex;
};

const KnownDigest KNOWN[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"million_a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, KnownDigestsInMemoryAndFromFiles)
{
    TempDir dir;
    for (const KnownDigest& c : KNOWN) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(platform::sha256_hex(c.bytes), c.hex);
        write_file(dir / c.rule, c.bytes);
        EXPECT_EQ(platform::sha256_file(dir / c.rule), c.hex);
    }
}

TEST(Sha256, PieceSizeDoesNotChangeTheDigest)
{
    // Pieces that split the file at odd places and a final short piece.
    TempDir dir;
    std::string bytes;
    // 1 MiB plus 17 bytes: pieces of 65536 leave 17 bytes at the end, pieces of 63 leave 21.
    for (int i = 0; i < 1048576 + 17; ++i) {
        // Gives 7, 138, 18 and so on, repeating after 251 bytes. As 251 is prime, the pattern does
        // not line up with the pieces, and a piece skipped or read twice changes the content.
        bytes += static_cast<char>((i * 131 + 7) % 251);
    }
    write_file(dir / "f.bin", bytes);
    const std::string expected = platform::sha256_hex(bytes);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{63}, std::size_t{65536}, platform::SHA256_CHUNK_SIZE,
                              std::size_t{8} * platform::SHA256_CHUNK_SIZE}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(platform::sha256_file(dir / "f.bin", chunk), expected);
    }
}

TEST(Sha256, UnreadableFilesThrowAFileError)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    EXPECT_THROW(platform::sha256_file(dir / "missing.exe"), std::filesystem::filesystem_error);
    EXPECT_THROW(platform::sha256_file(dir / "folder"), std::filesystem::filesystem_error);
}

} // namespace
