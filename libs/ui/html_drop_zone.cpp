/*
 * Implements a panel that takes dropped HTML files and hands their paths to a callback. Drag
 * events are judged by whether they carry URLs and by the optional m_allowed; the files themselves
 * are examined at the drop, by _html_paths_from_urls. The properties hasFile and dragOver expose
 * the panel's state to the stylesheet, and set_flag changes them.
 */
#include "ui/html_drop_zone.h"

#include "base/qt/qt_text.h"
#include "platform/path_text.h"
#include "reports/import/report_page_paths.h"
#include "ui/dialogs.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include <system_error>

namespace bornelle::ui {

namespace {

// Margins take 20 pixels, the two gaps 8 and the button 30, which leaves 42 for the two labels.
constexpr int DROP_ZONE_HEIGHT = 100;

const QString TITLE = QStringLiteral("Déposez un fichier HTML ici");
const QString SUBTITLE = QStringLiteral("Associe les fichiers à la détermination choisie en ①");

} // namespace

std::vector<std::filesystem::path> _html_paths_from_urls(const QList<QUrl>& urls)
{
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls) {
        // Empty for a URL that is not a local file, such as a web link dragged from a browser.
        const QString local = url.toLocalFile();
        if (local.isEmpty()) {
            continue;
        }
        const std::filesystem::path path = platform::path_from_text(services::utf8_text(local));
        // With an error code, a missing or unreadable path counts as no file instead of throwing.
        // The extension is tested first, so other names cost no disk access.
        std::error_code ec;
        // A folder named "x.html" is no report; a link to a report is.
        if (services::has_report_page_extension(path) && std::filesystem::is_regular_file(path, ec)) {
            paths.push_back(path);
        }
    }
    return paths;
}

void accept_as_copy(QDropEvent& event)
{
    // acceptProposedAction() would take the action the source proposes, possibly a move; accept()
    // keeps the one set here.
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

HtmlDropZone::HtmlDropZone(DropCallback on_drop, QWidget* parent)
    : QFrame(parent), m_on_drop(std::move(on_drop)), m_title(new QLabel(TITLE, this)),
      m_subtitle(new QLabel(SUBTITLE, this)), m_browse(new QPushButton(QStringLiteral("Choisir des fichiers…"), this))
{
    setObjectName(QStringLiteral("dropZone"));
    setAcceptDrops(true);
    // Title, subtitle and a 30-pixel button need more than 64 pixels to
    // show whole; a clipped button reads as broken.
    setFixedHeight(DROP_ZONE_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Glissez un ou plusieurs fichiers HTML"));
    // Set directly, without set_flag: the panel is polished when first shown, so it needs no
    // restyling yet.
    setProperty("hasFile", false);
    setProperty("dragOver", false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(4);
    m_title->setObjectName(QStringLiteral("dropZoneTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    // The title later shows file names, which may contain characters that look like markup.
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setObjectName(QStringLiteral("dropZoneSub"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    auto* row = new QHBoxLayout();
    m_browse->setObjectName(QStringLiteral("btnPrimary"));
    m_browse->setFixedHeight(30);
    m_browse->setMinimumWidth(170);
    m_browse->setToolTip(QStringLiteral("Ctrl+O"));
    row->addStretch();
    row->addWidget(m_browse);
    row->addStretch();
    layout->addLayout(row);
}

void HtmlDropZone::set_flag(const char* name, bool value)
{
    setProperty(name, value);
    // Rules that select on the property take effect only after this.
    repolish(this);
}

void HtmlDropZone::set_file_name(const QString& name)
{
    if (name.isEmpty()) {
        m_title->setText(TITLE);
        m_subtitle->setText(SUBTITLE);
        set_flag("hasFile", false);
    } else {
        m_title->setText(name);
        m_subtitle->setText(QStringLiteral("Fichier prêt — vous pouvez générer le PDF"));
        set_flag("hasFile", true);
    }
}

void HtmlDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        QFrame::dragEnterEvent(event);
        return;
    }
    // An empty m_allowed admits the drag; testing it first matters, because calling an empty
    // std::function throws. The highlight comes after this check, so a refused drag does not light
    // the panel.
    if (m_allowed && !m_allowed()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    set_flag("dragOver", true);
}

void HtmlDropZone::dragMoveEvent(QDragMoveEvent* event)
{
    // Asked again on each move, because the answer can change while the drag hovers.
    if (event->mimeData()->hasUrls() && (!m_allowed || m_allowed())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void HtmlDropZone::dragLeaveEvent(QDragLeaveEvent* event)
{
    set_flag("dragOver", false);
    QFrame::dragLeaveEvent(event);
}

void HtmlDropZone::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the highlight has to be cleared here as well.
    set_flag("dragOver", false);
    const auto paths = _html_paths_from_urls(event->mimeData()->urls());
    // A drag is admitted on its URLs alone, so a drop may turn out to hold no report; the callback
    // then does not run.
    if (paths.empty()) {
        return;
    }
    accept_as_copy(*event);
    // The callback receives at least one path, and runs after the event has been answered as a
    // copy.
    m_on_drop(paths);
}

} // namespace bornelle::ui
