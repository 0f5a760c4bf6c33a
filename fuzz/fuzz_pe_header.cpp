// Feeds arbitrary bytes to the PE test, from memory and from a file on disk:
// both must agree, and neither may read out of bounds or wrap an offset.

#include "update/verification.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz_pe_" + std::to_string(::getpid()) + ".exe");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const bool in_memory = bornelle::update::pe_has_security_directory_in(bytes);
    const bool on_disk = bornelle::update::pe_has_security_directory(file);
    if (in_memory != on_disk) {
        std::abort();
    }
    return 0;
}
