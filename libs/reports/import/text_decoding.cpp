/*
 * Turns bytes of unknown encoding into UTF-8 by trying the strictest reading first.
 * decode_report_bytes returns the input unchanged if is_valid_utf8 accepts it, and otherwise sends
 * it through transcode with one of two tables built at compile time. Validation and transcoding
 * both lean on ascii_prefix to skip plain ASCII quickly, so only bytes from 0x80 up are examined
 * one by one. The order matters: the last table accepts any byte, so nothing placed after it would
 * ever be tried.
 */
#include "reports/import/text_decoding.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace bornelle::services {

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

// Length of the run of ASCII bytes at the start of [p, end).
std::size_t ascii_prefix(const unsigned char* p, const unsigned char* end)
{
    const unsigned char* start = p;
    // Tests sixteen bytes at a time; memcpy is used because p may not be aligned for a 64-bit
    // read. A block with a high bit set is left to the byte loop below, which finds the exact stop
    // and also handles a tail shorter than sixteen.
    while (end - p >= 16) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        if (((a | b) & HIGH_BITS) != 0) {
            break;
        }
        p += 16;
    }
    while (p < end && *p < 0x80) {
        ++p;
    }
    return static_cast<std::size_t>(p - start);
}

bool is_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// One UTF-8 character of a 8-bit code page, precomputed.
struct Utf8Char {
    std::array<char, 3> bytes{};
    std::uint8_t size = 0; // 0: the code page leaves the byte undefined
};

using HighHalf = std::array<Utf8Char, 128>;

constexpr Utf8Char encode(char32_t cp)
{
    Utf8Char out;
    // Zero stands for an undefined byte, so the returned size stays 0 and transcode gives up on
    // it.
    if (cp == 0) {
        return out;
    }
    // No one-byte form is needed, since make_table passes nothing below 0x80. For example, 0xE9
    // becomes C3 A9, while U+20AC needs three bytes, E2 82 AC.
    if (cp < 0x800) {
        out.bytes = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0};
        out.size = 2;
    } else {
        out.bytes = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))};
        out.size = 3;
    }
    return out;
}

// Bytes 0x80-0x9F of Windows-1252; 0 marks the five it leaves undefined.
constexpr std::array<char32_t, 32> CP1252_C1 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr HighHalf make_table(bool cp1252)
{
    HighHalf table{};
    for (std::size_t i = 0; i < 128; ++i) {
        char32_t cp = static_cast<char32_t>(0x80 + i);
        // Windows-1252 differs from Latin-1 only in 0x80-0x9F; from 0xA0 up the byte value is the
        // code point in both.
        if (cp1252 && i < CP1252_C1.size()) {
            cp = CP1252_C1[i];
        }
        table[i] = encode(cp);
    }
    return table;
}

constexpr HighHalf CP1252_TABLE = make_table(true);
constexpr HighHalf LATIN1_TABLE = make_table(false);

// Transcodes through a table in two passes (size, then copy) so the output is
// allocated once. Nothing when a byte is undefined in the table.
std::optional<std::string> transcode(std::string_view bytes, const HighHalf& table)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();

    std::size_t size = 0;
    for (const unsigned char* p = begin; p < end;) {
        std::size_t run = ascii_prefix(p, end);
        size += run;
        p += run;
        if (p == end) {
            break;
        }
        // ascii_prefix stopped before the end, so this byte is at least 0x80 and the index falls
        // within 0 to 127.
        const Utf8Char& c = table[*p - 0x80];
        if (c.size == 0) {
            return std::nullopt;
        }
        size += c.size;
        ++p;
    }

    // The second pass must advance exactly as the first did, because dst is never checked against
    // the size computed there.
    std::string out(size, '\0');
    char* dst = out.data();
    for (const unsigned char* p = begin; p < end;) {
        std::size_t run = ascii_prefix(p, end);
        std::memcpy(dst, p, run);
        dst += run;
        p += run;
        if (p == end) {
            break;
        }
        const Utf8Char& c = table[*p - 0x80];
        std::memcpy(dst, c.bytes.data(), c.size);
        dst += c.size;
        ++p;
    }
    return out;
}

} // namespace

bool is_valid_utf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        p += ascii_prefix(p, end);
        if (p == end) {
            return true;
        }
        unsigned char lead = *p;
        std::size_t left = static_cast<std::size_t>(end - p);
        // C0 and C1 are left out because they could only start overlong forms. In each branch the
        // remaining length is tested before any following byte is read, so a character cut off at
        // the end is invalid.
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (left < 2 || !is_continuation(p[1])) {
                return false;
            }
            p += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            if (left < 3 || !is_continuation(p[1]) || !is_continuation(p[2])) {
                return false;
            }
            // No overlong forms, no UTF-16 surrogates.
            if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F)) {
                return false;
            }
            p += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            if (left < 4 || !is_continuation(p[1]) || !is_continuation(p[2]) || !is_continuation(p[3])) {
                return false;
            }
            // No overlong forms, nothing above U+10FFFF.
            if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F)) {
                return false;
            }
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

DecodedText decode_report_bytes(std::string_view bytes)
{
    if (is_valid_utf8(bytes)) {
        return {std::string(bytes), "utf-8"};
    }
    if (auto text = transcode(bytes, CP1252_TABLE)) {
        return {std::move(*text), "cp1252"};
    }
    // Reached only when the bytes are not UTF-8 and contain 0x81, 0x8D, 0x8F, 0x90 or 0x9D. The
    // Latin-1 table defines all 128 entries, so the optional always holds a value here.
    return {*transcode(bytes, LATIN1_TABLE), "latin-1"};
}

} // namespace bornelle::services
