/*
 * Runs two online steps for a window, one fetching announcements and one checking for an update,
 * and shows what comes back in dialogs. Each maybe_ function reads the configuration on the
 * calling thread, hands a lambda to an OnlineTask and returns. The lambda sends its request
 * through with_client and gives back a Delivery, which calls show_announcements or offer_update on
 * the window's thread. A service that is switched off, or an answer with nothing in it, ends the
 * step without a dialog.
 */
#include "ui/deferred_steps.h"

#include "base/core/logging.h"
#include "base/identity/identity.h"
#include "base/qt/qt_text.h"
#include "online/announcements.h"
#include "online/log_text.h"
#include "online/online_client.h"
#include "online/service_config.h"
#include "ui/announcement_dialog.h"
#include "ui/dialogs.h"
#include "ui/online_task.h"
#include "ui/update_dialog.h"

#include <QWidget>

#include <optional>
#include <string>

namespace bornelle::ui {

namespace {

// The service's configuration, or nothing when it is switched off or the
// settings cannot be read (then one INFO line under `failure`).
std::optional<online::ServiceConfig> service_config(std::string_view failure)
{
    try {
        online::ServiceConfig config = online::service_config_from_settings();
        if (online::service_switched_off(config)) {
            return std::nullopt;
        }
        return config;
    } catch (const std::exception& e) {
        services::get_logger("online")->info("{} : {}", failure, online::log_safe(e.what()));
    } catch (...) {
        services::get_logger("online")->info("{} : erreur inconnue", failure);
    }
    // Reached after a logged failure. Callers get the same empty value as for a switched-off
    // service and simply stop.
    return std::nullopt;
}

// Runs `request` with a client bounded by the task's cancel flag.
template <class Request>
auto with_client(const online::ServiceConfig& config, const std::atomic<bool>& cancel, Request request)
{
    // The copy keeps this task's flag out of the caller's configuration. The flag is held by
    // address, so it must outlive the request; here the request finishes before this function
    // returns.
    online::ServiceConfig bounded = config;
    bounded.cancel = &cancel;
    return request(online::OnlineClient(bounded));
}

} // namespace

void show_announcements(QWidget& window, const online::PolicyInfo& policy)
{
    // The window closed while the answer was on its way.
    if (!window.isVisible()) {
        return;
    }
    const online::AnnouncementPlan plan =
        online::plan_announcements(policy, online::seen_file_path(), online::system_wall_clock);
    // The maintenance notice does not replace the announcements: a plan with both shows the notice
    // first, then the items.
    if (plan.maintenance) {
        information(&window, QString::fromUtf8(online::MAINTENANCE_TITLE), QString::fromUtf8(online::MAINTENANCE_TEXT));
    }
    for (const online::ShownAnnouncement& item : plan.items) {
        // An id of 0 or below gets a plain message box without announcement actions; an id of 7,
        // say, gets the full AnnouncementDialog.
        if (item.id <= 0) {
            information(&window, services::qt_text(item.title), services::qt_text(item.body));
            continue;
        }
        AnnouncementDialog dialog(item, &window, default_announcement_actions(window));
        run_dialog(dialog);
    }
}

void maybe_show_announcement(QWidget& window)
{
    try {
        auto config = service_config("Policy ignorée");
        if (!config) {
            return;
        }
        QWidget* target = &window;
        // The configuration is captured by value because this function has returned by the time
        // the request runs. The worker just passes target along; the window is touched in the
        // Delivery.
        OnlineTask::start(window, [config = *config, target](const std::atomic<bool>& cancel) {
            auto policy = with_client(config, cancel, [](const online::OnlineClient& c) { return c.fetch_policy(); });
            if (!policy) {
                return OnlineTask::Delivery{};
            }
            // Runs on the window's thread; the task, a child of the window,
            // never outlives it.
            return OnlineTask::Delivery([target, policy = *policy] { show_announcements(*target, policy); });
        });
    } catch (const std::exception& e) {
        services::get_logger("online")->info("Policy ignorée : {}", online::log_safe(e.what()));
    } catch (...) {
        services::get_logger("online")->info("Policy ignorée : erreur inconnue");
    }
}

void offer_update(QWidget& window, const online::UpdateInfo& offer)
{
    // As in show_announcements, the window may have closed before the answer arrived.
    if (!window.isVisible()) {
        return;
    }
    services::get_logger("online")->info("Mise à jour disponible : {} ({})", online::log_safe(offer.version),
                                         online::log_safe(offer.url));
    UpdateAvailableDialog dialog(&window, offer, APP_VERSION);
    run_dialog(dialog);
}

void maybe_offer_update(QWidget& window)
{
    try {
        auto config = service_config("Check update ignore");
        if (!config) {
            return;
        }
        QWidget* target = &window;
        OnlineTask::start(window, [config = *config, target](const std::atomic<bool>& cancel) {
            auto offer = with_client(config, cancel,
                                     [](const online::OnlineClient& c) { return c.check_for_update(APP_VERSION); });
            if (!offer) {
                return OnlineTask::Delivery{};
            }
            // The offer is copied into the Delivery because the worker's local is gone when the
            // window's thread runs it.
            return OnlineTask::Delivery([target, offer = *offer] { offer_update(*target, offer); });
        });
    } catch (const std::exception& e) {
        services::get_logger("online")->info("Check update ignore : {}", online::log_safe(e.what()));
    } catch (...) {
        services::get_logger("online")->info("Check update ignore : erreur inconnue");
    }
}

} // namespace bornelle::ui
