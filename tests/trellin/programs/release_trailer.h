#pragma once

#include "platform/file_bytes.h"
#include "platform/process.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fake_release {

// The program's own arguments as UTF-8, whatever the code page (the update
// folder may lie under a user name with accents, which argv cannot carry on
// Windows), its own path first.
inline std::vector<std::string> arguments(int argc, char** argv)
{
    std::vector<std::string> args = platform::own_arguments();
    if (args.empty()) {
        args.assign(argv, argv + argc);
    }
    return args;
}

// A fake release is a test program with a trailer appended to its file: a
// JSON object saying how it behaves, then a footer with the object's length
// in ten digits and END_MARK. Every release thus has its own bytes, and its
// own SHA-256. The footer is at the very end, where no program ends by itself,
// or just before the signature of a release signed afterwards.
inline constexpr std::string_view END_MARK = " FAKE-RELEASE\n";
inline constexpr std::size_t FOOTER_SIZE = 1 + 10 + END_MARK.size();

// Where a PE file's signature table starts, the zero bytes that align it
// to 8 left out: a release signed after its trailer was written carries the
// signature after the footer. The file's size when it has no signature.
inline std::size_t signature_start(const std::string& bytes)
{
    const auto number = [&bytes](std::size_t at, std::size_t width) {
        std::uint64_t value = 0;
        for (std::size_t i = width; i > 0 && at + width <= bytes.size(); --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
        }
        return static_cast<std::size_t>(value);
    };
    if (bytes.size() < 64 || bytes.compare(0, 2, "MZ") != 0) {
        return bytes.size();
    }
    const std::size_t pe = number(60, 4);
    if (pe + 26 > bytes.size() || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
        return bytes.size();
    }
    const std::size_t magic = number(pe + 24, 2);
    if (magic != 0x20B && magic != 0x10B) {
        return bytes.size();
    }
    const std::size_t security = pe + 24 + (magic == 0x20B ? 112 : 96) + 4 * 8;
    const std::size_t table = number(security, 4);
    if (number(security + 4, 4) == 0 || table > bytes.size()) {
        return bytes.size();
    }
    std::size_t end = table;
    while (end > 0 && table - end < 8 && bytes[end - 1] == '\0') {
        --end;
    }
    return end;
}

// Where the program's own bytes end (the whole file without a trailer).
inline std::size_t trailer_start(const std::string& bytes, std::size_t* json_size = nullptr)
{
    const std::size_t end = signature_start(bytes);
    if (end < FOOTER_SIZE || !std::string_view(bytes.data(), end).ends_with(END_MARK)) {
        return bytes.size();
    }
    const std::size_t size = std::stoul(bytes.substr(end - FOOTER_SIZE + 1, 10));
    if (size > end - FOOTER_SIZE) {
        return bytes.size();
    }
    if (json_size != nullptr) {
        *json_size = size;
    }
    return end - FOOTER_SIZE - size;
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
