// Runs a fuzz target's entry function once on each file of the folders (and
// their subfolders) or files given, in name order: its seeds and the inputs
// that once made it fail, as an ordinary test with any compiler. A finding
// aborts, as it does under the fuzzer; a folder without a file fails, so
// that a corpus moved away cannot pass unseen.

#include "platform/file_bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_in(const fs::path& place)
{
    std::vector<fs::path> files;
    if (fs::is_directory(place)) {
        for (const auto& entry : fs::recursive_directory_iterator(place)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
    } else if (fs::is_regular_file(place)) {
        files.push_back(place);
    }
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER|FILE...\n";
        return 2;
    }
    try {
        std::size_t replayed = 0;
        for (int i = 1; i < argc; ++i) {
            const std::vector<fs::path> files = inputs_in(argv[i]);
            if (files.empty()) {
                std::cerr << "no input in " << argv[i] << '\n';
                return 1;
            }
            for (const fs::path& file : files) {
                // Named first, so that the file behind an abort is known.
                std::cerr << file.string() << '\n';
                const std::string bytes = platform::read_file_bytes(file);
                if (LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) != 0) {
                    std::cerr << "the entry function refused " << file.string() << '\n';
                    return 1;
                }
                ++replayed;
            }
        }
        std::cerr << replayed << " inputs replayed\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
