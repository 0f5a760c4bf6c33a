// The layout engine against the ReportLab peer, in one run on one machine:
// both build the coordinates report in process, repeatedly, and report
// their median and best milliseconds per document.
//
//   peer_bench [--repeat K] [--peer SCRIPT] [N...]   (default: 300 30)
//   peer_bench --html N FILE                         writes an N-point report
//                                                    for timing the converter
#include "reports/coordinates_pdf/coordonnees_pdf.h"
#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/pdf_writer.h"

#include "base/qt/offscreen_platform.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bornelle;

// main() sends every size first through ours(), which builds documents in this process, and then
// through peer(), which runs the script as a child and reads its printed figures. Both hand back a
// Timing, from which one table row and its two ratios are made. report_with() supplies the points
// for ours() and for the HTML mode, while the script is given just a point count, an output path
// and a repeat count. The HTML mode returns before any timing.
constexpr const char* DEFAULT_PEER = BORNELLE_DEFAULT_PEER;

// The zeros are what peer() returns when it has no figures, so the table shows 0.00 and 0.0x for
// that size and the run goes on.
struct Timing {
    double median = 0;
    double best = 0;
};

// Taken by value, so sorting leaves the caller's samples in order. There must be at least one
// sample.
Timing summary(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    // An even count takes the upper of the two middle values: 30 samples give index 15, the 16th
    // smallest.
    return Timing{ms[ms.size() / 2], ms.front()};
}

// Fake points shaped like the peer's: two names, coordinates, sigmas.
models::CoordonneesReport report_with(int points)
{
    // The fixed seed gives the same points for the same count on every run, so runs can be
    // compared.
    std::mt19937 random(20240514);
    std::uniform_real_distribution<double> east(400000, 430000);
    std::uniform_real_distribution<double> north(6200000, 6230000);
    models::CoordonneesReport report;
    report.cadastre = {
        "Antananarivo Atsimondrano", "Bornage contradictoire", "Tanety Ambony", "12345-R", "67890", "SD 12", "N° 345"};
    // Points 1, 6, 11 and so on are the fixed ones, named in point_ancien with FIXE for sigmas;
    // 300 points hold 60 of them.
    for (int i = 1; i <= points; ++i) {
        models::CoordonneesRow row;
        (i % 5 == 1 ? row.point_ancien : row.point_nouveau) = "P" + std::to_string(1000 + i);
        row.x = east(random);
        row.y = north(random);
        row.dx = i % 5 == 1 ? "FIXE" : "0,012";
        row.dy = i % 5 == 1 ? "FIXE" : "0,034";
        report.rows.push_back(row);
    }
    return report;
}

Timing ours(int points, int repeat, const fs::path& out)
{
    // The report and the fonts are made ready before the first clock reading, so neither counts in
    // a sample.
    const models::CoordonneesReport report = report_with(points);
    services::register_fonts();
    std::vector<double> ms;
    // A repeat of 30 builds 32 documents and keeps the last 30 samples.
    for (int i = 0; i < repeat + 2; ++i) {
        // Deleting the previous document here keeps that work out of the timed span, and each
        // build starts without an output file.
        fs::remove(out);
        // Each document cuts and packs its faces, as the peer's does.
        services::layout::forget_kept_font_programs();
        const auto start = std::chrono::steady_clock::now();
        services::generate_coordonnees_pdf(report, out);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (i >= 2) { // the first documents warm the caches
            ms.push_back(took.count());
        }
    }
    return summary(ms);
}

// The peer prints "... min X ms, median Y ms/doc ...".
Timing peer(const QString& script, int points, int repeat, const fs::path& out)
{
    // The peer takes the first argument equal to K for its --repeat value.
    if (repeat == points) {
        // The default size 30 meets the default repeat 30, so the peer then runs with 31. Only
        // this copy changes; ours() keeps the requested count.
        ++repeat;
    }
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {script, QString::number(points), QString::fromStdString(out.string()), QStringLiteral("--repeat"),
                   QString::number(repeat)});
    // The limit is ten minutes, in milliseconds. The wait also returns false when Python could not
    // be started, so that case ends here too.
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "peer failed: %s\n", process.readAllStandardError().constData());
        return {};
    }
    const QString said = QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("min ([0-9.]+) ms, median ([0-9.]+) ms/doc")).match(said);
    if (!match.hasMatch()) {
        std::fprintf(stderr, "peer said: %s\n", qPrintable(said));
        return {};
    }
    // The peer prints the minimum first, but Timing holds the median first, hence group 2 before
    // group 1.
    return Timing{match.captured(2).toDouble(), match.captured(1).toDouble()};
}

// A CHC adjustment report whose 4.4 table holds `points` points.
void write_html(int points, const fs::path& file)
{
    // The seed is shared with ours(), so an HTML file of N points holds the coordinates that are
    // timed for N.
    const models::CoordonneesReport report = report_with(points);
    std::ofstream html(file, std::ios::binary);
    html << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
            "<title>Network Adjustment Report</title></head><body><h1>Network Adjustment Report</h1>\n"
            "<h2>4.4 Adjusted Grid Coordinates and Height in Local System</h2>\n"
            "<table class=\"tableinfo_show\" cellspacing=\"0\">\n"
            "<caption>4.4 Adjusted Grid Coordinates and Height in Local System</caption>\n"
            "<tr><th>Point ID</th><th>East</th><th>East Err</th><th>North</th><th>North Err</th><th>Elevation</th>"
            "<th>Elevation Err</th><th>Fixed</th></tr>\n"
            "<tr><td></td><td>(m)</td><td>(m)</td><td>(m)</td><td>(m)</td><td>(m)</td><td>(m)</td><td></td></tr>\n";
    char line[256];
    for (const models::CoordonneesRow& row : report.rows) {
        // A fixed point gets zero errors and the EN+H mark; the others get 0.012 and 0.034, the
        // sigmas of report_with() with a decimal point.
        const bool fixed = row.is_fixed();
        std::snprintf(line, sizeof line,
                      "<tr><td>%s</td><td>%.4f</td><td>%s</td><td>%.4f</td><td>%s</td><td>612.3278</td>"
                      "<td>0.006</td><td>%s</td></tr>\n",
                      (fixed ? row.point_ancien : row.point_nouveau).c_str(), row.x, fixed ? "0.000" : "0.012", row.y,
                      fixed ? "0.000" : "0.034", fixed ? "EN+H" : "");
        html << line;
    }
    html << "</table>\n</body></html>\n";
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first.
    services::use_offscreen_platform_by_default();
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 3 && args[0] == QStringLiteral("--html")) {
        write_html(args[1].toInt(), fs::path(args[2].toStdString()));
        return 0;
    }
    int repeat = 30;
    QString script = QString::fromLatin1(DEFAULT_PEER);
    std::vector<int> sizes;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // An option takes the next argument as its value and steps over it: "--repeat 10 300" sets
        // repeat to 10 and leaves 300 as a size.
        if (args[i] == QStringLiteral("--repeat") && i + 1 < args.size()) {
            repeat = args[++i].toInt();
        } else if (args[i] == QStringLiteral("--peer") && i + 1 < args.size()) {
            script = args[++i];
        } else {
            sizes.push_back(args[i].toInt());
        }
    }
    if (sizes.empty()) {
        sizes = {300, 30};
    }
    const fs::path dir = fs::temp_directory_path() / "bornelle-peer-bench";
    fs::create_directories(dir);
    std::printf("%-7s %22s %22s %16s\n", "points", "ours median/best ms", "peer median/best ms", "peer/ours");
    // The two sides run one after the other, so they do not compete for the processor.
    for (int points : sizes) {
        const Timing own = ours(points, repeat, dir / "ours.pdf");
        const Timing other = peer(script, points, repeat, dir / "peer.pdf");
        // A ratio above 1 means the peer is slower: 60 ms against our 20 ms prints 3.0x.
        std::printf("%-7d %12.2f / %7.2f %12.2f / %7.2f %7.1fx / %5.1fx\n", points, own.median, own.best, other.median,
                    other.best, other.median / own.median, other.best / own.best);
    }
    fs::remove_all(dir);
    return 0;
}
