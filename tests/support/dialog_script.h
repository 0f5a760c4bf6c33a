#pragma once

#include "ui/dialogs.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace bornelle::testing {

// What a scripted dialog looked like when it was shown.
struct ShownDialog {
    QString title;
    QString header_name; // object name of the header label, empty when none
    QString header_text;
    QString body; // plain text of the body
    std::optional<ui::DialogKind> kind;
    QStringList buttons; // button texts in layout order
    QString class_name;
};

// Replaces the modal run of every dialog while it lives: records each
// dialog and answers with the next scripted answer, or accepts (OK, Oui)
// when none is left. An answer may also act on the dialog itself.
class DialogScript {
public:
    using Answer = std::function<int(QDialog&)>;

    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void answer_yes()
    {
        m_answers.push_back([](QDialog&) { return int(QDialog::Accepted); });
    }
    void answer_no()
    {
        m_answers.push_back([](QDialog&) { return int(QDialog::Rejected); });
    }
    void answer(Answer a) { m_answers.push_back(std::move(a)); }

    const std::vector<ShownDialog>& shown() const { return m_shown; }
    std::vector<QString> titles() const;
    void clear() { m_shown.clear(); }

private:
    int run(QDialog& dialog);

    std::deque<Answer> m_answers;
    std::vector<ShownDialog> m_shown;
    ui::DialogRunner m_previous;
};

// An answer as a keyboard user gives it: shows the dialog and presses
// Return in whatever has its focus. A dialog that Return does not close
// fails the test and answers -1.
int press_return(QDialog& dialog);

// Describes a dialog as DialogScript records it.
ShownDialog describe_dialog(QDialog& dialog);

} // namespace bornelle::testing
