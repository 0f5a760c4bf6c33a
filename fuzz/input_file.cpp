/*
 * Gives fuzz targets a scratch folder named after the process id, so that targets running side by
 * side do not overwrite each other's inputs, and writes those inputs there.
 */
#include "fuzz/input_file.h"

#include "platform/process_id.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace bornelle::fuzz {

namespace {

std::filesystem::path folder_path()
{
    return std::filesystem::temp_directory_path() / ("bornelle-fuzz-" + std::to_string(platform::current_process_id()));
}

void remove_folder()
{
    // The overload with an error code does not report failures by throwing; an exception leaving
    // an exit handler would end in std::terminate.
    std::error_code ignored;
    std::filesystem::remove_all(folder_path(), ignored);
}

} // namespace

const std::filesystem::path& scratch_folder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = folder_path();
        std::filesystem::create_directories(path);
        std::atexit(remove_folder);
        return path;
    }();
    return folder;
}

void write_input(const std::filesystem::path& file, std::string_view bytes)
{
    // Binary mode keeps the bytes exact where text mode would translate line ends.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace bornelle::fuzz
