#include "ui/announcement_dialog.h"

#include "tests/support/case_names.h"
#include "tests/support/recording_desktop.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest/QTest>

#include <string>
#include <vector>

namespace bornelle::ui {
namespace {

using testing::PrintTo;
using testing::RecordingDesktop;

// Keeps the callbacks' arguments in call order, so a test can check both what was reported and
// that nothing else was.
struct Recorded {
    std::vector<std::pair<long long, std::string>> events;
    std::vector<long long> marked;

    // The callbacks hold a pointer to this object, so it must neither move nor die before the
    // dialog. The tests declare it first, which destroys it last. The type arrives as a view and
    // is copied, because the text behind it need not outlive the call.
    AnnouncementActions actions()
    {
        return {[this](long long id, std::string_view type) { events.emplace_back(id, std::string(type)); },
                [this](long long id) { marked.push_back(id); }};
    }
};

// Goes through shown_announcement instead of filling the fields by hand, so the tests cover that
// step together with the dialog.
online::ShownAnnouncement announcement(const char* json)
{
    return online::shown_announcement(online::Json::parse(json));
}

// Gives null when no label has this name. The tests use that to prove a label absent, so one
// expected to exist needs a null check before use.
QLabel* label_named(QDialog& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(QString::fromLatin1(name));
}

struct EscapeCase {
    const char* rule;
    const char* text;
    const char* escaped;
};

// The accented text goes through fromUtf8 on the expected side, so the case with "été" also checks
// that the input is read as UTF-8.
class Escaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, ServerTextStaysText)
{
    EXPECT_EQ(escape_announcement_text(GetParam().text), QString::fromUtf8(GetParam().escaped));
}

// "&lt;" must become "&amp;lt;": text that already looks like an entity is escaped again, so the
// reader sees it as it was sent. The ampersand has to be replaced before the other characters;
// otherwise "<" would turn into "&lt;" and then "&amp;lt;". Single quotes stay as they are, so
// escaped text fits in an attribute only between double quotes.
INSTANTIATE_TEST_SUITE_P(
    Table, Escaping,
    ::testing::Values(EscapeCase{"BoldTag", "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
                      EscapeCase{"AmpersandFirst", "&lt;", "&amp;lt;"}, EscapeCase{"DoubleQuote", "a\"b", "a&quot;b"},
                      EscapeCase{"SingleQuoteUnchanged", "l'été", "l'été"},
                      EscapeCase{"ScriptTag", "<script>x()</script>", "&lt;script&gt;x()&lt;/script&gt;"}),
    testing::RuleName());

TEST(AnnouncementDialog, TitleAndBodyAreShownAsText)
{
    Recorded recorded;
    AnnouncementDialog dialog(
        announcement(R"({"id":4,"title":"<b>Nouveau</b> & co","body":"Ligne 1\n  <i>Ligne 2</i>"})"), nullptr,
        recorded.actions());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("<b>Nouveau</b> & co"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_GE(dialog.minimumWidth(), 520);
    QLabel* heading = label_named(dialog, "announcementTitle");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("<b>Nouveau</b> & co"));
    EXPECT_EQ(heading->textFormat(), Qt::PlainText);
    auto* body = dialog.findChild<QTextBrowser*>(QStringLiteral("announcementBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->toPlainText(), QStringLiteral("Ligne 1\n  <i>Ligne 2</i>"));
    EXPECT_TRUE(body->isReadOnly());
    EXPECT_GE(body->minimumHeight(), 140);
    EXPECT_EQ(dialog.media_button(), nullptr);
    EXPECT_EQ(label_named(dialog, "announcementMediaLink"), nullptr);
}

TEST(AnnouncementDialog, MarkupAndInvisibleFormattingOfTitleAndBodyAreNotApplied)
{
    Recorded recorded;
    const std::string image = "<img src=\"/tmp/x.png\" width=900 height=700>";
    AnnouncementDialog dialog(online::shown_announcement(online::Json{{"id", 4},
                                                                      {"title", "facture\u202Efdp.exe " + image},
                                                                      {"body", "<b>gras</b>\u2067 " + image}}),
                              nullptr, recorded.actions());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "facturefdp.exe " + image);
    QLabel* heading = label_named(dialog, "announcementTitle");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text().toStdString(), "facturefdp.exe " + image);
    EXPECT_LT(heading->sizeHint().height(), 700) << "the image was drawn";
    auto* body = dialog.findChild<QTextBrowser*>(QStringLiteral("announcementBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->toPlainText().toStdString(), "<b>gras</b> " + image);
}

TEST(AnnouncementDialog, EmptyTitleIsAnnonce)
{
    Recorded recorded;
    AnnouncementDialog dialog(announcement(R"({"id":4,"title":""})"), nullptr, recorded.actions());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Annonce"));
}

// One flag serves for both widgets: link and button appear together or not at all.
struct MediaCase {
    const char* rule;
    const char* item;
    bool shown;
};

class MediaWidgets : public ::testing::TestWithParam<MediaCase> {};

TEST_P(MediaWidgets, LinkAndButtonOnlyForACheckedAddress)
{
    Recorded recorded;
    AnnouncementDialog dialog(announcement(GetParam().item), nullptr, recorded.actions());
    EXPECT_EQ(dialog.media_button() != nullptr, GetParam().shown);
    EXPECT_EQ(label_named(dialog, "announcementMediaLink") != nullptr, GetParam().shown);
}

// The media type is compared with its case, so "Video" is refused. The last item needs the
// delimiter j because its text contains a closing parenthesis followed by a quote, which would end
// a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    Table, MediaWidgets,
    ::testing::Values(
        MediaCase{"Video", R"({"id":1,"media_url":"https://v.example.org/a.mp4","media_type":"video"})", true},
        MediaCase{"Image", R"({"id":1,"media_url":"https://v.example.org/a.png","media_type":"image"})", true},
        MediaCase{"CapitalVideo", R"({"id":1,"media_url":"https://v.example.org/a.mp4","media_type":"Video"})", false},
        MediaCase{"Blanks", R"({"id":1,"media_url":"   ","media_type":"video"})", false},
        MediaCase{"Ftp", R"({"id":1,"media_url":"ftp://v.example.org/a.mp4","media_type":"video"})", false},
        MediaCase{"Javascript", R"j({"id":1,"media_url":"javascript:alert(1)","media_type":"video"})j", false}),
    testing::RuleName());

// The address stands in a double-quoted href, with "&" written as "&amp;" and "<2>" as
// "&lt;2&gt;", so it can neither end the attribute nor open a tag.
TEST(AnnouncementDialog, MediaLinkIsQuotedAndEscaped)
{
    Recorded recorded;
    AnnouncementDialog dialog(
        announcement(R"({"id":1,"media_url":"https://v.example.org/a?x=1&y=<2>","media_type":"video"})"), nullptr,
        recorded.actions());
    QLabel* link = label_named(dialog, "announcementMediaLink");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(),
              QStringLiteral("<a href=\"https://v.example.org/a?x=1&amp;y=&lt;2&gt;\">Ouvrir le média (video)</a>"));
    // With this off, Qt emits linkActivated instead of opening the address itself, which leaves
    // the choice of what to open to the dialog.
    EXPECT_FALSE(link->openExternalLinks());
}

TEST(AnnouncementDialog, OkRecordsAndReportsImpression)
{
    Recorded recorded;
    AnnouncementDialog dialog(announcement(R"({"id":9})"), nullptr, recorded.actions());
    // click() runs the connected slots before it returns, so the result and the records can be
    // read at once, without an event loop.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(recorded.marked, (std::vector<long long>{9}));
    ASSERT_EQ(recorded.events.size(), 1u);
    EXPECT_EQ(recorded.events[0], (std::pair<long long, std::string>{9, "impression"}));
}

// Closing with Escape neither marks the announcement nor reports an impression; in these tests OK
// is the one way to do that.
TEST(AnnouncementDialog, EscapeRecordsNothing)
{
    Recorded recorded;
    AnnouncementDialog dialog(announcement(R"({"id":9})"), nullptr, recorded.actions());
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(recorded.marked.empty());
    EXPECT_TRUE(recorded.events.empty());
}

TEST(AnnouncementDialog, MediaButtonReportsClickAndOpensThroughTheDesktop)
{
    RecordingDesktop desktop;
    Recorded recorded;
    // The address has a blank on either side, and the request checked below has none: it is
    // trimmed before it is opened.
    AnnouncementDialog dialog(
        announcement(R"({"id":5,"media_url":" https://v.example.org/a.mp4 ","media_type":"video"})"), nullptr,
        recorded.actions());
    dialog.show();
    dialog.media_button()->click();
    ASSERT_EQ(recorded.events.size(), 1u);
    EXPECT_EQ(recorded.events[0], (std::pair<long long, std::string>{5, "click"}));
    // A click on the media is not an acknowledgement, so the announcement stays unmarked while the
    // dialog is open.
    EXPECT_TRUE(recorded.marked.empty());
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_EQ(desktop.requests(), RecordingDesktop::only_url("https://v.example.org/a.mp4"));
}

TEST(AnnouncementDialog, LinkOpensWithoutAnEvent)
{
    RecordingDesktop desktop;
    Recorded recorded;
    AnnouncementDialog dialog(
        announcement(R"({"id":5,"media_url":"https://v.example.org/a.png","media_type":"image"})"), nullptr,
        recorded.actions());
    QLabel* link = label_named(dialog, "announcementMediaLink");
    ASSERT_NE(link, nullptr);
    // Whatever address the label reports, the checked one is opened.
    emit link->linkActivated(QStringLiteral("file:///etc/passwd"));
    // The link opens the same media as the button but reports no "click"; that event belongs to
    // the button.
    EXPECT_TRUE(recorded.events.empty());
    const auto requests = desktop.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "https://v.example.org/a.png");
}

} // namespace
} // namespace bornelle::ui
