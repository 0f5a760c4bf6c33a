#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace bornelle::models {

// All texts are UTF-8.

// The result of reading one report file; never changed after it is built.
struct HtmlDocument {
    std::filesystem::path source_path;  // absolute, links resolved
    std::filesystem::path content_path; // the page whose text is in content
    std::string content;                // decoded text, as UTF-8
    std::string encoding;               // "utf-8", "cp1252" or "latin-1"
    bool is_frameset = false;
    std::optional<std::filesystem::path> companion_dir;
};

// The land-registry reference typed by the user; printed on every PDF.
struct CadastreInfo {
    std::string service_cadastre;
    std::string nature_affaire;
    std::string propriete_dite;
    std::string requisition;
    std::string titre;
    std::string sd;
    std::string sd_numero;

    bool operator==(const CadastreInfo&) const = default;
};

struct LoopClosureRow {
    std::string boucle;
    double fxy = 0.0;
    double fz = 0.0;
    double ppm = 0.0;
    double distances = 0.0;
};

struct FermetureBouclesReport {
    CadastreInfo cadastre;
    std::string determination = "Fermeture des boucles";
    std::vector<LoopClosureRow> rows;
    // The number of loops the report states beside "Loop closure count",
    // when it states one.
    std::optional<std::size_t> announced_loops;
};

// "15 boucles annoncées, 14 lues" when the report states another number of
// loops than the rows read; nothing when they agree or none is stated.
std::optional<std::string> loop_count_warning(const FermetureBouclesReport& report);

// What σX and σY of a fixed point read.
inline constexpr std::string_view FIXED_POINT_MARKER = "FIXE";

struct CoordonneesRow {
    std::string point_ancien;  // set for a fixed point
    std::string point_nouveau; // set for a new point
    double x = 0.0;
    double y = 0.0;
    std::string dx; // "FIXE" or a French-formatted number
    std::string dy;
    double z = 0.0;
    double dz = 0.0;

    bool is_fixed() const { return dx == FIXED_POINT_MARKER && dy == FIXED_POINT_MARKER; }
};

struct CoordonneesReport {
    CadastreInfo cadastre;
    std::string determination = "1ere DETERMINATION";
    std::vector<CoordonneesRow> rows;
};

// What parse_document gives back.
using ParsedReport = std::variant<FermetureBouclesReport, CoordonneesReport>;

// The result of generating one PDF.
struct PdfResult {
    std::filesystem::path path;
    std::string engine; // display name of the engine that wrote it
};

} // namespace bornelle::models
