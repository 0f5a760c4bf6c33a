#include "base/models/errors.h"
#include "platform/path_text.h"
#include "platform/sha256.h"
#include "update/update_pipeline.h"

#include "tests/support/case_names.h"
#include "tests/support/loopback_server.h"
#include "tests/update/installation_fixture.h"

#include <gtest/gtest.h>

#include <string>

// A release whose version no release would have: whatever the pipeline makes
// of it stays inside the cache, or nothing is handed over at all.
namespace {

namespace fs = std::filesystem;
using bornelle::testing::LoopbackServer;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using namespace bornelle::update;

struct OddVersionCase {
    const char* rule;
    std::string version;
    const char* cache_folder; // empty: the update is refused
};

class OddVersionUpdate : public bornelle::testing::Installation, public ::testing::WithParamInterface<OddVersionCase> {
protected:
    OddVersionUpdate()
    {
        m_server.routes().Get("/files/setup.exe", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_installer, "application/octet-stream");
        });
        m_server.start();
        TempDir dir;
        write_file(dir / "f", m_installer);
        m_info.version = GetParam().version;
        m_info.url = m_server.base_url() + "/files/setup.exe";
        m_info.sha256 = platform::sha256_file(dir / "f");
        m_info.auto_update = true;
        m_options.install_dir = root();
        m_options.trust.available = false;
        m_options.wait_ready = [](const fs::path&, const std::string&, platform::ChildProcess*) { return true; };
    }

    const std::string m_installer = std::string(4096, 'I');
    LoopbackServer m_server;
    bornelle::online::UpdateInfo m_info;
    PipelineOptions m_options;
};

bool is_inside(const fs::path& path, const fs::path& folder)
{
    const fs::path relative = fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(folder));
    return !relative.empty() && *relative.begin() != "..";
}

TEST_P(OddVersionUpdate, StaysInTheCacheOrIsRefused)
{
    const OddVersionCase& c = GetParam();
    if (c.cache_folder[0] == '\0') {
        try {
            prepare_and_launch_update(m_info, "1.3.3", m_options);
            FAIL() << "the update went ahead";
        } catch (const bornelle::models::UpdateError& failure) {
            EXPECT_EQ(std::string(failure.what()).rfind("Téléchargement interrompu : ", 0), 0u) << failure.what();
        }
        EXPECT_FALSE(fs::exists(updates() / "pending_job.json"));
        EXPECT_TRUE(m_processes.children().empty()) << "no updater started";
        return;
    }
    const PrepareResult result = prepare_and_launch_update(m_info, "1.3.3", m_options);
    EXPECT_EQ(result.setup_path, updates() / "cache" / c.cache_folder / "setup.exe");
    EXPECT_TRUE(is_inside(result.setup_path, updates() / "cache")) << result.setup_path;
    EXPECT_EQ(result.job.to_version, c.version) << "the job keeps the service's text";
    EXPECT_EQ(m_processes.children().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, OddVersionUpdate,
                         ::testing::Values(OddVersionCase{"DotsAndSlashes", "9../../x", "9.._.._x"},
                                           OddVersionCase{"OnlyDots", "..", "__"},
                                           OddVersionCase{"TenThousandDigits", std::string(10000, '7'), ""}),
                         bornelle::testing::RuleName());

} // namespace
