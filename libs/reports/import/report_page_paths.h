#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace bornelle::services {

// The page of a companion folder that holds CHC's loop-closure report.
inline constexpr std::string_view LOOPS_PAGE = "LoopsItem.html";

// A report page's file name ends in .htm or .html, in any case.
bool has_report_page_extension(const std::filesystem::path& path);

// The folders beside `page` that may be its companion folder, in the order
// they are looked for: "{stem}_files", then "{name}_files" (for rapport.html:
// rapport_files, then rapport.html_files). The reader follows frames into
// the first only; the family detection looks into both.
std::array<std::filesystem::path, 2> companion_folders(const std::filesystem::path& page);

// True when `folder` is one of the companion_folders of a report page that
// stands beside it as a file; the "_files" ending may be in any case. A
// folder of that name without its page is an ordinary folder. A trailing
// separator is ignored.
bool is_companion_of_a_page(std::filesystem::path folder);

} // namespace bornelle::services
