/*
 * Decides whether a downloaded or cached installer matches its expected SHA-256 and what its
 * Authenticode signature is worth. The two hash functions differ in how they fail: the cache check
 * answers false, so the caller downloads again, while the check after a download throws. The
 * signature check puts the question to a verifier passed in by the caller and maps the answer to a
 * status, reading the file's PE headers itself for the answers that need it. That header walk
 * works on a small reader interface, so files and bytes in memory go through the same code.
 */
#include "app/update/verification.h"

#include "app/models/errors.h"
#include "app/online/online_records.h"
#include "app/services/core/logging.h"
#include "app/services/core/white_space.h"
#include "platform/ascii_case.h"
#include "platform/path_text.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace bornelle::update {

namespace {

namespace fs = std::filesystem;

std::string hex8(std::uint32_t code)
{
    // Eight digits and the terminating zero: 0x5 gives "00000005".
    char text[9];
    std::snprintf(text, sizeof text, "%08X", code);
    return text;
}

// Reads pieces of a file, or of bytes in memory, by 64-bit position.
class HeadReader {
public:
    virtual ~HeadReader() = default;
    virtual std::uint64_t size() const = 0;
    // The `count` bytes at `position`, or false when they do not all exist.
    virtual bool read(std::uint64_t position, unsigned char* out, std::size_t count) = 0;

    std::optional<std::uint32_t> u32(std::uint64_t position)
    {
        unsigned char b[4];
        if (!read(position, b, 4)) {
            return std::nullopt;
        }
        // PE fields are little-endian, so the bytes 80 00 00 00 give 0x80, that is 128. Shifting
        // byte by byte gives this on any processor and needs no aligned address.
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    std::optional<std::uint16_t> u16(std::uint64_t position)
    {
        unsigned char b[2];
        if (!read(position, b, 2)) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
};

class MemoryReader final : public HeadReader {
public:
    explicit MemoryReader(std::string_view bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    bool read(std::uint64_t position, unsigned char* out, std::size_t count) override
    {
        // Subtracting after the first test avoids a sum that could wrap: with 100 bytes, 4 bytes
        // at position 98 fail because 4 > 2.
        if (position > m_bytes.size() || count > m_bytes.size() - position) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = static_cast<unsigned char>(m_bytes[static_cast<std::size_t>(position) + i]);
        }
        return true;
    }

private:
    // A view only: the bytes must outlive the reader.
    std::string_view m_bytes;
};

class FileReader final : public HeadReader {
public:
    FileReader(std::ifstream& in, std::uint64_t size) : m_in(in), m_size(size) {}
    std::uint64_t size() const override { return m_size; }
    bool read(std::uint64_t position, unsigned char* out, std::size_t count) override
    {
        if (position > m_size || count > m_size - position) {
            return false;
        }
        // An earlier short read leaves the stream in a failed state, in which the seek would do
        // nothing.
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(position));
        m_in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        // Fewer bytes can arrive than the size promised, for instance when the file shrank after
        // it was measured.
        return static_cast<std::size_t>(m_in.gcount()) == count;
    }

private:
    // Borrowed, not owned: the stream must outlive the reader, and each read moves its position.
    std::ifstream& m_in;
    std::uint64_t m_size;
};

// Every position is computed in 64 bits: a header offset near 4 GiB plus
// the optional header's place must not wrap around to a small number.
bool has_security_directory(HeadReader& file)
{
    // This field takes bytes 60 to 63, which is why a file under 64 bytes is refused below.
    constexpr std::uint64_t PE_OFFSET_AT = 60;
    // The 4-byte "PE" signature and the 20-byte file header come before the optional header.
    constexpr std::uint64_t OPTIONAL_HEADER = 24;
    // The security entry is the fifth of the data directories (index 4), each 8 bytes: a 4-byte
    // position, then a 4-byte size.
    constexpr std::uint64_t SECURITY_ENTRY = 4 * 8;
    unsigned char mz[2];
    if (file.size() < 64 || !file.read(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z') {
        return false;
    }
    const std::optional<std::uint32_t> pe = file.u32(PE_OFFSET_AT);
    if (!pe) {
        return false;
    }
    const std::uint64_t offset = *pe;
    unsigned char signature[4];
    if (offset + OPTIONAL_HEADER > file.size() || !file.read(offset, signature, 4) || signature[0] != 'P' ||
        signature[1] != 'E' || signature[2] != 0 || signature[3] != 0) {
        return false;
    }
    // A magic that could not be read equals neither constant below, so it ends in the refusal.
    const std::optional<std::uint16_t> magic = file.u16(offset + OPTIONAL_HEADER);
    std::uint64_t directories = 0;
    if (magic == 0x20B) {
        // PE32+ (0x20B) keeps its directories 16 bytes further on than PE32 (0x10B). With the PE
        // header at 128, they start at 128 + 24 + 112 = 264, the security entry is at 296 and its
        // size at 300.
        directories = offset + OPTIONAL_HEADER + 112;
    } else if (magic == 0x10B) {
        directories = offset + OPTIONAL_HEADER + 96;
    } else {
        return false;
    }
    const std::optional<std::uint32_t> size = file.u32(directories + SECURITY_ENTRY + 4);
    return size && *size > 0;
}

AuthenticodeResult from_verdict(std::uint32_t code, const fs::path& path)
{
    struct Known {
        std::uint32_t code;
        const char* status;
    };
    static constexpr Known KNOWN[] = {
        {0x00000000u, "Valid"},
        {0x800B0100u, "NotSigned"},
        {0x80096010u, "HashMismatch"},
        {0x800B0109u, "UntrustedRoot"},
        {0x800B010Au, "UntrustedChain"},
        {0x800B0004u, "NotTrusted"},
        {0x80092026u, "SecuritySettings"},
    };
    AuthenticodeResult result;
    // The fallback for a code the table lacks: 0x80004005 gives "HRESULT_0x80004005". A match in
    // the loop overwrites it.
    result.status = "HRESULT_0x" + hex8(code);
    for (const Known& known : KNOWN) {
        if (known.code == code) {
            result.status = known.status;
        }
    }
    result.status_message = "WinVerifyTrust HRESULT=0x" + hex8(code);
    if (code == 0) {
        result.ok = true;
    } else if (code == 0x800B0100u || code == 0x80096010u) {
        // These two are refused without reading the headers: a file changed after signing still
        // has its security directory, so the test in the last branch would accept it.
        result.ok = false;
    } else {
        // A self-signed release chains to no trusted root: accepted as long
        // as the file does carry a signature.
        result.ok = pe_has_security_directory(path);
    }
    return result;
}

AuthenticodeResult when_call_failed(const fs::path& path, bool require_valid, const std::string& error)
{
    services::get_logger("update")->warn("WinVerifyTrust indisponible : {}", error);
    if (pe_has_security_directory(path)) {
        return {true, "EmbeddedSignature", "Signature PE detectee (WinVerifyTrust indisponible)", "pe_fallback"};
    }
    if (require_valid) {
        return {false, "Error", error, "error"};
    }
    return {true, "Skipped", error, "error"};
}

} // namespace

std::string normalised_hash_text(std::string_view text)
{
    // The hash comparisons in this file are exact string comparisons, so blanks and capitals in a
    // published hash must go first.
    return platform::ascii_lower(services::trim_white_space(text));
}

bool cache_is_valid(const fs::path& path, const std::optional<std::string>& expected_sha256)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    // The error is tested first because file_size returns the largest possible value on failure,
    // which would pass the minimum.
    if (error || size < MIN_CACHED_SETUP_BYTES) {
        return false;
    }
    // With no hash to compare, the size alone decides. The update pipeline does not come this way,
    // as it refuses an offer without a hash beforehand.
    if (!expected_sha256 || expected_sha256->empty()) {
        return true;
    }
    try {
        return sha256_file(path) == normalised_hash_text(*expected_sha256);
    } catch (const std::exception&) {
        // An installer that cannot be read counts as a miss, not as an error.
        return false;
    }
}

void verify_sha256(const fs::path& path, std::string_view expected)
{
    const std::string wanted = normalised_hash_text(expected);
    // Tested before the file is read, so a malformed expected hash gets its own message and is not
    // reported as a mismatch.
    if (!online::is_sha256_hex(wanted)) {
        throw models::UpdateError("SHA-256 attendu invalide (64 hex).");
    }
    const std::string got = sha256_file(path);
    if (got != wanted) {
        throw models::UpdateError("SHA-256 incorrect.\nAttendu : " + wanted + "\nObtenu  : " + got);
    }
}

AuthenticodeResult verify_authenticode(const fs::path& path, bool require_valid, const TrustVerifier& verifier)
{
    auto logger = services::get_logger("update");
    if (!verifier.available) {
        AuthenticodeResult skipped{true, "Skipped", "Non-Windows", "skip"};
        logger->info("Authenticode {} — {}", skipped.status, skipped.status_message);
        return skipped;
    }
    AuthenticodeResult result;
    try {
        std::error_code error;
        if (!fs::is_regular_file(path, error)) {
            result = AuthenticodeResult{false, "NotSigned", "Fichier introuvable", ""};
        } else {
            // The verifier gets an absolute path with links resolved. Both calls can throw, which
            // leads to the handler below.
            const platform::TrustVerdict verdict = verifier.verify(fs::weakly_canonical(fs::absolute(path)));
            if (verdict.kind == platform::TrustVerdict::Kind::Answered) {
                result = from_verdict(verdict.code, path);
            } else {
                result = when_call_failed(path, require_valid, verdict.error);
            }
        }
    } catch (const std::exception& failure) {
        // The path could not be resolved, so the system could not be asked.
        result = when_call_failed(path, require_valid, failure.what());
    }
    // The flag only chooses the log level here; a refusal goes back as ok = false for the caller
    // to act on.
    if (require_valid && !result.ok) {
        logger->error("Signature invalide : {} — {}", result.status, result.status_message);
    } else {
        logger->info("Authenticode {} — {}", result.status, result.status_message);
    }
    return result;
}

bool pe_has_security_directory(const fs::path& path)
{
    try {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path, error);
        if (error || !fs::is_regular_file(path, error)) {
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return false;
        }
        // The size measured above bounds every read, so header offsets pointing past the end give
        // false.
        FileReader reader(in, size);
        return has_security_directory(reader);
    } catch (const std::exception&) {
        return false;
    }
}

bool pe_has_security_directory_in(std::string_view head)
{
    // A head that stops before the directory entry gives false, like a file without one: in the
    // PE32+ case with its header at 128, the first 304 bytes are needed.
    MemoryReader reader(head);
    return has_security_directory(reader);
}

} // namespace bornelle::update
