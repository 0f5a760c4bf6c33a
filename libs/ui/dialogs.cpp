/*
 * Builds the application's message and question boxes and runs them modally through a replaceable
 * runner. The helper functions create an AppDialog on the stack and pass it to run_dialog, which
 * calls the installed runner or, when there is none, exec(). The answer comes back as the dialog's
 * result code, while the id of an extra button stays in the dialog for action(). The runner is one
 * static value shared by the whole process.
 */
#include "ui/dialogs.h"

#include "base/qt/qt_text.h"
#include "platform/desktop.h"
#include "platform/web_address.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace bornelle::ui {

namespace {

DialogRunner& current_runner()
{
    // Starts empty, which makes run_dialog use exec(). It is returned by reference so that
    // set_dialog_runner can replace it in place.
    static DialogRunner runner;
    return runner;
}

} // namespace

std::string_view dialog_kind_value(DialogKind kind)
{
    switch (kind) {
    case DialogKind::INFO:
        return "info";
    case DialogKind::WARN:
        return "warn";
    case DialogKind::ERROR:
        return "error";
    case DialogKind::QUESTION:
        return "question";
    }
    // Reached for a value outside the enumerators, such as one made by a cast.
    return "info";
}

QString default_title(DialogKind kind)
{
    switch (kind) {
    case DialogKind::INFO:
        return QStringLiteral("Information");
    case DialogKind::WARN:
        return QStringLiteral("Attention");
    case DialogKind::ERROR:
        return QStringLiteral("Erreur");
    case DialogKind::QUESTION:
        return QStringLiteral("Confirmation");
    }
    return QStringLiteral("Information");
}

QString header_object_name(DialogKind kind)
{
    switch (kind) {
    case DialogKind::WARN:
        return QStringLiteral("dialogHeaderWarn");
    case DialogKind::ERROR:
        return QStringLiteral("dialogHeaderError");
    case DialogKind::INFO:
    // A question has no header style of its own and shares the one for information.
    case DialogKind::QUESTION:
        break;
    }
    return QStringLiteral("dialogHeaderInfo");
}

QLabel* plain_label(const QString& text, const QString& object_name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    // QLabel's default format guesses from the text whether it is markup, so the plain format has
    // to be set explicitly.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void repolish(QWidget* widget)
{
    // Qt does not re-evaluate stylesheet selectors when a property or object name changes on a
    // polished widget. Unpolishing and polishing again makes it match the rules afresh.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

AppDialog::AppDialog(QWidget* parent, const QString& title, const QString& message, DialogKind kind, bool rich,
                     bool yes_no, const std::vector<ExtraAction>& extra_actions)
    : QDialog(parent), m_kind(kind), m_message(message)
{
    setObjectName(QStringLiteral("appDialog"));
    // The same text serves as window title and header, so an empty title gives both the default of
    // the kind.
    const QString shown_title = title.isEmpty() ? default_title(kind) : title;
    setWindowTitle(shown_title);
    setModal(true);
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(12);

    auto* header = plain_label(shown_title, header_object_name(kind), this);
    header->setWordWrap(true);
    layout->addWidget(header);

    auto* body = new QTextBrowser(this);
    body->setObjectName(QStringLiteral("dialogBody"));
    body->setFrameShape(QFrame::NoFrame);
    body->setReadOnly(true);
    // Links are ours to check before anything opens them.
    body->setOpenLinks(false);
    body->setOpenExternalLinks(false);
    body->setMinimumHeight(80);
    body->setMaximumHeight(260);
    if (rich) {
        body->setHtml(message);
    } else {
        body->setPlainText(message);
    }
    // As tall as the text needs, within the limits; longer texts scroll.
    body->document()->setTextWidth(380);
    const int wanted = static_cast<int>(body->document()->size().height()) + 12;
    // Examples: a text 40 high wants 52 and gets 80; one of 200 gets 212; one of 300 wants 312, is
    // held at 260 and scrolls. The fixed height replaces the minimum and maximum set above.
    body->setFixedHeight(std::clamp(wanted, 80, 260));
    // The browser still emits anchorClicked with link opening switched off, so a click reaches
    // on_link instead of loading a page.
    connect(body, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { on_link(url); });
    layout->addWidget(body);

    auto* buttons = new QDialogButtonBox(this);
    if (yes_no) {
        // These two pointers stay null in a dialog without the yes/no pair, and make_no_default
        // relies on that.
        m_yes = buttons->addButton(QStringLiteral("Oui"), QDialogButtonBox::AcceptRole);
        m_no = buttons->addButton(QStringLiteral("Non"), QDialogButtonBox::RejectRole);
    } else {
        buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    }
    for (const ExtraAction& extra : extra_actions) {
        QPushButton* button = buttons->addButton(extra.label, QDialogButtonBox::ActionRole);
        button->setObjectName(QStringLiteral("dialogExtraBtn"));
        repolish(button); // the button box has polished it already
        // Buttons with ActionRole trigger neither accepted nor rejected, hence a handler for each.
        // The id is stored before accept() so that action() is ready when the run ends. The result
        // code is Accepted, as for "OK" or "Oui", so a caller must read action() to tell them
        // apart. The id is captured by value because extra_actions may be gone after construction.
        connect(button, &QPushButton::clicked, this, [this, id = extra.id] {
            m_action = id;
            accept();
        });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void AppDialog::make_no_default()
{
    if (m_yes == nullptr || m_no == nullptr) {
        return;
    }
    // Without this the button box makes its first accept button, "Oui", the
    // default when it is shown, and Return would answer it from the body.
    m_yes->setAutoDefault(false);
    m_yes->setDefault(false);
    m_no->setAutoDefault(true);
    m_no->setDefault(true);
    // With the focus here too, the space bar also answers "Non".
    m_no->setFocus();
}

void AppDialog::on_link(const QUrl& url)
{
    // The check and the opening both use this one encoded string, so what was checked is what gets
    // opened.
    const std::string address = services::utf8_text(url.toString(QUrl::FullyEncoded));
    if (!platform::is_web_address(address)) {
        return;
    }
    // A browser that cannot start is not worth an error box over a message.
    (void)platform::desktop().open_url(address);
}

int run_dialog(QDialog& dialog)
{
    if (const DialogRunner& runner = current_runner()) {
        return runner(dialog);
    }
    return dialog.exec();
}

DialogRunner set_dialog_runner(DialogRunner runner)
{
    return std::exchange(current_runner(), std::move(runner));
}

void show_message(QWidget* parent, const QString& title, const QString& message, DialogKind kind, bool rich)
{
    // The dialog lives on the stack, so a runner must be finished with it when it returns.
    AppDialog dialog(parent, title, message, kind, rich);
    run_dialog(dialog);
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& message)
{
    // The last two arguments mean a plain text body and the "Oui" and "Non" buttons.
    AppDialog dialog(parent, title, message, DialogKind::QUESTION, false, true);
    return run_dialog(dialog) == QDialog::Accepted;
}

bool ask_yes_no_default_no(QWidget* parent, const QString& title, const QString& message)
{
    AppDialog dialog(parent, title, message, DialogKind::QUESTION, false, true);
    // Must come before the run, since the button box settles its default button when it is shown.
    dialog.make_no_default();
    return run_dialog(dialog) == QDialog::Accepted;
}

void information(QWidget* parent, const QString& title, const QString& message)
{
    // Rich text stays off, so a message holding "<b>" is shown with those characters.
    show_message(parent, title, message, DialogKind::INFO);
}

void warning(QWidget* parent, const QString& title, const QString& message)
{
    show_message(parent, title, message, DialogKind::WARN);
}

void critical(QWidget* parent, const QString& title, const QString& message)
{
    show_message(parent, title, message, DialogKind::ERROR);
}

} // namespace bornelle::ui
