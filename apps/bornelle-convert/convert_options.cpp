/*
 * Turns the command line into a ConvertOptions, then into the cadastre reference used for the
 * files. parse_convert_args walks the arguments once from left to right and throws UsageError at
 * the first bad one. Cadastre fields are not applied at that point: they are kept as pairs of
 * member pointer and text, and resolve_cadastre, which needs the parsed options, lays them over
 * the reference it loads. Help and version are only flagged, and their texts are returned as
 * strings for the caller to print.
 */
#include "apps/bornelle-convert/convert_options.h"

#include "base/identity/identity.h"
#include "platform/path_text.h"
#include "reports/output/cadastre_store.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <thread>

namespace bornelle::convert {

namespace {

using models::CadastreInfo;

struct FieldOption {
    std::string_view name;
    std::string CadastreInfo::*field;
};

// Ties each option name to the member it fills, so the parser needs no branch per field. A new
// field takes a row here, a larger array size and a line in usage_text.
constexpr std::array<FieldOption, 7> FIELD_OPTIONS = {{
    {"--service", &CadastreInfo::service_cadastre},
    {"--nature", &CadastreInfo::nature_affaire},
    {"--propriete", &CadastreInfo::propriete_dite},
    {"--requisition", &CadastreInfo::requisition},
    {"--titre", &CadastreInfo::titre},
    {"--sd", &CadastreInfo::sd},
    {"--sd-numero", &CadastreInfo::sd_numero},
}};

std::string determination_choices()
{
    std::string out;
    for (models::DeterminationType d : models::ALL_DETERMINATIONS) {
        out += out.empty() ? "" : ", ";
        out += models::determination_value(d);
    }
    return out;
}

models::DeterminationType parse_determination(const std::string& text)
{
    if (auto d = models::coerce_determination(text)) {
        return *d;
    }
    throw UsageError("détermination inconnue « " + text + " » (attendu : " + determination_choices() +
                     ", ou son libellé, par exemple « 1ère détermination »)");
}

int parse_workers(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use: "4x" gives 4 with end before the "x",
    // which the second test refuses. Empty text and a number too big for int set error; "0" and
    // "-2" fail the last test.
    if (error != std::errc{} || end != text.data() + text.size() || value < 1) {
        throw UsageError("--workers attend un nombre entier d'au moins 1, pas « " + text + " »");
    }
    return value;
}

} // namespace

int default_workers()
{
    // The standard lets this return 0 when the core count is unknown, hence the fallback to 1.
    // With 4 cores the result is 4, with 16 it is 8.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, MAX_DEFAULT_WORKERS));
}

ConvertOptions parse_convert_args(const std::vector<std::string>& args)
{
    ConvertOptions options;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" are too short to be options, so they count as inputs,
        // like everything after "--".
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            options.inputs.push_back(platform::path_from_text(arg));
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            // Parsing goes on after this flag, so a bad option further along still throws.
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Only long options are split, and at the first "=": "--titre=a=b" gives the value "a=b".
        // "--titre=" gives an empty value, which still counts as given.
        if (const std::size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        // Moves i past the argument it consumes, so a branch must call it once at most, and only
        // when its option takes a value. The next argument is taken whatever it looks like: in
        // "--titre --sd", the title becomes "--sd".
        const auto take_value = [&]() -> std::string {
            if (value) {
                return *value;
            }
            if (i + 1 >= args.size()) {
                throw UsageError("l'option " + name + " attend une valeur");
            }
            return args[++i];
        };
        if (name == "--determination") {
            options.determination = parse_determination(take_value());
        } else if (name == "--cadastre") {
            options.cadastre_file = platform::path_from_text(take_value());
        } else if (name == "--out") {
            const std::string dir = take_value();
            if (dir.empty()) {
                throw UsageError("--out attend un dossier");
            }
            options.out_dir = platform::path_from_text(dir);
        } else if (name == "--workers") {
            options.workers = parse_workers(take_value());
        } else {
            bool known = false;
            for (const FieldOption& field : FIELD_OPTIONS) {
                if (name == field.name) {
                    options.cadastre_fields.emplace_back(field.field, take_value());
                    known = true;
                    break;
                }
            }
            if (!known) {
                throw UsageError("option inconnue « " + name + " »");
            }
        }
    }
    // Checked after the loop because inputs may stand before or after the options.
    if (!options.help && !options.version && options.inputs.empty()) {
        throw UsageError("aucun fichier ni dossier à convertir");
    }
    return options;
}

std::string version_text()
{
    return std::string(CONVERT_PROGRAM_NAME) + " " + APP_VERSION + "\n";
}

std::string usage_text()
{
    // The field options, the determination identifiers and the limit of 8 workers are written out
    // by hand, so they must be kept in step with the code.
    return "Utilisation : bornelle-convert [options] FICHIER|DOSSIER...\n"
           "\n"
           "Convertit des rapports HTML de CHC (fermeture des boucles, coordonnées\n"
           "ajustées 4.4) en PDF, un PDF par fichier, tous dans un même dossier. Les\n"
           "dossiers sont parcourus à la recherche de pages .htm et .html, sans entrer\n"
           "dans les dossiers compagnons *_files. Un PDF existant n'est jamais remplacé.\n"
           "\n"
           "Options :\n"
           "  --determination D   détermination de tous les fichiers : identifiant\n"
           "                      (fermeture_boucles, determination_1 ... determination_8,\n"
           "                      coordonnees_definitives) ou libellé (« 1ère détermination ») ;\n"
           "                      par défaut, proposée d'après le contenu de chaque fichier\n"
           "  --cadastre FICHIER  référence cadastrale lue dans un fichier JSON (format de\n"
           "                      cadastre.json) ; par défaut, la référence mémorisée\n"
           "  --service S         Service cadastre\n"
           "  --nature N          Nature affaire\n"
           "  --propriete P       Propriété dite\n"
           "  --requisition R     Réquisition\n"
           "  --titre T           Titre\n"
           "  --sd SD             SD\n"
           "  --sd-numero NUM     N° du cercle SD\n"
           "                      (chaque champ donné remplace celui de la référence)\n"
           "  --out DOSSIER       dossier des PDF, créé au besoin (défaut : dossier courant)\n"
           "  --workers N         fichiers convertis en même temps (défaut : nombre de\n"
           "                      cœurs, au plus 8)\n"
           "  -h, --help          affiche cette aide\n"
           "      --version       affiche le nom et la version du programme\n"
           "\n"
           "Ctrl-C annule : les fichiers commencés se terminent, les autres sont annulés.\n"
           "\n"
           "Codes de sortie : 0 quand tous les fichiers sont convertis, 1 quand au moins\n"
           "un a échoué ou a été annulé, 2 pour une erreur d'utilisation.\n";
}

models::CadastreInfo resolve_cadastre(const ConvertOptions& options)
{
    CadastreInfo cadastre;
    if (options.cadastre_file) {
        auto read = services::read_cadastre_file(*options.cadastre_file);
        // A named file that cannot be read stops here; the remembered reference is not used in its
        // place.
        if (!read) {
            throw UsageError("référence cadastrale illisible (objet JSON attendu) : " +
                             platform::path_text(*options.cadastre_file));
        }
        cadastre = *read;
    } else {
        cadastre = services::load_cadastre();
    }
    // Runs last so that given fields win over the loaded ones. They apply in command-line order:
    // "--sd 1 --sd 2" leaves "2", and an empty value clears its field.
    for (const auto& [field, value] : options.cadastre_fields) {
        cadastre.*field = value;
    }
    return cadastre;
}

} // namespace bornelle::convert
