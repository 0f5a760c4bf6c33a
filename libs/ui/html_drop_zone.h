#pragma once

#include <QFrame>
#include <QList>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <vector>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMimeData;
class QPushButton;

namespace bornelle::ui {

// The local paths of the URLs that name an existing regular file ending in
// ".htm" or ".html" in any case, in drop order, duplicates kept.
std::vector<std::filesystem::path> _html_paths_from_urls(const QList<QUrl>& urls);

// A drop is always taken as a copy: a drop source that was told "move"
// deletes its file afterwards.
void accept_as_copy(QDropEvent& event);

class HtmlDropZone : public QFrame {
    Q_OBJECT
public:
    using DropCallback = std::function<void(const std::vector<std::filesystem::path>&)>;
    // Asked on every drag; a refused drag shows the no-drop cursor.
    using DropAllowed = std::function<bool()>;

    explicit HtmlDropZone(DropCallback on_drop, QWidget* parent = nullptr);

    void set_file_name(const QString& name);
    void set_drop_allowed(DropAllowed allowed) { m_allowed = std::move(allowed); }

    QLabel* title() const { return m_title; }
    QLabel* subtitle() const { return m_subtitle; }
    QPushButton* browse_btn() const { return m_browse; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void set_flag(const char* name, bool value);

    DropCallback m_on_drop;
    DropAllowed m_allowed;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPushButton* m_browse;
};

} // namespace bornelle::ui
