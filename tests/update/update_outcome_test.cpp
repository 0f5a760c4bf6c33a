/*
 * Checks what the program concludes from finished jobs, which are job files renamed to carry their
 * status. Each test records outcomes through the fixture and then asks for the notice to show or
 * whether a version's last attempt failed. The newest file decides, so the order of the record
 * calls is part of each test.
 */
#include "update/update_job.h"
#include "update/update_outcome.h"

#include "tests/update/installation_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::Installation;
using bornelle::testing::write_file;
using namespace bornelle::update;

// Recording a status again replaces the earlier file of that status, since the status is what
// names it.
class Outcomes : public Installation {
protected:
    // A renamed job file, each one newer than the one before.
    void record(const std::string& status, const std::string& job_id, const std::string& to_version)
    {
        UpdateJob job;
        job.job_id = job_id;
        job.to_version = to_version;
        job.setup_path = "/s.exe";
        const fs::path path = updates() / ("pending_job." + status + ".json");
        write_pending_job(job, path);
        // Two files written quickly could get the same time, which would leave the newest
        // undecided. The growing offset, one second more per call, keeps them apart.
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(++m_tick));
    }
    int m_tick = 0;
};

TEST_F(Outcomes, NoticeIsToldOnceAndAgainForANewOutcome)
{
    EXPECT_FALSE(take_outcome_notice());
    record("succeeded", "a", "1.4.0");
    EXPECT_EQ(take_outcome_notice(), "La version 1.4.0 a ete installee.");
    EXPECT_FALSE(take_outcome_notice()) << "once";
    record("rolled_back", "b", "1.4.1");
    EXPECT_EQ(take_outcome_notice(),
              "La mise a jour vers la version 1.4.1 a echoue ; la version precedente a ete restauree (rolled_back).");
    record("failed_inno", "c", "1.4.2");
    EXPECT_EQ(take_outcome_notice(), "La mise a jour vers la version 1.4.2 a echoue (failed_inno).");
    record("interrupted", "d", "1.4.3");
    EXPECT_EQ(take_outcome_notice(), "La mise a jour vers la version 1.4.3 a ete interrompue.");
    // An interrupted update counts as a failed attempt.
    EXPECT_TRUE(last_attempt_failed("1.4.3"));
    // The job id's "repair-" prefix is what changes the wording from installed to restored; the
    // status is the same as in the first record.
    record("succeeded", "repair-77", "1.4.0");
    EXPECT_EQ(take_outcome_notice(), "La version 1.4.0 a ete restauree.") << "a repair puts a version back";
}

TEST_F(Outcomes, FailedVersionIsNotOfferedAutomaticallyAgain)
{
    record("succeeded", "a", "1.4.0");
    record("failed_smoke_rollback", "b", "1.4.1");
    EXPECT_FALSE(last_attempt_failed("1.4.0"));
    EXPECT_TRUE(last_attempt_failed("1.4.1"));
    record("failed_inno", "d", "1.5");
    EXPECT_TRUE(last_attempt_failed("1.5.0")) << "the same release by the version rule";
    EXPECT_FALSE(last_attempt_failed("1.4.2")) << "never tried";
    // This replaces the "succeeded" file of 1.4.0, while the failure of 1.4.1 stays on disk but is
    // now older.
    record("succeeded", "c", "1.4.1");
    EXPECT_FALSE(last_attempt_failed("1.4.1")) << "the last outcome decides";
}

TEST_F(Outcomes, PendingJobIsNoOutcome)
{
    // A valid job under the default name, without a status in the file name, is still waiting and
    // must not be reported as a result.
    UpdateJob job;
    job.job_id = "p";
    job.to_version = "2.0";
    job.setup_path = "/s.exe";
    write_pending_job(job);
    EXPECT_FALSE(latest_outcome());
}

} // namespace
