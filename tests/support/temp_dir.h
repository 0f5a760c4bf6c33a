#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bornelle::testing {

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return m_path / rel; }

private:
    std::filesystem::path m_path;
};

// Writes bytes to a file, creating its folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The whole content of a file as bytes.
std::string read_file(const std::filesystem::path& path);

// A file of tests/fixtures.
std::filesystem::path fixture(const std::filesystem::path& rel);

// A file of samples/.
std::filesystem::path sample(const std::filesystem::path& rel);

// A program built next to the application's binaries.
std::filesystem::path built_program(const std::string& name);

} // namespace bornelle::testing
