/*
 * Resolves the main window's widgets once, at construction, into plain pointers that tests then
 * read and click. The lookups form a chain: a uniquely named widget leads to the card or panel
 * around it, and that container is searched for widgets whose style names are shared. Steps and
 * the status line have names that vary, so two helpers find them by prefix or by exclusion and
 * throw when the count is not the expected one. The struct owns nothing, so the window has to be
 * fully built before it and has to outlive its use.
 */
#pragma once

#include "tests/support/find_child.h"
#include "ui/html_drop_zone.h"
#include "ui/jobs_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTableWidget>
#include <QWidget>

#include <stdexcept>
#include <vector>

namespace bornelle::testing {

// The main window's widgets, found by their object names as the stylesheet
// sees them. Where several share a style name, the card or panel that holds
// one tells it apart, or the text it shows.
struct WindowWidgets {
    // Members are initialised in declaration order, whatever the order written here, and many
    // lookups dereference an earlier member. For example, btn_add_for_det starts from
    // determination_combo, climbs to its "card" frame and takes the "btnPrimary" inside it. Moving
    // a declaration above the one it depends on would read an uninitialised pointer. Buttons found
    // by their text, such as "Vider", also depend on that exact caption.
    explicit WindowWidgets(const QWidget& window)
        : steps(step_labels(*find_child<QFrame>(window, QStringLiteral("stepsBar")))), step1(steps.at(0)),
          step2(steps.at(1)), step3(steps.at(2)),
          service_edit(find_child<QLineEdit>(window, QStringLiteral("serviceEdit"))),
          propriete_edit(find_child<QLineEdit>(window, QStringLiteral("proprieteEdit"))),
          nature_edit(find_child<QLineEdit>(window, QStringLiteral("natureEdit"))),
          requisition_edit(find_child<QLineEdit>(window, QStringLiteral("requisitionEdit"))),
          titre_edit(find_child<QLineEdit>(window, QStringLiteral("titreEdit"))),
          sd_edit(find_child<QLineEdit>(window, QStringLiteral("sdEdit"))),
          sd_numero_edit(find_child<QLineEdit>(window, QStringLiteral("sdNumeroEdit"))),
          determination_combo(find_child<QComboBox>(window, QStringLiteral("determinationCombo"))),
          btn_add_for_det(find_child<QPushButton>(*enclosing<QFrame>(*determination_combo, QStringLiteral("card")),
                                                  QStringLiteral("btnPrimary"))),
          drop_zone(find_child<ui::HtmlDropZone>(window, QStringLiteral("dropZone"))),
          files_card(enclosing<QFrame>(*drop_zone, QStringLiteral("card"))),
          btn_import(find_child<QPushButton>(*drop_zone, QStringLiteral("btnPrimary"))),
          single_det_combo(find_child<QComboBox>(window, QStringLiteral("singleDetCombo"))),
          single_file_panel(enclosing<QFrame>(*single_det_combo, QStringLiteral("filePanel"))),
          single_file_label(find_child<QLabel>(*single_file_panel, QStringLiteral("fileNameLabel"))),
          btn_clear_files(find_child<QPushButton>(*single_file_panel, QStringLiteral("btnGhost"))),
          jobs_list(find_child<ui::JobsList>(window, QStringLiteral("jobsList"))),
          jobs_table(find_child<QTableWidget>(window, QStringLiteral("jobsTable"))),
          multi_file_panel(enclosing<QFrame>(*jobs_table, QStringLiteral("filePanel"))),
          multi_file_count(find_child<QLabel>(*multi_file_panel, QStringLiteral("fileNameLabel"))),
          btn_add_files(
              find_child<QPushButton>(*multi_file_panel, QStringLiteral("btnGhost"), QStringLiteral("Ajouter…"))),
          btn_clear_multi(
              find_child<QPushButton>(*multi_file_panel, QStringLiteral("btnGhost"), QStringLiteral("Vider"))),
          same_dir_check(find_child<QCheckBox>(window, QStringLiteral("sameDirCheck"))),
          output_card(enclosing<QFrame>(*same_dir_check, QStringLiteral("card"))),
          folder_auto_label(find_child<QLabel>(*output_card, QStringLiteral("hintLabel"))),
          folder_manual_row(find_child<QWidget>(window, QStringLiteral("folderManualRow"))),
          folder_manual_edit(find_child<QLineEdit>(window, QStringLiteral("folderManualEdit"))),
          btn_choose_dir(find_child<QPushButton>(*folder_manual_row, QStringLiteral("btnPrimary"))),
          pdf_name_label(find_child<QLabel>(window, QStringLiteral("pdfNameLabel"))),
          pdf_path_edit(find_child<QLineEdit>(window, QStringLiteral("pdfPathEdit"))),
          action_bar(find_child<QFrame>(window, QStringLiteral("actionBar"))),
          btn_generate(
              find_child<QPushButton>(*action_bar, QStringLiteral("btnSuccess"), QStringLiteral("Générer PDF"))),
          btn_batch(find_child<QPushButton>(*action_bar, QStringLiteral("btnSuccess"),
                                            QStringLiteral("Lancer la génération en masse"))),
          btn_preview(
              find_child<QPushButton>(*action_bar, QStringLiteral("btnGhost"), QStringLiteral("Ouvrir le PDF"))),
          btn_open_dir(
              find_child<QPushButton>(*action_bar, QStringLiteral("btnGhost"), QStringLiteral("Ouvrir dossier"))),
          progress_panel(find_child<QFrame>(window, QStringLiteral("progressPanel"))),
          busy_label(find_child<QLabel>(window, QStringLiteral("busyLabel"))),
          progress(find_child<QProgressBar>(window, QStringLiteral("progressBar"))),
          btn_cancel(find_child<QPushButton>(window, QStringLiteral("btnCancel"))),
          table(find_child<QTableWidget>(window, QStringLiteral("previewTable"))),
          table_card(enclosing<QFrame>(*table, QStringLiteral("card"))),
          table_info(find_child<QLabel>(*table_card, QStringLiteral("hintLabel"))),
          engine_label(find_child<QLabel>(window, QStringLiteral("engineLabel"))), status_label(status_line(window)),
          scroll(find_child<QScrollArea>(window, QStringLiteral("mainScroll")))
    {
    }

    // Declared first because step1 to step3 are taken from it. They point to the same labels, so a
    // label can be reached by index or by name.
    std::vector<QLabel*> steps;
    QLabel* step1;
    QLabel* step2;
    QLabel* step3;

    QLineEdit* service_edit;
    QLineEdit* propriete_edit;
    QLineEdit* nature_edit;
    QLineEdit* requisition_edit;
    QLineEdit* titre_edit;
    QLineEdit* sd_edit;
    QLineEdit* sd_numero_edit;

    // Has to stay above btn_add_for_det, which is found through the card around this combo.
    QComboBox* determination_combo;
    QPushButton* btn_add_for_det;

    // Starting point for files_card, the frame around it, and for btn_import, the primary button
    // inside it.
    ui::HtmlDropZone* drop_zone;
    QFrame* files_card;
    QPushButton* btn_import;
    // Leads to single_file_panel, which in turn narrows the search for the file label and the
    // clear button; the four declarations depend on this order.
    QComboBox* single_det_combo;
    QFrame* single_file_panel;
    QLabel* single_file_label;
    QPushButton* btn_clear_files;
    ui::JobsList* jobs_list;
    // Leads to multi_file_panel. That frame shares its style name with single_file_panel, so the
    // widget it encloses is what identifies it.
    QTableWidget* jobs_table;
    QFrame* multi_file_panel;
    QLabel* multi_file_count;
    QPushButton* btn_add_files;
    QPushButton* btn_clear_multi;

    // Leads to output_card, where the "hintLabel" is folder_auto_label; table_info has the same
    // style name but is searched for in table_card.
    QCheckBox* same_dir_check;
    QFrame* output_card;
    QLabel* folder_auto_label;
    // Declared before btn_choose_dir, which is the primary button within this row.
    QWidget* folder_manual_row;
    QLineEdit* folder_manual_edit;
    QPushButton* btn_choose_dir;
    QLabel* pdf_name_label;
    QLineEdit* pdf_path_edit;
    // Limits the search for the four buttons below. They share two style names, so their captions
    // separate them.
    QFrame* action_bar;
    QPushButton* btn_generate;
    QPushButton* btn_batch;
    QPushButton* btn_preview;
    QPushButton* btn_open_dir;

    QFrame* progress_panel;
    QLabel* busy_label;
    QProgressBar* progress;
    QPushButton* btn_cancel;

    // Declared before table_card and table_info, which are reached from it in that order.
    QTableWidget* table;
    QFrame* table_card;
    QLabel* table_info;

    QLabel* engine_label;
    QLabel* status_label;
    QScrollArea* scroll;

private:
    // The steps in their order; their names change with the current step.
    static std::vector<QLabel*> step_labels(const QFrame& bar)
    {
        std::vector<QLabel*> out;
        // Looks at direct children alone, so a label nested deeper in the bar is not counted. Qt
        // lists children in the order they were added, which gives the order of the steps.
        for (QLabel* label : bar.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            // Matches the prefix because the rest of the name follows the step's state. The
            // pointers stay valid when a label is renamed later.
            if (label->objectName().startsWith(QStringLiteral("stepItem"))) {
                out.push_back(label);
            }
        }
        // Exactly three labels make the at(0) to at(2) calls in the constructor succeed; with two,
        // the message reads "2 steps in the steps bar, not 3".
        if (out.size() != 3) {
            throw std::runtime_error(std::to_string(out.size()) + " steps in the steps bar, not 3");
        }
        return out;
    }

    // Its name is its style of the moment: the status bar's label that is
    // not the engine label.
    static QLabel* status_line(const QWidget& window)
    {
        // Searches by type, since no name is needed to find the bar.
        const auto* bar = window.findChild<QStatusBar*>();
        if (bar == nullptr) {
            throw std::runtime_error("no status bar");
        }
        std::vector<QLabel*> others;
        // Searches at any depth, so labels inside containers in the status bar count too.
        for (QLabel* label : bar->findChildren<QLabel*>()) {
            if (label->objectName() != QStringLiteral("engineLabel")) {
                others.push_back(label);
            }
        }
        // Exclusion identifies the status line only while one other label exists. Adding a further
        // label to the bar makes this throw for every test that builds the struct, instead of
        // picking one of them by chance.
        if (others.size() != 1) {
            throw std::runtime_error(std::to_string(others.size()) + " status labels, not 1");
        }
        return others.front();
    }
};

} // namespace bornelle::testing
