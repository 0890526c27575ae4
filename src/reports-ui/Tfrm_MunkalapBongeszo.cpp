/*
 * A dialog that browses one patient's examinations. A sortable grid sits on the left under the
 * patient's name, and two read-only panes on the right show the current examination's result and
 * opinion texts. The BrowseList runs the query and owns the model. Its currentRowChanged signal
 * updates the position label and both panes, so they follow every row change. Column widths are
 * recomputed on show, on resize and when the splitter moves. The print action offers the current
 * examination's findings sheet or the patient's whole examination list. ShowPatientHistory runs
 * the dialog modally.
 */
#include "Tfrm_MunkalapBongeszo.h"

#include "ReportRoutines.h"
#include "core/Config.h"
#include "core/TextRoutines.h"
#include "data/Examinations.h"
#include "db/QueryHelpers.h"
#include "export-ui/ExportDialogs.h"
#include "ui/Conventions.h"
#include "ui/Messages.h"
#include "ui/PrintDialogs.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Tfrm_MunkalapBongeszo::Tfrm_MunkalapBongeszo(QWidget* parent, Connection& db, int patient)
    : SonoriaDialog(u"frm_MunkalapBongeszo"_s, Placement::Bounds, parent), m_db(db), m_patient(patient) {
    setWindowTitle(u"Vizsgálatok"_s);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1100, 560); // room for the examinations' full titles beside the texts

    aNyomtat = new QAction(u"Nyomtat"_s, this);
    aNyomtat->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    aExcelbe = new QAction(u"Excelbe..."_s, this);
    aExcelbe->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    aBezar = new QAction(u"Bezár"_s, this);
    aBezar->setShortcut(Qt::Key_Escape);
    for (QAction* a : {aNyomtat, aExcelbe, aBezar}) {
        a->setToolTip(a->text());
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({aNyomtat, aExcelbe});
    bar->addSeparator();
    bar->addAction(aBezar);

    // The two trailing spaces keep the right-aligned name off the edge of the column.
    title = new QLabel(LookupName(db, patient, u"ugyfel"_s, {}) + u"  "_s, this);
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    grid = new QTableView(this);
    SetUpBrowseGrid(grid);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->addActions({aNyomtat, aExcelbe, aBezar});
    m_list = new BrowseList(db, grid, PatientExaminationsQuery(patient), this);
    // Rows are identified by the examination key, which the print action reads back from the
    // current row.
    m_list->setKeyColumn(u"munkalap"_s);
    m_list->model()->setColumns({{u"munkalapstr"_s, u"Sorszám"_s, {}, {}},
                                 {u"cim"_s, u"Típus"_s, {}, {}},
                                 {u"datum"_s, u"Dátum"_s, {}, {}},
                                 {u"panaszok"_s, u"Panasz"_s, {}, {}},
                                 {u"ar_ossz"_s, u"Ár"_s, Beall.formatFt, {}}});
    // Every cell's background comes from the row's mlaptipus value, a field of the query that is
    // not among the shown columns. All cells of a row therefore share one colour.
    m_list->model()->setBackgroundHook(
        [this](int row, int) { return ExamTypeColour(m_list->model()->value(row, u"mlaptipus"_s).toInt()); });

    mSzoveg = new QPlainTextEdit(this);
    mVelemeny = new QPlainTextEdit(this);
    // Both panes only display the current row's texts; nothing typed into them could be saved.
    for (QPlainTextEdit* m : {mSzoveg, mVelemeny})
        m->setReadOnly(true);
    auto* texts = new QSplitter(Qt::Vertical, this);
    texts->addWidget(mSzoveg);
    texts->addWidget(mVelemeny);
    splitter = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(title);
    leftLayout->addWidget(grid, 1);
    splitter->addWidget(left);
    splitter->addWidget(texts);
    connect(splitter, &QSplitter::splitterMoved, this, &Tfrm_MunkalapBongeszo::sizeColumns);

    status = new QStatusBar(this);
    auto* position = new QLabel(status);
    position->setMinimumWidth(77);
    position->setAlignment(Qt::AlignCenter);
    status->addWidget(position);
    // Each time the current row changes, the position label and both texts are refreshed from that
    // row.
    connect(m_list, &BrowseList::currentRowChanged, this, [this, position] {
        position->setText(m_list->positionText());
        mSzoveg->setPlainText(m_list->current(u"szoveg"_s).text());
        mVelemeny->setPlainText(m_list->current(u"velemeny"_s).text());
    });
    m_list->open();

    connect(aNyomtat, &QAction::triggered, this, [this] { RunGuarded([this] { aNyomtatExecute(); }); });
    connect(aExcelbe, &QAction::triggered, this,
            [this] { RunGuarded([this] { ExportDataSet(this, *m_list->model(), {}); }); });
    connect(aBezar, &QAction::triggered, this, &QDialog::reject);
    // A header click sorts by that column and highlights it.
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([&] { sortBy(column); }); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(splitter, 1);
    layout->addWidget(status);
}

void Tfrm_MunkalapBongeszo::showEvent(QShowEvent* event) {
    SonoriaDialog::showEvent(event);
    // The text panes get 40% of the dialog's width and the grid keeps the rest, clamped at 0. For
    // example, at a width of 1100 the texts get lround(440.0) = 440 and the grid gets the
    // splitter's width minus 440.
    const int right = static_cast<int>(std::lround(width() * 0.4));
    splitter->setSizes({std::max(0, splitter->width() - right), right});
    sizeColumns();
}

void Tfrm_MunkalapBongeszo::resizeEvent(QResizeEvent* event) {
    SonoriaDialog::resizeEvent(event);
    sizeColumns();
}

void Tfrm_MunkalapBongeszo::sizeColumns() {
    // The number, the date and the price show whole; what they lack is taken from the complaints, which
    // keep at least their title's width (the grid scrolls beyond that).
    constexpr int Complaints = 3;
    // The shares follow the order given to setColumns and add up to 1.0 (0.15 + 0.20 + 0.15 + 0.35
    // + 0.15). Index 3 is the complaints column, which gives up width first.
    ApplyWidthShares(grid, {0.15, 0.20, 0.15, 0.35, 0.15}, 44, WidthRounding::HalfEven, Complaints);
}

void Tfrm_MunkalapBongeszo::sortBy(int column) {
    HighlightSortColumn(grid, column);
    // The clicked index is looked up in the model's column list, so a click on the "Ár" header
    // orders the query by ar_ossz.
    m_list->setOrderBy(m_list->model()->columns()[column].field);
}

void Tfrm_MunkalapBongeszo::aNyomtatExecute() {
    // Answers 0 and 1 match the two items in the comma-separated list. Any other answer prints
    // nothing.
    switch (AskChoice(0, u"Vizsgálati lelet,Lista"_s, u"Nyomtatás típusa"_s, this)) {
    case 0:
        // With no examination in the list there is no findings sheet to show.
        if (m_list->currentRow() >= 0)
            PrintFindingsSheet(this, m_db, m_list->current(u"munkalap"_s).toInt(), false);
        break;
    case 1:
        PrintPatientExamList(this, m_db, m_patient);
        break;
    default:
        break;
    }
}

void ShowPatientHistory(QWidget* parent, Connection& db, int patient) {
    // Runs modally; the dialog lives on the stack and is destroyed when exec() returns.
    Tfrm_MunkalapBongeszo window(parent, db, patient);
    window.exec();
}
