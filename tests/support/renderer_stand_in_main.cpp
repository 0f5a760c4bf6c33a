// Stands in for the HTML-to-PDF renderer (built as `weasyprint`), so the
// tests meet every way it can end without the real program. It takes the
// renderer's arguments (the file to write last) and carries out, in order,
// the lines of the variable WEASYPRINT_STAND_IN:
//   args=FILE    writes its arguments to FILE, one a line
//   sleep=MS     waits MS milliseconds
//   stderr=TEXT  writes TEXT and a line end to standard error
//   copy         copies standard input to the file to write
//   empty        makes the file to write empty
//   crash        ends as a crashed program
//   exit=CODE    ends with CODE
// and then ends with 0. A missing variable or an unknown line ends with 125.
#include "platform/environment.h"
#include "platform/path_text.h"
#include "tests/support/renderer_stand_in.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int USAGE_ERROR = 125;

int usage(const std::string& text)
{
    std::cerr << "weasyprint stand-in: " << text << "\n";
    return USAGE_ERROR;
}

void write_bytes(const std::string& file, const std::string& bytes)
{
    std::ofstream out(platform::path_from_text(file), std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto steps = platform::get_env("WEASYPRINT_STAND_IN");
    if (!steps) {
        return usage("WEASYPRINT_STAND_IN is not set");
    }
    std::istringstream lines(*steps);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        const std::string verb = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        if (verb == "args") {
            std::string text;
            for (const std::string& arg : args) {
                text += arg + "\n";
            }
            write_bytes(value, text);
        } else if (verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(value)));
        } else if (verb == "stderr") {
            std::cerr << value << std::endl;
        } else if ((verb == "copy" || verb == "empty") && !args.empty()) {
            std::string input;
            if (verb == "copy") {
                bornelle::testing::binary_standard_input();
                input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
            }
            write_bytes(args.back(), input);
        } else if (verb == "crash") {
            bornelle::testing::end_abnormally();
        } else if (verb == "exit") {
            return std::stoi(value);
        } else {
            return usage("cannot do \"" + line + "\"");
        }
    }
    return 0;
}
