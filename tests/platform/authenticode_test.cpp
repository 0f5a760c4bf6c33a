#include "platform/authenticode.h"

#include "platform/environment.h"
#include "platform/file_bytes.h"
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(Authenticode, ACallWhereThereIsNoneFailsWithoutThrowing)
{
    if (platform::authenticode_available()) {
        GTEST_SKIP() << "this system has Authenticode";
    }
    const platform::TrustVerdict verdict = platform::verify_file_trust(fs::path("setup.exe"));
    EXPECT_EQ(verdict.kind, platform::TrustVerdict::Kind::CallFailed);
    EXPECT_FALSE(verdict.error.empty());
}

// Programs built, signed and tampered with when the tests run (the Windows
// test build makes them in the folder named by BORNELLE_SIGNED_FILES_DIR).
TEST(Authenticode, WinVerifyTrustJudgesRealFiles)
{
    const std::optional<std::string> dir = platform::get_env("BORNELLE_SIGNED_FILES_DIR");
    if (!platform::authenticode_available() || !dir) {
        GTEST_SKIP() << "needs Windows and the signed test files";
    }
    const fs::path folder = fs::absolute(platform::path_from_text(*dir));
    struct Case {
        const char* file;
        std::uint32_t code;
    };
    // Wine takes a self-signed certificate as valid; Windows answers
    // CERT_E_UNTRUSTEDROOT for it. Only the two refusals are fixed.
    for (const Case& c : {Case{"unsigned.exe", 0x800B0100u}, Case{"tampered.exe", 0x80096010u}}) {
        SCOPED_TRACE(c.file);
        const platform::TrustVerdict verdict = platform::verify_file_trust(folder / c.file);
        EXPECT_EQ(verdict.kind, platform::TrustVerdict::Kind::Answered) << verdict.error;
        EXPECT_EQ(verdict.code, c.code);
    }
    const platform::TrustVerdict signed_file = platform::verify_file_trust(folder / "signed.exe");
    EXPECT_EQ(signed_file.kind, platform::TrustVerdict::Kind::Answered);
    EXPECT_NE(signed_file.code, 0x800B0100u);
    EXPECT_NE(signed_file.code, 0x80096010u);
}

// The certificate read from WinVerifyTrust's provider data is the one
// osslsigncode signed with: its thumbprint is the one openssl computed.
TEST(Authenticode, TheSignerIsTheCertificateThatSigned)
{
    const std::optional<std::string> dir = platform::get_env("BORNELLE_SIGNED_FILES_DIR");
    if (!platform::authenticode_available() || !dir) {
        GTEST_SKIP() << "needs Windows and the signed test files";
    }
    const fs::path folder = fs::absolute(platform::path_from_text(*dir));
    const auto thumbprint = [&](const char* name) {
        std::string text = platform::read_file_bytes(folder / name);
        return text.substr(0, text.find_first_of("\r\n"));
    };
    struct Case {
        const char* file;
        std::optional<std::string> signer;
    };
    const Case cases[] = {
        {"signed.exe", thumbprint("signer.sha256")},
        {"other.exe", thumbprint("other.sha256")},
        {"unsigned.exe", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const platform::TrustVerdict verdict = platform::verify_file_trust(folder / c.file);
        ASSERT_EQ(verdict.kind, platform::TrustVerdict::Kind::Answered) << verdict.error;
        EXPECT_EQ(verdict.signer_sha256, c.signer);
    }
    EXPECT_NE(thumbprint("signer.sha256"), thumbprint("other.sha256"));
}

} // namespace
