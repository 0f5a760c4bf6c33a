// Feeds arbitrary bytes to the report import as a page on disk: the reader,
// family detection and both parsers. Any failure other than the
// application's own refusals or a system error is a finding, and so is a
// marker search that disagrees with a plain search of the lower-cased text.

#include "base/models/errors.h"
#include "reports/import/ascii_search.h"
#include "reports/import/html_family.h"
#include "reports/import/html_reader.h"

#include "reports/determinations/registry.h"

#include "fuzz/input_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;
using namespace bornelle;

namespace {

// The fuzzer's folder with a companion folder, so that framesets built by
// the fuzzer can reach a content page.
fs::path work_dir()
{
    const fs::path& dir = fuzz::scratch_folder();
    fs::create_directories(dir / "rapport_files");
    fuzz::write_input(dir / "rapport_files" / "LoopsItem.html",
                      "<html><body><h1>Loop Closure Report</h1><table class=\"tableinfo_show\">"
                      "<caption class=\"smalltable\">C1(B1,B2)</caption><tbody><tr><td>2</td><td>10,5</td>"
                      "<td>0,01</td><td>0,02</td><td>3</td></tr></tbody></table></body></html>");
    return dir;
}

void check_phrase_search(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        c = services::ascii_lower(c);
    }
    for (std::string_view phrase : {"loop closure count", "<frameset", "trimble business center", "ab"}) {
        const services::AsciiPhrase search(phrase);
        for (std::size_t from : {std::size_t{0}, text.size() / 3}) {
            if (search.find_in(text, from) != lower.find(phrase, from)) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fs::path dir = work_dir();
    const fs::path page = dir / "rapport.html";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::write_input(page, bytes);
    check_phrase_search(bytes);

    try {
        models::HtmlDocument document = services::read_html(page);
        services::detect_document_family(document);
        for (auto determination :
             {models::DeterminationType::FERMETURE_BOUCLES, models::DeterminationType::DETERMINATION_1}) {
            try {
                determinations::parse_document(document, determination);
            } catch (const models::BornelleError&) {
            }
        }
    } catch (const models::BornelleError&) {
    } catch (const fs::filesystem_error&) {
        // A frame naming a folder or a device.
    }

    try {
        services::detect_html_path(page);
    } catch (const models::HtmlReadError&) {
        // An empty or blank page, refused before its family is asked.
    } catch (const fs::filesystem_error&) {
    }
    return 0;
}
