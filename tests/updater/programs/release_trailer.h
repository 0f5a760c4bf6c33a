#pragma once

#include "platform/file_bytes.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fake_release {

// A fake release is a test program with a trailer appended to its file: a
// JSON object saying how it behaves, then a footer with the object's length
// in ten digits and END_MARK. Every release thus has its own bytes, and its
// own SHA-256. The footer is at the very end, where no program ends by itself,
// or just before a signature added afterwards.
inline constexpr std::string_view END_MARK = " FAKE-RELEASE\n";
inline constexpr std::size_t FOOTER_SIZE = 1 + 10 + END_MARK.size();

// Where the bytes before an Authenticode signature end. Signing pads the
// file to eight bytes and appends the certificate table behind everything,
// the trailer included; an unsigned file ends where it ends.
inline std::size_t unsigned_end(std::string_view bytes)
{
    auto number = [&](std::size_t at, std::size_t width) -> std::size_t {
        if (at > bytes.size() || width > bytes.size() - at) {
            return 0;
        }
        std::size_t value = 0;
        for (std::size_t i = width; i > 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
        }
        return value;
    };
    if (bytes.size() < 64 || !bytes.starts_with("MZ")) {
        return bytes.size();
    }
    const std::size_t pe = number(60, 4);
    if (pe > bytes.size() || bytes.substr(pe, 4) != std::string_view("PE\0\0", 4)) {
        return bytes.size();
    }
    const std::size_t magic = number(pe + 24, 2);
    const std::size_t directories = pe + 24 + (magic == 0x20B ? 112 : 96);
    const std::size_t table = number(directories + 4 * 8, 4);
    const std::size_t table_size = number(directories + 4 * 8 + 4, 4);
    if (table_size == 0 || table > bytes.size() || table + table_size != bytes.size()) {
        return bytes.size();
    }
    std::size_t end = table;
    while (end > 0 && table - end < 8 && bytes[end - 1] == '\0') {
        --end;
    }
    return end;
}

// Where the program's own bytes end (the whole file without a trailer or a
// signature).
inline std::size_t trailer_start(const std::string& bytes, std::size_t* json_size = nullptr)
{
    const std::string_view head(bytes.data(), unsigned_end(bytes));
    if (head.size() < FOOTER_SIZE || !head.ends_with(END_MARK)) {
        return head.size();
    }
    const std::size_t size = std::stoul(std::string(head.substr(head.size() - FOOTER_SIZE + 1, 10)));
    if (json_size != nullptr) {
        *json_size = size;
    }
    return head.size() - FOOTER_SIZE - size;
}

inline nlohmann::json read_trailer(const std::filesystem::path& program)
{
    const std::string bytes = platform::read_file_bytes(program);
    std::size_t size = 0;
    const std::size_t at = trailer_start(bytes, &size);
    if (at == bytes.size()) {
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(bytes.substr(at, size), nullptr, false);
}

// The program's own bytes, without any trailer.
inline std::string program_bytes(const std::filesystem::path& program)
{
    const std::string bytes = platform::read_file_bytes(program);
    return bytes.substr(0, trailer_start(bytes));
}

inline void write_release(const std::filesystem::path& target, const std::string& program,
                          const nlohmann::json& trailer)
{
    std::filesystem::create_directories(target.parent_path());
    const std::string text = trailer.dump();
    char size[16];
    std::snprintf(size, sizeof size, "%010zu", text.size());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << program << text << '\n' << size << END_MARK;
}

inline void append_line(const std::filesystem::path& file, const std::string& line)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << line << '\n';
}

} // namespace fake_release
