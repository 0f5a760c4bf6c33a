#pragma once

#include <filesystem>
#include <vector>

namespace bornelle::convert {

// The files to convert, in the order given: a folder stands for its .htm and
// .html files (any case), searched through its sub-folders in name order but
// not through the companion folders of frameset reports ("r_files" or
// "r.html_files" beside r.html; without its page such a folder is searched
// like any other) nor through links to folders (a companion folder named on
// the command line beside its page is passed over too); anything else, even a path where nothing
// exists, is taken as it is so that its failure is reported. A file named
// twice, by whatever paths or links, is converted once, where first named.
std::vector<std::filesystem::path> collect_report_files(const std::vector<std::filesystem::path>& inputs);

} // namespace bornelle::convert
