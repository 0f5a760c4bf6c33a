#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace bornelle::ui {

enum class DialogKind { INFO, WARN, ERROR, QUESTION };

// "info", "warn", "error", "question".
std::string_view dialog_kind_value(DialogKind kind);
// "Information", "Attention", "Erreur", "Confirmation".
QString default_title(DialogKind kind);
// The object name of the header label, which the stylesheet colours.
QString header_object_name(DialogKind kind);

// A label that never reads its text as markup (file names, messages and
// the service's texts may hold "<" and "&"), named `object_name` for the
// stylesheet.
QLabel* plain_label(const QString& text, const QString& object_name, QWidget* parent);

// A button that closes the dialog and leaves its identifier in action().
struct ExtraAction {
    QString label;
    QString id;
};

// Every message and question of the application. The header is plain text
// always; the body is plain text unless `rich`, and a link in a rich body
// opens only when it is an http or https address.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    AppDialog(QWidget* parent, const QString& title, const QString& message, DialogKind kind = DialogKind::INFO,
              bool rich = false, bool yes_no = false, const std::vector<ExtraAction>& extra_actions = {});

    // Makes "Non" the button that Return presses, for questions whose "Oui"
    // replaces or discards something. Only for a yes/no dialog.
    void make_no_default();

    // The identifier of the extra button that closed the dialog, or empty.
    const QString& action() const { return m_action; }
    DialogKind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

private:
    void on_link(const QUrl& url);

    DialogKind m_kind;
    QString m_message;
    QString m_action;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
};

// Runs a dialog modally and gives its result code. Tests replace the modal
// run with a script that looks at the dialog and answers for the user.
using DialogRunner = std::function<int(QDialog& dialog)>;
int run_dialog(QDialog& dialog);
// Installs a runner (an empty one restores the modal run); returns the previous one.
DialogRunner set_dialog_runner(DialogRunner runner);

void show_message(QWidget* parent, const QString& title, const QString& message, DialogKind kind = DialogKind::INFO,
                  bool rich = false);
// True exactly when the user chose "Oui"; Escape or closing answers false.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& message);
// The same for a question whose "Oui" replaces or discards something:
// Return answers "Non".
bool ask_yes_no_default_no(QWidget* parent, const QString& title, const QString& message);
void information(QWidget* parent, const QString& title, const QString& message);
void warning(QWidget* parent, const QString& title, const QString& message);
void critical(QWidget* parent, const QString& title, const QString& message);

// Re-applies the stylesheet after a change of object name or property.
void repolish(QWidget* widget);

} // namespace bornelle::ui
