/*
 * Checks that font files open from any path and that the registry finds them again by family,
 * weight and italic flag. The registry is shared by the whole process: a test opens files,
 * registers them under a family name, then looks them up with a QFont carrying the same three
 * values. Results are compared by file pointer, so an equal face from another file object would
 * not pass. The last two tests cover a face replaced after it was handed out and look-ups running
 * during registration.
 */
#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/font_file.h"
#include "tests/reports/pdf/pdf_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace bornelle::services::layout {
namespace {

// Each test registers under families of its own, so the faces the reports
// register in the same process are left alone.
QFont font_of(const QString& family, int weight, bool italic)
{
    QFont font;
    font.setFamilies(QStringList{family});
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    return font;
}

// Reports a failure but still returns the null pointer, since a fatal assertion cannot be used in
// a function that returns a value; callers assert on the pointers before using them.
FontFilePtr open_file(const std::filesystem::path& path)
{
    FontFilePtr file = FontFile::open(path);
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
    }
    return file;
}

struct Files {
    FontFilePtr regular;
    FontFilePtr bold;
    FontFilePtr italic;
};

Files liberation_files()
{
    const FontSources sources = default_font_sources();
    return Files{open_file(sources.serif), open_file(sources.serif_bold), open_file(sources.serif_italic)};
}

// A user's folder is often named in letters beyond ASCII, in any script:
// the file opens whatever its path holds.
TEST(FontFile, OpensFromFoldersNamedInAnyScript)
{
    const bornelle::testing::TempDir dir;
    for (const char8_t* name : {u8"Hélène", u8"Ελένη", u8"海伦 polices"}) {
        // A path built from a char8_t string is read as UTF-8, whatever narrow encoding the system
        // uses.
        const std::filesystem::path folder = dir / std::filesystem::path(std::u8string(name));
        std::filesystem::create_directories(folder);
        const std::filesystem::path copy = folder / "EssaiSerif-Regular.ttf";
        std::filesystem::copy_file(pdf_test::FIXTURE_FONTS / "EssaiSerif-Regular.ttf", copy);
        SCOPED_TRACE(reinterpret_cast<const char*>(name));
        const FontFilePtr file = FontFile::open(copy);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->family(), pdf_test::FIXTURE_SERIF);
        const std::optional<FontFileIdentity> identity = embeddable_font_identity(copy);
        ASSERT_TRUE(identity.has_value());
        EXPECT_EQ(identity->family, pdf_test::FIXTURE_SERIF);
    }
}

TEST(FontRegistry, LookUpsGiveTheFileOfTheFamilyWeightAndStyle)
{
    const Files files = liberation_files();
    ASSERT_TRUE(files.regular && files.bold && files.italic);
    const QString family = QStringLiteral("Essai Registre");
    register_font_file(family, QFont::Normal, false, files.regular);
    register_font_file(family, QFont::Bold, false, files.bold);
    register_font_file(family, QFont::Normal, true, files.italic);

    struct Case {
        const char* rule;
        QString family;
        int weight;
        bool italic;
        const FontFile* expected;
    };
    // Weights between the two registered ones go to a neighbour, medium to regular and semi-bold
    // to bold, but a missing italic or an unknown family gives null, with no substitute face.
    const Case cases[] = {
        {"regular", family, QFont::Normal, false, files.regular.get()},
        {"medium_prints_regular", family, QFont::Medium, false, files.regular.get()},
        {"semi_bold_prints_bold", family, QFont::DemiBold, false, files.bold.get()},
        {"bold", family, QFont::Bold, false, files.bold.get()},
        {"italic", family, QFont::Normal, true, files.italic.get()},
        {"bold_italic_not_registered", family, QFont::Bold, true, nullptr},
        {"unknown_family", QStringLiteral("Essai Inconnu"), QFont::Normal, false, nullptr},
        {"family_differs_in_case", QStringLiteral("essai registre"), QFont::Normal, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(registered_font_file(font_of(c.family, c.weight, c.italic)).get(), c.expected);
    }
}

// Look-ups hand out pointers that own nothing: a face registered again is
// found as the new file, and the file handed out before stays readable.
TEST(FontRegistry, FaceRegisteredAgainIsTheNewFileAndTheOldStaysReadable)
{
    const QString family = QStringLiteral("Essai Reprise");
    const QFont font = font_of(family, QFont::Normal, false);
    const Files files = liberation_files();
    ASSERT_TRUE(files.regular && files.bold);
    // Expected values come from a separate opening of the same serif file, so they do not depend
    // on the object about to be replaced.
    const std::string old_family = files.regular->family();
    const unsigned old_glyphs = files.regular->glyph_count();

    // Opened in place so that the test keeps no owning pointer of its own to this file.
    register_font_file(family, QFont::Normal, false, FontFile::open(default_font_sources().serif));
    const FontFilePtr before = registered_font_file(font);
    ASSERT_TRUE(before);
    register_font_file(family, QFont::Normal, false, files.bold);

    EXPECT_EQ(registered_font_file(font).get(), files.bold.get());
    EXPECT_EQ(before->family(), old_family);
    EXPECT_EQ(before->glyph_count(), old_glyphs);
    // Glyph 0 is the missing-character glyph, so any other number shows the character map can
    // still be read.
    EXPECT_NE(before->nominal_glyph(U'A'), 0u);
}

// Workers look faces up while another thread registers them: each face is
// found whole, as registered, once it is there.
TEST(FontRegistry, ThreadsLookUpWhileFacesAreRegistered)
{
    const Files files = liberation_files();
    ASSERT_TRUE(files.regular && files.bold);
    constexpr std::size_t FACES = 8;
    // Filled before any thread starts: the readers share this vector without a lock, and growing
    // it under them would be a data race.
    std::vector<QFont> fonts;
    for (std::size_t i = 0; i < FACES; ++i) {
        fonts.push_back(
            font_of(QStringLiteral("Essai Concurrent %1").arg(static_cast<qulonglong>(i)), QFont::Normal, false));
    }
    // Even faces get the regular file and odd ones the bold, so a reader handed its neighbour's
    // file sees a wrong pointer.
    const auto file_for = [&](std::size_t i) { return i % 2 == 0 ? files.regular : files.bold; };
    std::atomic<int> wrong{0};
    // Declared after everything the readers capture by reference, so on leaving the test the
    // threads are joined before those objects are destroyed.
    std::vector<std::jthread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            for (std::size_t i = 0; i < FACES; ++i) {
                FontFilePtr found;
                // The limit starts afresh for each face; a face that never appears ends as a
                // counted failure instead of a hang.
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!(found = registered_font_file(fonts[i])) && std::chrono::steady_clock::now() < give_up) {
                    std::this_thread::yield();
                }
                if (!found || found.get() != file_for(i).get() || found->glyph_count() != file_for(i)->glyph_count()) {
                    ++wrong;
                }
            }
        });
    }
    for (std::size_t i = 0; i < FACES; ++i) {
        register_font_file(fonts[i].families().front(), QFont::Normal, false, file_for(i));
    }
    // Destroying a jthread joins it, so the count is read once all four readers have finished.
    readers.clear();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace bornelle::services::layout
