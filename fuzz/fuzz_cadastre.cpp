// Feeds arbitrary bytes to the land-registry reference reader, as the file
// the window remembers or the one given to the converter. A reference it
// takes must come back unchanged once saved in its own form and read again.

#include "fuzz/input_file.h"
#include "reports/output/cadastre_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bornelle::services;
    using bornelle::fuzz::write_input;
    static const std::filesystem::path file = bornelle::fuzz::scratch_folder() / "cadastre.json";
    write_input(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const auto cadastre = read_cadastre_file(file);
    if (!cadastre) {
        return 0;
    }
    write_input(file, cadastre_json_text(*cadastre));
    const auto again = read_cadastre_file(file);
    if (!again || !(*again == *cadastre)) {
        std::abort();
    }
    return 0;
}
