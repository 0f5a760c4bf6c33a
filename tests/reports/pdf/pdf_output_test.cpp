/*
 * Checks how a PDF gets its final name: a writer callback fills a temporary file, which then
 * replaces the target, takes a name offered by the target's naming rule, or waits for
 * place_pdf_file. The write_pdf_file tests work in a fresh TempDir and compare its whole listing
 * at the end, so a stray temporary file fails them just as wrong content does. The remaining tests
 * cover the check made on the finished file and the making of its folder.
 */
#include "reports/pdf/pdf_output.h"

#include "base/core/logging.h"
#include "base/models/errors.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace bornelle::services;
using bornelle::testing::read_file;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;

namespace {

struct Case {
    const char* rule;
    const char* content; // nullptr: no file at all
};

TEST(CheckedPdfResult, MissingOrEmptyOutputIsAnErrorEvenAfterAnEngineSucceeded)
{
    const Case cases[] = {{"missing", nullptr}, {"empty", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        const std::filesystem::path output = dir / "rapport.pdf";
        if (c.content != nullptr) {
            write_file(output, c.content);
        }
        try {
            checked_pdf_result(output, "Qt", *get_logger("pdf-test"));
            // FAIL leaves the test function at once, so a case that does not throw also keeps the
            // following one from running.
            FAIL() << "expected PdfGenerationError";
        } catch (const bornelle::models::PdfGenerationError& e) {
            // The message is compared whole: it gives the path, but not the engine passed in.
            EXPECT_EQ(std::string(e.what()), "PDF non créé ou vide : " + output.string());
        }
    }
}

TEST(CheckedPdfResult, WrittenFileGivesItsPathAndEngine)
{
    TempDir dir;
    const std::filesystem::path output = dir / "rapport.pdf";
    // One header line is enough to pass, so a success here does not show that the PDF opens.
    write_file(output, "%PDF-1.4\n");
    const bornelle::models::PdfResult result = checked_pdf_result(output, "WeasyPrint", *get_logger("pdf-test"));
    EXPECT_EQ(result.path, output);
    EXPECT_EQ(result.engine, "WeasyPrint");
}

// directory_iterator gives names in no set order; sorting them lets a test compare the listing
// with a literal list.
std::vector<std::string> entries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A writer that puts `bytes` in the temporary file it is handed.
auto writing(const std::string& bytes)
{
    // `bytes` is captured by copy because the lambda runs after writing() has returned, when the
    // caller's string may be gone.
    return [bytes](const std::filesystem::path& temporary) {
        EXPECT_FALSE(std::filesystem::exists(temporary)) << "a new file every time";
        write_file(temporary, bytes);
    };
}

TEST(WritePdfFile, PathAloneReplacesAnOldFileWhole)
{
    TempDir dir;
    write_file(dir / "a.pdf", "ancien");
    EXPECT_EQ(write_pdf_file(dir / "a.pdf", writing("nouveau")), dir / "a.pdf");
    EXPECT_EQ(read_file(dir / "a.pdf"), "nouveau");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.pdf"});
}

TEST(WritePdfFile, WithANamingRuleATakenNameIsNeverReplaced)
{
    TempDir dir;
    write_file(dir / "a.pdf", "autre programme");
    write_file(dir / "a_2.pdf", "autre programme");
    std::vector<std::filesystem::path> asked;
    // The rule is called with each name found taken. After a.pdf, `asked` holds one entry and the
    // rule offers a_2.pdf; that is taken too, so `asked` holds two and a_3.pdf is offered, which
    // is free.
    const PdfTarget target(dir / "a.pdf", [&](const std::filesystem::path& taken) {
        asked.push_back(taken);
        return dir / ("a_" + std::to_string(asked.size() + 1) + ".pdf");
    });
    EXPECT_EQ(write_pdf_file(target, writing("nouveau")), dir / "a_3.pdf");
    EXPECT_EQ(asked, (std::vector<std::filesystem::path>{dir / "a.pdf", dir / "a_2.pdf"}));
    EXPECT_EQ(read_file(dir / "a.pdf"), "autre programme");
    EXPECT_EQ(read_file(dir / "a_2.pdf"), "autre programme");
    EXPECT_EQ(read_file(dir / "a_3.pdf"), "nouveau");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.pdf", "a_2.pdf", "a_3.pdf"}));
}

TEST(WritePdfFile, FailuresLeaveTheTargetAsItWasAndNoTemporaryFile)
{
    struct FailureCase {
        const char* rule;
        PdfTarget target;
        std::function<void(const std::filesystem::path&)> write;
    };
    TempDir dir;
    write_file(dir / "a.pdf", "ancien");
    // The two cases fail at different moments: the first throws once bytes are already in the
    // temporary file, the second writes it whole and fails on the name. Its rule answers a.pdf
    // with a.pdf, so asking again must end in an error and not in an endless loop.
    const FailureCase cases[] = {
        {"the writer fails half-way", PdfTarget(dir / "a.pdf"),
         [](const std::filesystem::path& temporary) {
             write_file(temporary, "moitié");
             throw std::runtime_error("panne");
         }},
        {"a naming rule that offers the taken name again",
         PdfTarget(dir / "a.pdf", [](const std::filesystem::path& taken) { return taken; }), writing("nouveau")},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.rule);
        // EXPECT_THROW also accepts classes derived from std::runtime_error, so the exact type is
        // not fixed here.
        EXPECT_THROW(write_pdf_file(c.target, c.write), std::runtime_error);
        EXPECT_EQ(read_file(dir / "a.pdf"), "ancien");
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.pdf"});
    }
}

TEST(WritePdfFile, LeftUnplacedThePdfWaitsBesideItsFolderUntilPlaced)
{
    TempDir dir;
    write_file(dir / "a.pdf", "autre programme");
    const std::filesystem::path temporary = write_pdf_file(PdfTarget::left_unplaced(dir / "a.pdf"), writing("nouveau"));
    EXPECT_EQ(temporary.parent_path(), dir.path());
    EXPECT_EQ(read_file(temporary), "nouveau");
    EXPECT_EQ(read_file(dir / "a.pdf"), "autre programme");
    // The result must carry the temporary path, since a.pdf still belongs to the other program.
    const bornelle::models::PdfResult unchecked =
        written_pdf_result(temporary, PdfTarget::left_unplaced(dir / "a.pdf"), "Qt", *get_logger("pdf-test"));
    EXPECT_EQ(unchecked.path, temporary);

    // An unplaced target has no name to give it.
    EXPECT_THROW(place_pdf_file(temporary, PdfTarget::left_unplaced(dir / "a.pdf")), std::logic_error);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.pdf"}) << "the temporary file is removed on failure";

    // The failed placing removed the first temporary file, so a second one has to be written
    // before a placing can succeed.
    const std::filesystem::path again = write_pdf_file(PdfTarget::left_unplaced(dir / "a.pdf"), writing("nouveau"));
    // One fixed answer is enough for this rule, because a.pdf is the only name taken.
    const PdfTarget named(dir / "a.pdf", [&](const std::filesystem::path&) { return dir / "a_2.pdf"; });
    EXPECT_EQ(place_pdf_file(again, named), dir / "a_2.pdf");
    EXPECT_EQ(read_file(dir / "a_2.pdf"), "nouveau");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.pdf", "a_2.pdf"}));
}

TEST(CreateOutputFolder, MakesEveryMissingParentAndAcceptsABareName)
{
    TempDir dir;
    create_output_folder(dir / "a" / "b" / "rapport.pdf");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    // A bare name has an empty parent_path, so there is no folder to make and nothing to fail.
    EXPECT_NO_THROW(create_output_folder("rapport.pdf"));
    write_file(dir / "fichier", "x");
    // "fichier" is a regular file, so it cannot serve as a parent folder.
    EXPECT_THROW(create_output_folder(dir / "fichier" / "rapport.pdf"), std::filesystem::filesystem_error);
}

} // namespace
