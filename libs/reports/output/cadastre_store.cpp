#include "reports/output/cadastre_store.h"

#include "platform/atomic_file.h"
#include "platform/bounded_json.h"

#include "platform/environment.h"
#include "platform/user_folders.h"

#include <nlohmann/json.hpp>

#include <array>

namespace bornelle::services {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

struct Member {
    const char* name;
    std::string models::CadastreInfo::*field;
};

// The file's members, in the order they are written.
constexpr std::array<Member, 7> MEMBERS = {{
    {"service_cadastre", &models::CadastreInfo::service_cadastre},
    {"nature_affaire", &models::CadastreInfo::nature_affaire},
    {"propriete_dite", &models::CadastreInfo::propriete_dite},
    {"requisition", &models::CadastreInfo::requisition},
    {"titre", &models::CadastreInfo::titre},
    {"sd", &models::CadastreInfo::sd},
    {"sd_numero", &models::CadastreInfo::sd_numero},
}};

// The reference is seven short texts.
constexpr platform::JsonBounds CADASTRE_BOUNDS{.max_bytes = 1024 * 1024, .max_depth = 64};

// A text as it is, a number or a boolean as its JSON text, null as empty.
// An array or an object is no text: absent, never printed (a deep value
// would overflow the printer's stack).
std::optional<std::string> member_text(const Json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number() || value.is_boolean()) {
        return value.dump();
    }
    if (value.is_null()) {
        return std::string();
    }
    return std::nullopt;
}

} // namespace

fs::path cadastre_path()
{
    return platform::user_data_dir() / "cadastre.json";
}

fs::path legacy_cadastre_path()
{
    return platform::home_dir() / ".bornelle" / "cadastre.json";
}

std::optional<models::CadastreInfo> read_cadastre_file(const fs::path& file)
{
    Json root;
    try {
        root = platform::read_bounded_json<Json>(file, CADASTRE_BOUNDS);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    } catch (const platform::JsonReadError&) {
        return std::nullopt;
    }
    if (!root.is_object()) {
        return std::nullopt;
    }
    models::CadastreInfo cadastre;
    for (const Member& member : MEMBERS) {
        if (auto it = root.find(member.name); it != root.end()) {
            std::optional<std::string> text = member_text(*it);
            if (!text) {
                return std::nullopt;
            }
            cadastre.*member.field = std::move(*text);
        }
    }
    return cadastre;
}

models::CadastreInfo load_cadastre(const fs::path& current, const fs::path& legacy)
{
    std::error_code ec;
    if (fs::exists(current, ec)) {
        return read_cadastre_file(current).value_or(models::CadastreInfo{});
    }
    if (fs::exists(legacy, ec)) {
        return read_cadastre_file(legacy).value_or(models::CadastreInfo{});
    }
    return {};
}

models::CadastreInfo load_cadastre()
{
    try {
        return load_cadastre(cadastre_path(), legacy_cadastre_path());
    } catch (const std::exception&) {
        // Only the folder lookup can throw; the form then opens empty.
        return {};
    }
}

std::string cadastre_json_text(const models::CadastreInfo& cadastre)
{
    Json root = Json::object();
    for (const Member& member : MEMBERS) {
        root[member.name] = cadastre.*member.field;
    }
    // Texts typed in the form are valid UTF-8; anything else must not stop a save.
    return root.dump(2, ' ', false, Json::error_handler_t::replace);
}

void save_cadastre(const models::CadastreInfo& cadastre, const fs::path& file)
{
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    platform::write_file_atomically(file, cadastre_json_text(cadastre));
}

void save_cadastre(const models::CadastreInfo& cadastre)
{
    save_cadastre(cadastre, cadastre_path());
}

} // namespace bornelle::services
