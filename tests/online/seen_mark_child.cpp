// Confirms one announcement in a seen-file, as a window of its own would:
//   seen_mark_child SEEN_FILE ID [PAUSED_MARKER GO_FILE]
// With the last two, the writer stops once it has the new content ready
// and before it writes anything, creates PAUSED_MARKER and waits for GO_FILE
// to appear. Exits 0 when the confirmation was recorded, 1 when not.
#include "online/announcements.h"
#include "platform/atomic_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::filesystem::path g_paused_marker;
std::filesystem::path g_go_file;

void pause_before_writing(std::string_view step)
{
    if (step != "started" || g_go_file.empty()) {
        return;
    }
    std::ofstream(g_paused_marker) << "paused\n";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(g_go_file) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fputs("usage: seen_mark_child SEEN_FILE ID [PAUSED_MARKER GO_FILE]\n", stderr);
        return 2;
    }
    if (argc == 5) {
        g_paused_marker = argv[3];
        g_go_file = argv[4];
    }
    platform::set_atomic_write_hook(&pause_before_writing);
    const long long id = std::stoll(argv[2]);
    const bool recorded = bornelle::online::mark_shown(id, argv[1], [id] { return 1.0e9 + static_cast<double>(id); });
    return recorded ? 0 : 1;
}
