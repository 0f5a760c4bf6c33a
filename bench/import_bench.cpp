// Import speed: libxml2 alone on the bytes of a table 4.4 page, against our
// whole import of the same page from disk (read_html + parse_document), and
// family detection of a 2 MB page.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBORNELLE_BUILD_BENCH=ON
//   ninja -C build-bench import_bench && build-bench/bin/import_bench

#include "reports/import/html_family.h"
#include "reports/import/html_reader.h"

#include "reports/determinations/registry.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bornelle;

namespace {

// Times the import of report pages in stages: libxml2 on bytes already in memory, read_html from
// disk, read_html followed by parse_document, and family detection. main makes the pages first, in
// a WorkDir that must outlive the run because the timed functions open the files again by path. It
// then registers each function with a page, and the measuring happens in RunSpecifiedBenchmarks. A
// Page carries its bytes as well as its path, so the in-memory parse and the disk readers work on
// the same content and report throughput against the same size.
void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// The string is sized from the file before reading, so the content arrives in one read. Binary
// mode keeps line ends as they are, and file_size throws if the file is missing.
std::string read_bytes(const fs::path& path)
{
    std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// A network-adjustment page shaped like CHC's: a few sections, then table
// 4.4 with its header and units rows, then as many points as asked.
std::string adjustment_page(int points, bool with_marker = true)
{
    // The title is what separates the two variants: without the marker the page keeps the same
    // tables, yet main expects detection to answer UNKNOWN. The title goes into both the heading
    // and the caption, so the marker is absent from both.
    const char* title =
        with_marker ? "4.4 Adjusted Grid Coordinates and Height in Local System" : "4.4 Coordonn\u00e9es";
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Network Adjustment Report</title>"
                       "<style>table.tableinfo_show{border-collapse:collapse}td,th{padding:2px 6px}</style></head>"
                       "<body>\n<h2>1 Project Information</h2>\n<table class=\"tableinfo_show\">"
                       "<tr><td>Project name</td><td>Lotissement Andr\u00e9</td></tr>"
                       "<tr><td>Coordinate system</td><td>Local</td></tr></table>\n";
    page += std::string("<h2>") + title + "</h2>\n<table class=\"tableinfo_show\"><caption class=\"smalltable\">" +
            title +
            "</caption>\n<tbody>\n<tr><th>Point ID</th><th>East</th><th>East Err</th><th>North</th><th>North "
            "Err</th><th>Elevation</th><th>Elevation Err</th></tr>\n"
            "<tr><td></td><td>(m)</td><td>(m)</td><td>(m)</td><td>(m)</td><td>(m)</td><td>(m)</td></tr>\n";
    char row[256];
    for (int i = 0; i < points; ++i) {
        // Every 25th point, starting with point 0, is a fixed one with zero errors. For i = 25 the
        // row holds P00025, 512033.9475, 0.0000, 1845061.7025, 0.0000, 1218.2750 and 0.0000, about
        // 130 characters, which leaves room in the 256-byte buffer; snprintf would cut a longer
        // row short.
        bool fixed = i % 25 == 0;
        std::snprintf(row, sizeof row,
                      "<tr><td>P%05d</td><td>%.4f</td><td>%s</td><td>%.4f</td><td>%s</td><td>%.4f</td>"
                      "<td>%.4f</td></tr>\n",
                      i, 512000.0 + i * 1.3579, fixed ? "0.0000" : "0.0123", 1845000.0 + i * 2.4681,
                      fixed ? "0.0000" : "0.0145", 1200.0 + (i % 97) * 0.731, fixed ? 0.0 : 0.0213);
        page += row;
    }
    page += "</tbody></table>\n</body></html>\n";
    return page;
}

// Builds a 300-point page to learn its size, then scales the point count in proportion. The fixed
// head of the page is scaled along with the rows, so a large page comes out slightly under the
// size asked: for 2,000,000 bytes at roughly 130 bytes a row, about 15,000 points.
std::string page_of_size(std::size_t bytes, bool with_marker)
{
    int points = 300;
    std::string page = adjustment_page(points, with_marker);
    points =
        static_cast<int>(static_cast<double>(points) * static_cast<double>(bytes) / static_cast<double>(page.size())) +
        1;
    return adjustment_page(points, with_marker);
}

struct Page {
    std::string name;
    fs::path path;
    std::string bytes;
};

// Owns a temporary folder for the generated pages, made on construction and removed with its
// content on destruction. The process id in the name keeps two benchmarks running at once out of
// each other's files.
class WorkDir {
public:
    WorkDir() : m_path(fs::temp_directory_path() / ("bornelle-bench-" + std::to_string(getpid())))
    {
        fs::create_directories(m_path);
    }
    ~WorkDir()
    {
        // The error_code overload reports a failed removal instead of throwing; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // A copy would delete the folder while the other object still needs it.
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// The name becomes the file name, so two pages in one folder need different names or the second
// overwrites the first. The file is written from page.bytes because the argument has been moved
// from by then.
Page make_page(const WorkDir& dir, const std::string& name, std::string bytes)
{
    Page page{name, dir.path() / (name + ".html"), std::move(bytes)};
    write_bytes(page.path, page.bytes);
    return page;
}

// The largest table 4.4 report of samples/, or a generated page of 300 points.
Page sample_page(const WorkDir& dir)
{
    std::vector<fs::path> files;
    // With an error code, a samples folder that is missing or can't be opened gives an empty
    // iteration, and the function falls through to the generated page.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(BORNELLE_SAMPLES_DIR, ec)) {
        std::string ext = entry.path().extension().string();
        // Lower-casing lets .HTM and .Html match too. The unsigned char parameter matters because
        // tolower is undefined for negative values, which a non-ASCII char can have.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && (ext == ".htm" || ext == ".html")) {
            files.push_back(entry.path());
        }
    }
    // Largest first, so the first file that detection accepts is also the largest of its family
    // and the search can stop there.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return fs::file_size(a) > fs::file_size(b); });
    for (const fs::path& file : files) {
        if (services::detect_html_path(file) == services::HtmlFamily::COORDONNEES) {
            // The sample is read where it lies and not copied into the work folder, so the
            // clean-up of WorkDir leaves it alone.
            return {"sample:" + file.filename().string(), file, read_bytes(file)};
        }
    }
    return make_page(dir, "generated_300_points", adjustment_page(300));
}

// The baseline: no disk access in the loop, just building the tree and freeing it. Freeing is part
// of the measured time, and it has to stay in the loop or each round would leave a whole tree in
// memory.
void libxml_parse(benchmark::State& state, const Page& page)
{
    constexpr int OPTIONS = HTML_PARSE_NONET | HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    for (auto _ : state) {
        htmlDocPtr doc =
            htmlReadMemory(page.bytes.data(), static_cast<int>(page.bytes.size()), nullptr, "UTF-8", OPTIONS);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.bytes.size()));
}

// Measures reading on its own; subtracting it from read_and_parse on the same page gives the share
// of parse_document.
void read_html_only(benchmark::State& state, const Page& page)
{
    for (auto _ : state) {
        models::HtmlDocument document = services::read_html(page.path);
        benchmark::DoNotOptimize(document.content.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.bytes.size()));
}

void read_and_parse(benchmark::State& state, const Page& page)
{
    std::size_t points = 0;
    for (auto _ : state) {
        models::HtmlDocument document = services::read_html(page.path);
        models::ParsedReport report =
            determinations::parse_document(document, models::DeterminationType::COORDONNEES_DEFINITIVES);
        // std::get needs the report to hold a CoordonneesReport, so the type asked for above and
        // the type taken here must change together.
        points = std::get<models::CoordonneesReport>(report).rows.size();
        benchmark::DoNotOptimize(points);
    }
    // Shows how many rows the last round found, so a run that is fast because it lost rows can be
    // told from a real gain.
    state.counters["points"] = static_cast<double>(points);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.bytes.size()));
}

void detect(benchmark::State& state, const Page& page, services::HtmlFamily expected)
{
    for (auto _ : state) {
        services::HtmlFamily family = services::detect_html_path(page.path);
        // A wrong answer fails the benchmark instead of being timed. SkipWithError does not leave
        // the loop by itself, hence the break.
        if (family != expected) {
            state.SkipWithError("unexpected family");
            break;
        }
        benchmark::DoNotOptimize(family);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.bytes.size()));
}

} // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a failure ends the benchmark at once
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has taken its own flags out of argv, so whatever is left is unknown. Stopping
    // here comes before any page is generated.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Declared before the pages and alive until main returns, since the benchmarks read its files
    // during RunSpecifiedBenchmarks.
    WorkDir dir;
    const std::vector<Page> pages = {sample_page(dir), make_page(dir, "generated_2MB", page_of_size(2'000'000, true))};
    const Page unknown = make_page(dir, "generated_2MB_unknown", page_of_size(2'000'000, false));
    // Set up before any benchmark calls parse_document, and outside the timed loops.
    determinations::init_registry();

    for (const Page& page : pages) {
        benchmark::RegisterBenchmark(("libxml2_htmlReadMemory/" + page.name).c_str(), libxml_parse, page)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_html/" + page.name).c_str(), read_html_only, page)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_html+parse_document/" + page.name).c_str(), read_and_parse, page)
            ->Unit(benchmark::kMillisecond);
    }
    // pages[1] is the generated 2 MB page, by its position in the list above; reordering that list
    // would change what is measured here.
    benchmark::RegisterBenchmark("detect_html_path/generated_2MB", detect, pages[1], services::HtmlFamily::COORDONNEES)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("detect_html_path/generated_2MB_unknown", detect, unknown,
                                 services::HtmlFamily::UNKNOWN)
        ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
