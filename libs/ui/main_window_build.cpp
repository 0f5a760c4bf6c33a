/*
 * Creates the main window's widgets, then gives them a menu, a style sheet, signal handlers and
 * keyboard shortcuts. _build_ui assembles the page: a header and a steps bar, a scrolling column
 * of cards, a progress panel and the status bar, and the card builders store in members the
 * widgets that other methods use later. _wire_events reads those members, so it has to run after
 * _build_ui. Handlers connected here go through guarded rather than being called directly. New
 * widgets are handed to Qt parents or layouts, so nothing here deletes them.
 */
#include "ui/main_window.h"

#include "base/core/app_paths.h"
#include "base/core/failure_text.h"
#include "base/identity/identity.h"
#include "base/qt/qt_text.h"
#include "platform/file_bytes.h"
#include "platform/path_text.h"
#include "ui/accessible_names.h"
#include "ui/alt_key_filter.h"
#include "ui/html_drop_zone.h"
#include "ui/jobs_list.h"
#include "ui/tab_leaving_table.h"
#include "ui/window_shared.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTableWidget>
#include <QVBoxLayout>

#include <system_error>
#include <utility>

// The window's widgets, its menu, its look, its wiring and its shortcuts.
namespace bornelle::ui {

namespace {

namespace fs = std::filesystem;
using window::fill_determinations;
using window::guarded;
using window::logger;
using window::TABLE_EMPTY_TEXT;

// Height in Qt widget pixels, used as the floor for the preview table in _build_table_section.
constexpr int PREVIEW_MIN_HEIGHT = 260;

} // namespace

// Returns the frame and, through body, the layout the caller fills under the title. Whatever body
// held before is overwritten, so callers pass a null pointer. The card has no parent yet: it
// belongs to the caller until a layout that sits on a widget adopts it.
QFrame* MainWindow::_make_card(const QString& title, bool stretch, QVBoxLayout*& body)
{
    auto* card = new QFrame();
    // Object names let a Qt style sheet pick widgets with #name. Many are shared here ("card",
    // "hintLabel", "btnGhost"), so a lookup by name does not give one definite widget; use the
    // members instead.
    card->setObjectName(QStringLiteral("card"));
    body = new QVBoxLayout(card);
    body->setContentsMargins(14, 10, 14, 10);
    body->setSpacing(6);
    auto* title_label = new QLabel(title, card);
    title_label->setObjectName(QStringLiteral("cardTitle"));
    body->addWidget(title_label);
    // Maximum makes the size hint an upper limit, so a plain card never grows taller than its
    // content. The spare height is left to a card made with stretch set to true, which is the
    // table card.
    card->setSizePolicy(QSizePolicy::Preferred, stretch ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    return card;
}

// Right-aligned text in a fixed width makes the captions of one grid column end at the same edge,
// next to their fields. The label has no parent until its grid is added to the card's layout.
QLabel* MainWindow::_label(const QString& text, int width)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("formLabel"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(width);
    return label;
}

// Builds from top to bottom: header, steps bar, scrolling cards, progress panel, then the status
// bar. The builders called here set most of the widget members, so code that uses those members
// must come later.
void MainWindow::_build_ui()
{
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("centralRoot"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(16, 10, 16, 8);
    layout->setSpacing(8);
    layout->addWidget(build_header());
    layout->addWidget(build_steps_bar());

    m_scroll = new QScrollArea(root);
    m_scroll->setObjectName(QStringLiteral("mainScroll"));
    // The content widget follows the width of the view. With the horizontal bar switched off
    // below, content whose minimum width exceeds the view is cut off with no bar to reach it, so
    // keep the fixed and minimum widths in the cards small.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab goes from control to control; the page itself is no stop, and it
    // scrolls to whichever control gets the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("scrollContent"));
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(2, 4, 10, 8);
    cards->setSpacing(8);
    cards->addWidget(_build_cadastre_group());
    cards->addWidget(_build_card_determination());
    QFrame* files_card = _build_card_files();
    cards->addWidget(files_card);
    cards->addWidget(_build_card_output());
    m_table_card = _build_table_section();
    // The only card with a stretch factor: it takes the height left over when the window is taller
    // than the page.
    cards->addWidget(m_table_card, 1);
    // A spacer with factor 0 gets no share while the table card is shown with its factor of 1. If
    // that card is hidden, the spacer takes the spare height and the other cards stay at the top.
    cards->addStretch(0);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);
    // Under the page, not in it: the bar and "Annuler" stay in view whatever
    // the page's m_scroll position and the window's height.
    m_progress_panel = build_progress_panel();
    // Stretch stays at 0, so the scroll area above gives up just the panel's own height when the
    // panel is shown, and gets it back when it is hidden.
    layout->addWidget(m_progress_panel);
    setCentralWidget(root);

    status_label = new QLabel(this);
    // Status lines carry file names and error messages. Without this, QLabel would guess the
    // format and could render text that looks like HTML as markup.
    status_label->setTextFormat(Qt::PlainText);
    engine_label = plain_label({}, QStringLiteral("engineLabel"), this);
    // The stretch of 1 pushes the engine label to the right edge. Qt hides ordinary status bar
    // widgets while a temporary message is shown, but not permanent ones such as the engine label.
    statusBar()->addWidget(status_label, 1);
    statusBar()->addPermanentWidget(engine_label);

    // Kept last: by now the builders above have set their members, so the refresh methods can
    // reach any of these widgets.
    _refresh_files_ui();
    _refresh_output_ui();
}

// Keeps none of its labels in members, so the title and subtitle stay as they are set here. The
// frame is returned without a parent and is adopted by the root layout.
QWidget* MainWindow::build_header()
{
    auto* header = new QFrame();
    header->setObjectName(QStringLiteral("headerBar"));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(16, 10, 16, 10);
    auto* stack = new QVBoxLayout();
    stack->setSpacing(1);
    auto* title = new QLabel(QString::fromUtf8(APP_NAME), header);
    title->setObjectName(QStringLiteral("appTitle"));
    auto* subtitle = new QLabel(QStringLiteral("HTML CHC → PDF · Boucles, déterminations & coordonnées"), header);
    subtitle->setObjectName(QStringLiteral("appSubtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    stack->addWidget(title);
    stack->addWidget(subtitle);
    layout->addLayout(stack, 1);
    return header;
}

// The three step labels are kept in step1 to step3 so that their look can change later. They share
// the width equally because each has a stretch of 1 while the separators are fixed. In a bar 996
// wide, 40 goes to the side margins and 56 to the two separators, which leaves 300 for each step.
QWidget* MainWindow::build_steps_bar()
{
    auto* bar = new QFrame();
    bar->setObjectName(QStringLiteral("stepsBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 6, 20, 6);
    layout->setSpacing(0);
    // Only creates the label; the caller adds it to the layout. The separator lambda below adds
    // its own label, so the order of the calls at the end decides the order on screen.
    auto step = [bar](const QString& text) {
        auto* label = new QLabel(text, bar);
        label->setObjectName(QStringLiteral("stepItem"));
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    auto separator = [bar, layout] {
        auto* sep = new QLabel(QStringLiteral("›"), bar);
        sep->setObjectName(QStringLiteral("stepSep"));
        sep->setAlignment(Qt::AlignCenter);
        sep->setFixedWidth(28);
        layout->addWidget(sep, 0);
    };
    step1 = step(QStringLiteral("①  Détermination"));
    step2 = step(QStringLiteral("②  Fichiers HTML"));
    step3 = step(QStringLiteral("③  Sortie"));
    layout->addWidget(step1, 1);
    separator();
    layout->addWidget(step2, 1);
    separator();
    layout->addWidget(step3, 1);
    return bar;
}

// Lays the fields out in four columns: caption, field, caption, field. Only the field columns
// stretch, so widening the window lengthens the inputs and leaves the captions alone. The last
// cell holds two inputs side by side.
QFrame* MainWindow::_build_cadastre_group()
{
    QVBoxLayout* body = nullptr;
    QFrame* card = _make_card(QStringLiteral("Référence foncière"), false, body);
    body->addWidget(plain_label(QStringLiteral("Saisie opérateur — reprise dans l’en-tête du PDF."),
                                QStringLiteral("hintLabel"), card));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The fields are 32 high, so a minimum of 36 leaves a little air in each row. With the spacing
    // of 8, rows start 44 apart: row 1 at 44 and row 2 at 88 below the first.
    for (int row = 0; row < 3; ++row) {
        grid->setRowMinimumHeight(row, 36);
    }
    // One filter object serves all seven fields. installEventFilter does not take ownership, so
    // the filter is tied to the card, which also owns the fields.
    auto* alt_keys = new AltKeyFilter(card);
    auto field = [card, alt_keys](const QString& name, const QString& placeholder) {
        // Being a child of the card from the start, the field is owned even before the grid places
        // it.
        auto* edit = new QLineEdit(card);
        edit->setObjectName(name);
        edit->installEventFilter(alt_keys);
        edit->setPlaceholderText(placeholder);
        edit->setFixedHeight(32);
        return edit;
    };
    service_edit = field(QStringLiteral("serviceEdit"), QStringLiteral("Ex. Benslimane"));
    propriete_edit = field(QStringLiteral("proprieteEdit"), QStringLiteral("Nom de la propriété"));
    nature_edit = field(QStringLiteral("natureEdit"), QStringLiteral("Ex. Morcellement"));
    requisition_edit = field(QStringLiteral("requisitionEdit"), QStringLiteral("N° de réquisition"));
    titre_edit = field(QStringLiteral("titreEdit"), QStringLiteral("N° de titre"));
    sd_edit = field(QStringLiteral("sdEdit"), QStringLiteral("SD"));
    sd_edit->setToolTip(QStringLiteral("Haut du cercle PDF"));
    sd_numero_edit = field(QStringLiteral("sdNumeroEdit"), QStringLiteral("N°"));
    sd_numero_edit->setToolTip(QStringLiteral("Bas du cercle PDF"));

    // Each label is its field's buddy and gives its name to screen readers;
    // the two SD fields share one label and are named apart.
    auto labelled = [this](const QString& text, QLineEdit* edit, int width = 120) {
        // Captions in column 0 use the default width of 120 and those in column 2 pass 100. Keep
        // one width per column, or the captions no longer line up.
        QLabel* label = _label(text, width);
        label->setBuddy(edit);
        edit->setAccessibleName(text);
        return label;
    };
    grid->addWidget(labelled(QStringLiteral("Service cadastre"), service_edit), 0, 0);
    grid->addWidget(service_edit, 0, 1);
    grid->addWidget(labelled(QStringLiteral("Propriété dite"), propriete_edit, 100), 0, 2);
    grid->addWidget(propriete_edit, 0, 3);
    grid->addWidget(labelled(QStringLiteral("Nature affaire"), nature_edit), 1, 0);
    grid->addWidget(nature_edit, 1, 1);
    grid->addWidget(labelled(QStringLiteral("Réquisition"), requisition_edit, 100), 1, 2);
    grid->addWidget(requisition_edit, 1, 3);
    grid->addWidget(labelled(QStringLiteral("Titre"), titre_edit), 2, 0);
    grid->addWidget(titre_edit, 2, 1);
    grid->addWidget(labelled(QStringLiteral("SD / N°"), sd_edit, 100), 2, 2);
    // labelled() has just named this field "SD / N°", so the narrower name has to be set after
    // that call. The number field never goes through labelled() and gets its only accessible name
    // on the next line.
    sd_edit->setAccessibleName(QStringLiteral("SD"));
    sd_numero_edit->setAccessibleName(QStringLiteral("N°"));
    auto* sd_row = new QHBoxLayout();
    sd_row->setSpacing(8);
    sd_row->addWidget(sd_edit, 1);
    sd_row->addWidget(sd_numero_edit, 1);
    grid->addLayout(sd_row, 2, 3);
    body->addLayout(grid);
    return card;
}

// Holds the choice that applies to files added next; the type of a file already listed is changed
// in the files card instead.
QFrame* MainWindow::_build_card_determination()
{
    QVBoxLayout* body = nullptr;
    QFrame* card = _make_card(QStringLiteral("①  Détermination"), false, body);
    auto* hint = plain_label(QStringLiteral("Ce choix s’applique aux prochains fichiers ajoutés.\n"
                                            "Les fichiers déjà listés gardent leur type (modifiable dans la liste)."),
                             QStringLiteral("hintLabel"), card);
    hint->setWordWrap(true);
    body->addWidget(hint);
    determination_combo = new QComboBox(card);
    determination_combo->setObjectName(QStringLiteral("determinationCombo"));
    determination_combo->setFixedHeight(32);
    fill_determinations(determination_combo);
    // Must follow the filling: in an empty combo box, index 0 leaves nothing selected. No handler
    // runs for this change, because _wire_events can only connect the combo once this pointer
    // exists.
    determination_combo->setCurrentIndex(0);
    name_control(determination_combo, QStringLiteral("①  Détermination"));
    body->addWidget(determination_combo);
    btn_add_for_det = new QPushButton(QStringLiteral("Ajouter des fichiers pour cette détermination…"), card);
    btn_add_for_det->setObjectName(QStringLiteral("btnPrimary"));
    btn_add_for_det->setFixedHeight(32);
    btn_add_for_det->setToolTip(QStringLiteral("Les fichiers choisis seront associés à la détermination ci-dessus"));
    body->addWidget(btn_add_for_det);
    return card;
}

// Stacks the drop zone and two panels, one for a single file and one for a list. Both panels start
// hidden, so at first the card shows just the drop zone.
QFrame* MainWindow::_build_card_files()
{
    QVBoxLayout* body = nullptr;
    QFrame* card = _make_card(QStringLiteral("②  Fichiers HTML"), false, body);

    // The inner lambda captures paths by reference, which is valid only because guarded is
    // expected to run it before returning. Code that delays the call would need its own copy.
    drop_zone = new HtmlDropZone(
        [this](const std::vector<fs::path>& paths) { guarded(this, [&] { _on_html_paths_dropped(paths); }); }, card);
    // This is the drop zone's own button, not a new one, so the zone has to exist first.
    // _wire_events then connects it like the other buttons that add files.
    btn_import = drop_zone->browse_btn();
    body->addWidget(drop_zone);

    single_file_panel = new QFrame(card);
    single_file_panel->setObjectName(QStringLiteral("filePanel"));
    auto* single = new QHBoxLayout(single_file_panel);
    single->setContentsMargins(10, 8, 10, 8);
    single->setSpacing(10);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    single_file_label = plain_label({}, QStringLiteral("fileNameLabel"), single_file_panel);
    single_det_combo = new QComboBox(single_file_panel);
    single_det_combo->setObjectName(QStringLiteral("singleDetCombo"));
    single_det_combo->setFixedHeight(28);
    single_det_combo->setMinimumWidth(200);
    // Filled by the same helper as the combo of card ①, so both offer the same entries.
    fill_determinations(single_det_combo);
    name_control(single_det_combo, QStringLiteral("②  Fichiers HTML"));
    column->addWidget(single_file_label);
    column->addWidget(single_det_combo);
    single->addLayout(column, 1);
    btn_clear_files = new QPushButton(QStringLiteral("Retirer"), single_file_panel);
    btn_clear_files->setObjectName(QStringLiteral("btnGhost"));
    btn_clear_files->setFixedSize(90, 28);
    single->addWidget(btn_clear_files);
    single_file_panel->hide();
    body->addWidget(single_file_panel);

    // Shows the list of jobs under a line with the file count and the buttons to add files or
    // empty the list.
    multi_file_panel = new QFrame(card);
    multi_file_panel->setObjectName(QStringLiteral("filePanel"));
    auto* multi = new QVBoxLayout(multi_file_panel);
    multi->setContentsMargins(10, 8, 10, 8);
    multi->setSpacing(6);
    auto* head = new QHBoxLayout();
    multi_file_count = plain_label({}, QStringLiteral("fileNameLabel"), multi_file_panel);
    btn_add_files = new QPushButton(QStringLiteral("Ajouter…"), multi_file_panel);
    btn_add_files->setObjectName(QStringLiteral("btnGhost"));
    btn_add_files->setFixedHeight(28);
    btn_add_files->setToolTip(QStringLiteral("Ajouter avec la détermination sélectionnée en ①"));
    btn_clear_multi = new QPushButton(QStringLiteral("Vider"), multi_file_panel);
    btn_clear_multi->setObjectName(QStringLiteral("btnGhost"));
    btn_clear_multi->setFixedSize(80, 28);
    head->addWidget(multi_file_count, 1);
    head->addWidget(btn_add_files);
    head->addWidget(btn_clear_multi);
    multi->addLayout(head);
    // JobsList receives a function, not a value, so it reads the determination at the moment it
    // asks and sees later changes in the combo of card ①.
    _batch_jobs = new JobsList(
        multi_file_panel, [this] { return _current_determination(); }, this);
    // The row number describes the list at the moment of the signal. It has to be used at once,
    // since removing a job shifts the rows after it: once row 1 is gone, the old row 2 is row 1.
    connect(_batch_jobs, &JobsList::remove_asked, this,
            [this](int row) { guarded(this, [&] { _remove_job_at(row); }); });
    connect(_batch_jobs, &JobsList::determination_chosen, this, [this](int row, models::DeterminationType d) {
        guarded(this, [&] { _on_job_determination_changed(row, d); });
    });
    // Fires for each step of the scroll bar, many times during one drag, so ensure_row_widgets has
    // to stay cheap when it has nothing to do.
    connect(_batch_jobs->table()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { guarded(this, [this] { _batch_jobs->ensure_row_widgets(); }); });
    multi->addWidget(_batch_jobs->table());
    multi_file_panel->hide();
    body->addWidget(multi_file_panel);
    return card;
}

// Offers either the folder of the HTML file or one picked by hand, then shows the proposed PDF
// name and the action buttons.
QFrame* MainWindow::_build_card_output()
{
    QVBoxLayout* body = nullptr;
    QFrame* card = _make_card(QStringLiteral("③  Dossier de sortie"), false, body);
    same_dir_check = new QCheckBox(QStringLiteral("Même dossier que le fichier HTML"), card);
    same_dir_check->setObjectName(QStringLiteral("sameDirCheck"));
    // Set before _wire_events connects the toggled signal, so the default does not run
    // _on_same_dir_toggled.
    same_dir_check->setChecked(true);
    body->addWidget(same_dir_check);
    folder_auto_label = plain_label(QStringLiteral("Dossier : —"), QStringLiteral("hintLabel"), card);
    body->addWidget(folder_auto_label);

    folder_manual_row = new QWidget(card);
    folder_manual_row->setObjectName(QStringLiteral("folderManualRow"));
    auto* row = new QHBoxLayout(folder_manual_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    folder_manual_edit = new QLineEdit(folder_manual_row);
    folder_manual_edit->setObjectName(QStringLiteral("folderManualEdit"));
    // The path can be selected and copied but not typed, so its text changes only through code.
    folder_manual_edit->setReadOnly(true);
    folder_manual_edit->setAccessibleName(QStringLiteral("Dossier de sortie"));
    folder_manual_edit->setPlaceholderText(QStringLiteral("Choisissez un dossier de sortie"));
    folder_manual_edit->setFixedHeight(30);
    btn_choose_dir = new QPushButton(QStringLiteral("Choisir un dossier…"), folder_manual_row);
    btn_choose_dir->setObjectName(QStringLiteral("btnPrimary"));
    btn_choose_dir->setFixedHeight(30);
    row->addWidget(folder_manual_edit, 1);
    row->addWidget(btn_choose_dir);
    body->addWidget(folder_manual_row);

    pdf_name_label = plain_label(QStringLiteral("PDF proposé : —"), QStringLiteral("pdfNameLabel"), card);
    body->addWidget(pdf_name_label);
    // Never added to a layout and hidden at once: the field only stores the target path.
    // _on_generate_pdf reads the path from it, and _on_pdf_ok writes the path of the finished file
    // back.
    pdf_path_edit = new QLineEdit(card);
    pdf_path_edit->setObjectName(QStringLiteral("pdfPathEdit"));
    pdf_path_edit->hide();

    auto* actions = new QFrame(card);
    actions->setObjectName(QStringLiteral("actionBar"));
    auto* bar = new QHBoxLayout(actions);
    bar->setContentsMargins(0, 6, 0, 0);
    bar->setSpacing(8);
    // Adds each button to the bar as it is made, so the order of the calls below is the order on
    // screen. An empty tip sets no tooltip.
    auto button = [actions, bar](const QString& text, const QString& name, const QString& tip) {
        auto* b = new QPushButton(text, actions);
        b->setObjectName(name);
        b->setFixedHeight(32);
        if (!tip.isEmpty()) {
            b->setToolTip(tip);
        }
        bar->addWidget(b);
        return b;
    };
    // The tooltips of the first three buttons repeat key sequences defined in _setup_shortcuts;
    // change both together.
    btn_generate = button(QStringLiteral("Générer PDF"), QStringLiteral("btnSuccess"), QStringLiteral("Ctrl+G"));
    btn_generate->setMinimumWidth(120);
    btn_generate->setEnabled(false);
    btn_batch =
        button(QStringLiteral("Lancer la génération en masse"), QStringLiteral("btnSuccess"), QStringLiteral("Ctrl+B"));
    btn_batch->hide();
    btn_preview = button(QStringLiteral("Ouvrir le PDF"), QStringLiteral("btnGhost"), QStringLiteral("Ctrl+P"));
    btn_preview->setEnabled(false);
    btn_open_dir = button(QStringLiteral("Ouvrir dossier"), QStringLiteral("btnGhost"), {});
    btn_open_dir->setEnabled(false);
    bar->addStretch();
    body->addWidget(actions);
    return card;
}

// Starts hidden and serves all the long operations. The bar gets twice the stretch of the text
// beside it. The cancel button is hidden apart from the panel, because only a batch can be
// cancelled.
QFrame* MainWindow::build_progress_panel()
{
    auto* panel = new QFrame();
    panel->setObjectName(QStringLiteral("progressPanel"));
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    busy_label = plain_label({}, QStringLiteral("busyLabel"), panel);
    progress = new QProgressBar(panel);
    progress->setObjectName(QStringLiteral("progressBar"));
    progress->setMinimumWidth(200);
    // An equal minimum and maximum of 0 puts QProgressBar in its moving "busy" mode, which suits
    // work of unknown length. _set_batch_progress sets a real range and turns the text on; with 3
    // of 10 done the format reads "3 / 10".
    progress->setRange(0, 0);
    progress->setFormat(QStringLiteral("%v / %m"));
    progress->setTextVisible(false);
    btn_cancel = new QPushButton(QStringLiteral("Annuler"), panel);
    btn_cancel->setObjectName(QStringLiteral("btnCancel"));
    btn_cancel->setFixedWidth(100);
    btn_cancel->setToolTip(QStringLiteral("Interrompre la génération en masse (Échap)"));
    btn_cancel->hide();
    layout->addWidget(busy_label, 1);
    layout->addWidget(progress, 2);
    layout->addWidget(btn_cancel);
    panel->hide();
    return panel;
}

// Holds the read-only preview of the imported report. It is the one card built with stretch, so it
// grows with the window.
QFrame* MainWindow::_build_table_section()
{
    QVBoxLayout* body = nullptr;
    QFrame* card = _make_card(QStringLiteral("Aperçu des données"), true, body);
    table_info = plain_label(TABLE_EMPTY_TEXT, QStringLiteral("hintLabel"), card);
    body->addWidget(table_info);
    // Starts with no rows and five columns.
    table = new TabLeavingTable(0, 5, card);
    table->setObjectName(QStringLiteral("previewTable"));
    table->setAccessibleName(QStringLiteral("Aperçu des données"));
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(28);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(true);
    // Long text is cut short rather than wrapped, which suits rows of a fixed default height of
    // 28.
    table->setWordWrap(false);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Never a sliver under the cards: the page scrolls to it instead.
    table->setMinimumHeight(PREVIEW_MIN_HEIGHT);
    table->horizontalHeader()->setMinimumSectionSize(70);
    // Fitting columns measures this many rows, not all fifteen thousand.
    table->horizontalHeader()->setResizeContentsPrecision(200);
    body->addWidget(table, 1);
    // Works on the table member, so it can only be called once the table has been created above.
    _configure_table_headers();
    return card;
}

// The ampersand makes Alt+A open the menu. The menu owns the action, so no member keeps it.
void MainWindow::_build_menu()
{
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Aide"));
    QAction* about = help->addAction(QStringLiteral("À propos…"));
    connect(about, &QAction::triggered, this, [this] { guarded(this, [this] { _on_about(); }); });
}

// Loads the style sheet from the resources folder. A missing file is passed over silently, while
// one that cannot be read or is not UTF-8 is logged; in these cases the window keeps the look it
// had.
void MainWindow::_apply_styles()
{
    const fs::path file = services::resources_dir() / "app" / "ui" / "styles" / "app.qss";
    std::error_code ec;
    // With the error_code overload, a failed check does not throw; it reads as a missing file.
    if (!fs::exists(file, ec)) {
        return;
    }
    try {
        const std::string bytes = platform::read_file_bytes(file);
        QStringDecoder decoder(QStringDecoder::Utf8);
        // decode() returns a lazy object, and the conversion runs when it is turned into a
        // QString. The type must therefore be spelled out: with auto, hasError() below would be
        // asked before any byte was decoded.
        const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (decoder.hasError()) {
            logger()->warn("Feuille de style ignorée (pas en UTF-8) : {}", platform::path_text(file));
            return;
        }
        // Applies to the window and passes down to its child widgets.
        setStyleSheet(text);
    } catch (const std::exception& e) {
        logger()->warn("Feuille de style illisible : {}", services::failure_text(e));
    }
}

// Connects the widgets to handlers that take no arguments. Since a handler is not told what
// changed, it has to read the current state from the widgets.
void MainWindow::_wire_events()
{
    // Turns a member function into a slot that runs inside guarded. The slot accepts no arguments,
    // so Qt drops those of the signal, such as the new index or text.
    auto on = [this](auto handler) {
        return [this, handler] { guarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(btn_generate, &QPushButton::clicked, this, on(&MainWindow::_on_generate_pdf));
    connect(btn_preview, &QPushButton::clicked, this, on(&MainWindow::_on_open_pdf));
    connect(btn_choose_dir, &QPushButton::clicked, this, on(&MainWindow::_on_choose_output_dir));
    connect(btn_open_dir, &QPushButton::clicked, this, on(&MainWindow::_on_open_output_dir));
    connect(btn_batch, &QPushButton::clicked, this, on(&MainWindow::_on_batch_from_selection));
    connect(btn_cancel, &QPushButton::clicked, this, on(&MainWindow::_on_cancel_job));
    // toggled, like currentIndexChanged and textChanged below, also fires when code changes the
    // value, not just the user. A handler that sets its own widget can therefore be called again.
    connect(same_dir_check, &QCheckBox::toggled, this, on(&MainWindow::_on_same_dir_toggled));
    connect(determination_combo, &QComboBox::currentIndexChanged, this, on(&MainWindow::_on_determination_changed));
    connect(single_det_combo, &QComboBox::currentIndexChanged, this, on(&MainWindow::_on_single_det_changed));
    // These three buttons and Ctrl+O all lead to the same handler, so adding files behaves alike
    // from each place.
    for (QPushButton* b : {btn_add_for_det, btn_import, btn_add_files}) {
        connect(b, &QPushButton::clicked, this, on(&MainWindow::_on_add_files_for_determination));
    }
    for (QPushButton* b : {btn_clear_files, btn_clear_multi}) {
        connect(b, &QPushButton::clicked, this, on(&MainWindow::_clear_selected_files));
    }
    // All seven fields share one handler, which cannot tell which of them was edited.
    for (QLineEdit* e :
         {service_edit, propriete_edit, nature_edit, requisition_edit, titre_edit, sd_edit, sd_numero_edit}) {
        connect(e, &QLineEdit::textChanged, this, on(&MainWindow::_on_cadastre_changed));
    }
}

// The shortcuts call the handlers directly, not through the buttons. A disabled or hidden button
// does not stop its shortcut, so each handler has to check for itself that it may run.
void MainWindow::_setup_shortcuts()
{
    const std::pair<QKeySequence, void (MainWindow::*)()> keys[] = {
        {QKeySequence(QStringLiteral("Ctrl+O")), &MainWindow::_on_add_files_for_determination},
        {QKeySequence(QStringLiteral("Ctrl+G")), &MainWindow::_on_generate_pdf},
        {QKeySequence(QStringLiteral("Ctrl+P")), &MainWindow::_on_open_pdf},
        {QKeySequence(QStringLiteral("Ctrl+B")), &MainWindow::_on_batch_from_selection},
        {QKeySequence(Qt::Key_Escape), &MainWindow::_on_cancel_job},
    };
    for (const auto& [sequence, handler] : keys) {
        auto* shortcut = new QShortcut(sequence, this);
        // Active while this window is the active one, whichever of its widgets has the focus; a
        // separate dialog in front keeps the keys from firing.
        shortcut->setContext(Qt::WindowShortcut);
        // The handler is copied into the lambda because the keys array is local and is gone by the
        // time a key is pressed.
        connect(shortcut, &QShortcut::activated, this,
                [this, h = handler] { guarded(this, [this, h] { (this->*h)(); }); });
    }
}

} // namespace bornelle::ui
