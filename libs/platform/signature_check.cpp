/*
 * Applies the signature rule to a file by combining the verifier's answer with a direct look at
 * the PE headers. check_signature resolves the path and asks the verifier; an answer goes to
 * from_verdict, while a failed call or an exception goes to when_call_failed. Both can consult
 * pe_has_security_directory, which only looks for a non-empty signature entry. The header walk is
 * written against HeadReader, so files and bytes in memory follow the same steps.
 */
#include "platform/signature_check.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::string hex8(std::uint32_t code)
{
    // Eight digits and the terminating zero; padding turns code 5 into 00000005.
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
        // PE fields are little-endian: bytes 80 00 00 00 give 128. Each byte is widened before its
        // shift, since a top byte of 0x80 or more shifted by 24 would not fit a signed int.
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
        // Subtracting avoids a sum that could wrap, and the first test keeps the subtraction from
        // going below zero. With 100 bytes, 4 at position 98 are refused because only 2 remain.
        if (position > m_bytes.size() || count > m_bytes.size() - position) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = static_cast<unsigned char>(m_bytes[static_cast<std::size_t>(position) + i]);
        }
        return true;
    }

private:
    // Borrowed: the bytes must outlive the reader.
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
        // A short read leaves the stream in a failed state, in which the next seek and read would
        // fail too.
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(position));
        m_in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(m_in.gcount()) == count;
    }

private:
    // Borrowed: the stream must outlive the reader, and each read moves its position.
    std::ifstream& m_in;
    std::uint64_t m_size;
};

// Every position is computed in 64 bits: a header offset near 4 GiB plus
// the optional header's place must not wrap around to a small number.
bool has_security_directory(HeadReader& file)
{
    constexpr std::uint64_t PE_OFFSET_AT = 60;
    // The 4 signature bytes plus the 20-byte COFF header.
    constexpr std::uint64_t OPTIONAL_HEADER = 24;
    // Directory entries take 8 bytes each, an address then a size; this skips entries 0 to 3.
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
    const std::optional<std::uint16_t> magic = file.u16(offset + OPTIONAL_HEADER);
    std::uint64_t directories = 0;
    // The fixed fields before the directories are longer in PE32+ than in PE32, hence 112 against
    // 96. An absent magic equals neither value and ends in the last branch.
    if (magic == 0x20B) {
        directories = offset + OPTIONAL_HEADER + 112;
    } else if (magic == 0x10B) {
        directories = offset + OPTIONAL_HEADER + 96;
    } else {
        return false;
    }
    // The extra 4 steps over the entry's address to its size. For a PE32+ image with its PE header
    // at 128, that is 128 + 24 + 112 + 32 + 4 = 300.
    const std::optional<std::uint32_t> size = file.u32(directories + SECURITY_ENTRY + 4);
    return size && *size > 0;
}

SignatureCheck from_verdict(std::uint32_t code, const fs::path& path)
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
    SignatureCheck result;
    // Default for codes outside the table: 0x80070005 stays HRESULT_0x80070005.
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
        result.ok = false;
    } else {
        // A self-signed release chains to no trusted root: accepted as long
        // as the file does carry a signature.
        result.ok = pe_has_security_directory(path);
    }
    return result;
}

SignatureCheck when_call_failed(const fs::path& path, bool require_valid, const std::string& error)
{
    SignatureCheck result;
    // Kept apart from status_message, which the fallback below overwrites, so the cause still
    // reaches the log.
    result.call_error = error;
    result.status_message = error;
    result.detail = "error";
    if (pe_has_security_directory(path)) {
        result.ok = true;
        result.status = "EmbeddedSignature";
        result.status_message = "Signature PE detectee (WinVerifyTrust indisponible)";
        result.detail = "pe_fallback";
    } else if (require_valid) {
        // ok keeps its default of false here.
        result.status = "Error";
    } else {
        result.ok = true;
        result.status = "Skipped";
    }
    return result;
}

} // namespace

SignatureCheck check_signature(const fs::path& path, bool require_valid, const TrustVerifier& verifier)
{
    if (!verifier.available) {
        return SignatureCheck{true, "Skipped", "Non-Windows", "skip", std::nullopt, {}};
    }
    try {
        std::error_code error;
        // A folder or a missing path is refused here, whatever require_valid says.
        if (!fs::is_regular_file(path, error)) {
            return SignatureCheck{false, "NotSigned", "Fichier introuvable", "", std::nullopt, {}};
        }
        // Resolving the path can throw; the handler below then treats it like a call that failed.
        const TrustVerdict verdict = verifier.verify(fs::weakly_canonical(fs::absolute(path)));
        if (verdict.kind != TrustVerdict::Kind::Answered) {
            return when_call_failed(path, require_valid, verdict.error);
        }
        SignatureCheck result = from_verdict(verdict.code, path);
        // The signer is passed on only with an accepted result, so a refused file names none.
        if (result.ok) {
            result.signer_sha256 = verdict.signer_sha256;
        }
        return result;
    } catch (const std::exception& failure) {
        // The path could not be resolved, so the system could not be asked.
        return when_call_failed(path, require_valid, failure.what());
    }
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
        FileReader reader(in, size);
        // The size was taken before opening; if the file has shrunk since, the short read gives
        // false.
        return has_security_directory(reader);
    } catch (const std::exception&) {
        return false;
    }
}

bool pe_has_security_directory_in(std::string_view head)
{
    // The head must reach the end of the size field, 304 bytes in for a PE32+ image with its
    // header at 128; a shorter one gives false.
    MemoryReader reader(head);
    return has_security_directory(reader);
}

} // namespace platform
