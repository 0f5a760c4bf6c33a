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
// own SHA-256. The footer is at the very end, where no program ends by itself.
inline constexpr std::string_view END_MARK = " FAKE-RELEASE\n";
inline constexpr std::size_t FOOTER_SIZE = 1 + 10 + END_MARK.size();

// Where the program's own bytes end (the whole file without a trailer).
inline std::size_t trailer_start(const std::string& bytes, std::size_t* json_size = nullptr)
{
    if (bytes.size() < FOOTER_SIZE || !std::string_view(bytes).ends_with(END_MARK)) {
        return bytes.size();
    }
    const std::size_t size = std::stoul(bytes.substr(bytes.size() - FOOTER_SIZE + 1, 10));
    if (json_size != nullptr) {
        *json_size = size;
    }
    return bytes.size() - FOOTER_SIZE - size;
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
