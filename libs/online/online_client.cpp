#include "online/online_client.h"

#include "base/core/logging.h"
#include "base/core/settings_json.h"
#include "base/identity/identity.h"
#include "online/http_transfer.h"
#include "online/json_answer.h"
#include "online/log_text.h"
#include "online/machine_id.h"
#include "online/version_compare.h"
#include "platform/ascii_case.h"
#include "platform/web_address.h"

#include <algorithm>
#include <cctype>

namespace bornelle::online {

namespace {

constexpr std::string_view POLICY_FAILED = "Policy ignorée";
constexpr std::string_view UPDATE_FAILED = "Check update ignore";
constexpr std::string_view EVENT_FAILED = "Event annonce ignoré";

void log_failure_line(std::string_view prefix, std::string_view error)
{
    services::get_logger("online")->info("{} : {}", prefix, log_safe(error));
}

bool truth_of_field(const Json& object, std::string_view key)
{
    const Json* value = find_field(object, key);
    return value != nullptr && services::json_truth(*value);
}

// A version must be a JSON text: a number such as 2.0 would lose its form.
std::optional<std::string> version_field(const Json& object, std::string_view key)
{
    const Json* value = find_field(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    auto text = trimmed_text(object, key);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text;
}

// 64 hexadecimal digits and not the "no hash known" value of 64 zeros.
std::optional<std::string> sha256_field(const Json& release)
{
    if (!truth_of_field(release, "sha256")) {
        return std::nullopt;
    }
    auto text = trimmed_text(release, "sha256");
    if (!text) {
        return std::nullopt;
    }
    std::string digest = platform::ascii_lower(*text);
    if (!is_sha256_hex(digest) || digest == std::string(64, '0')) {
        return std::nullopt;
    }
    return digest;
}

} // namespace

std::string user_agent()
{
    // A fixed text, so that the service can tell this client's requests.
    return std::string(APP_NAME) + "/" + APP_VERSION + " (client du service en ligne)";
}

OnlineClient::OnlineClient(ServiceConfig config) : m_config(std::move(config)) {}

bool OnlineClient::usable(std::string_view log_prefix) const
{
    if (service_switched_off(m_config)) {
        return false;
    }
    if (std::string why = base_url_refusal(m_config); !why.empty()) {
        log_failure_line(log_prefix, why + " (" + m_config.base_url + ")");
        return false;
    }
    return true;
}

Json OnlineClient::request(std::string_view method, std::string_view path, const std::string& body) const
{
    HttpRequest http;
    http.method = std::string(method);
    http.url = m_config.base_url + std::string(path);
    http.headers.push_back("Accept: application/json");
    if (method == "POST") {
        http.headers.push_back("Content-Type: application/json");
        http.body = body;
    }
    TransferOptions options;
    options.deadline = m_config.timeout;
    options.max_body_bytes = MAX_ANSWER_BYTES;
    options.ca_file = m_config.ca_file;
    options.cancel = m_config.cancel;
    options.user_agent = user_agent();
    return parse_answer(fetch_body(http, options));
}

PolicyInfo policy_from_json(const Json& policy)
{
    PolicyInfo info;
    info.maintenance = truth_of_field(policy, "maintenance");
    info.announcement = trimmed_text(policy, "announcement").value_or("");
    if (const Json* list = find_field(policy, "announcements"); list != nullptr && list->is_array()) {
        for (const Json& item : *list) {
            if (item.is_object() && truth_of_field(item, "id")) {
                info.announcements.push_back(item);
            }
        }
    }
    return info;
}

std::optional<UpdateInfo> update_from_json(const Json& release, std::string_view current_version)
{
    auto version = version_field(release, "version");
    std::string url = trimmed_text(release, "url").value_or("");
    if (url.empty()) {
        url = trimmed_text(release, "download_url").value_or("");
    }
    if (!version || url.empty()) {
        return std::nullopt;
    }
    if (!is_newer_version(*version, current_version)) {
        return std::nullopt;
    }
    if (!platform::is_web_address(url)) {
        throw AnswerError("adresse de téléchargement refusée : " + url);
    }

    UpdateInfo info;
    info.version = *version;
    info.url = url;
    info.notes = trimmed_text(release, "notes").value_or("");
    if (truth_of_field(release, "min_version")) {
        info.min_version = version_field(release, "min_version");
    }
    info.sha256 = sha256_field(release);
    std::string package = platform::ascii_lower(trimmed_text(release, "package_type").value_or(""));
    info.package_type = package.empty() ? "innosetup" : package;

    const bool installable = info.sha256.has_value() && info.package_type == "innosetup";
    const bool wish =
        find_field(release, "auto_update") != nullptr ? truth_of_field(release, "auto_update") : installable;
    info.auto_update = wish && installable;
    info.mandatory = truth_of_field(release, "mandatory") ||
                     (info.min_version && is_newer_version(*info.min_version, current_version));
    return info;
}

std::string event_body(long long announcement_id, std::string_view mid, std::string_view event_type)
{
    Json event = Json::object();
    event["announcement_id"] = announcement_id;
    event["mid"] = platform::ascii_upper(mid);
    event["event_type"] = std::string(event_type);
    return event.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::optional<PolicyInfo> OnlineClient::fetch_policy() const
{
    try {
        if (!usable(POLICY_FAILED)) {
            return std::nullopt;
        }
        return policy_from_json(request("GET", "/v1/policy", {}));
    } catch (const std::exception& e) {
        log_failure_line(POLICY_FAILED, e.what());
    } catch (...) {
        log_failure_line(POLICY_FAILED, "erreur inconnue");
    }
    return std::nullopt;
}

void OnlineClient::record_announcement_event(long long announcement_id, std::string_view event_type,
                                             const std::optional<std::string>& mid) const
{
    try {
        if (!usable(EVENT_FAILED)) {
            return;
        }
        const std::string machine = mid ? *mid : machine_identifier();
        request("POST", "/v1/announcements/event", event_body(announcement_id, machine, event_type));
    } catch (const std::exception& e) {
        log_failure_line(EVENT_FAILED, e.what());
    } catch (...) {
        log_failure_line(EVENT_FAILED, "erreur inconnue");
    }
}

std::optional<UpdateInfo> OnlineClient::check_for_update(std::string_view current_version) const
{
    try {
        if (!usable(UPDATE_FAILED)) {
            return std::nullopt;
        }
        return update_from_json(request("GET", "/v1/updates/latest", {}), current_version);
    } catch (const std::exception& e) {
        log_failure_line(UPDATE_FAILED, e.what());
    } catch (...) {
        log_failure_line(UPDATE_FAILED, "erreur inconnue");
    }
    return std::nullopt;
}

namespace {

// The settings may be broken; that too is a failure of the operation.
std::optional<OnlineClient> client_from_settings(std::string_view log_prefix)
{
    try {
        return OnlineClient(service_config_from_settings());
    } catch (const std::exception& e) {
        log_failure_line(log_prefix, e.what());
    } catch (...) {
        log_failure_line(log_prefix, "erreur inconnue");
    }
    return std::nullopt;
}

} // namespace

std::optional<PolicyInfo> fetch_policy()
{
    auto client = client_from_settings(POLICY_FAILED);
    return client ? client->fetch_policy() : std::nullopt;
}

void record_announcement_event(long long announcement_id, std::string_view event_type,
                               const std::optional<std::string>& mid)
{
    if (auto client = client_from_settings(EVENT_FAILED)) {
        client->record_announcement_event(announcement_id, event_type, mid);
    }
}

std::optional<UpdateInfo> check_for_update(std::string_view current_version)
{
    auto client = client_from_settings(UPDATE_FAILED);
    return client ? client->check_for_update(current_version) : std::nullopt;
}

} // namespace bornelle::online
