#include "ui/announcement_dialog.h"

#include "base/core/logging.h"
#include "base/qt/qt_text.h"
#include "online/online_client.h"
#include "online/service_config.h"
#include "platform/desktop.h"
#include "ui/online_task.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <string>

namespace bornelle::ui {

namespace {

constexpr int MIN_WIDTH = 520;
constexpr int MIN_BODY_HEIGHT = 140;
// The size of a second-level heading against the body text.
constexpr double HEADING_SCALE = 1.5;

} // namespace

QString escape_announcement_text(const std::string& text)
{
    // Qt escapes exactly &, <, > and the double quote, in one pass.
    return services::qt_text(text).toHtmlEscaped();
}

AnnouncementActions default_announcement_actions(QObject& owner)
{
    AnnouncementActions actions;
    actions.report_event = [&owner](long long id, std::string_view event_type) {
        online::ServiceConfig config;
        try {
            config = online::service_config_from_settings();
        } catch (const std::exception& e) {
            services::get_logger("online")->info("Event annonce ignoré : {}", e.what());
            return;
        }
        if (online::service_switched_off(config)) {
            return;
        }
        OnlineTask::start(owner, [config, id, event = std::string(event_type)](const std::atomic<bool>& cancel) {
            online::ServiceConfig bounded = config;
            bounded.cancel = &cancel;
            online::OnlineClient(bounded).record_announcement_event(id, event);
            return OnlineTask::Delivery{};
        });
    };
    actions.mark_shown = [](long long id) {
        try {
            online::mark_shown(id, online::seen_file_path(), online::system_wall_clock);
        } catch (const std::exception& e) {
            // The folder itself could not be made.
            services::get_logger("online")->warn("Impossible d'enregistrer l'annonce vue : {}", e.what());
        }
    };
    return actions;
}

AnnouncementDialog::AnnouncementDialog(const online::ShownAnnouncement& announcement, QWidget* parent,
                                       AnnouncementActions actions)
    : QDialog(parent), m_announcement(announcement), m_actions(std::move(actions))
{
    const std::string title =
        m_announcement.title.empty() ? std::string(online::DEFAULT_ANNOUNCEMENT_TITLE) : m_announcement.title;
    // A window title is never read as markup.
    setWindowTitle(services::qt_text(title));
    setModal(true);
    setMinimumWidth(MIN_WIDTH);

    // The look of the application's other dialogs (their stylesheet rules).
    setObjectName(QStringLiteral("appDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(12);

    // Plain text, never markup: the look of a heading comes from the font.
    auto* heading = new QLabel(services::qt_text(title));
    heading->setObjectName(QStringLiteral("announcementTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont heading_font = heading->font();
    heading_font.setPointSizeF(heading_font.pointSizeF() * HEADING_SCALE);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    layout->addWidget(heading);

    // Plain text keeps the body's line breaks and blanks as they are.
    auto* body = new QTextBrowser;
    body->setObjectName(QStringLiteral("announcementBody"));
    body->setReadOnly(true);
    body->setOpenLinks(false);
    body->setMinimumHeight(MIN_BODY_HEIGHT);
    body->setPlainText(services::qt_text(m_announcement.body));
    layout->addWidget(body);

    if (m_announcement.has_media) {
        auto* link = new QLabel(QStringLiteral("<a href=\"%1\">Ouvrir le média (%2)</a>")
                                    .arg(escape_announcement_text(m_announcement.media_url),
                                         escape_announcement_text(m_announcement.media_type)));
        link->setObjectName(QStringLiteral("announcementMediaLink"));
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        link->setOpenExternalLinks(false);
        // The address opened is our own checked copy, not what the label parsed.
        connect(link, &QLabel::linkActivated, this, [this] { open_media(); });
        layout->addWidget(link);

        m_media_button = new QPushButton(QStringLiteral("Voir le média"));
        m_media_button->setObjectName(QStringLiteral("announcementMediaBtn"));
        m_media_button->setAutoDefault(false);
        connect(m_media_button, &QPushButton::clicked, this, [this] { on_media_button(); });
        layout->addWidget(m_media_button);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { on_ok(); });
    layout->addWidget(buttons);
}

void AnnouncementDialog::on_ok()
{
    try {
        if (m_announcement.id != 0) {
            if (m_actions.mark_shown) {
                m_actions.mark_shown(m_announcement.id);
            }
            if (m_actions.report_event) {
                m_actions.report_event(m_announcement.id, "impression");
            }
        }
    } catch (const std::exception& e) {
        services::get_logger("online")->warn("Confirmation d'annonce incomplète : {}", e.what());
    } catch (...) {
        services::get_logger("online")->warn("Confirmation d'annonce incomplète");
    }
    accept();
}

void AnnouncementDialog::on_media_button()
{
    try {
        if (m_actions.report_event) {
            m_actions.report_event(m_announcement.id, "click");
        }
    } catch (...) {
        services::get_logger("online")->warn("Événement « click » non envoyé");
    }
    open_media();
}

void AnnouncementDialog::open_media() const
{
    if (!m_announcement.has_media) {
        return;
    }
    try {
        if (std::error_code error = platform::desktop().open_url(m_announcement.media_url)) {
            services::get_logger("online")->info("Média non ouvert : {}", error.message());
        }
    } catch (...) {
        services::get_logger("online")->info("Média non ouvert");
    }
}

} // namespace bornelle::ui
