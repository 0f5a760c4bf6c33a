// Feeds arbitrary bytes to the land-registry reference reader, as the file
// the window remembers or the one given to the converter. A reference it
// takes must come back unchanged once saved in its own form and read again.

#include "reports/output/cadastre_store.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

void write(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bornelle::services;
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz_cadastre_" + std::to_string(::getpid()) + ".json");
    write(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const auto cadastre = read_cadastre_file(file);
    if (!cadastre) {
        return 0;
    }
    write(file, cadastre_json_text(*cadastre));
    const auto again = read_cadastre_file(file);
    if (!again || !(*again == *cadastre)) {
        std::abort();
    }
    return 0;
}
