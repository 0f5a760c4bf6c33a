/*
 * Runs the updater on the real system: it bundles the process service, clock, executable path and
 * standard streams into an environment, passes it on with the arguments, and returns the result as
 * the exit code.
 */
#include "trellin/test_hooks.h"
#include "trellin/updater.h"

#include "platform/environment.h"
#include "platform/executable_name.h"
#include "platform/process.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The manifest gives the UTF-8 code page on Windows, so these are UTF-8.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Values are matched by position, so their order matters.
    trellin::Environment environment{platform::processes(),
                                     trellin::system_clock(),
                                     platform::executable_dir() / platform::executable_name("Trellin"),
                                     std::cout,
                                     std::cerr,
                                     trellin::pause_scale(),
                                     {},
                                     {}};
    return trellin::run(args, environment);
}
