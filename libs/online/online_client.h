#pragma once

#include "online/online_records.h"
#include "online/service_config.h"

#include <optional>
#include <string>
#include <string_view>

namespace bornelle::online {

// Client of the optional online service. Every operation is synchronous,
// bounded by the configuration's time-out as a whole, never throws, and on
// any failure writes one INFO line to the log and returns nothing. When the
// service is switched off it returns at once without a word or a request.
class OnlineClient {
public:
    explicit OnlineClient(ServiceConfig config);

    // GET /v1/policy.
    std::optional<PolicyInfo> fetch_policy() const;

    // POST /v1/announcements/event; `mid` defaults to this computer's
    // machine identifier. The answer is not read.
    void record_announcement_event(long long announcement_id, std::string_view event_type,
                                   const std::optional<std::string>& mid = std::nullopt) const;

    // GET /v1/updates/latest: an offer only for a newer version whose
    // download address passes platform::is_web_address.
    std::optional<UpdateInfo> check_for_update(std::string_view current_version) const;

    const ServiceConfig& config() const { return m_config; }

private:
    bool usable(std::string_view log_prefix) const;
    Json request(std::string_view method, std::string_view path, const std::string& body) const;

    ServiceConfig m_config;
};

// The same operations with the configuration of the settings.
std::optional<PolicyInfo> fetch_policy();
void record_announcement_event(long long announcement_id, std::string_view event_type,
                               const std::optional<std::string>& mid = std::nullopt);
std::optional<UpdateInfo> check_for_update(std::string_view current_version);

// The pieces of the two answers, for tests and for callers that already
// hold an object.
PolicyInfo policy_from_json(const Json& policy);
// Nothing when the release has no version or address or is not newer;
// throws AnswerError when its address fails platform::is_web_address.
std::optional<UpdateInfo> update_from_json(const Json& release, std::string_view current_version);

// The exact body of an event report: keys in order, ASCII only.
std::string event_body(long long announcement_id, std::string_view mid, std::string_view event_type);

// The User-Agent of every request.
std::string user_agent();

} // namespace bornelle::online
