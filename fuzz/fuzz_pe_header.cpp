// Feeds arbitrary bytes to the PE test, from memory and from a file on disk:
// both must agree, and neither may read out of bounds or wrap an offset.

#include "fuzz/input_file.h"
#include "update/verification.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path file = bornelle::fuzz::scratch_folder() / "input.exe";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bornelle::fuzz::write_input(file, bytes);
    const bool in_memory = bornelle::update::pe_has_security_directory_in(bytes);
    const bool on_disk = bornelle::update::pe_has_security_directory(file);
    if (in_memory != on_disk) {
        std::abort();
    }
    return 0;
}
