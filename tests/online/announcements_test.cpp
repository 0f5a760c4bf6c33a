/*
 * Checks which announcements are due, how a confirmation is recorded, and how a policy becomes the
 * short list to show. pick_announcements_to_show() reads the seen-file that mark_shown() writes,
 * so these tests use real files in a temporary folder and a fixed clock. A damaged seen-file
 * counts as empty and is replaced whole by the next confirmation. One test runs two child
 * processes to show that confirmations made at once don't lose an entry.
 */
#include "online/announcements.h"
#include "online/service_text.h"
#include "platform/file_lock.h"
#include "tests/support/case_names.h"
#include "tests/support/child_process.h"
#include "tests/support/hostile_json.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace bornelle::online {
namespace {

using testing::PrintTo;

// The half second is exact in a double, so a writer that dropped the fraction would be caught by
// the expected 1800000000.5.
constexpr double NOW = 1'800'000'000.5;
constexpr double HOUR = 3600.0;

// A clock that stands still: the ages in the seen-file are exact, and the 23 and 24 hour cases
// don't depend on how long a test runs.
WallClock clock_at(double seconds)
{
    return [seconds] { return seconds; };
}

// Takes the ids through shown_announcement(), so an id given as the text "5" compares as the
// number 5.
std::vector<long long> ids_of(const std::vector<Json>& items)
{
    std::vector<long long> out;
    for (const Json& item : items) {
        out.push_back(shown_announcement(item).id);
    }
    return out;
}

struct DueCase {
    const char* rule;
    const char* item;
    const char* seen; // content of the seen-file, or nullptr for none
    bool due;
};

class DueRule : public ::testing::TestWithParam<DueCase> {};

TEST_P(DueRule, DecidesFromTheSeenFile)
{
    const DueCase& c = GetParam();
    testing::TempDir dir;
    const auto seen = dir / "announcement_seen.json";
    if (c.seen != nullptr) {
        std::string text = c.seen;
        // The table's literals can't hold computed times, so they carry markers that are replaced
        // here by JSON numbers counted from NOW.
        for (const auto& [marker, value] :
             {std::pair{"$23H", NOW - 23 * HOUR}, std::pair{"$24H", NOW - 24 * HOUR},
              std::pair{"$FUTURE_2D", NOW + 48 * HOUR}, std::pair{"$FUTURE_1H", NOW + HOUR}}) {
            // Each search starts again from the beginning; the loop ends because the number put in
            // holds no marker.
            for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
                text.replace(at, std::string(marker).size(), Json(value).dump());
            }
        }
        testing::write_file(seen, text);
    }
    const auto picked = pick_announcements_to_show({Json::parse(c.item)}, seen, clock_at(NOW));
    EXPECT_EQ(picked.size(), c.due ? 1u : 0u);
}

// An announcement is due once its age reaches the frequency: at 24, 23 hours aren't enough and
// exactly 24 are. 23.9 is cut to 23, so an entry 23 hours old is due, which it wouldn't be at
// 23.9. A seen time one hour ahead still counts, one two days ahead doesn't. A missing or
// unreadable id is dropped whatever the frequency, but a negative number is a valid id.
INSTANTIATE_TEST_SUITE_P(
    Table, DueRule,
    ::testing::Values(
        DueCase{"SeenTwentyThreeHoursAgoNotDue", R"({"id":5,"frequency_hours":24})", R"({"5":$23H})", false},
        DueCase{"SeenTwentyFourHoursAgoDue", R"({"id":5,"frequency_hours":24})", R"({"5":$24H})", true},
        DueCase{"NeverSeenDue", R"({"id":5,"frequency_hours":24})", nullptr, true},
        DueCase{"FrequencyZeroAlwaysDue", R"({"id":5,"frequency_hours":0})", R"({"5":$23H})", true},
        DueCase{"NegativeFrequencyAlwaysDue", R"({"id":5,"frequency_hours":-5})", R"({"5":$23H})", true},
        DueCase{"NoFrequencyAlwaysDue", R"({"id":5})", R"({"5":$23H})", true},
        DueCase{"FrequencyOfLettersCountsAsZero", R"({"id":5,"frequency_hours":"often"})", R"({"5":$23H})", true},
        DueCase{"FrequencyTextOfDigits", R"({"id":5,"frequency_hours":"24"})", R"({"5":$23H})", false},
        DueCase{"FrequencyFractionCut", R"({"id":5,"frequency_hours":23.9})", R"({"5":$23H})", true},
        DueCase{"IdTextOfDigitsFindsItsEntry", R"({"id":"5","frequency_hours":24})", R"({"5":$23H})", false},
        DueCase{"OtherIdsEntryIgnored", R"({"id":6,"frequency_hours":24})", R"({"5":$23H})", true},
        DueCase{"FarFutureSeenTimeCountsAsNever", R"({"id":5,"frequency_hours":24})", R"({"5":$FUTURE_2D})", true},
        DueCase{"SlightlyFutureSeenTimeStillCounts", R"({"id":5,"frequency_hours":24})", R"({"5":$FUTURE_1H})", false},
        DueCase{"SeenValueNotANumber", R"({"id":5,"frequency_hours":24})", R"({"5":"yesterday"})", true},
        DueCase{"DamagedSeenFile", R"({"id":5,"frequency_hours":24})", "{\"5\": 17", true},
        DueCase{"SeenFileNotAnObject", R"({"id":5,"frequency_hours":24})", "[1,2]", true},
        DueCase{"MissingIdNotDue", R"({"frequency_hours":0})", nullptr, false},
        DueCase{"EmptyIdNotDue", R"({"id":"","frequency_hours":0})", nullptr, false},
        DueCase{"NullIdNotDue", R"({"id":null})", nullptr, false},
        DueCase{"UnreadableIdDropped", R"({"id":"abc"})", nullptr, false},
        DueCase{"BooleanIdDropped", R"({"id":true})", nullptr, false},
        DueCase{"NegativeIdStillDue", R"({"id":-3,"frequency_hours":24})", nullptr, true}),
    testing::RuleName());

TEST(DueRule, UnreadableIdIsOneInfoLine)
{
    testing::TempDir dir;
    testing::LogCapture log("online");
    const auto picked = pick_announcements_to_show({Json::parse(R"({"id":"abc\n"})"), Json::parse(R"({"id":2})")},
                                                   dir / "none.json", clock_at(NOW));
    // The unreadable entry costs only itself; its neighbour is still picked.
    EXPECT_EQ(ids_of(picked), (std::vector<long long>{2}));
    const auto lines = log.at(spdlog::level::info);
    ASSERT_EQ(lines.size(), 1u);
    // The line break inside the id is logged as an escape, so one announcement can't spread over
    // two log lines.
    EXPECT_EQ(lines[0].text, "Annonce ignorée : identifiant illisible \"abc\\n\"");
}

TEST(DueRule, KeepsTheOrderAndDropsNonObjects)
{
    testing::TempDir dir;
    const std::vector<Json> items{Json::parse(R"({"id":3})"), Json("text"), Json::parse(R"({"id":1})"), Json(4)};
    EXPECT_EQ(ids_of(pick_announcements_to_show(items, dir / "seen.json", clock_at(NOW))),
              (std::vector<long long>{3, 1}));
}

TEST(MarkShown, WritesTheWholeFileKeepingOtherIds)
{
    testing::TempDir dir;
    const auto seen = dir / "sub" / "announcement_seen.json";
    testing::write_file(seen, R"({"9": 12.5})");
    ASSERT_TRUE(mark_shown(4, seen, clock_at(NOW)));
    // Compared byte for byte: the old entry keeps its place and value, the new one goes last, and
    // the file is indented by two spaces and ends in a line break.
    EXPECT_EQ(testing::read_file(seen), "{\n  \"9\": 12.5,\n  \"4\": 1800000000.5\n}\n");
    // Confirmed now, frequency 24: no longer due.
    EXPECT_TRUE(
        pick_announcements_to_show({Json::parse(R"({"id":4,"frequency_hours":24})")}, seen, clock_at(NOW + HOUR))
            .empty());
}

TEST(MarkShown, RewritesADamagedFile)
{
    testing::TempDir dir;
    const auto seen = dir / "announcement_seen.json";
    // FF and FE occur in no valid UTF-8, so this can't be read as JSON.
    testing::write_file(seen, "\xff\xfe garbage");
    ASSERT_TRUE(mark_shown(-3, seen, clock_at(2.0)));
    EXPECT_EQ(Json::parse(testing::read_file(seen)), Json::parse(R"({"-3": 2.0})"));
}

class HostileSeenFile : public ::testing::TestWithParam<testing::HostileValue> {};

// Read as an empty record: the announcement confirmed an hour ago is due
// again, and the next confirmation writes the file whole.
TEST_P(HostileSeenFile, ReadsAsEmptyAndIsRewritten)
{
    testing::TempDir dir;
    const auto seen = dir / "announcement_seen.json";
    // A good record of id 5 goes into the file along with the hostile value. If only the bad part
    // were dropped, id 5 would stay hidden for its 24 hours and the pick would be empty.
    testing::write_file(seen, testing::with_raw_value(Json{{"5", NOW - HOUR}}, "4", GetParam().raw));
    EXPECT_EQ(
        ids_of(pick_announcements_to_show({Json::parse(R"({"id":5,"frequency_hours":24})")}, seen, clock_at(NOW))),
        std::vector<long long>{5});
    ASSERT_TRUE(mark_shown(4, seen, clock_at(NOW)));
    // The record of id 5 is gone as well: nothing of the old file is carried over.
    EXPECT_EQ(Json::parse(testing::read_file(seen)), Json::parse(R"({"4": 1800000000.5})"));
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSeenFile, ::testing::ValuesIn(testing::hostile_values()), testing::RuleName());

TEST(MarkShown, UnwritableFileIsOneWarning)
{
    testing::TempDir dir;
    // A folder where the file should be: no writer can replace it.
    const auto seen = dir / "announcement_seen.json";
    // The entry inside keeps the folder from being removed as an empty one.
    std::filesystem::create_directories(seen / "blocker");
    testing::LogCapture log("online");
    EXPECT_FALSE(mark_shown(4, seen, clock_at(NOW)));
    EXPECT_EQ(log.at(spdlog::level::warn).size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(seen));
}

// A seen-file whose record of id 5 would hide it, made damaged in one way.
struct DamageCase {
    const char* rule;
    std::function<void(const std::filesystem::path& seen)> make;
};

class DamagedSeenFile : public ::testing::TestWithParam<DamageCase> {};

// Read as never seen, then rewritten whole by the next confirmation.
TEST_P(DamagedSeenFile, CountsAsNeverSeenAndIsRewritten)
{
    testing::TempDir dir;
    const auto seen = dir / "announcement_seen.json";
    GetParam().make(seen);
    const Json item = Json::parse(R"({"id":5,"frequency_hours":24})");
    // Undamaged, the same record hides this item, as ASeenFileAtTheCapIsRead shows, so being
    // picked means that the whole file was set aside.
    EXPECT_EQ(pick_announcements_to_show({item}, seen, clock_at(NOW)).size(), 1u);
    ASSERT_TRUE(mark_shown(7, seen, clock_at(NOW)));
    EXPECT_EQ(Json::parse(testing::read_file(seen)), Json::parse(R"({"7": 1800000000.5})"));
}

// Seen at NOW itself, an age of zero, so at a frequency of 24 hours a reader that accepts the
// record can't find id 5 due.
std::string record_of_five()
{
    return R"({"5": )" + std::to_string(NOW) + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedSeenFile,
    ::testing::Values(
        DamageCase{"OneByteOverTheCap",
                   [](const std::filesystem::path& seen) {
                       const std::string record = record_of_five();
                       // Blanks after a JSON value don't change it, so size is the only thing
                       // wrong here. With the record's length taken off, the total is exactly one
                       // byte over the limit.
                       testing::write_file(seen, record + std::string(MAX_SEEN_FILE_BYTES + 1 - record.size(), ' '));
                   }},
        DamageCase{"HugeSparseFile",
                   [](const std::filesystem::path& seen) {
                       testing::write_file(seen, record_of_five());
                       // Growing a file this way fills it with zero bytes, which take up hardly
                       // any disk space where the file system supports sparse files.
                       std::filesystem::resize_file(seen, std::uintmax_t{300} * 1024 * 1024);
                   }},
        DamageCase{"NestedTooDeep",
                   [](const std::filesystem::path& seen) {
                       // The brackets balance, so the text is well-formed and only its depth of
                       // 100000 counts against it. A parser that recursed once per level could run
                       // out of stack.
                       testing::write_file(seen, R"({"5": )" + std::to_string(NOW) + R"(, "x": )" +
                                                     std::string(100000, '[') + std::string(100000, ']') + "}");
                   }},
        DamageCase{"TopLevelArray",
                   [](const std::filesystem::path& seen) { testing::write_file(seen, "[" + record_of_five() + "]"); }}),
    testing::RuleName());

TEST(DueRule, ASeenFileAtTheCapIsRead)
{
    testing::TempDir dir;
    const auto seen = dir / "announcement_seen.json";
    const std::string record = record_of_five();
    // The other side of the limit: a file of exactly MAX_SEEN_FILE_BYTES is still read, and its
    // record hides the announcement.
    testing::write_file(seen, record + std::string(MAX_SEEN_FILE_BYTES - record.size(), ' '));
    EXPECT_TRUE(
        pick_announcements_to_show({Json::parse(R"({"id":5,"frequency_hours":24})")}, seen, clock_at(NOW)).empty());
}

TEST(MarkShown, WaitsForTheLockAndGivesUpAfterItsPatience)
{
    testing::TempDir dir;
    const auto seen = dir / "announcement_seen.json";
    std::error_code error;
    // Takes the lock file that belongs to this seen-file. The holder is in the same process as the
    // mark_shown() call below, so the lock must also keep out a second taker within one process.
    auto held = platform::lock_file(seen_lock_path(seen), std::chrono::milliseconds(0), error);
    ASSERT_NE(held, nullptr) << error.message();
    testing::LogCapture log("online");
    EXPECT_FALSE(mark_shown(4, seen, clock_at(NOW)));
    EXPECT_EQ(log.at(spdlog::level::warn).size(), 1u);
    // Without the lock nothing may be written, not even a first file.
    EXPECT_FALSE(std::filesystem::exists(seen));
    held.reset();
    // The same call works after the release, so the refusal above came from the lock and not from
    // the path.
    EXPECT_TRUE(mark_shown(4, seen, clock_at(NOW)));
}

// Two windows confirm at the same moment: the first has read the file and
// is about to write it when the second starts. Both entries stay.
TEST(MarkShown, TwoProcessesConfirmingAtOnceKeepBothEntries)
{
    testing::TempDir dir;
    const auto seen = dir / "announcement_seen.json";
    testing::write_file(seen, R"({"9": 12.5})");
    const std::string child = testing::built_program("seen_mark_child").string();
    // Two files serve as signals between the processes: `paused` appears when the first child is
    // about to write, and `go`, written further down, lets it carry on.
    const auto paused = dir / "first-paused";
    const auto go = dir / "go";
    // run_child() returns an exit code, so it blocks until the child ends; a thread leaves this
    // one free to start the second child meanwhile.
    std::thread first([&] {
        EXPECT_EQ(testing::run_child({child, seen.string(), "1", paused.string(), go.string()}).exit_code, 0);
    });
    // Polls about once a millisecond for a minute or somewhat more, and goes on as soon as the
    // file is there.
    for (int i = 0; i < 60000 && !std::filesystem::exists(paused); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(std::filesystem::exists(paused)) << "the first confirmation never got to its write";
    // Carries the exit code out of the thread and allows a wait with a time limit, which join()
    // doesn't offer.
    std::promise<int> second_done;
    std::thread second([&] { second_done.set_value(testing::run_child({child, seen.string(), "2"}).exit_code); });
    // Given the time to finish if nothing holds it back; it must wait for
    // the first, whose write then comes before its own read.
    auto second_code = second_done.get_future();
    (void)second_code.wait_for(std::chrono::milliseconds(300));
    testing::write_file(go, "go");
    first.join();
    second.join();
    EXPECT_EQ(second_code.get(), 0);
    const Json content = Json::parse(testing::read_file(seen));
    // If the second weren't held back, the first would write its older reading plus entry 1 over
    // the second's file, and entry 2 would be lost.
    EXPECT_EQ(content, Json::parse(R"({"9": 12.5, "1": 1000000001.0, "2": 1000000002.0})")) << content.dump();
}

struct MediaCase {
    const char* rule;
    const char* item;
    bool has_media;
};

class Media : public ::testing::TestWithParam<MediaCase> {};

TEST_P(Media, OnlyACheckedAddressOfAKnownType)
{
    EXPECT_EQ(shown_announcement(Json::parse(GetParam().item)).has_media, GetParam().has_media);
}

// Media needs an accepted address, after trimming, together with a type in exact lower case:
// "Video" fails with the very address that passes as "video". The javascript case uses the raw
// string delimiter j because its text contains )" itself, which would end a plain raw string
// early.
INSTANTIATE_TEST_SUITE_P(
    Table, Media,
    ::testing::Values(
        MediaCase{"Video", R"({"id":1,"media_url":"https://v.example.org/a.mp4","media_type":"video"})", true},
        MediaCase{"ImageWithBlanksAround",
                  R"({"id":1,"media_url":"  https://i.example.org/a.png ","media_type":"image"})", true},
        MediaCase{"CapitalVideo", R"({"id":1,"media_url":"https://v.example.org/a.mp4","media_type":"Video"})", false},
        MediaCase{"BlankAddress", R"({"id":1,"media_url":"   ","media_type":"video"})", false},
        MediaCase{"Ftp", R"({"id":1,"media_url":"ftp://v.example.org/a.mp4","media_type":"video"})", false},
        MediaCase{"Javascript", R"j({"id":1,"media_url":"javascript:alert(1)","media_type":"image"})j", false},
        MediaCase{"FileAddress", R"({"id":1,"media_url":"file:///C:/x.exe","media_type":"image"})", false},
        MediaCase{"NoType", R"({"id":1,"media_url":"https://v.example.org/a.mp4"})", false},
        MediaCase{"AddressNotAText", R"({"id":1,"media_url":{"u":1},"media_type":"video"})", false}),
    testing::RuleName());

TEST(ShownAnnouncement, DefaultsForMissingOrEmptyFields)
{
    // A title of blanks counts as missing and takes the default, a null body becomes empty text,
    // and an id written as text is read as a number.
    const ShownAnnouncement shown = shown_announcement(Json::parse(R"({"id":"8","title":"  ","body":null})"));
    EXPECT_EQ(shown.id, 8);
    EXPECT_EQ(shown.title, "Annonce");
    EXPECT_EQ(shown.body, "");
    EXPECT_EQ(shown.media_type, "none");
    EXPECT_FALSE(shown.has_media);
}

TEST(ShownAnnouncement, TitleAndBodyLoseInvisibleFormatting)
{
    // U+202E reverses the display of what follows, so this title would appear as "factureexe.pdf"
    // although it ends in .exe. The line break in the body is kept; only the invisible marks go.
    const ShownAnnouncement shown = shown_announcement(
        Json{{"id", 2}, {"title", "facture\u202Efdp.exe"}, {"body", "ligne\u2067 un\n\u200Bligne deux"}});
    EXPECT_EQ(shown.title, "facturefdp.exe");
    EXPECT_EQ(shown.body, "ligne un\nligne deux");
}

TEST(ShownAnnouncement, TitleOfInvisibleCharactersOnlyIsTheDefault)
{
    // The default has to be chosen after the marks are removed. Checked before that, the title
    // would count as filled in and end up blank.
    EXPECT_EQ(shown_announcement(Json{{"id", 2}, {"title", "\u202E\u200B\u2066"}}).title, "Annonce");
}

TEST(ShownAnnouncement, LongTitleIsShortened)
{
    const std::string kept(MAX_TITLE_CHARS, 't');
    EXPECT_EQ(shown_announcement(Json{{"id", 2}, {"title", kept}}).title, kept);
    // The ellipsis comes on top of the MAX_TITLE_CHARS kept, and a title of exactly that length
    // gets none.
    EXPECT_EQ(shown_announcement(Json{{"id", 2}, {"title", kept + "tail"}}).title, kept + "…");
}

PolicyInfo policy_with(std::vector<Json> items, std::string single = {}, bool maintenance = false)
{
    PolicyInfo policy;
    policy.announcements = std::move(items);
    policy.announcement = std::move(single);
    policy.maintenance = maintenance;
    return policy;
}

TEST(Plan, OnlyTheFirstThreeOfFiveDue)
{
    testing::TempDir dir;
    std::vector<Json> items;
    for (int id = 1; id <= 5; ++id) {
        // No frequency is given, so all five are due and only the limit of three shortens the
        // list.
        items.push_back(Json{{"id", id}, {"title", "A" + std::to_string(id)}});
    }
    const AnnouncementPlan plan = plan_announcements(policy_with(items), dir / "seen.json", clock_at(NOW));
    ASSERT_EQ(plan.items.size(), 3u);
    EXPECT_EQ(plan.items[0].title, "A1");
    EXPECT_EQ(plan.items[2].title, "A3");
}

TEST(Plan, SingleTextWhenNothingIsDue)
{
    testing::TempDir dir;
    const AnnouncementPlan plan =
        plan_announcements(policy_with({}, "  Nouvelle version du barème  "), dir / "seen.json", clock_at(NOW));
    ASSERT_EQ(plan.items.size(), 1u);
    // A single text brings no id or title of its own: it gets 0 and the default title, and its
    // outer blanks are trimmed.
    EXPECT_EQ(plan.items[0].id, 0);
    EXPECT_EQ(plan.items[0].title, "Annonce");
    EXPECT_EQ(plan.items[0].body, "Nouvelle version du barème");
    EXPECT_FALSE(plan.items[0].has_media);
}

TEST(Plan, SingleTextAlsoWhenTheListedOnesWereSeen)
{
    testing::TempDir dir;
    const auto seen = dir / "seen.json";
    // Confirmed an hour before NOW with a frequency of 24 hours, so the list isn't empty but
    // nothing in it is due.
    ASSERT_TRUE(mark_shown(2, seen, clock_at(NOW - HOUR)));
    const AnnouncementPlan plan =
        plan_announcements(policy_with({Json{{"id", 2}, {"frequency_hours", 24}}}, "Texte"), seen, clock_at(NOW));
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(plan.items[0].body, "Texte");
}

// The single text is a fallback: one listed announcement that is due is enough to leave it out.
TEST(Plan, SingleTextNotShownBesideDueOnes)
{
    testing::TempDir dir;
    const AnnouncementPlan plan =
        plan_announcements(policy_with({Json{{"id", 2}, {"title", "Listée"}}}, "Texte"), dir / "s.json", clock_at(NOW));
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(plan.items[0].title, "Listée");
}

TEST(Plan, MaintenanceAlone)
{
    testing::TempDir dir;
    // A single text of blanks counts as none, so the plan carries the maintenance flag without an
    // item.
    const AnnouncementPlan plan = plan_announcements(policy_with({}, "   ", true), dir / "s.json", clock_at(NOW));
    EXPECT_TRUE(plan.maintenance);
    EXPECT_TRUE(plan.items.empty());
}

} // namespace
} // namespace bornelle::online
