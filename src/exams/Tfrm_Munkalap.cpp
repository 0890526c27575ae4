/*
 * Runs the record dialog of one examination. The dialog has an exam tab with read-only patient
 * fields, editable boxes and a grid of line items, a text tab for findings and opinion, at most
 * one measurement tab chosen by the examination type, and, when the schema allows it, the device
 * panel. Every editable column box is registered in m_bound by boundBox. load fills these boxes
 * from m_row, which reads the tables that TablesForExamination picks for a new or an existing
 * examination. saveRow writes back only the boxes that changed. accept saves and then finishes the
 * examination, while reject discards the row and deletes a new examination. OpenExamination builds
 * the window, creates the row when it is new, calls load and runs the dialog, in that order.
 */
#include "Tfrm_Munkalap.h"

#include "DevicePanel.h"

#include "core/Config.h"
#include "core/Errors.h"
#include "core/TextRoutines.h"
#include "data/Audit.h"
#include "data/Examinations.h"
#include "db/QueryHelpers.h"
#include "reports/layouts/Layouts.h"
#include "ui/Conventions.h"
#include "ui/LengthLimit.h"
#include "ui/Messages.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Pads the number to two digits: 1 gives "m01" and 14 gives "m14".
QString column(int n) {
    return u"m%1"_s.arg(n, 2, 10, QLatin1Char('0'));
}

// One titled group box on the measurement tab, with one labelled box per column.
struct MeasurementGroup {
    QString title;
    QList<std::pair<QString, QString>> boxes; // label, column
};
struct MeasurementTab {
    QString title;
    QList<MeasurementGroup> groups;
};

// The measurement tab of an examination type, each box with its own column; none for the general
// type (1) and any unknown one.
std::optional<MeasurementTab> measurementTab(int type) {
    // Types 2, 3 and 4 have a tab. Columns are numbered from m01 within each type, so the same
    // column name means a different measurement in each type.
    switch (type) {
    case 2:
        return MeasurementTab{
            u"Pajzsmirigy UH"_s,
            {{u"Lebenyméretek (a * b * c)"_s,
              {{u"Bal oldalon"_s, column(1)}, {u"Jobb oldalon"_s, column(2)}, {u"Isthmus"_s, column(3)}}}}};
    case 3:
        return MeasurementTab{u"Nyaki erek"_s,
                              {{u"Sebesség értékek bal oldalon"_s,
                                {{u"ACI"_s, column(1)}, {u"ACE"_s, column(2)}, {u"ACC"_s, column(3)}}},
                               {u"Sebesség értékek jobb oldalon"_s,
                                {{u"ACI"_s, column(4)}, {u"ACE"_s, column(5)}, {u"ACC"_s, column(6)}}},
                               {u"Egyéb"_s, {{u"AV"_s, column(7)}}}}};
    // Seven arteries per side: i = 0 gives AFC at m01 on the left and m08 on the right, and i = 6
    // gives ADP at m07 and m14.
    case 4: {
        const QStringList arteries{u"AFC"_s, u"AFS"_s, u"AP"_s, u"A.peronea"_s, u"ATP"_s, u"ATA"_s, u"ADP"_s};
        MeasurementGroup left{u"Sebesség értékek bal oldalon"_s, {}},
            right{u"Sebesség értékek jobb oldalon"_s, {}};
        for (int i = 0; i < arteries.size(); ++i) {
            left.boxes << std::pair{arteries[i], column(i + 1)};
            right.boxes << std::pair{arteries[i], column(i + 8)};
        }
        return MeasurementTab{u"Alsó végtagi erek"_s, {left, right}};
    }
    default:
        return std::nullopt;
    }
}

// "Sebesség értékek bal oldalon: ACI" for m01 of the neck vessels.
QString measurementLabel(int type, const QString& field) {
    // A field that is not on the type's tab, or a type with no tab, returns the field name
    // unchanged: type 1 with "m01" gives "m01".
    if (const std::optional<MeasurementTab> tab = measurementTab(type))
        for (const MeasurementGroup& g : tab->groups)
            for (const auto& [label, column] : g.boxes)
                if (column == field) return g.title + u": "_s + label;
    return field;
}
} // namespace

// m_row starts on the "munkalap" table; load switches it to the table chosen for a new or an
// existing examination before reading.
Tfrm_Munkalap::Tfrm_Munkalap(QWidget* parent, Connection& db, const ExamScreens& screens, int type)
    : SonoriaDialog(u"frm_Munkalap"_s, Placement::Position, parent), m_db(db), m_screens(screens),
      m_row(db, u"munkalap"_s, u"munkalap"_s) {
    setWindowTitle(u"Vizsgálat rögzítése"_s);
    tabs = new QTabWidget(this);
    tabs->addTab(buildExamTab(), u"Vizsgálat"_s);
    tabs->addTab(buildTextTab(), u"Szöveg, vélemény"_s);
    // Only the type's own measurement tab exists: the tab strip, Ctrl+Tab and the arrow keys reach no
    // other type's boxes, and no box of another type is read or written.
    addMeasurementTab(type);
    // The box lookup returns m_bound.value(field), which is null for a column that has no box on
    // this form. DevicePanel therefore drops the proposals meant for another type's columns.
    if (DevicePanel::Available(db)) {
        devicePanel = new DevicePanel(
            this, db, [this](const QString& field) { return m_bound.value(field); },
            [type](const QString& field) { return measurementLabel(type, field); });
        tabs->addTab(devicePanel, u"A készülék adatai"_s);
    }

    auto* totalBox = new QGroupBox(u"Összesen"_s, this);
    eOsszesen = readOnlyBox();
    eOsszesen->setAlignment(Qt::AlignRight);
    QFont bold = eOsszesen->font();
    bold.setBold(true);
    eOsszesen->setFont(bold);
    (new QHBoxLayout(totalBox))->addWidget(eOsszesen);

    btnOK = new QPushButton(u"OK"_s, this);
    btnMegsem = new QPushButton(u"Mégsem"_s, this);
    btnNyomtat = new QPushButton(u"Nyomtat"_s, this);
    btnElokep = new QPushButton(u"Előkép"_s, this);
    // None of the buttons becomes the default when it takes focus.
    for (QPushButton* b : {btnOK, btnMegsem, btnNyomtat, btnElokep})
        b->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &Tfrm_Munkalap::accept);
    connect(btnMegsem, &QPushButton::clicked, this, &Tfrm_Munkalap::reject);
    connect(btnNyomtat, &QPushButton::clicked, this, [this] { print(true); });
    connect(btnElokep, &QPushButton::clicked, this, [this] { print(false); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(totalBox, 1);
    auto* buttons = new QGridLayout;
    buttons->addWidget(btnNyomtat, 0, 0);
    buttons->addWidget(btnElokep, 0, 1);
    buttons->addWidget(btnOK, 1, 0);
    buttons->addWidget(btnMegsem, 1, 1);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(bottom);

    EnterAsTab(this);
    resize(760, 600);
    // The window keeps the 760 by 600 size set just above and cannot be resized.
    setFixedSize(size());
}

// Painted with the window colour and skipped by focus, so display-only fields look different from
// the ones the user can edit.
QLineEdit* Tfrm_Munkalap::readOnlyBox() {
    auto* e = new QLineEdit(this);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus); // skipped by Tab
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    e->setPalette(p);
    return e;
}

// Registers the box under its column name. load fills it, saveRow writes it back and the device
// panel finds it through this map, so every editable column must be created through boundBox.
QLineEdit* Tfrm_Munkalap::boundBox(const QString& field) {
    auto* e = new QLineEdit(this);
    m_bound.insert(field, e);
    EnterColouring(e);
    return e;
}

QWidget* Tfrm_Munkalap::buildExamTab() {
    auto* page = new QWidget(this);
    auto* exam = new QGroupBox(u"Vizsgálat"_s, page);
    eMunkalap = readOnlyBox();
    eDatum = readOnlyBox();
    eBeteg = readOnlyBox();
    eTaj = readOnlyBox();
    eMegjelent = readOnlyBox();
    ePanasz = boundBox(u"panaszok"_s);
    eTipus = boundBox(u"cim"_s);
    auto* grid = new QGridLayout(exam);
    grid->addWidget(new QLabel(u"Vizsgálat"_s), 0, 0);
    grid->addWidget(eMunkalap, 0, 1);
    grid->addWidget(new QLabel(u"Dátum"_s), 0, 2);
    grid->addWidget(eDatum, 0, 3);
    grid->addWidget(new QLabel(u"Megjelent"_s), 0, 4);
    grid->addWidget(eMegjelent, 0, 5);
    grid->addWidget(new QLabel(u"Beteg neve"_s), 1, 0);
    grid->addWidget(eBeteg, 1, 1, 1, 3);
    grid->addWidget(new QLabel(u"TAJ"_s), 1, 4);
    grid->addWidget(eTaj, 1, 5);
    grid->addWidget(new QLabel(u"Panasz"_s), 2, 0);
    grid->addWidget(ePanasz, 2, 1, 1, 5);
    grid->addWidget(new QLabel(u"Típus"_s), 3, 0);
    grid->addWidget(eTipus, 3, 1, 1, 5);
    // Stays hidden until load finds a last-change text for this examination.
    bModositva = new QPushButton(page);
    bModositva->setFlat(true);
    bModositva->setAutoDefault(false);
    bModositva->setToolTip(u"A vizsgálat korábbi változatai"_s);
    bModositva->hide();
    connect(bModositva, &QPushButton::clicked, this, [this] { RunGuarded([this] { showHistory(); }); });
    grid->addWidget(bModositva, 4, 1, 1, 5, Qt::AlignLeft);

    auto* items = new QGroupBox(u"Végzett vizsgálatok"_s, page);
    auto* bar = new QToolBar(items);
    aUj = new QAction(u"Új tétel"_s, this);
    aSzerkeszt = new QAction(u"Szerkeszt"_s, this);
    aTorol = new QAction(u"Töröl"_s, this);
    aUj->setShortcut(Qt::Key_Insert);
    aSzerkeszt->setShortcut(Qt::Key_F2);
    aTorol->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    for (QAction* a : {aUj, aSzerkeszt, aTorol}) {
        a->setToolTip(a->text());
        a->setShortcutContext(Qt::WindowShortcut); // anywhere in the window, the text editors too
        addAction(a);
        bar->addAction(a);
    }
    connect(aUj, &QAction::triggered, this, [this] { RunGuarded([this] { aUjExecute(); }); });
    connect(aSzerkeszt, &QAction::triggered, this, [this] { RunGuarded([this] { aSzerkesztExecute(); }); });
    connect(aTorol, &QAction::triggered, this, [this] { RunGuarded([this] { aTorolExecute(); }); });
    gridTetel = new QTableView(items);
    SetUpBrowseGrid(gridTetel);
    // Starts with the query for key 0; load swaps in the examination's own query and opens the
    // list.
    m_lines = new BrowseList(m_db, gridTetel, LineItemsQuery(0), this);
    m_lines->model()->setColumns({{u"tetel_nev"_s, u"Tétel"_s, {}, {}},
                                  {u"ar"_s, u"Ár"_s, Beall.formatFt, {}},
                                  {u"who"_s, u"WHO"_s, {}, {}}});
    m_lines->model()->setHighlightedColumn(-1);
    gridTetel->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A double-click edits the row, just as F2 does.
    connect(gridTetel, &QTableView::doubleClicked, this,
            [this] { RunGuarded([this] { aSzerkesztExecute(); }); });
    auto* itemsLayout = new QVBoxLayout(items);
    itemsLayout->addWidget(bar);
    itemsLayout->addWidget(gridTetel);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(exam);
    layout->addWidget(items, 1);
    return page;
}

namespace {
// One-line and multi-line boxes name these operations alike.
template <class Edit> void ApplyEditOperation(Edit* e, Tfrm_Munkalap::EditOperation op) {
    switch (op) {
    case Tfrm_Munkalap::EditOperation::Cut:
        e->cut();
        break;
    case Tfrm_Munkalap::EditOperation::Copy:
        e->copy();
        break;
    case Tfrm_Munkalap::EditOperation::Paste:
        e->paste();
        break;
    case Tfrm_Munkalap::EditOperation::Undo:
        e->undo();
        break;
    case Tfrm_Munkalap::EditOperation::SelectAll:
        e->selectAll();
        break;
    }
}
} // namespace

// When the focus is on neither a line edit nor a plain text editor, the operation does nothing.
void Tfrm_Munkalap::editAction(EditOperation op) {
    // Cut, copy, paste, undo and select all act on whichever box has the focus.
    QWidget* f = focusWidget();
    if (auto* e = qobject_cast<QLineEdit*>(f))
        ApplyEditOperation(e, op);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(f))
        ApplyEditOperation(m, op);
}

QWidget* Tfrm_Munkalap::buildTextTab() {
    auto* page = new QWidget(this);
    auto* bar = new QToolBar(page);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // One toolbar entry per row: caption, shortcut, the operation it runs, and whether a separator
    // follows it.
    struct Edit {
        QString caption;
        QKeySequence key;
        EditOperation op;
        bool separatorAfter;
    };
    const Edit edits[] = {
        {u"Kivág"_s, QKeySequence(Qt::CTRL | Qt::Key_X), EditOperation::Cut, false},
        {u"Másol"_s, QKeySequence(Qt::CTRL | Qt::Key_C), EditOperation::Copy, false},
        {u"Beilleszt"_s, QKeySequence(Qt::CTRL | Qt::Key_V), EditOperation::Paste, true},
        {u"Visszavon"_s, QKeySequence(Qt::CTRL | Qt::Key_Z), EditOperation::Undo, true},
    };
    for (const Edit& e : edits) {
        auto* a = new QAction(e.caption, this);
        a->setShortcut(e.key);
        a->setShortcutContext(Qt::WindowShortcut);
        // op is captured by value, so each action keeps its own operation after the loop ends.
        connect(a, &QAction::triggered, this, [this, op = e.op] { editAction(op); });
        addAction(a);
        bar->addAction(a);
        if (e.separatorAfter) bar->addSeparator();
    }
    aBeszur = new QAction(u"Beszúr"_s, this);
    // Linux desktops take Alt+Space for their window menu (and input methods often Ctrl+Space), so
    // Ctrl+B ("Beszúr") works as well.
    aBeszur->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Space), QKeySequence(Qt::CTRL | Qt::Key_B)});
    aBeszur->setToolTip(u"Beszúr (Alt+Szóköz vagy Ctrl+B)"_s);
    aBeszur->setShortcutContext(Qt::WindowShortcut);
    connect(aBeszur, &QAction::triggered, this, [this] { RunGuarded([this] { aBeszurExecute(); }); });
    addAction(aBeszur);
    bar->addAction(aBeszur);
    // Select all has a shortcut but no toolbar button.
    auto* selectAll = new QAction(u"Mindet kijelöl"_s, this);
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    selectAll->setShortcutContext(Qt::WindowShortcut);
    connect(selectAll, &QAction::triggered, this, [this] { editAction(EditOperation::SelectAll); });
    addAction(selectAll);

    mSzoveg = new TextBox(page);
    mVelemeny = new TextBox(page);
    for (TextBox* m : {mSzoveg, mVelemeny}) {
        // Tab moves to the next field instead of inserting a tab character, and the event filter
        // tracks which of the two editors was focused last.
        m->setTabChangesFocus(true);
        m->installEventFilter(this);
        EnterColouring(m);
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(bar);
    layout->addWidget(new QLabel(u"Szöveg"_s, page));
    layout->addWidget(mSzoveg, 1);
    layout->addWidget(new QLabel(u"Vélemény"_s, page));
    layout->addWidget(mVelemeny, 1);
    // Snippets go into "Szöveg" until the user focuses "Vélemény".
    m_snippetTarget = mSzoveg;
    return page;
}

// Each measurement box is limited to 50 characters here. load tightens the limit to the column's
// own maximum length when the row reports one above zero.
void Tfrm_Munkalap::addMeasurementTab(int type) {
    const std::optional<MeasurementTab> tab = measurementTab(type);
    if (!tab) return;
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);
    for (const MeasurementGroup& g : tab->groups) {
        auto* group = new QGroupBox(g.title, page);
        auto* form = new QFormLayout(group);
        for (const auto& [label, field] : g.boxes) {
            QLineEdit* e = boundBox(field);
            SetLengthLimit(e, 50);
            form->addRow(label, e);
        }
        layout->addWidget(group, 0, Qt::AlignTop);
    }
    layout->addStretch();
    tabs->addTab(page, tab->title);
}

// Remembers the text editor that was focused last, so a snippet chosen from the toolbar or a
// picker still goes there. The event is always passed on.
bool Tfrm_Munkalap::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == mSzoveg || watched == mVelemeny))
        m_snippetTarget = static_cast<QPlainTextEdit*>(watched);
    return SonoriaDialog::eventFilter(watched, event);
}

// Throws a SonoriaError when the row is missing; OpenExamination then deletes a newly created
// examination and passes the error on.
void Tfrm_Munkalap::load(int key, bool newExamination) {
    m_key = key;
    m_new = newExamination;
    m_tables = TablesForExamination(m_db, newExamination);
    m_row.setTable(m_tables.examination);
    if (!m_row.load(key))
        throw SonoriaError(
            u"A(z) %1. vizsgálat nem található; talán egy másik munkaállomás törölte."_s.arg(key));
    m_lines->query().setLines(LineItemsQuery(key));
    m_lines->open();

    // Saving stays possible only below status 3 (no status counts as 0).
    btnOK->setEnabled(VarToInt(m_row.value(u"statusz"_s), 0) < 3);

    const int patient = VarToInt(m_row.value(u"ugyfel"_s), 0);
    eMunkalap->setText(m_row.text(u"munkalap"_s));
    eDatum->setText(QLocale().toString(m_row.value(u"datum"_s).toDate(), QLocale::ShortFormat));
    const ExaminationPatient shown = LoadExaminationPatient(m_db, patient);
    eBeteg->setText(shown.name);
    eTaj->setText(shown.taj);
    eMegjelent->setText(shown.examinations);
    // Each box gets its column's length limit before its text is set.
    for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it) {
        const int length = m_row.maxLength(it.key());
        if (length > 0) SetLengthLimit(it.value(), length);
        it.value()->setText(m_row.text(it.key()));
    }
    showTotal();
    const QString changed = LastChangeText(m_db, u"munkalap"_s, key);
    bModositva->setText(changed);
    bModositva->setVisible(!changed.isEmpty());

    tabs->setCurrentIndex(0);
    // The stored texts are kept as they are, so isEdited can tell later whether the user changed
    // them.
    mSzoveg->setStoredText(m_row.text(u"szoveg"_s));
    mVelemeny->setStoredText(m_row.text(u"velemeny"_s));
    m_snippetTarget = mSzoveg;
    // The device panel is loaded last, after every bound box holds the row's value that
    // showCurrent compares against.
    if (devicePanel) devicePanel->load(key);
}

// A modal read-only window listing the examination's earlier versions; it is rebuilt on each
// click.
void Tfrm_Munkalap::showHistory() {
    QDialog window(this);
    window.setWindowTitle(u"A(z) %1. vizsgálat változatai"_s.arg(m_key));
    window.resize(640, 480);
    auto* text = new QPlainTextEdit(&window);
    text->setObjectName(u"mValtozatok"_s);
    text->setReadOnly(true);
    text->setPlainText(ExamHistoryText(m_db, m_key));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(text);
    layout->addWidget(buttons);
    window.exec();
}

void Tfrm_Munkalap::showTotal() {
    // A missing total shows as 0.
    eOsszesen->setText(FormatFt(VarToFloat(m_row.value(u"ar_ossz"_s), 0)));
}

// Returns false after showing the error, and the dialog stays open. Only a SonoriaError is caught.
bool Tfrm_Munkalap::saveRow() {
    try {
        // A box the user left as it was writes nothing, so the stored text keeps its bytes.
        for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it)
            if (it.value()->text() != m_row.text(it.key()))
                m_row.setText(it.key(), CrLfLineBreaks(it.value()->text()));
        // The findings and opinion texts are written only when the user edited them.
        if (mSzoveg->isEdited()) m_row.setText(u"szoveg"_s, mSzoveg->storedText());
        if (mVelemeny->isEdited()) m_row.setText(u"velemeny"_s, mVelemeny->storedText());
        m_row.post();
        // Saved before printing: a later edit, even one back to the earlier text, is a change again.
        for (TextBox* text : {mSzoveg, mVelemeny})
            text->markStored();
        return true;
    } catch (const SonoriaError& e) {
        // The window stays open with everything typed.
        ErrorBox(e.message(), this);
        return false;
    }
}

// Puts the line items' current sum into ar_ossz on the row. The total is stored only by the next
// saveRow.
void Tfrm_Munkalap::RecomputeTotal() {
    m_row.setDouble(u"ar_ossz"_s, LineItemsTotal(m_db, m_key));
    showTotal();
}

// When no item picker is supplied, or the user picks nothing, no line is added. After saving, the
// grid is reread and the cursor is put on the new line before the total is recomputed.
void Tfrm_Munkalap::aUjExecute() {
    const int item = m_screens.pickItem ? m_screens.pickItem(this, -1) : -1;
    if (item < 0) return;
    const int line = OpenLineItem(this, m_db, -1, m_key, item, m_tables.lines);
    if (line < 0) return;
    m_lines->reread();
    m_lines->locate(u"munkalap_tetel"_s, Value::fromInt(line));
    RecomputeTotal();
}

// The picker opens with the line's current item preselected; picking a different item gives the
// line that item's name and price.
void Tfrm_Munkalap::aSzerkesztExecute() {
    if (m_lines->currentRow() < 0) return; // an empty grid has no line to edit
    const int line = m_lines->current(u"munkalap_tetel"_s).toInt();
    const int item = m_screens.pickItem ? m_screens.pickItem(this, m_lines->current(u"tetel"_s).toInt()) : -1;
    if (item < 0) return;
    const int saved = OpenLineItem(this, m_db, line, m_key, item, m_tables.lines);
    // When another workstation has deleted the line, the grid and the total are refreshed and no
    // row is located.
    if (saved == LineItemGone) {
        m_lines->reread(); // the list as the server has it now
        RecomputeTotal();
        return;
    }
    if (saved < 0) return;
    m_lines->reread();
    m_lines->locate(u"munkalap_tetel"_s, Value::fromInt(line));
    RecomputeTotal();
}

// Does nothing on an empty grid or when the user declines; otherwise it deletes the line from the
// lines table in use and refreshes the grid and the total.
void Tfrm_Munkalap::aTorolExecute() {
    if (m_lines->currentRow() < 0) return;
    if (!ConfirmBox(u"Valóban töröljem a sort?"_s, u"Megerősítés"_s, this)) return;
    DeleteLineItem(m_db, m_lines->current(u"munkalap_tetel"_s).toInt(), m_tables.lines);
    m_lines->reread();
    RecomputeTotal();
}

// The selected text in the target editor becomes the picker's search filter.
void Tfrm_Munkalap::aBeszurExecute() {
    QPlainTextEdit* target = m_snippetTarget;
    const QString selected = target->textCursor().selectedText();
    if (!m_screens.pickSnippet) return;
    const std::optional<QString> text = m_screens.pickSnippet(this, selected);
    if (!text) return;
    target->textCursor().insertText(*text); // replaces the selection, or goes in at the caret
    target->setFocus();
}

void Tfrm_Munkalap::print(bool toPrinter) {
    // The sheet shows what is on the screen: the row is saved with its texts first.
    if (!saveRow()) return;
    // Runs only after a successful save, so the warning describes the texts the sheet will print.
    noteContinuation();
    if (m_screens.printFindings) m_screens.printFindings(this, m_key, toPrinter);
}

// Called once the row is saved: the texts as the sheet will print them.
void Tfrm_Munkalap::noteContinuation() {
    // A row with no sheet type counts as type 1.
    const QStringList texts =
        FindingsContinued(VarToInt(m_row.value(u"mlaptipus"_s), 1), m_row.text(u"panaszok"_s),
                          m_row.text(u"szoveg"_s), m_row.text(u"velemeny"_s));
    // When every text fits on the sheet, no message is shown.
    if (texts.isEmpty()) return;
    InfoBox(u"A leleten nem fér el teljesen: %1. A folytatás külön lapra kerül, a lelet után."_s.arg(
                texts.join(u", "_s)),
            this);
}

// While OK is disabled (status 3 or above), or when saving fails, the dialog stays open. When
// FinishExamination fails, the row has already been saved, but the dialog stays open with the
// error shown.
void Tfrm_Munkalap::accept() {
    if (!btnOK->isEnabled() || !saveRow()) return;
    try {
        FinishExamination(m_db, m_key);
    } catch (const SonoriaError& e) {
        ErrorBox(e.message(), this);
        return;
    }
    noteContinuation();
    // Clears the new flag, so an accepted examination is never treated as abandoned.
    m_new = false;
    SonoriaDialog::accept();
}

// Drops pending changes on the row first. For a new examination, DeleteNewExamination then removes
// what CreateExamination made.
void Tfrm_Munkalap::reject() {
    m_row.cancel();
    if (m_new) {
        // An abandoned new examination leaves nothing behind: its lines go first, then the row.
        RunGuarded([this] { DeleteNewExamination(m_db, m_key); });
        m_new = false;
    }
    SonoriaDialog::reject();
}

// Saves the window's bounds under this dialog's own settings section.
void Tfrm_Munkalap::storePlacement() {
    SaveFormBounds(section(), FormBounds(this));
}

// (-1, -1, t) asks for a patient first, and cancelling returns -1 with nothing created. (-1, p, t)
// creates the row at once, and (k, -1, t) opens k. The window is built before the row is created,
// so a failure while building it leaves nothing behind. Returns the key only when the dialog is
// accepted.
int OpenExamination(QWidget* parent, Connection& db, const ExamScreens& screens, int examination, int patient,
                    int type) {
    const bool isNew = examination < 0;
    if (isNew && patient < 0) {
        patient = screens.pickPatient ? screens.pickPatient(parent) : -1;
        if (patient < 0) return -1;
    }
    Tfrm_Munkalap window(parent, db, screens, type);
    int key = examination;
    if (isNew) {
        key = CreateExamination(db, patient, type);
    }
    try {
        window.load(key, isNew);
    } catch (...) {
        // When a new examination fails to load, its row is deleted and the error is passed on to
        // the caller.
        if (isNew) RunGuarded([&] { DeleteNewExamination(db, key); });
        throw;
    }
    return window.exec() == QDialog::Accepted ? key : -1;
}
