/*
 * Checks the two steps around a PDF engine's run: making the output folder beforehand and checking
 * the written file afterwards. A missing or empty file must raise PdfGenerationError, and a file
 * with content must yield its path and engine name. Each test works in a temporary folder, so no
 * earlier output can affect the result.
 */
#include "app/services/pdf/pdf_output.h"

#include "app/models/errors.h"
#include "app/services/core/logging.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace bornelle::services;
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
        // A null content leaves the file absent, while "" creates one of zero bytes; both must end
        // in the same message.
        if (c.content != nullptr) {
            write_file(output, c.content);
        }
        try {
            checked_pdf_result(output, "Qt", *get_logger("pdf-test"));
            // Reached only if nothing was thrown. FAIL leaves the whole test at once, so later
            // cases do not run.
            FAIL() << "expected PdfGenerationError";
        } catch (const bornelle::models::PdfGenerationError& e) {
            EXPECT_EQ(std::string(e.what()), "PDF non créé ou vide : " + output.string());
        }
    }
}

TEST(CheckedPdfResult, WrittenFileGivesItsPathAndEngine)
{
    TempDir dir;
    const std::filesystem::path output = dir / "rapport.pdf";
    // A header line alone is enough here: the check accepts this file although it is no complete
    // PDF.
    write_file(output, "%PDF-1.4\n");
    const bornelle::models::PdfResult result = checked_pdf_result(output, "WeasyPrint", *get_logger("pdf-test"));
    EXPECT_EQ(result.path, output);
    EXPECT_EQ(result.engine, "WeasyPrint");
}

TEST(CreateOutputFolder, MakesEveryMissingParentAndAcceptsABareName)
{
    TempDir dir;
    create_output_folder(dir / "a" / "b" / "rapport.pdf");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    // A bare name has an empty parent path, so there is no folder to make and that must not count
    // as an error.
    EXPECT_NO_THROW(create_output_folder("rapport.pdf"));
    // A regular file stands where the folder should be, so the folder cannot be made and the
    // filesystem error must reach the caller.
    write_file(dir / "fichier", "x");
    EXPECT_THROW(create_output_folder(dir / "fichier" / "rapport.pdf"), std::filesystem::filesystem_error);
}

} // namespace
