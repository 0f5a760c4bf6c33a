/*
 * Checks three judgements made on an installer file: whether its PE headers announce an embedded
 * signature, whether its SHA-256 and size fit, and what the system's Authenticode answer means.
 * The PE cases are images built byte by byte, written to a temporary folder and given to the
 * checks both as a path and as bytes. The same builder supplies files for the signature table,
 * where a fake verifier stands in for the system so that each outcome can be reached on any
 * platform. The last suite repeats the PE check on programs that a script builds and signs once
 * for the suite.
 */
#include "update/verification.h"

#include "base/models/errors.h"
#include "tests/support/case_names.h"
#include "tests/support/host_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using namespace bornelle::update;

// Writes the value least significant byte first, as PE headers store numbers: 0x400 becomes 00 04
// 00 00. The caller must leave four bytes of room at `at`, since nothing is extended here.
void put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The headers of a PE image: "MZ", the PE offset at 60, "PE\0\0", a COFF
// header, the optional header's magic and the data directories; cut to
// `cut_to` bytes when that is not 0.
std::string pe_bytes(std::uint16_t magic = 0x20B, std::uint32_t security_size = 0, std::uint32_t pe_offset = 128,
                     std::size_t cut_to = 0)
{
    // The signature and COFF header take 24 bytes, and the directories start 96 bytes into a PE32
    // optional header or 112 into a PE32+ one. With the PE header at 128 that gives 248 or 264.
    const std::size_t directories = pe_offset + 24u + (magic == 0x10B ? 96u : 112u);
    std::string bytes(std::max<std::size_t>(directories + 16 * 8, 64), '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put32(bytes, 60, pe_offset);
    // The explicit length keeps the two zero bytes; built from the literal alone, the string would
    // end after "PE".
    bytes.replace(pe_offset, 4, std::string("PE\0\0", 4));
    bytes[pe_offset + 24] = static_cast<char>(magic & 0xFF);
    bytes[pe_offset + 25] = static_cast<char>(magic >> 8);
    // Entry 4 of the eight-byte directory entries is the security one: address first, then size.
    // For the default image these lie at 296 and 300. The address 0x400 is past the image's 392
    // bytes, so only the header entry exists, with no signature data behind it.
    put32(bytes, directories + 4 * 8, 0x400);
    put32(bytes, directories + 4 * 8 + 4, security_size);
    // Cutting comes last, once every field is in place, so a shortened image differs from the
    // whole one only by its missing tail.
    if (cut_to != 0) {
        bytes.resize(cut_to);
    }
    return bytes;
}

struct PeCase {
    const char* rule;
    std::string bytes;
    bool signed_file;
};

// Changes the offset field after the image is built. Passing the offset to pe_bytes would move the
// header there as well, and the field would then point at a real header.
std::string with_pe_offset(std::uint32_t offset)
{
    std::string bytes = pe_bytes(0x20B, 0, 128, 0);
    put32(bytes, 60, offset);
    return bytes;
}

// The boundary rows put the PE header at 64, so the directories start at 200 and the security
// entry fills bytes 232 to 239: 240 bytes just hold it, 239 do not. A cut at 87 bytes ends the
// COFF header one byte early, and one at 89 leaves half of the magic. In 32 bits, 0xFFFFFFF0 + 24
// would wrap to 8, inside the file.
const PeCase PE_CASES[] = {
    {"pe32_plus_security_size_0", pe_bytes(0x20B, 0, 128, 0), false},
    {"pe32_plus_security_size_1", pe_bytes(0x20B, 1, 128, 0), true},
    {"pe32_security_size_0", pe_bytes(0x10B, 0, 128, 0), false},
    {"pe32_security_size_1", pe_bytes(0x10B, 1, 128, 0), true},
    {"pe_offset_past_the_end", with_pe_offset(100000), false},
    {"pe_offset_that_would_wrap_in_32_bits", with_pe_offset(0xFFFFFFF0u), false},
    {"pe_offset_plus_24_just_past_the_end", pe_bytes(0x20B, 1, 64, 64 + 23), false},
    {"magic_cut_off", pe_bytes(0x20B, 1, 64, 64 + 25), false},
    {"security_entry_cut_off", pe_bytes(0x20B, 1, 64, 64 + 24 + 112 + 39), false},
    {"security_entry_just_fits", pe_bytes(0x20B, 1, 64, 64 + 24 + 112 + 40), true},
    {"unknown_magic", pe_bytes(0x107, 1, 128, 0), false},
    {"no_mz", std::string(200, 'x'), false},
    {"shorter_than_64_bytes", pe_bytes(0x20B, 0, 128, 0).substr(0, 63), false},
    {"empty", "", false},
};

class PeTest : public ::testing::TestWithParam<PeCase> {};

TEST_P(PeTest, FindsTheSecurityDirectory)
{
    TempDir dir;
    write_file(dir / "f.exe", GetParam().bytes);
    // The path and in-memory forms must agree on each row, so a change to the bounds of one has to
    // hold for the other.
    EXPECT_EQ(pe_has_security_directory(dir / "f.exe"), GetParam().signed_file);
    EXPECT_EQ(pe_has_security_directory_in(GetParam().bytes), GetParam().signed_file);
}

INSTANTIATE_TEST_SUITE_P(Table, PeTest, ::testing::ValuesIn(PE_CASES), bornelle::testing::RuleName());

TEST(PeTestFile, ReadsOnlyTheHeadersOfAHugeFile)
{
    // A sparse 6 GiB file whose PE header lies near 4 GiB: found without
    // reading what lies between.
    TempDir dir;
    const fs::path path = dir / "big.exe";
    // Only the first 64 bytes of this image are kept: "MZ" and the offset field, which is
    // redirected to 0xFFFFFF00.
    std::string head = pe_bytes(0x20B, 1, 64, 0);
    put32(head, 60, 0xFFFFFF00u);
    write_file(path, head.substr(0, 64));
    fs::resize_file(path, std::uintmax_t{6} << 30);
    {
        // Opening for reading as well as writing keeps the existing contents; writing alone would
        // truncate the 6 GiB file. The inner block closes the stream, so the header has been
        // flushed before the check opens the file.
        std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
        // With offset 0 the PE signature overwrites "MZ", so the string starts with the PE header
        // itself. Its first 176 bytes end exactly with the security entry (136 + 40).
        const std::string pe = pe_bytes(0x20B, 1, 0, 0).substr(0, 24 + 112 + 40);
        out.seekp(static_cast<std::streamoff>(0xFFFFFF00u));
        out.write(pe.data(), static_cast<std::streamsize>(pe.size()));
    }
    EXPECT_TRUE(pe_has_security_directory(path));
}

TEST(PeTestFile, MissingFileOrFolderHasNoSignature)
{
    TempDir dir;
    // A path that cannot be read as a file yields false rather than an exception.
    EXPECT_FALSE(pe_has_security_directory(dir / "none.exe"));
    EXPECT_FALSE(pe_has_security_directory(dir.path()));
}

// cache_is_valid and verify_sha256 on files of known content.
class HashChecks : public ::testing::Test {
protected:
    TempDir m_dir;
    // Declared before m_hash, which is computed from it; members are initialised in declaration
    // order.
    const std::string m_bytes = std::string(2048, 'b');
    const std::string m_hash = platform::sha256_hex(m_bytes);
    // Creates a file of `size` times 'b', named after its size. Only file(2048) has the content
    // that m_hash describes.
    fs::path file(std::size_t size) const
    {
        fs::path path = m_dir / ("f" + std::to_string(size));
        write_file(path, std::string(size, 'b'));
        return path;
    }
};

TEST_F(HashChecks, CacheNeedsAtLeast1024Bytes)
{
    // Without a hash to compare, the size decides: 1023 bytes fail and 1024 pass.
    EXPECT_FALSE(cache_is_valid(file(1023), std::nullopt));
    EXPECT_TRUE(cache_is_valid(file(1024), std::nullopt));
    EXPECT_TRUE(cache_is_valid(file(1024), std::string()));
    EXPECT_FALSE(cache_is_valid(m_dir / "none.exe", std::nullopt));
    fs::create_directories(m_dir / "folder.exe");
    EXPECT_FALSE(cache_is_valid(m_dir / "folder.exe", std::nullopt));
}

TEST_F(HashChecks, CacheComparesTheHashTrimmedInLowerCase)
{
    std::string upper = m_hash;
    for (char& c : upper) {
        // std::toupper is undefined for negative values other than EOF, hence the cast through
        // unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(cache_is_valid(file(2048), m_hash));
    EXPECT_TRUE(cache_is_valid(file(2048), " " + upper + "\n"));
    // One byte more than the hashed content: the size is sufficient, so the refusal comes from the
    // hash.
    EXPECT_FALSE(cache_is_valid(file(2049), m_hash));
}

TEST_F(HashChecks, VerifyAcceptsTheHashInAnyCaseWithBlanks)
{
    std::string upper = m_hash;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_NO_THROW(verify_sha256(file(2048), "  " + upper + " "));
}

TEST_F(HashChecks, VerifyNamesBothHashesWhenTheyDiffer)
{
    // A well-formed hash of different content, so the failure comes from the comparison and not
    // from the format check.
    const std::string other = platform::sha256_hex(std::string(2049, 'b'));
    try {
        verify_sha256(file(2048), other);
        FAIL() << "no failure";
    } catch (const bornelle::models::UpdateError& failure) {
        EXPECT_EQ(std::string(failure.what()), "SHA-256 incorrect.\nAttendu : " + other + "\nObtenu  : " + m_hash);
    }
}

TEST_F(HashChecks, MalformedExpectedHashFailsWithoutReadingTheFile)
{
    // The file does not exist, so reading it first would raise filesystem_error, which the catch
    // below does not take. The values cover 63 digits, a non-hex last digit, 65 digits and 64
    // blanks, whose length alone would pass.
    for (const std::string& expected :
         {m_hash.substr(0, 63), m_hash.substr(0, 63) + "g", m_hash + "0", std::string(), std::string(64, ' ')}) {
        SCOPED_TRACE(expected);
        try {
            verify_sha256(m_dir / "not-there.exe", expected);
            FAIL() << "no failure";
        } catch (const bornelle::models::UpdateError& failure) {
            EXPECT_EQ(std::string(failure.what()), "SHA-256 attendu invalide (64 hex).");
        }
    }
}

TEST_F(HashChecks, AnUnreadableFileIsTheSystemsError)
{
    // A read failure keeps its own exception type, so callers can tell it from the UpdateError of
    // a wrong or malformed hash.
    EXPECT_THROW(verify_sha256(m_dir / "none.exe", m_hash), fs::filesystem_error);
}

// The signature table, with the system's answer supplied by a fake.
struct SignatureCase {
    const char* rule;
    bool available;
    std::optional<std::uint32_t> answer; // absent: the call cannot be made
    bool security_directory;
    // Changes the outcome when the call cannot be made and there is no security directory: "Error"
    // when set, "Skipped" when not.
    bool require_valid;
    AuthenticodeResult expected;
};

// Codes without a name of their own get a status made from the code as eight hex digits, so 0x1
// gives HRESULT_0x00000001. The code is also repeated in the detail text whenever the system
// answered.
const SignatureCase SIGNATURES[] = {
    {"not_windows_is_skipped", false, std::nullopt, false, true, {true, "Skipped", "Non-Windows", "skip"}},
    {"valid", true, 0x0u, false, true, {true, "Valid", "WinVerifyTrust HRESULT=0x00000000", ""}},
    {"not_signed_refused_even_with_a_directory",
     true,
     0x800B0100u,
     true,
     true,
     {false, "NotSigned", "WinVerifyTrust HRESULT=0x800B0100", ""}},
    {"hash_mismatch_refused",
     true,
     0x80096010u,
     true,
     true,
     {false, "HashMismatch", "WinVerifyTrust HRESULT=0x80096010", ""}},
    {"untrusted_root_with_signature_accepted",
     true,
     0x800B0109u,
     true,
     true,
     {true, "UntrustedRoot", "WinVerifyTrust HRESULT=0x800B0109", ""}},
    {"untrusted_root_without_signature_refused",
     true,
     0x800B0109u,
     false,
     true,
     {false, "UntrustedRoot", "WinVerifyTrust HRESULT=0x800B0109", ""}},
    {"untrusted_chain_with_signature_accepted",
     true,
     0x800B010Au,
     true,
     true,
     {true, "UntrustedChain", "WinVerifyTrust HRESULT=0x800B010A", ""}},
    {"not_trusted_with_signature_accepted",
     true,
     0x800B0004u,
     true,
     true,
     {true, "NotTrusted", "WinVerifyTrust HRESULT=0x800B0004", ""}},
    {"security_settings_with_signature_accepted",
     true,
     0x80092026u,
     true,
     true,
     {true, "SecuritySettings", "WinVerifyTrust HRESULT=0x80092026", ""}},
    {"other_code_with_signature_accepted",
     true,
     0x800B0003u,
     true,
     true,
     {true, "HRESULT_0x800B0003", "WinVerifyTrust HRESULT=0x800B0003", ""}},
    {"other_code_without_signature_refused",
     true,
     0x1u,
     false,
     false,
     {false, "HRESULT_0x00000001", "WinVerifyTrust HRESULT=0x00000001", ""}},
    {"call_impossible_with_signature_accepted",
     true,
     std::nullopt,
     true,
     true,
     {true, "EmbeddedSignature", "Signature PE detectee (WinVerifyTrust indisponible)", "pe_fallback"}},
    {"call_impossible_unsigned_required_is_an_error",
     true,
     std::nullopt,
     false,
     true,
     {false, "Error", "wintrust.dll introuvable", "error"}},
    {"call_impossible_unsigned_not_required_is_skipped",
     true,
     std::nullopt,
     false,
     false,
     {true, "Skipped", "wintrust.dll introuvable", "error"}},
};

class SignatureTable : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTable, GivesTheOutcome)
{
    const SignatureCase& c = GetParam();
    TempDir dir;
    const fs::path file = dir / "setup.exe";
    // The size field alone tells the two kinds of file apart; a size of 0 means no security
    // directory.
    write_file(file, pe_bytes(0x20B, c.security_directory ? 0x2000u : 0u, 128, 0));
    int calls = 0;
    fs::path asked;
    // Counts the calls and keeps the path it was given. An absent answer becomes CallFailed, whose
    // message must reappear as the detail in the "Error" and "Skipped" rows.
    TrustVerifier fake{
        c.available, [&](const fs::path& path) {
            ++calls;
            asked = path;
            return c.answer ? platform::TrustVerdict{platform::TrustVerdict::Kind::Answered, *c.answer, {}, {}}
                            : platform::TrustVerdict{
                                  platform::TrustVerdict::Kind::CallFailed, 0, "wintrust.dll introuvable", {}};
        }};
    EXPECT_EQ(verify_authenticode(file, c.require_valid, fake), c.expected);
    // Where Authenticode is not available, the verifier must not be called at all.
    EXPECT_EQ(calls, c.available ? 1 : 0);
    if (c.available) {
        EXPECT_EQ(asked, fs::weakly_canonical(file)) << "the absolute path, links resolved";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SignatureTable, ::testing::ValuesIn(SIGNATURES), bornelle::testing::RuleName());

TEST(Signature, MissingFileIsNotSignedWithoutAskingTheSystem)
{
    TempDir dir;
    int calls = 0;
    // This fake would answer 0, the code for "Valid", so asking it about the missing file would
    // change the result as well as the count.
    TrustVerifier fake{true, [&](const fs::path&) {
                           ++calls;
                           return platform::TrustVerdict{platform::TrustVerdict::Kind::Answered, 0, {}, {}};
                       }};
    EXPECT_EQ(verify_authenticode(dir / "none.exe", true, fake),
              (AuthenticodeResult{false, "NotSigned", "Fichier introuvable", ""}));
    EXPECT_EQ(calls, 0);
}

TEST(Signature, ThisSystemSkipsOrAnswers)
{
    TempDir dir;
    write_file(dir / "setup.exe", pe_bytes(0x20B, 0, 128, 0));
    // No verifier is passed, so the platform's own is used and the expected result depends on
    // where the test runs.
    const AuthenticodeResult result = verify_authenticode(dir / "setup.exe");
    if (!platform::authenticode_available()) {
        EXPECT_EQ(result, (AuthenticodeResult{true, "Skipped", "Non-Windows", "skip"}));
    } else {
        EXPECT_FALSE(result.ok) << "an unsigned image is refused";
    }
}

// Programs built with MinGW-w64 and signed with osslsigncode when the tests
// run: the PE test on real images rather than made-up headers.
class RealSignedFiles : public ::testing::Test {
protected:
    // Runs once before the suite's first test, because building and signing are slow compared with
    // the checks. The tests share the folder and must leave its files unchanged.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<TempDir>();
        // The build machine's compilers and signing tool make them, also
        // for a Windows test program: the files land in the folder it runs in.
        const auto made = bornelle::testing::run_host_program(
            {"bash", std::string(BORNELLE_SCRIPTS_DIR) + "/make-signed-test-files.sh", "."}, s_dir->path());
        ASSERT_EQ(made.exit_code, 0) << made.err;
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    static fs::path file(const char* name) { return s_dir->path() / name; }

    static std::unique_ptr<TempDir> s_dir;
};

// A static data member that is not inline needs this definition outside the class, or the program
// does not link.
std::unique_ptr<TempDir> RealSignedFiles::s_dir;

TEST_F(RealSignedFiles, ThePeTestFindsTheSignatureOfSignedImagesOnly)
{
    EXPECT_FALSE(pe_has_security_directory(file("unsigned.exe")));
    EXPECT_TRUE(pe_has_security_directory(file("signed.exe")));
    EXPECT_TRUE(pe_has_security_directory(file("tampered.exe"))) << "the signature is still there, only wrong";
}

TEST_F(RealSignedFiles, ARealFileWhoseCallFailsFallsBackOnThePeTest)
{
    // Claims to be available but fails each call, so the security directory in the file's headers
    // settles the result.
    TrustVerifier unavailable{
        true, [](const fs::path&) {
            return platform::TrustVerdict{platform::TrustVerdict::Kind::CallFailed, 0, "absent", {}};
        }};
    EXPECT_EQ(verify_authenticode(file("signed.exe"), true, unavailable).status, "EmbeddedSignature");
    EXPECT_EQ(verify_authenticode(file("unsigned.exe"), true, unavailable).status, "Error");
}

} // namespace
