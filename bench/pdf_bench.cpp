// The layout engine on its two reports: a 15-loop closure report (one page)
// and a 300-point coordinates report (12 pages).
#include "reports/coordinates_pdf/coordonnees_pdf.h"
#include "reports/loop_pdf/fermeture_boucles_layout.h"
#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/document.h"
#include "reports/pdf/layout/paragraph.h"
#include "reports/pdf/layout/pdf_writer.h"
#include "reports/pdf/letterhead.h"
#include "reports/pdf/report_table.h"

#include "base/qt/offscreen_platform.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace bornelle;

// Times PDF production at several levels: whole reports through their public functions, then a
// prepared document written at each deflate level, then the embedding of single font faces. The
// data is synthetic and built before each timed loop, so the loops measure the PDF work alone.
// Kept font programs are state shared between rounds, which is why the loops that must pay for
// embedding every time drop them first. All output goes to one scratch folder under the system's
// temporary directory.
models::CadastreInfo cadastre()
{
    return models::CadastreInfo{
        "Antananarivo Atsimondrano", "Bornage contradictoire", "Tanety Ambony", "12345-R", "67890", "SD 12", "N° 345"};
}

// The folder name is fixed and main does not delete it, so a file from an earlier round or run may
// already be there when a benchmark starts. The loops that call Document::write remove their file
// first for that reason.
std::filesystem::path scratch(const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() / "bornelle-pdf-bench";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// range(0) loops: 0 shows the fixed cost of a document (fonts, header).
void BM_LoopClosureLayout(benchmark::State& state)
{
    models::FermetureBouclesReport report;
    report.cadastre = cadastre();
    for (int i = 0; i < state.range(0); ++i) {
        // For i = 2 the row is GPS2——GPS3——BASE with 0.024, -0.008, 3.25 and 1254.5.
        report.rows.push_back({"GPS" + std::to_string(i) + "——GPS" + std::to_string(i + 1) + "——BASE", 0.012 * i,
                               -0.004 * i, 1.25 + i, 1234.5 + 10 * i});
    }
    const auto out = scratch("loop.pdf");
    // Called ahead of the loop, so that this registration is not counted in the rounds.
    services::register_fonts();
    for (auto _ : state) {
        services::write_fermeture_boucles_layout(report, out);
    }
}
// The time with 15 loops less the time with none is what the rows themselves cost.
BENCHMARK(BM_LoopClosureLayout)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond);

void BM_Coordonnees300Points(benchmark::State& state)
{
    models::CoordonneesReport report;
    report.cadastre = cadastre();
    // Every fifth point, from point 0, is an old one marked FIXE, and the rest are new ones with
    // decimal-comma errors: 60 old and 240 new. Point 5 is old, at x 501239.125 and y 801229.875.
    for (int i = 0; i < 300; ++i) {
        models::CoordonneesRow row;
        (i % 5 == 0 ? row.point_ancien : row.point_nouveau) = "P" + std::to_string(i);
        row.x = 501234.125 + i;
        row.y = 801234.875 - i;
        row.dx = i % 5 == 0 ? "FIXE" : "0,01";
        row.dy = i % 5 == 0 ? "FIXE" : "0,02";
        report.rows.push_back(row);
    }
    const auto out = scratch("coordonnees.pdf");
    services::register_fonts();
    for (auto _ : state) {
        // Without this, later rounds could reuse the font programs kept from the first and the
        // average would hide the cost of embedding.
        services::layout::forget_kept_font_programs();
        benchmark::DoNotOptimize(services::generate_coordonnees_pdf(report, out));
    }
}
BENCHMARK(BM_Coordonnees300Points)->Unit(benchmark::kMillisecond);

// range(0) is the deflate level of the streams (0: stored): the time of a
// 12-page document of a header and 300 table rows, and the file's size.
void BM_DeflateLevel(benchmark::State& state)
{
    const services::FontRoles& fonts = services::register_fonts();
    // The first figures add up to 1: four columns of 0.16 and two of 0.18. Each row added below
    // gives six cells in this same order.
    static constexpr std::array<services::ReportColumn, 6> COLUMNS = {{
        {0.16, "Point Ancien", services::layout::HAlign::LEFT},
        {0.16, "Point Nouveau", services::layout::HAlign::LEFT},
        {0.18, "X (m)", services::layout::HAlign::CENTER},
        {0.18, "Y (m)", services::layout::HAlign::CENTER},
        {0.16, "σ X (m)", services::layout::HAlign::CENTER},
        {0.16, "σ Y (m)", services::layout::HAlign::CENTER},
    }};
    services::ReportTable table(COLUMNS, services::ReportTableStyle{10, 12, services::layout::Padding{3, 3, 4, 4}, 0.9},
                                fonts);
    for (int i = 0; i < 300; ++i) {
        // The cells are ready-made text with a decimal comma, and the second column stays empty.
        // Row 7 reads P7, blank, 501241,125, 801227,875, 0,01 and 0,02.
        table.add_row({"P" + std::to_string(i), "", std::to_string(501234 + i) + ",125",
                       std::to_string(801234 - i) + ",875", "0,01", "0,02"});
    }
    // The document is assembled once and written in every round, so building the table and header
    // stays out of the timing and the level is what differs between runs.
    services::layout::Document document(services::REPORT_PAGE);
    document.add(services::header_block(cadastre(), fonts, services::REPORT_GRID_W,
                                        services::HeaderTitle{"1ERE DETERMINATION", 15, 18, 11}));
    document.add(table.grid());
    document.set_deflate_level(static_cast<int>(state.range(0)));
    const auto out = scratch("level.pdf");
    for (auto _ : state) {
        std::filesystem::remove(out);
        services::layout::forget_kept_font_programs();
        document.write(out, "level");
    }
    // Read after the loop, from the file of the last round; next to the time it shows what each
    // level gains in size.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
}
// Ten runs, one for each level from 0 to 9.
BENCHMARK(BM_DeflateLevel)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

// range(0) faces with one letter each and nothing else: what Qt's PDF
// engine spends on embedding one face, whatever the page holds.
void BM_EmbeddedFaces(benchmark::State& state)
{
    const services::FontRoles& roles = services::register_fonts();
    // The order decides what a run embeds: 2 takes bold and italic, 5 takes them all. The argument
    // indexes this array, so the upper end of the DenseRange below must not exceed its length.
    const services::FontFace faces[] = {roles.bold, roles.italic, roles.regular, roles.sans_bold, roles.sans};
    services::layout::Document document(services::layout::PageGeometry{});
    for (int i = 0; i < state.range(0); ++i) {
        document.add(
            services::layout::text_block(QStringLiteral("A"), faces[i].font(11), 13, services::layout::HAlign::LEFT));
    }
    const auto out = scratch("faces.pdf");
    for (auto _ : state) {
        // The writer only ever creates a new file; every round embeds its
        // faces anew.
        std::filesystem::remove(out);
        services::layout::forget_kept_font_programs();
        document.write(out, "faces");
    }
}
// The run with 0 gives the cost of a document without text; the step from one count to the next is
// the cost of the face added.
BENCHMARK(BM_EmbeddedFaces)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace

// The platform choice has to come before QGuiApplication, which reads it when constructed. The
// application object must exist before the benchmarks use Qt's fonts, and it lives until main
// returns.
int main(int argc, char** argv)
{
    bornelle::services::use_offscreen_platform_by_default();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
