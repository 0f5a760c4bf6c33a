#pragma once

#include "online/announcements.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string_view>

class QPushButton;

namespace bornelle::ui {

// What the dialog asks of the rest of the application; tests record it.
struct AnnouncementActions {
    // Reports an event ("impression" or "click") without waiting for it.
    std::function<void(long long id, std::string_view event_type)> report_event;
    // Records the confirmation in the seen-file.
    std::function<void(long long id)> mark_shown;
};

// The real actions: events on a background request owned by `owner`, the
// seen-file of the per-user folder.
AnnouncementActions default_announcement_actions(QObject& owner);

// A text inserted into the rich text of the media link: "&", "<", ">" and
// the double quote as entities, the single quote unchanged.
QString escape_announcement_text(const std::string& text);

// The modal dialog of one announcement with an identifier of its own.
// Server texts are shown as plain text (title and body as ShownAnnouncement
// made them visible); the media address goes into a quoted, escaped link and
// opens only through the platform's web opener.
class AnnouncementDialog : public QDialog {
public:
    AnnouncementDialog(const online::ShownAnnouncement& announcement, QWidget* parent, AnnouncementActions actions);

    QPushButton* media_button() const { return m_media_button; }

private:
    void on_ok();
    void on_media_button();
    void open_media() const;

    online::ShownAnnouncement m_announcement;
    AnnouncementActions m_actions;
    QPushButton* m_media_button = nullptr;
};

} // namespace bornelle::ui
