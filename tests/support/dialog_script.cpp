/*
 * Lets tests run modal dialogs without a user. DialogScript installs its own dialog runner, which
 * records each dialog, then returns the next queued answer or accepts when the queue is empty. Its
 * destructor puts the previous runner back, so nested scripts must end in reverse order.
 */
#include "tests/support/dialog_script.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTextBrowser>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace bornelle::testing {

ShownDialog describe_dialog(QDialog& dialog)
{
    ShownDialog shown;
    shown.title = dialog.windowTitle();
    shown.class_name = QString::fromLatin1(dialog.metaObject()->className());
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // Matches by prefix, and the first such label wins.
        if (label->objectName().startsWith(QLatin1String("dialogHeader"))) {
            shown.header_name = label->objectName();
            shown.header_text = label->text();
            break;
        }
    }
    if (auto* body = dialog.findChild<QTextBrowser*>(QStringLiteral("dialogBody"))) {
        shown.body = body->toPlainText();
    }
    // The kind stays empty for a dialog that is not an AppDialog.
    if (auto* app = qobject_cast<ui::AppDialog*>(&dialog)) {
        shown.kind = app->kind();
    }
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            shown.buttons << button->text();
        }
    }
    return shown;
}

int press_return(QDialog& dialog)
{
    dialog.show();
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog)) {
        ADD_FAILURE() << "the dialog never became active";
    }
    // Without a focused child, the key goes to the dialog itself.
    QWidget* target = dialog.focusWidget() != nullptr ? dialog.focusWidget() : &dialog;
    QTest::keyClick(target, Qt::Key_Return);
    if (dialog.isVisible()) {
        ADD_FAILURE() << "Return left the dialog open";
        // Hidden so that a failed dialog does not stay open and disturb later steps.
        dialog.hide();
        return -1;
    }
    return dialog.result();
}

// The runner captures this, so the object must stay at one address. m_previous is declared last,
// so the queue and the record exist before the runner is installed.
DialogScript::DialogScript() : m_previous(ui::set_dialog_runner([this](QDialog& d) { return run(d); })) {}

DialogScript::~DialogScript()
{
    ui::set_dialog_runner(std::move(m_previous));
}

int DialogScript::run(QDialog& dialog)
{
    // Recorded before answering, because an answer may change or close the dialog.
    m_shown.push_back(describe_dialog(dialog));
    if (m_answers.empty()) {
        return QDialog::Accepted;
    }
    // Taken off the queue before it runs: an answer that opens another dialog re-enters run, which
    // must then find the following answer.
    Answer next = std::move(m_answers.front());
    m_answers.pop_front();
    return next(dialog);
}

std::vector<QString> DialogScript::titles() const
{
    std::vector<QString> out;
    for (const ShownDialog& s : m_shown) {
        out.push_back(s.title);
    }
    return out;
}

} // namespace bornelle::testing
