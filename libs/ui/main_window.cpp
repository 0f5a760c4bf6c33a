#include "ui/main_window.h"

#include "base/core/app_paths.h"
#include "base/core/failure_text.h"
#include "base/core/logging.h"
#include "base/core/vendor_contact.h"
#include "base/identity/identity.h"
#include "base/models/errors.h"
#include "base/numbers/number_format.h"
#include "base/qt/qt_text.h"
#include "platform/desktop.h"
#include "platform/file_bytes.h"
#include "platform/file_identity.h"
#include "platform/path_text.h"
#include "reports/import/html_family.h"
#include "reports/output/cadastre_store.h"
#include "reports/output/pdf_naming.h"
#include "ui/accessible_names.h"
#include "ui/alt_key_filter.h"
#include "ui/batch_results_dialog.h"
#include "ui/dialogs.h"
#include "ui/file_dialogs.h"
#include "ui/html_drop_zone.h"
#include "ui/tab_leaving_table.h"
#include "ui/window_fit.h"
#include "ui/workers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

namespace bornelle::ui {

namespace {

namespace fs = std::filesystem;
using models::DeterminationType;
using services::qt_path;
using services::qt_text;
using services::utf8_text;

const QString READY_TEXT = QStringLiteral("Prêt — ① détermination → ② fichiers HTML → ③ dossier de sortie.");
const QString TABLE_EMPTY_TEXT = QStringLiteral("Importez un HTML pour prévisualiser.");
const QString BUSY_REFUSED_TEXT = QStringLiteral("Traitement en cours — réessayez à la fin");
constexpr auto CELL_COLOUR = "#0f172a";
// Rows given their widgets before the table knows its own height.
constexpr int JOB_ROWS_AHEAD = 12;
constexpr int PREVIEW_MIN_HEIGHT = 260;

std::shared_ptr<spdlog::logger> logger()
{
    return services::get_logger("ui");
}

QString label_of(DeterminationType d)
{
    return qt_text(models::determination_label(d));
}

QString file_name(const fs::path& path)
{
    return qt_path(path.filename());
}

void fill_determinations(QComboBox* combo)
{
    for (DeterminationType d : models::ALL_DETERMINATIONS) {
        combo->addItem(label_of(d), qt_text(models::determination_value(d)));
    }
}

std::optional<DeterminationType> determination_at(const QComboBox* combo, int index)
{
    if (index < 0) {
        return std::nullopt;
    }
    return models::coerce_determination(utf8_text(combo->itemData(index).toString()));
}

void select_quietly(QComboBox* combo, DeterminationType d)
{
    const int index = combo->findData(qt_text(models::determination_value(d)));
    if (index >= 0) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    }
}

QLabel* plain_label(const QString& text, const QString& object_name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    // File names and messages may hold "<" and "&": never read them as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One look for every preview cell, built once: a 15,000-row report has
// 120,000 cells.
struct CellLook {
    QBrush colour{QColor(QString::fromLatin1(CELL_COLOUR))};
    QFont font{QStringLiteral("Segoe UI"), 10};
};

QTableWidgetItem* preview_cell(const QString& text, bool centred, const CellLook& look)
{
    auto item = std::make_unique<QTableWidgetItem>(text);
    item->setForeground(look.colour);
    item->setFont(look.font);
    if (centred) {
        item->setTextAlignment(Qt::AlignCenter);
    }
    return item.release(); // the table takes it
}

// What makes two listed paths the same file: the volume and file identity
// the system gives, or the absolute path when it gives none.
std::string file_key(const fs::path& path)
{
    if (const auto id = platform::file_identity(path)) {
        return "id:" + std::to_string(id->volume) + ":" + std::to_string(id->index);
    }
    std::error_code ec;
    return "path:" + platform::path_text(fs::absolute(path, ec).lexically_normal());
}

// Runs a handler and shows any failure it lets out: an exception leaving a
// Qt slot would end the program.
template <class F> void guarded(MainWindow* window, F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        services::log_failure(*logger(), spdlog::level::err, "Erreur inattendue de la fenêtre", e);
        const QString message = qt_text(services::failure_text(e));
        window->_update_status(message, false);
        critical(window, QStringLiteral("Erreur"), message);
    } catch (...) {
        logger()->error("Erreur inattendue de la fenêtre");
    }
}

} // namespace

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("%1 %2").arg(QString::fromUtf8(APP_NAME), QString::fromUtf8(APP_VERSION)));
    if (const QScreen* shown_on = screen()) {
        const WindowSizes sizes = fit_window(shown_on->availableGeometry().size());
        resize(sizes.initial);
        setMinimumSize(sizes.minimum);
    }
    setAcceptDrops(true);

    _build_ui();
    _build_menu();
    _apply_styles();
    _wire_events();
    _setup_shortcuts();
    _load_saved_cadastre();
    _set_actions_enabled(false);
    _set_step(1);
    _update_status(READY_TEXT);
    _set_engine_label({});
    service_edit->setFocus();
}

MainWindow::~MainWindow()
{
    // The program must never end under a running thread: Qt aborts when a
    // running QThread is destroyed, and the batch's own threads would outlive
    // what they use.
    if (m_cancel) {
        m_cancel->set();
    }
    if (_thread) {
        _thread->wait();
    }
}

// ---------------------------------------------------------------- building

QFrame* MainWindow::_make_card(const QString& title, bool stretch, QVBoxLayout*& body)
{
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("card"));
    body = new QVBoxLayout(card);
    body->setContentsMargins(14, 10, 14, 10);
    body->setSpacing(6);
    auto* title_label = new QLabel(title, card);
    title_label->setObjectName(QStringLiteral("cardTitle"));
    body->addWidget(title_label);
    card->setSizePolicy(QSizePolicy::Preferred, stretch ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    return card;
}

QLabel* MainWindow::_label(const QString& text, int width)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("formLabel"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(width);
    return label;
}

void MainWindow::_build_ui()
{
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("centralRoot"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(16, 10, 16, 8);
    layout->setSpacing(8);
    layout->addWidget(_build_header());
    layout->addWidget(_build_steps_bar());

    scroll = new QScrollArea(root);
    scroll->setObjectName(QStringLiteral("mainScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab goes from control to control; the page itself is no stop, and it
    // scrolls to whichever control gets the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("scrollContent"));
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(2, 4, 10, 8);
    cards->setSpacing(8);
    cards->addWidget(_build_cadastre_group());
    cards->addWidget(_build_card_determination());
    files_card = _build_card_files();
    cards->addWidget(files_card);
    cards->addWidget(_build_card_output());
    table_card = _build_table_section();
    cards->addWidget(table_card, 1);
    cards->addStretch(0);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    // Under the page, not in it: the bar and "Annuler" stay in view whatever
    // the page's scroll position and the window's height.
    progress_panel = _build_progress_panel();
    layout->addWidget(progress_panel);
    setCentralWidget(root);

    status_label = new QLabel(this);
    status_label->setTextFormat(Qt::PlainText);
    engine_label = plain_label({}, QStringLiteral("engineLabel"), this);
    statusBar()->addWidget(status_label, 1);
    statusBar()->addPermanentWidget(engine_label);

    _refresh_files_ui();
    _refresh_output_ui();
}

QWidget* MainWindow::_build_header()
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

QWidget* MainWindow::_build_steps_bar()
{
    auto* bar = new QFrame();
    bar->setObjectName(QStringLiteral("stepsBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 6, 20, 6);
    layout->setSpacing(0);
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
    for (int row = 0; row < 3; ++row) {
        grid->setRowMinimumHeight(row, 36);
    }
    auto* alt_keys = new AltKeyFilter(card);
    auto field = [card, alt_keys](const QString& placeholder) {
        auto* edit = new QLineEdit(card);
        edit->installEventFilter(alt_keys);
        edit->setPlaceholderText(placeholder);
        edit->setFixedHeight(32);
        return edit;
    };
    service_edit = field(QStringLiteral("Ex. Benslimane"));
    propriete_edit = field(QStringLiteral("Nom de la propriété"));
    nature_edit = field(QStringLiteral("Ex. Morcellement"));
    requisition_edit = field(QStringLiteral("N° de réquisition"));
    titre_edit = field(QStringLiteral("N° de titre"));
    sd_edit = field(QStringLiteral("SD"));
    sd_edit->setToolTip(QStringLiteral("Haut du cercle PDF"));
    sd_numero_edit = field(QStringLiteral("N°"));
    sd_numero_edit->setToolTip(QStringLiteral("Bas du cercle PDF"));

    // Each label is its field's buddy and gives its name to screen readers;
    // the two SD fields share one label and are named apart.
    auto labelled = [this](const QString& text, QLineEdit* edit, int width = 120) {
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
    determination_combo->setFixedHeight(32);
    fill_determinations(determination_combo);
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

QFrame* MainWindow::_build_card_files()
{
    QVBoxLayout* body = nullptr;
    QFrame* card = _make_card(QStringLiteral("②  Fichiers HTML"), false, body);

    drop_zone = new HtmlDropZone(
        [this](const std::vector<fs::path>& paths) { guarded(this, [&] { _on_html_paths_dropped(paths); }); }, card);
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
    single_det_combo->setFixedHeight(28);
    single_det_combo->setMinimumWidth(200);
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
    jobs_table = new TabLeavingTable(0, 3, multi_file_panel);
    jobs_table->setObjectName(QStringLiteral("jobsTable"));
    jobs_table->setAccessibleName(QStringLiteral("Fichiers de la génération en masse"));
    jobs_table->setHorizontalHeaderLabels({QStringLiteral("Fichier HTML"), QStringLiteral("Détermination"), {}});
    jobs_table->verticalHeader()->setVisible(false);
    jobs_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    jobs_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    jobs_table->setShowGrid(false);
    jobs_table->setAlternatingRowColors(true);
    jobs_table->setMinimumHeight(120);
    jobs_table->setMaximumHeight(240);
    jobs_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    jobs_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    jobs_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    jobs_table->setColumnWidth(2, 44);
    connect(jobs_table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { guarded(this, [this] { _ensure_job_row_widgets(); }); });
    multi->addWidget(jobs_table);
    multi_file_panel->hide();
    body->addWidget(multi_file_panel);
    return card;
}

QFrame* MainWindow::_build_card_output()
{
    QVBoxLayout* body = nullptr;
    QFrame* card = _make_card(QStringLiteral("③  Dossier de sortie"), false, body);
    same_dir_check = new QCheckBox(QStringLiteral("Même dossier que le fichier HTML"), card);
    same_dir_check->setChecked(true);
    body->addWidget(same_dir_check);
    folder_auto_label = plain_label(QStringLiteral("Dossier : —"), QStringLiteral("hintLabel"), card);
    body->addWidget(folder_auto_label);

    folder_manual_row = new QWidget(card);
    auto* row = new QHBoxLayout(folder_manual_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    folder_manual_edit = new QLineEdit(folder_manual_row);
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
    pdf_path_edit = new QLineEdit(card);
    pdf_path_edit->hide();

    auto* actions = new QFrame(card);
    actions->setObjectName(QStringLiteral("actionBar"));
    auto* bar = new QHBoxLayout(actions);
    bar->setContentsMargins(0, 6, 0, 0);
    bar->setSpacing(8);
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

QFrame* MainWindow::_build_progress_panel()
{
    auto* panel = new QFrame();
    panel->setObjectName(QStringLiteral("progressPanel"));
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    busy_label = plain_label({}, QStringLiteral("busyLabel"), panel);
    progress = new QProgressBar(panel);
    progress->setMinimumWidth(200);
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

QFrame* MainWindow::_build_table_section()
{
    QVBoxLayout* body = nullptr;
    QFrame* card = _make_card(QStringLiteral("Aperçu des données"), true, body);
    table_info = plain_label(TABLE_EMPTY_TEXT, QStringLiteral("hintLabel"), card);
    body->addWidget(table_info);
    table = new TabLeavingTable(0, 5, card);
    table->setAccessibleName(QStringLiteral("Aperçu des données"));
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(28);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(true);
    table->setWordWrap(false);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Never a sliver under the cards: the page scrolls to it instead.
    table->setMinimumHeight(PREVIEW_MIN_HEIGHT);
    table->horizontalHeader()->setMinimumSectionSize(70);
    // Fitting columns measures this many rows, not all fifteen thousand.
    table->horizontalHeader()->setResizeContentsPrecision(200);
    body->addWidget(table, 1);
    _configure_table_headers();
    return card;
}

void MainWindow::_build_menu()
{
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Aide"));
    QAction* about = help->addAction(QStringLiteral("À propos…"));
    connect(about, &QAction::triggered, this, [this] { guarded(this, [this] { _on_about(); }); });
}

void MainWindow::_apply_styles()
{
    const fs::path file = services::resources_dir() / "app" / "ui" / "styles" / "app.qss";
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return;
    }
    try {
        const std::string bytes = platform::read_file_bytes(file);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (decoder.hasError()) {
            logger()->warn("Feuille de style ignorée (pas en UTF-8) : {}", platform::path_text(file));
            return;
        }
        setStyleSheet(text);
    } catch (const std::exception& e) {
        logger()->warn("Feuille de style illisible : {}", services::failure_text(e));
    }
}

void MainWindow::_wire_events()
{
    auto on = [this](auto handler) {
        return [this, handler] { guarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(btn_generate, &QPushButton::clicked, this, on(&MainWindow::_on_generate_pdf));
    connect(btn_preview, &QPushButton::clicked, this, on(&MainWindow::_on_open_pdf));
    connect(btn_choose_dir, &QPushButton::clicked, this, on(&MainWindow::_on_choose_output_dir));
    connect(btn_open_dir, &QPushButton::clicked, this, on(&MainWindow::_on_open_output_dir));
    connect(btn_batch, &QPushButton::clicked, this, on(&MainWindow::_on_batch_from_selection));
    connect(btn_cancel, &QPushButton::clicked, this, on(&MainWindow::_on_cancel_job));
    connect(same_dir_check, &QCheckBox::toggled, this, on(&MainWindow::_on_same_dir_toggled));
    connect(determination_combo, &QComboBox::currentIndexChanged, this, on(&MainWindow::_on_determination_changed));
    connect(single_det_combo, &QComboBox::currentIndexChanged, this, on(&MainWindow::_on_single_det_changed));
    for (QPushButton* b : {btn_add_for_det, btn_import, btn_add_files}) {
        connect(b, &QPushButton::clicked, this, on(&MainWindow::_on_add_files_for_determination));
    }
    for (QPushButton* b : {btn_clear_files, btn_clear_multi}) {
        connect(b, &QPushButton::clicked, this, on(&MainWindow::_clear_selected_files));
    }
    for (QLineEdit* e :
         {service_edit, propriete_edit, nature_edit, requisition_edit, titre_edit, sd_edit, sd_numero_edit}) {
        connect(e, &QLineEdit::textChanged, this, on(&MainWindow::_on_cadastre_changed));
    }
}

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
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, h = handler] { guarded(this, [this, h] { (this->*h)(); }); });
    }
}

// ------------------------------------------------------------ window state

void MainWindow::_set_step(int step)
{
    QLabel* labels[] = {step1, step2, step3};
    for (int s = 1; s <= 3; ++s) {
        QLabel* label = labels[s - 1];
        label->setObjectName(s < step    ? QStringLiteral("stepItemDone")
                             : s == step ? QStringLiteral("stepItemActive")
                                         : QStringLiteral("stepItem"));
        repolish(label);
    }
}

void MainWindow::_update_status(const QString& message, std::optional<bool> ok)
{
    status_label->setText(message);
    status_label->setObjectName(!ok ? QString() : *ok ? QStringLiteral("statusOk") : QStringLiteral("statusError"));
    repolish(status_label);
}

void MainWindow::_set_engine_label(const QString& engine)
{
    engine_label->setText(engine.isEmpty() ? QString() : QStringLiteral("Moteur PDF : %1").arg(engine));
}

void MainWindow::_set_busy(bool busy, const QString& message, bool determinate, int total, bool cancellable)
{
    if (busy && !_busy) {
        m_focus_before_busy = focusWidget();
    }
    _busy = busy;
    progress_panel->setVisible(busy);
    btn_cancel->setVisible(busy && cancellable);
    btn_cancel->setEnabled(busy && cancellable);
    for (QWidget* w :
         std::initializer_list<QWidget*>{btn_import, drop_zone, btn_clear_files, btn_clear_multi, btn_add_files,
                                         btn_add_for_det, determination_combo, single_det_combo, jobs_table}) {
        w->setEnabled(!busy);
    }
    if (busy) {
        busy_label->setText(message.isEmpty() ? QStringLiteral("Traitement en cours…") : message);
        if (determinate && total > 0) {
            progress->setRange(0, total);
            progress->setValue(0);
            progress->setFormat(QStringLiteral("%v / %m"));
            progress->setTextVisible(true);
        } else {
            progress->setRange(0, 0);
            progress->setTextVisible(false);
        }
        btn_generate->setEnabled(false);
        btn_batch->setEnabled(false);
        btn_preview->setEnabled(false);
        if (!message.isEmpty()) {
            _update_status(message);
        }
        m_focus_during_busy = focusWidget();
    } else {
        busy_label->clear();
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        _refresh_output_ui();
        _restore_focus_after_busy();
    }
}

void MainWindow::_restore_focus_after_busy()
{
    QWidget* before = std::exchange(m_focus_before_busy, nullptr);
    QWidget* during = std::exchange(m_focus_during_busy, nullptr);
    if (before != nullptr && before != during && focusWidget() == during && before->isVisible() &&
        before->isEnabled()) {
        before->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::_on_about()
{
    const services::VendorContact contact = services::get_vendor_contact();
    const QString name = QString::fromUtf8(APP_NAME);
    auto esc = [](const std::string& value) { return qt_text(value).toHtmlEscaped(); };
    // No phone in the settings: no line that announces one.
    const QString phone =
        contact.phone.empty() ? QString() : QStringLiteral("<br>Tél / WhatsApp : %1").arg(esc(contact.phone));
    const QString html = QStringLiteral("<p style=\"font-size:15px;margin:0 0 8px 0;\"><b>%1</b> v%2</p>"
                                        "<p style=\"margin:6px 0;\">Conversion HTML CHC GPS → PDF (VIRARU).</p>"
                                        "<p style=\"margin:12px 0 0 0;\"><b>Support</b><br>%3<br>%4%5</p>")
                             .arg(name.toHtmlEscaped(), QString::fromUtf8(APP_VERSION).toHtmlEscaped(),
                                  esc(contact.name), esc(contact.email), phone);
    show_message(this, QStringLiteral("À propos — ") + name, html, DialogKind::INFO, true);
}

bool MainWindow::_refuse_while_busy()
{
    if (!_busy) {
        return false;
    }
    _update_status(BUSY_REFUSED_TEXT);
    return true;
}

template <class Worker, class Connect>
void MainWindow::_start_worker(std::unique_ptr<Worker> worker, Operation operation, Connect connect_handlers)
{
    Worker* raw = worker.get();
    QThread* thread = run_in_thread(std::move(worker));
    connect_handlers(raw);
    _worker = raw;
    _thread = thread;
    m_operation = operation;
    ++m_run;
    thread->start();
}

bool MainWindow::_finish_operation()
{
    m_operation = Operation::none;
    m_cancel.reset();
    // A quit question still open was about this run: it has no object now.
    // One read of the guarded pointer: GCC's -O3 sees two reads as a possible
    // null dereference.
    if (QDialog* question = m_quit_question.data()) {
        question->reject();
    }
    const bool close_now = m_close_after == m_run;
    m_close_after.reset();
    _set_busy(false);
    if (close_now) {
        // The close asked during the run: no question about the result.
        QTimer::singleShot(0, this, &QWidget::close);
        return true;
    }
    return false;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!_busy) {
        if (_thread) {
            _thread->wait(); // reported already; only its last steps remain
        }
        event->accept();
        return;
    }
    event->ignore();
    if (m_close_after == m_run || m_quit_question) {
        return;
    }
    if (m_operation == Operation::batch) {
        const std::uint64_t asked_during = m_run;
        AppDialog question(this, QStringLiteral("Quitter"), QStringLiteral("Annuler la génération et quitter ?"),
                           DialogKind::QUESTION, false, true);
        question.make_no_default();
        m_quit_question = &question;
        const bool yes = run_dialog(question) == QDialog::Accepted;
        m_quit_question = nullptr;
        // The batch may have ended while the question was open: the answer
        // was about it and goes with it.
        if (yes && _busy && m_run == asked_during) {
            m_close_after = asked_during;
            _on_cancel_job();
        }
        return;
    }
    m_close_after = m_run;
    _update_status(QStringLiteral("Fermeture à la fin du traitement…"));
}

// -------------------------------------------------------------- files

DeterminationType MainWindow::_current_determination() const
{
    return determination_at(determination_combo, determination_combo->currentIndex())
        .value_or(DeterminationType::FERMETURE_BOUCLES);
}

void MainWindow::_select_determination(DeterminationType determination)
{
    select_quietly(determination_combo, determination);
}

models::CadastreInfo MainWindow::_cadastre_from_ui() const
{
    auto value = [](const QLineEdit* e) { return utf8_text(e->text().trimmed()); };
    models::CadastreInfo c;
    c.service_cadastre = value(service_edit);
    c.nature_affaire = value(nature_edit);
    c.propriete_dite = value(propriete_edit);
    c.requisition = value(requisition_edit);
    c.titre = value(titre_edit);
    c.sd = value(sd_edit);
    c.sd_numero = value(sd_numero_edit);
    return c;
}

std::optional<std::size_t> MainWindow::_job_index_of(const fs::path& path) const
{
    const std::string key = file_key(path);
    for (std::size_t i = 0; i < _batch_jobs.size(); ++i) {
        if (file_key(_batch_jobs[i].html_path) == key) {
            return i;
        }
    }
    return std::nullopt;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        QMainWindow::dragEnterEvent(event);
        return;
    }
    if (_refuse_while_busy()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && !_busy) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (_refuse_while_busy()) {
        event->ignore();
        return;
    }
    const auto paths = _html_paths_from_urls(event->mimeData()->urls());
    if (paths.empty()) {
        return;
    }
    accept_as_copy(*event);
    guarded(this, [&] { _on_html_paths_dropped(paths); });
}

void MainWindow::_on_html_paths_dropped(const std::vector<fs::path>& paths)
{
    if (_refuse_while_busy() || paths.empty()) {
        return;
    }
    _add_jobs(paths, _current_determination());
}

void MainWindow::_on_add_files_for_determination()
{
    if (_refuse_while_busy()) {
        return;
    }
    QString start = QDir::currentPath();
    if (!_batch_jobs.empty()) {
        start = qt_path(_batch_jobs.front().html_path.parent_path());
    } else if (!_html_path.empty()) {
        start = qt_path(_html_path.parent_path());
    }
    const QStringList chosen =
        file_dialogs().open_files(this, QStringLiteral("Fichiers HTML — %1").arg(label_of(_current_determination())),
                                  start, QStringLiteral("Fichiers HTML (*.html *.htm)"));
    if (chosen.isEmpty()) {
        return;
    }
    std::vector<fs::path> paths;
    for (const QString& file : chosen) {
        paths.push_back(platform::path_from_text(utf8_text(file)));
    }
    _add_jobs(paths, _current_determination());
}

void MainWindow::_add_jobs(const std::vector<fs::path>& paths, DeterminationType determination)
{
    // One key per listed file, computed once: a drop of a thousand files
    // must not compare every pair.
    std::set<std::string> listed;
    for (const services::BatchJobItem& job : _batch_jobs) {
        listed.insert(file_key(job.html_path));
    }
    std::size_t skipped = 0;
    bool added = false;
    for (const fs::path& path : paths) {
        std::error_code ec;
        if (!fs::exists(path, ec) || !listed.insert(file_key(path)).second) {
            ++skipped;
            continue;
        }
        _batch_jobs.emplace_back(path, determination);
        added = true;
    }
    if (!added && _batch_jobs.empty()) {
        if (skipped > 0) {
            _update_status(QStringLiteral("%1 fichier(s) ignoré(s)").arg(skipped));
        }
        return;
    }
    const std::size_t n = _batch_jobs.size();
    if (n == 1) {
        _refresh_files_ui();
        _import_path(_batch_jobs.front().html_path, _batch_jobs.front().determination);
        return;
    }
    _html_path.clear();
    _report.reset();
    table->setRowCount(0);
    std::set<QString> labels;
    for (const services::BatchJobItem& job : _batch_jobs) {
        if (job.determination) {
            labels.insert(label_of(*job.determination));
        }
    }
    QStringList sorted(labels.begin(), labels.end());
    table_info->setText(QStringLiteral("Mode masse — %1 fichiers · types : %2")
                            .arg(n)
                            .arg(sorted.isEmpty() ? QStringLiteral("—") : sorted.join(QStringLiteral(", "))));
    _refresh_files_ui();
    _refresh_output_ui();
    _set_step(3);
    QString status = QStringLiteral("%1 fichier(s) prêts — chaque PDF suivra sa détermination.").arg(n);
    if (skipped > 0) {
        status += QStringLiteral(" · %1 fichier(s) ignoré(s)").arg(skipped);
    }
    _update_status(status);
}

void MainWindow::_remove_job_at(int row)
{
    if (_busy || row < 0 || static_cast<std::size_t>(row) >= _batch_jobs.size()) {
        return;
    }
    _batch_jobs.erase(_batch_jobs.begin() + static_cast<std::ptrdiff_t>(row));
    if (_batch_jobs.empty()) {
        _clear_selected_files();
    } else if (_batch_jobs.size() == 1) {
        _refresh_files_ui();
        _import_path(_batch_jobs.front().html_path, _batch_jobs.front().determination);
    } else {
        _refresh_files_ui();
        _refresh_output_ui();
    }
}

void MainWindow::_clear_selected_files()
{
    if (_busy) {
        return;
    }
    _batch_jobs.clear();
    _html_path.clear();
    _report.reset();
    table->setRowCount(0);
    table_info->setText(TABLE_EMPTY_TEXT);
    _refresh_files_ui();
    _refresh_output_ui();
    _set_step(1);
    _update_status(QStringLiteral("Prêt — choisissez la détermination, puis ajoutez des fichiers."));
}

void MainWindow::_on_job_determination_changed(int row, DeterminationType determination)
{
    if (_busy || row < 0 || static_cast<std::size_t>(row) >= _batch_jobs.size()) {
        return;
    }
    services::BatchJobItem& job = _batch_jobs[static_cast<std::size_t>(row)];
    job = services::BatchJobItem(job.html_path, determination);
    _refresh_output_ui();
    _update_status(QStringLiteral("%1 → %2").arg(file_name(job.html_path), label_of(determination)));
}

void MainWindow::_rebuild_jobs_table()
{
    jobs_table->setRowCount(0);
    jobs_table->setRowCount(static_cast<int>(_batch_jobs.size()));
    for (int row = 0; row < jobs_table->rowCount(); ++row) {
        const services::BatchJobItem& job = _batch_jobs[static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(file_name(job.html_path));
        name->setToolTip(qt_path(job.html_path));
        jobs_table->setItem(row, 0, name);
    }
    _ensure_job_row_widgets();
}

void MainWindow::_ensure_job_row_widgets()
{
    // The combos and buttons are made for the rows in view only: a list of a
    // thousand files would otherwise build two thousand styled widgets.
    const int rows = jobs_table->rowCount();
    if (rows == 0) {
        return;
    }
    int first = jobs_table->rowAt(0);
    int last = jobs_table->rowAt(jobs_table->viewport()->height() - 1);
    first = std::max(first, 0);
    if (last < 0) {
        last = std::min(rows - 1, first + JOB_ROWS_AHEAD);
    }
    last = std::min(rows - 1, last + 2);
    for (int row = first; row <= last; ++row) {
        if (jobs_table->cellWidget(row, 1) != nullptr) {
            continue;
        }
        const services::BatchJobItem& job = _batch_jobs[static_cast<std::size_t>(row)];
        auto* combo = new QComboBox();
        combo->setFixedHeight(28);
        fill_determinations(combo);
        select_quietly(combo, job.determination.value_or(_current_determination()));
        // Queued: the table is rebuilt only after the signal that asked for
        // it has been handled, since its sender is among the old cells.
        connect(
            combo, &QComboBox::currentIndexChanged, this,
            [this, row, combo](int index) {
                if (auto d = determination_at(combo, index)) {
                    guarded(this, [&] { _on_job_determination_changed(row, *d); });
                }
            },
            Qt::QueuedConnection);
        jobs_table->setCellWidget(row, 1, combo);

        auto* remove = new QPushButton(QStringLiteral("✕"));
        remove->setObjectName(QStringLiteral("btnGhost"));
        remove->setFixedSize(36, 28);
        remove->setToolTip(QStringLiteral("Retirer ce fichier"));
        connect(
            remove, &QPushButton::clicked, this, [this, row] { guarded(this, [&] { _remove_job_at(row); }); },
            Qt::QueuedConnection);
        jobs_table->setCellWidget(row, 2, remove);
        const QString combo_name = QStringLiteral("Détermination de %1").arg(file_name(job.html_path));
        const QString remove_name = QStringLiteral("Retirer %1").arg(file_name(job.html_path));
        name_control(combo, combo_name);
        name_control(remove, remove_name);
        // A table's cells hide the widgets in them from screen readers;
        // the cells carry their names.
        for (const auto& [column, text] : {std::pair{1, combo_name}, std::pair{2, remove_name}}) {
            auto item = std::make_unique<QTableWidgetItem>();
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            item->setData(Qt::AccessibleTextRole, text);
            jobs_table->setItem(row, column, item.release());
        }
        // Row after row, right after the table: a widget put in a cell
        // would otherwise join the end of the window's Tab order.
        QWidget* before = jobs_table;
        for (int r = row - 1; r >= 0; --r) {
            if (QWidget* previous = jobs_table->cellWidget(r, 2)) {
                before = previous;
                break;
            }
        }
        setTabOrder(before, combo);
        setTabOrder(combo, remove);
    }
}

void MainWindow::_refresh_files_ui()
{
    const std::size_t n = _batch_jobs.size();
    drop_zone->setVisible(n == 0);
    single_file_panel->setVisible(n == 1);
    multi_file_panel->setVisible(n > 1);
    table_card->setVisible(n <= 1);
    if (n == 1) {
        const services::BatchJobItem& job = _batch_jobs.front();
        single_file_label->setText(file_name(job.html_path));
        select_quietly(single_det_combo, job.determination.value_or(_current_determination()));
        drop_zone->set_file_name(file_name(job.html_path));
    } else if (n > 1) {
        std::map<QString, int> counts;
        for (const services::BatchJobItem& job : _batch_jobs) {
            ++counts[job.determination ? label_of(*job.determination) : QStringLiteral("Auto")];
        }
        QStringList parts;
        for (const auto& [label, count] : counts) {
            parts << QStringLiteral("%1× %2").arg(count).arg(label);
        }
        multi_file_count->setText(QStringLiteral("%1 fichiers — %2").arg(n).arg(parts.join(QStringLiteral(" · "))));
        _rebuild_jobs_table();
        drop_zone->set_file_name({});
    } else {
        drop_zone->set_file_name({});
    }
}

void MainWindow::_on_determination_changed()
{
    _update_status(QStringLiteral("Prochains fichiers → %1").arg(label_of(_current_determination())));
}

void MainWindow::_on_single_det_changed()
{
    if (_busy || _batch_jobs.size() != 1) {
        return;
    }
    const auto chosen = determination_at(single_det_combo, single_det_combo->currentIndex());
    if (!chosen) {
        return;
    }
    services::BatchJobItem& job = _batch_jobs.front();
    if (job.determination == chosen && _report) {
        return;
    }
    // Stored before the import, so a failed import leaves no job whose type
    // contradicts the choice on screen.
    job = services::BatchJobItem(job.html_path, *chosen);
    _select_determination(*chosen);
    if (_report) {
        _report.reset();
        table->setRowCount(0);
        _configure_table_headers();
        table_info->setText(QStringLiteral("Détermination modifiée — réimportation…"));
        _set_actions_enabled(false);
    }
    // A file that has vanished meanwhile gets its message from the import path.
    _import_path(job.html_path, *chosen);
}

void MainWindow::_clear_report()
{
    _report.reset();
    table->setRowCount(0);
    table_info->setText(TABLE_EMPTY_TEXT);
}

void MainWindow::_import_path(const fs::path& path, std::optional<DeterminationType> determination)
{
    if (_busy) {
        return;
    }
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        _clear_report();
        _refresh_output_ui();
        _update_status(QStringLiteral("Fichier HTML introuvable : %1").arg(qt_path(path)), false);
        warning(this, QStringLiteral("Fichier introuvable"), qt_path(path));
        return;
    }
    const DeterminationType used = determination.value_or(_current_determination());
    auto store = [this, &path](DeterminationType d) {
        if (auto index = _job_index_of(path)) {
            _batch_jobs[*index] = services::BatchJobItem(_batch_jobs[*index].html_path, d);
        }
    };
    store(used);
    _select_determination(used);
    _refresh_files_ui();

    std::optional<DeterminationType> settled;
    try {
        settled = _prepare_import(path);
    } catch (const std::exception& e) {
        const QString message = qt_text(services::failure_text(e));
        _update_status(message, false);
        warning(this, QStringLiteral("Import impossible"), message);
        return;
    }
    if (!settled) {
        return;
    }
    store(*settled);
    _refresh_files_ui();

    _set_busy(true, QStringLiteral("Lecture de %1…").arg(file_name(path)));
    _set_step(2);
    _start_worker(std::make_unique<ImportWorker>(path, *settled, _cadastre_from_ui()), Operation::import,
                  [this](ImportWorker* w) {
                      connect(w, &ImportWorker::finished, this,
                              [this](const fs::path& p, const models::ParsedReport& r) {
                                  guarded(this, [&] { _on_import_ok(p, r); });
                              });
                      connect(w, &ImportWorker::failed, this,
                              [this](const QString& m) { guarded(this, [&] { _on_import_failed(m); }); });
                  });
}

std::optional<DeterminationType> MainWindow::_prepare_import(const fs::path& path)
{
    const services::HtmlFamily family = services::detect_html_path(path);
    if (family == services::HtmlFamily::TBC) {
        throw models::UnsupportedReportError("Ce fichier semble être un rapport TBC, non supporté pour l'instant.");
    }
    const auto suggested = services::suggested_determination(family);
    DeterminationType current = _current_determination();
    if (suggested && !services::determination_matches_family(current, family)) {
        _select_determination(*suggested);
        information(this, QStringLiteral("Type détecté"),
                    QStringLiteral("HTML détecté : %1.\nDétermination pré-sélectionnée : %2.")
                        .arg(qt_text(services::family_label(family)), label_of(*suggested)));
        current = *suggested;
    } else if (family == services::HtmlFamily::UNKNOWN) {
        if (!ask_yes_no(this, QStringLiteral("Format inconnu"),
                        QStringLiteral("Type HTML non reconnu automatiquement.\n"
                                       "Continuer avec la détermination sélectionnée ?"))) {
            return std::nullopt;
        }
    }
    return current;
}

void MainWindow::_on_import_ok(const fs::path& path, const models::ParsedReport& report)
{
    if (m_close_after == m_run) {
        _finish_operation();
        return;
    }
    _html_path = path;
    const DeterminationType used = _current_determination();
    if (_batch_jobs.empty()) {
        _batch_jobs.emplace_back(path, used);
    } else if (_batch_jobs.size() == 1) {
        _batch_jobs.front() = services::BatchJobItem(path, used);
    }
    _report = report;
    _refresh_files_ui();
    _fill_table(report);
    _finish_operation();
    _set_step(3);
    // On a short screen the preview sits below the fold: bring it up once
    // the page has laid out its new height.
    QTimer::singleShot(0, this, [this] { scroll->ensureWidgetVisible(table, 0, 0); });
    const bool coords = std::holds_alternative<models::CoordonneesReport>(report);
    const std::size_t n = std::visit([](const auto& r) { return r.rows.size(); }, report);
    QString status = QStringLiteral("Import OK — %1 %2 · %3")
                         .arg(n)
                         .arg(coords ? QStringLiteral("points") : QStringLiteral("boucles"), file_name(path));
    // A loop the parser could not read must not go unnoticed.
    const auto* loops = std::get_if<models::FermetureBouclesReport>(&report);
    const std::optional<std::string> mismatch = loops ? models::loop_count_warning(*loops) : std::nullopt;
    if (mismatch) {
        status += QStringLiteral(" · ") + qt_text(*mismatch);
    }
    _update_status(status, !mismatch);
    if (!m_name_error.isEmpty()) {
        _update_status(m_name_error, false); // the PDF cannot be named: say why
    }
}

void MainWindow::_on_import_failed(const QString& message)
{
    // A failed re-import must not leave the previous report behind, or
    // "Générer PDF" would print it.
    _clear_report();
    if (_finish_operation()) {
        return;
    }
    _set_step(2);
    _update_status(QStringLiteral("Erreur import — %1").arg(message), false);
    critical(this, QStringLiteral("Erreur d'import"), message);
}

void MainWindow::_configure_table_headers()
{
    _set_table_headers(_current_determination() == DeterminationType::FERMETURE_BOUCLES);
}

void MainWindow::_set_table_headers(bool loops)
{
    QStringList headers;
    if (loops) {
        headers = {QStringLiteral("Boucle"), QStringLiteral("fxy (m)"), QStringLiteral("fz (m)"),
                   QStringLiteral("Précision PPM"), QStringLiteral("Distances cumulées (m)")};
    } else {
        headers = {QStringLiteral("Point Ancien"), QStringLiteral("Point Nouveau"), QStringLiteral("X (m)"),
                   QStringLiteral("Y (m)"),        QStringLiteral("σ X"),           QStringLiteral("σ Y"),
                   QStringLiteral("Z (m)"),        QStringLiteral("DZ (m)")};
    }
    table->clear();
    table->setColumnCount(static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < table->columnCount(); ++c) {
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
}

void MainWindow::_fill_table(const models::ParsedReport& report)
{
    auto fr = [](double v) { return qt_text(services::format_fr(v, 2)); };
    // The report's own kind decides, so the headers always fit the cells.
    _set_table_headers(std::holds_alternative<models::FermetureBouclesReport>(report));
    const CellLook look;
    table->setUpdatesEnabled(false);
    // Columns fitted once at the end, not after every cell.
    QHeaderView* header = table->horizontalHeader();
    for (int c = 1; c < table->columnCount(); ++c) {
        header->setSectionResizeMode(c, QHeaderView::Interactive);
    }
    if (const auto* loops = std::get_if<models::FermetureBouclesReport>(&report)) {
        table->setRowCount(static_cast<int>(loops->rows.size()));
        int row = 0;
        for (const models::LoopClosureRow& r : loops->rows) {
            table->setItem(row, 0, preview_cell(qt_text(r.boucle), false, look));
            table->setItem(row, 1, preview_cell(fr(r.fxy), true, look));
            table->setItem(row, 2, preview_cell(fr(r.fz), true, look));
            table->setItem(row, 3, preview_cell(fr(r.ppm), true, look));
            table->setItem(row, 4, preview_cell(fr(r.distances), true, look));
            ++row;
        }
        QString info = QStringLiteral("%1 lignes · aperçu identique au PDF (arrondi bancaire)").arg(loops->rows.size());
        if (const std::optional<std::string> mismatch = models::loop_count_warning(*loops)) {
            info += QStringLiteral(" · ") + qt_text(*mismatch);
        }
        table_info->setText(info);
    } else if (const auto* coords = std::get_if<models::CoordonneesReport>(&report)) {
        table->setRowCount(static_cast<int>(coords->rows.size()));
        int row = 0;
        std::size_t fixed = 0;
        for (const models::CoordonneesRow& r : coords->rows) {
            table->setItem(row, 0, preview_cell(qt_text(r.point_ancien), false, look));
            table->setItem(row, 1, preview_cell(qt_text(r.point_nouveau), false, look));
            table->setItem(row, 2, preview_cell(fr(r.x), true, look));
            table->setItem(row, 3, preview_cell(fr(r.y), true, look));
            table->setItem(row, 4, preview_cell(qt_text(r.dx), true, look));
            table->setItem(row, 5, preview_cell(qt_text(r.dy), true, look));
            table->setItem(row, 6, preview_cell(fr(r.z), true, look));
            table->setItem(row, 7, preview_cell(fr(r.dz), true, look));
            if (r.is_fixed()) {
                ++fixed;
            }
            ++row;
        }
        table_info->setText(QStringLiteral("%1 points · %2 fixes · %3 avec erreur · %4")
                                .arg(coords->rows.size())
                                .arg(fixed)
                                .arg(coords->rows.size() - fixed)
                                .arg(qt_text(coords->determination)));
    }
    for (int c = 1; c < table->columnCount(); ++c) {
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    table->setUpdatesEnabled(true);
}

void MainWindow::_load_saved_cadastre()
{
    const models::CadastreInfo saved = services::load_cadastre();
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {service_edit, &saved.service_cadastre},
        {nature_edit, &saved.nature_affaire},
        {propriete_edit, &saved.propriete_dite},
        {requisition_edit, &saved.requisition},
        {titre_edit, &saved.titre},
        {sd_edit, &saved.sd},
        {sd_numero_edit, &saved.sd_numero},
    };
    bool any = false;
    for (const auto& [edit, value] : fields) {
        // Held signals: one field at a time would save partial references.
        const QSignalBlocker block(edit);
        edit->setText(qt_text(*value));
        any = any || !value->empty();
    }
    if (any) {
        // Written back complete, once: a reference read from the older
        // location lands in the current one.
        _persist_cadastre();
    }
}

void MainWindow::_persist_cadastre()
{
    try {
        services::save_cadastre(_cadastre_from_ui());
    } catch (const std::exception& e) {
        logger()->warn("Impossible d'enregistrer le cadastre : {}", services::failure_text(e));
        if (!m_save_hint_shown) {
            m_save_hint_shown = true;
            _update_status(QStringLiteral("Référence foncière non enregistrée — voir le journal"), false);
        }
    }
}

void MainWindow::_on_cadastre_changed()
{
    _persist_cadastre();
    if (_report || _batch_jobs.size() >= 2) {
        _set_step(3);
        _refresh_output_ui();
    } else if (_batch_jobs.size() == 1) {
        _set_step(2);
    } else {
        _set_step(1);
    }
}

// ----------------------------------------------------------------- output

fs::path MainWindow::_resolved_output_dir() const
{
    if (same_dir_check->isChecked()) {
        if (!_batch_jobs.empty()) {
            return _batch_jobs.front().html_path.parent_path();
        }
        if (!_html_path.empty()) {
            return _html_path.parent_path();
        }
        return {};
    }
    return _output_dir;
}

bool MainWindow::_folder_known() const
{
    return same_dir_check->isChecked() || !_output_dir.empty();
}

bool MainWindow::_pdf_ready() const
{
    const QString path = pdf_path_edit->text();
    std::error_code ec;
    return !path.isEmpty() && fs::exists(platform::path_from_text(utf8_text(path)), ec);
}

void MainWindow::_refresh_output_ui()
{
    const bool same = same_dir_check->isChecked();
    folder_auto_label->setVisible(same);
    folder_manual_row->setVisible(!same);
    const fs::path folder = _resolved_output_dir();
    const std::size_t n = _batch_jobs.size();
    const bool batch_mode = n > 1;
    if (same) {
        folder_auto_label->setText(folder.empty() ? QStringLiteral("Dossier : sera celui du HTML sélectionné")
                                                  : QStringLiteral("Dossier : %1").arg(qt_path(folder)));
    } else if (!_output_dir.empty()) {
        folder_manual_edit->setText(qt_path(_output_dir));
    } else {
        folder_manual_edit->clear();
        folder_manual_edit->setPlaceholderText(QStringLiteral("Obligatoire — choisissez un dossier de sortie"));
    }
    btn_generate->setVisible(!batch_mode);
    btn_preview->setVisible(!batch_mode);
    btn_batch->setVisible(batch_mode);
    if (batch_mode) {
        pdf_name_label->setText(QStringLiteral("%1 PDF (chacun selon sa détermination)").arg(n) +
                                (folder.empty() ? QStringLiteral(" — choisissez un dossier")
                                                : QStringLiteral(" → %1").arg(qt_path(folder))));
        btn_batch->setEnabled(!_busy && _folder_known());
        btn_generate->setEnabled(false);
    } else if (_report && !_html_path.empty()) {
        _refresh_output_path();
        btn_generate->setEnabled(!_busy && _folder_known() && !pdf_path_edit->text().isEmpty());
    } else {
        pdf_name_label->setText(QStringLiteral("PDF proposé : —"));
        pdf_path_edit->clear();
        btn_generate->setEnabled(false);
    }
    const bool ready = _pdf_ready();
    btn_preview->setEnabled(ready && !_busy && !batch_mode);
    btn_open_dir->setEnabled(!folder.empty() || ready);
}

void MainWindow::_refresh_output_path()
{
    if (_html_path.empty() || !_report) {
        return;
    }
    const models::CadastreInfo cadastre = _cadastre_from_ui();
    std::visit([&](auto& r) { r.cadastre = cadastre; }, *_report);
    const std::optional<fs::path> chosen = _output_dir.empty() ? std::nullopt : std::optional<fs::path>(_output_dir);
    fs::path path;
    try {
        path = services::proposed_output_path(_html_path, chosen, *_report, same_dir_check->isChecked());
    } catch (const std::exception& e) {
        // A bad file-name pattern in the user's settings: said, never fatal.
        pdf_path_edit->clear();
        pdf_name_label->setText(QStringLiteral("PDF proposé : —"));
        m_name_error = qt_text(services::failure_text(e));
        _update_status(m_name_error, false);
        return;
    }
    m_name_error.clear();
    pdf_path_edit->setText(qt_path(path));
    pdf_name_label->setText(QStringLiteral("PDF proposé : %1").arg(file_name(path)));
    if (same_dir_check->isChecked()) {
        folder_auto_label->setText(QStringLiteral("Dossier : %1").arg(qt_path(path.parent_path())));
    }
}

void MainWindow::_set_actions_enabled(bool enabled)
{
    _refresh_output_ui();
    if (!enabled) {
        btn_generate->setEnabled(false);
    }
}

void MainWindow::_on_same_dir_toggled()
{
    _refresh_output_ui();
}

void MainWindow::_on_choose_output_dir()
{
    const QString chosen = file_dialogs().choose_dir(this, QStringLiteral("Choisir le dossier de sortie"));
    if (chosen.isEmpty()) {
        return;
    }
    _output_dir = platform::path_from_text(utf8_text(chosen));
    {
        const QSignalBlocker block(same_dir_check);
        same_dir_check->setChecked(false);
    }
    _refresh_output_ui();
    _update_status(QStringLiteral("Dossier de sortie : %1").arg(qt_path(_output_dir)));
}

void MainWindow::_on_generate_pdf()
{
    if (_busy) {
        return;
    }
    if (_batch_jobs.size() > 1) {
        _on_batch_from_selection();
        return;
    }
    if (_html_path.empty() || !_report) {
        information(this, QStringLiteral("Import requis"),
                    QStringLiteral("Sélectionnez d’abord un fichier HTML (carte ②)."));
        return;
    }
    if (!_folder_known()) {
        warning(this, QStringLiteral("Dossier requis"),
                QStringLiteral("Décochez « Même dossier » implique de choisir un dossier de sortie."));
        return;
    }
    _refresh_output_path();
    const QString target = pdf_path_edit->text();
    if (target.isEmpty()) {
        return; // the name could not be built; the status line says why
    }
    const fs::path output = platform::path_from_text(utf8_text(target));
    std::error_code ec;
    if (fs::exists(output, ec) &&
        !ask_yes_no_default_no(this, QStringLiteral("Fichier existant"),
                               QStringLiteral("Le fichier existe déjà :\n%1\n\nÉcraser ?").arg(target))) {
        return;
    }
    _set_busy(true, QStringLiteral("Génération du PDF en cours…"));
    _set_step(3);
    _start_worker(std::make_unique<PdfWorker>(*_report, output), Operation::pdf, [this](PdfWorker* w) {
        connect(w, &PdfWorker::finished, this,
                [this](const models::PdfResult& r) { guarded(this, [&] { _on_pdf_ok(r); }); });
        connect(w, &PdfWorker::failed, this, [this](const QString& m) { guarded(this, [&] { _on_pdf_failed(m); }); });
    });
}

void MainWindow::_on_pdf_ok(const models::PdfResult& result)
{
    if (_finish_operation()) {
        return;
    }
    const QString engine = qt_text(result.engine);
    _set_engine_label(engine);
    const QString note = engine.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(engine);
    pdf_path_edit->setText(qt_path(result.path));
    _refresh_output_ui();
    pdf_name_label->setText(QStringLiteral("PDF créé : %1").arg(file_name(result.path)));
    _update_status(QStringLiteral("PDF généré — %1%2").arg(file_name(result.path), note), true);
    if (ask_yes_no(this, QStringLiteral("PDF généré"),
                   QStringLiteral("Rapport créé avec succès%1.\n\n%2\n\nOuvrir le fichier ?")
                       .arg(note, qt_path(result.path)))) {
        _open_path(result.path);
    }
}

void MainWindow::_on_pdf_failed(const QString& message)
{
    if (_finish_operation()) {
        return;
    }
    _update_status(QStringLiteral("Erreur PDF — %1").arg(message), false);
    critical(this, QStringLiteral("Erreur de génération PDF"), message);
}

void MainWindow::_on_open_pdf()
{
    // Same rule as its button: nothing while a PDF is written or in batch mode.
    if (_busy || _batch_jobs.size() > 1) {
        return;
    }
    const QString path = pdf_path_edit->text();
    if (path.isEmpty()) {
        information(this, QStringLiteral("PDF"), QStringLiteral("Aucun chemin PDF défini."));
        return;
    }
    if (!_pdf_ready()) {
        warning(this, QStringLiteral("PDF introuvable"), QStringLiteral("Générez d'abord le rapport."));
        return;
    }
    _open_path(platform::path_from_text(utf8_text(path)));
}

void MainWindow::_on_open_output_dir()
{
    fs::path folder = _resolved_output_dir();
    if (folder.empty() && !pdf_path_edit->text().isEmpty()) {
        folder = platform::path_from_text(utf8_text(pdf_path_edit->text())).parent_path();
    }
    if (folder.empty()) {
        information(this, QStringLiteral("Dossier"), QStringLiteral("Aucun dossier de sortie."));
        return;
    }
    _open_path(folder);
}

bool MainWindow::_open_path(const fs::path& path)
{
    const std::error_code error = platform::desktop().open_path(path);
    if (!error) {
        return true;
    }
    logger()->warn("Ouverture impossible : {} ({})", platform::path_text(path), error.message());
    std::error_code ec;
    const QString reason =
        !platform::is_missing_opener(error) ? qt_text(services::failure_text(std::system_error(error)))
        : fs::is_directory(path, ec) ? QStringLiteral("Aucun programme n’a été trouvé pour ouvrir ce dossier.")
                                     : QStringLiteral("Aucun programme n’a été trouvé pour ouvrir ce fichier.");
    warning(this, QStringLiteral("Ouverture impossible"), QStringLiteral("%1\n\n%2").arg(qt_path(path), reason));
    return false;
}

void MainWindow::_on_batch_from_selection()
{
    if (_busy) {
        return;
    }
    if (_batch_jobs.size() < 2) {
        _on_add_files_for_determination();
        if (_batch_jobs.size() < 2) {
            return;
        }
    }
    if (!_folder_known()) {
        warning(this, QStringLiteral("Dossier requis"),
                QStringLiteral("Choisissez un dossier de sortie (carte ③) avant la génération en masse."));
        return;
    }
    _start_batch();
}

void MainWindow::_start_batch()
{
    if (_busy || _batch_jobs.size() < 2) {
        return;
    }
    const fs::path folder = _resolved_output_dir();
    if (folder.empty()) {
        warning(this, QStringLiteral("Dossier requis"),
                QStringLiteral("Impossible de déterminer le dossier de sortie."));
        return;
    }
    _persist_cadastre();
    const int n = static_cast<int>(_batch_jobs.size());
    _set_busy(true, QStringLiteral("Génération en masse — %1 fichier(s)…").arg(n), true, n, true);
    m_cancel = std::make_shared<services::CancelFlag>();
    _start_worker(std::make_unique<BatchWorker>(_batch_jobs, folder, _cadastre_from_ui(), 3, m_cancel),
                  Operation::batch, [this](BatchWorker* w) {
                      connect(w, &BatchWorker::progress, this, [this](int c, int t, const QString& name) {
                          guarded(this, [&] { _set_batch_progress(c, t, name); });
                      });
                      connect(w, &BatchWorker::finished, this, [this](const std::vector<services::BatchItemResult>& r) {
                          guarded(this, [&] { _on_batch_ok(r); });
                      });
                      connect(w, &BatchWorker::failed, this,
                              [this](const QString& m) { guarded(this, [&] { _on_batch_failed(m); }); });
                  });
}

void MainWindow::_set_batch_progress(int current, int total, const QString& name)
{
    if (m_cancel && m_cancel->is_set()) {
        // Keep the cancelling text; only the bar moves.
        if (total > 0) {
            progress->setValue(current);
        }
        return;
    }
    if (total > 0) {
        progress->setRange(0, total);
        progress->setValue(current);
        progress->setTextVisible(true);
    }
    busy_label->setText(QStringLiteral("%1/%2 — %3").arg(current).arg(total).arg(name));
    _update_status(QStringLiteral("Masse %1/%2 — %3").arg(current).arg(total).arg(name));
}

void MainWindow::_on_cancel_job()
{
    if (!_busy || m_operation != Operation::batch || !m_cancel) {
        return;
    }
    m_cancel->set();
    btn_cancel->setEnabled(false);
    busy_label->setText(QStringLiteral("Annulation… fin des fichiers en cours"));
    _update_status(QStringLiteral("Annulation demandée…"));
}

void MainWindow::_on_batch_ok(const std::vector<services::BatchItemResult>& results)
{
    if (_finish_operation()) {
        return;
    }
    const auto ok = std::count_if(results.begin(), results.end(), [](const auto& r) { return r.ok(); });
    std::set<QString> engines;
    for (const services::BatchItemResult& r : results) {
        if (r.ok() && !r.engine.empty()) {
            engines.insert(qt_text(r.engine));
        }
    }
    if (!engines.empty()) {
        _set_engine_label(QStringList(engines.begin(), engines.end()).join(QStringLiteral(", ")));
    }
    const bool clean = ok == static_cast<qsizetype>(results.size());
    _update_status(QStringLiteral("Batch terminé — %1/%2 PDF").arg(ok).arg(results.size()), clean);
    BatchResultsDialog dialog(this, results);
    run_dialog(dialog);
    if (!dialog.pdf_to_open().empty()) {
        _open_path(dialog.pdf_to_open());
    } else if (dialog.should_open_folder()) {
        const auto first = std::find_if(results.begin(), results.end(), [](const auto& r) { return r.ok(); });
        if (first != results.end() && first->pdf_path) {
            _open_path(first->pdf_path->parent_path());
        }
    }
}

void MainWindow::_on_batch_failed(const QString& message)
{
    if (_finish_operation()) {
        return;
    }
    _update_status(QStringLiteral("Erreur batch — %1").arg(message), false);
    critical(this, QStringLiteral("Erreur génération en masse"), message);
}

} // namespace bornelle::ui
