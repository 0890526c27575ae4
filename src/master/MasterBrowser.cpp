/*
 * Shows one database table as a searchable list dialog, configured entirely by a MasterDescription
 * that supplies the table, columns, search and sort fields, width shares and an optional editor
 * callback. The constructor creates the actions and shares them between the toolbar, the grid's
 * context menu and the window's shortcuts. It routes search typing, header clicks and row changes
 * into the BrowseList, which owns the query and the cursor. Callers call openList before exec, and
 * after an accepted pick they read the chosen row through acceptedValue or acceptedDisplayText,
 * which both use the row index saved at accept time. The Browse functions at the end wrap that
 * sequence for items, snippets, postal codes and patients, and return an empty result unless a row
 * was accepted.
 */
#include "MasterBrowser.h"

#include "MasterEditors.h"
#include "core/Codec.h"
#include "core/Config.h"
#include "core/SqlText.h"
#include "core/TextRoutines.h"
#include "data/Patients.h"
#include "ui/Conventions.h"
#include "ui/Messages.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The action is added to the owner with a window-wide shortcut context, so its keys work from the
// search box, the grid and the memo alike. The same object can then sit on the toolbar and in the
// context menu without its shortcut being registered twice. The hint serves as both the tooltip
// and the status tip.
QAction* makeAction(QWidget* owner, const QString& name, const QString& caption, const QString& hint,
                    const QList<QKeySequence>& keys) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(a);
    return a;
}

// A text key as the list holds it (latin2 bytes); NULL for a text the database cannot hold.
Value KeyValue(const QString& text) {
    // A null result lets callers skip locating or rereading, rather than searching the list for a
    // key that cannot match any row.
    return Codec::latin2().canEncode(text) ? Value::fromText(text) : Value();
}
} // namespace

// m_sortField starts at the description's default, so searching before any header click orders by
// that field.
Tfrm_Torzs::Tfrm_Torzs(QWidget* parent, Connection& db, MasterDescription description, bool pickMode)
    : SonoriaDialog(description.section, Placement::Bounds, parent), m_db(db), m_desc(std::move(description)),
      m_pick(pickMode), m_sortField(m_desc.sortField) {
    setWindowTitle(m_desc.caption);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Title panel: the search box at the left, the list's title at the right.
    auto* panel = new QFrame(this);
    panel->setObjectName(u"pnlCim"_s);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(6, 4, 8, 4);
    m_search = new QLineEdit(panel);
    m_search->setObjectName(u"edKeres"_s);
    m_search->setMinimumWidth(160);
    m_search->setPlaceholderText(u"Keresés"_s);
    m_search->setClearButtonEnabled(true);
    auto* title = new QLabel(m_desc.title, panel);
    title->setObjectName(u"lblCim"_s);
    QFont bold;
    bold.setBold(true);
    title->setFont(bold);
    panelLayout->addWidget(m_search);
    panelLayout->addStretch(1);
    panelLayout->addWidget(title);
    layout->addWidget(panel);

    aFrissit = makeAction(this, u"aFrissit"_s, u"Frissítés"_s, u"Frissítés"_s, {Qt::Key_F5});
    aUj = makeAction(this, u"aUj"_s, u"Új sor"_s, u"Új sor"_s, {Qt::Key_Insert});
    aSzerkeszt = makeAction(this, u"aSzerkeszt"_s, u"Szerkeszt"_s, u"Szerkeszt"_s, {Qt::Key_F2});
    aTorol = makeAction(this, u"aTorol"_s, m_desc.deleteCaption, u"Sor törlése"_s,
                        {QKeySequence(Qt::CTRL | Qt::Key_Delete)});
    aKeres = makeAction(this, u"aKeres"_s, u"Kereső"_s, u"Ugrás a keresőbe"_s,
                        {QKeySequence(Qt::CTRL | Qt::Key_F)});
    // Both Return and Enter accept the current row. Outside pick mode the action is hidden and
    // disabled, so these keys then stay with the focused widget.
    aElfogad = makeAction(this, u"aElfogad"_s, u"Elfogad"_s, u"Elfogad"_s, {Qt::Key_Return, Qt::Key_Enter});
    aBezar = makeAction(this, u"aBezar"_s, u"Bezár"_s, u"Bezár"_s, {Qt::Key_Escape});
    // Disabling matters as well as hiding: a disabled action's shortcut does not fire, and
    // eventFilter only lets enabled actions claim keys from the edit boxes.
    aFrissit->setVisible(m_desc.hasRefresh);
    aFrissit->setEnabled(m_desc.hasRefresh);
    aKeres->setVisible(m_desc.hasSearchAction);
    aKeres->setEnabled(m_desc.hasSearchAction);
    aElfogad->setVisible(m_pick);
    aElfogad->setEnabled(m_pick);

    // The handlers that reach the database or an editor run inside RunGuarded; moving focus,
    // accepting and closing are connected directly.
    connect(aFrissit, &QAction::triggered, this, [this] { RunGuarded([this] { aFrissitExecute(); }); });
    connect(aUj, &QAction::triggered, this, [this] { RunGuarded([this] { aUjExecute(); }); });
    connect(aSzerkeszt, &QAction::triggered, this, [this] { RunGuarded([this] { aSzerkesztExecute(); }); });
    connect(aTorol, &QAction::triggered, this, [this] { RunGuarded([this] { aTorolExecute(); }); });
    connect(aKeres, &QAction::triggered, this, [this] { m_search->setFocus(Qt::ShortcutFocusReason); });
    connect(aElfogad, &QAction::triggered, this, [this] { aElfogadExecute(); });
    connect(aBezar, &QAction::triggered, this, &QDialog::reject);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(u"ToolBar1"_s);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->addAction(aUj);
    m_toolBar->addAction(aSzerkeszt);
    m_toolBar->addAction(aTorol);
    m_toolBar->addSeparator();
    // aElfogad is always placed on the toolbar, but the setVisible call above hides it outside
    // pick mode.
    m_toolBar->addAction(aElfogad);
    m_toolBar->addAction(aBezar);
    layout->addWidget(m_toolBar);

    m_grid = new QTableView(this);
    m_grid->setObjectName(u"DBGrid1"_s);
    SetUpBrowseGrid(m_grid);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The context menu offers all seven actions, including refresh and search, which are not on
    // the toolbar.
    m_grid->addActions({aFrissit, aUj, aSzerkeszt, aTorol, aKeres, aElfogad, aBezar});
    layout->addWidget(m_grid, 1);

    // The key column set here is what current() and locate() use to read and find the row that
    // editRow and aTorolExecute work on.
    m_list = new BrowseList(db, m_grid, m_desc.table.listLines(), this);
    m_list->setKeyColumn(m_desc.table.keyColumn);
    m_list->model()->setColumns(m_desc.columns);
    // Every description in this file puts its sortField in column 0, so the first column is marked
    // as the sort column at start.
    m_list->model()->setHighlightedColumn(0);
    HighlightSortColumn(m_grid, 0);

    // The read-only memo exists only when the description names a text field (the snippets list);
    // rowChanged fills it. Click-only focus keeps it out of the Tab order.
    if (!m_desc.textField.isEmpty()) {
        m_text = new QPlainTextEdit(this);
        m_text->setObjectName(u"DBMemo1"_s);
        m_text->setReadOnly(true);
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_text->setFixedHeight(110);
        m_text->setFocusPolicy(Qt::ClickFocus);
        layout->addWidget(m_text);
    }

    auto* status = new QStatusBar(this);
    status->setObjectName(u"StatusBar1"_s);
    status->setSizeGripEnabled(false);
    m_status = new QLabel(status);
    m_status->setObjectName(u"lblPozicio"_s);
    m_status->setMinimumWidth(90);
    status->addWidget(m_status);
    layout->addWidget(status);

    TypeToSearch(m_grid, m_search);
    // The filters let eventFilter see key overrides on each of these widgets, focus entering the
    // search box and resizes of the grid.
    for (QWidget* w : {static_cast<QWidget*>(m_search), static_cast<QWidget*>(m_grid)})
        w->installEventFilter(this);
    if (m_text) m_text->installEventFilter(this);

    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { RunGuarded([this, text] { searchChanged(text); }); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { titleClicked(column); }); });
    // A double-click goes through the same actions as the keyboard: it picks the row in pick mode
    // and opens the editor otherwise.
    connect(m_grid, &QTableView::doubleClicked, this, [this] {
        if (m_pick)
            aElfogad->trigger();
        else
            aSzerkeszt->trigger();
    });
    connect(m_list, &BrowseList::currentRowChanged, this, &Tfrm_Torzs::rowChanged);

    // Lists with more than three columns open wider: the five-column patients list starts 1000
    // pixels wide, and the two-column postal codes list starts 600 wide.
    resize(m_desc.columns.size() > 3 ? 1000 : 600, 480);
    m_grid->setFocus();
}

bool Tfrm_Torzs::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The window's shortcuts win over the keys an edit box would take for itself (Ctrl+Del).
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (QAction* a : actions())
            if (a->isEnabled() && a->shortcuts().contains(pressed)) {
                // Ignoring the override and returning true keeps the focused widget from claiming
                // the key, so Qt fires the matching window action instead of, for example, the
                // line edit's own Ctrl+Del handling.
                event->ignore();
                return true;
            }
        break;
    }
    case QEvent::FocusIn:
        // Selecting the whole text when focus arrives means the next letter typed replaces the
        // previous search instead of extending it.
        if (watched == m_search) m_search->selectAll();
        break;
    case QEvent::Resize:
        // The column widths are recomputed from the description's shares and margin on every grid
        // resize, so the columns keep their proportions as the window grows or shrinks.
        if (watched == m_grid)
            ApplyWidthShares(m_grid, m_desc.widthShares, m_desc.widthMargin, WidthRounding::Truncate);
        break;
    default:
        break;
    }
    return SonoriaDialog::eventFilter(watched, event);
}

// The list is positioned only when both a field and a non-null key are given. rowChanged is then
// called directly, so the status label and the memo match the starting row.
void Tfrm_Torzs::openList(const QString& field, const Value& key) {
    m_list->open();
    if (!field.isEmpty() && !key.isNull()) m_list->locate(field, key);
    rowChanged();
}

void Tfrm_Torzs::setSearchText(const QString& text) {
    // Setting the text emits textChanged, which runs searchChanged, so a preset search filters the
    // list exactly as typing it would.
    m_search->setText(text);
}

// The filter is the table's base condition plus a LIKE over every search field. The cursor is
// positioned by the clicked sort field only when the list is sortable; the snippets list always
// positions by its default field.
void Tfrm_Torzs::searchChanged(const QString& text) {
    EncodeOrThrow(Codec::latin2(), text); // a letter the database cannot hold is told; the list stays
    // A text that cannot begin the sort field (a letter in a number column) leaves the cursor alone.
    m_list->setWhereStartingWith(m_desc.table.baseCondition + LikeFilter(m_desc.searchFields, text),
                                 m_desc.sortable ? m_sortField : m_desc.sortField, text);
}

void Tfrm_Torzs::titleClicked(int column) {
    // The bounds check ignores header sections beyond the described columns. Focus returns to the
    // search box even when the sort does not change, for example in the unsortable snippets list.
    if (m_desc.sortable && column >= 0 && column < m_desc.columns.size()) {
        m_sortField = m_desc.columns[column].field;
        m_list->setOrderBy(m_sortField);
        HighlightSortColumn(m_grid, column);
    }
    m_search->setFocus(Qt::OtherFocusReason);
}

void Tfrm_Torzs::rowChanged() {
    // positionText comes from the BrowseList. The memo shows the current row's text field, and
    // only the snippets list has one.
    m_status->setText(m_list->positionText());
    if (m_text) m_text->setPlainText(m_list->current(m_desc.textField).text());
}

void Tfrm_Torzs::aFrissitExecute() {
    m_list->reread();
}

// The editor returns the saved key, or null when it was cancelled. After a save the list is reread
// and moved to the saved row, so a newly inserted row becomes current. Without an editor (the
// patients list opened without a patientEditor) insert and edit do nothing.
void Tfrm_Torzs::editRow(const Value& key) {
    if (!m_desc.editor) return;
    const Value saved = m_desc.editor(this, m_db, key);
    if (saved.isNull()) return;
    m_list->reread();
    m_list->locate(m_desc.table.keyColumn, saved);
}

void Tfrm_Torzs::aUjExecute() {
    editRow(Value());
}

void Tfrm_Torzs::aSzerkesztExecute() {
    // Only a row of the list is ever edited; an empty list has none.
    if (m_list->currentRow() < 0) return;
    const Value key = m_list->current(m_desc.table.keyColumn);
    // A row without a key value cannot be loaded by an editor, so nothing is opened for it.
    if (key.isNull()) return;
    editRow(key);
}

void Tfrm_Torzs::aTorolExecute() {
    if (m_list->currentRow() < 0) return;
    const Value key = m_list->current(m_desc.table.keyColumn);
    // The user must confirm before DeleteListedRow runs. The list is reread afterwards so the
    // deleted row disappears.
    if (!ConfirmBox(u"Valóban töröljem a sort?"_s, u"Megerősítés"_s, this)) return;
    DeleteListedRow(m_db, m_desc.table, key);
    m_list->reread();
}

void Tfrm_Torzs::aElfogadExecute() {
    // This repeats the pick-mode check, so no path can accept a dialog that was opened only for
    // browsing.
    if (!m_pick) return;
    // The row index is stored rather than its values. acceptedValue and acceptedDisplayText read
    // the model at this index after exec returns, and an empty list gives -1, which makes both
    // return empty values.
    m_acceptedRow = m_list->currentRow();
    accept();
}

Value Tfrm_Torzs::acceptedValue(const QString& field) const {
    return m_acceptedRow < 0 ? Value() : m_list->model()->value(m_acceptedRow, field);
}

QString Tfrm_Torzs::acceptedDisplayText(const QString& field) const {
    if (m_acceptedRow < 0) return {};
    ResultSetModel* m = m_list->model();
    // This returns the text as the model formats it for display, found through the column index of
    // the field in the result, rather than the raw stored value.
    return m->displayTextOfField(m_acceptedRow, m->result().columnIndex(field));
}

// ---------------------------------------------------------------------------------------------------

MasterDescription ItemsDescription() {
    // The price column is formatted with Beall.formatFt. The editor adapter turns a null key into
    // -1 (a new item) and turns a negative result back into null, which tells editRow that nothing
    // was saved.
    MasterDescription d;
    d.section = u"frm_TorzsTetel"_s;
    d.caption = u"Tétel választás"_s;
    d.title = u"Tételek"_s;
    d.table = ItemsTable();
    d.sortField = u"who"_s;
    d.searchFields = u"who;tetel_nev"_s;
    d.columns = {{u"who"_s, u"WHO"_s, {}, {}},
                 {u"tetel_nev"_s, u"Tétel"_s, {}, {}},
                 {u"ar"_s, u"Ár"_s, Beall.formatFt, {}}};
    d.widthShares = {0.25, 0.55, 0.20};
    d.widthMargin = 40;
    d.deleteCaption = u"Sor törlése"_s;
    d.hasRefresh = true;
    d.editor = [](QWidget* parent, Connection& db, const Value& key) {
        const int saved = EditItem(parent, db, key.isNull() ? -1 : key.toInt());
        return saved < 0 ? Value() : Value::fromInt(saved);
    };
    return d;
}

MasterDescription SnippetsDescription() {
    MasterDescription d;
    d.section = u"frm_TorzsSzotar"_s;
    d.caption = u"Szótár"_s;
    d.title = u"Szótár"_s;
    d.table = SnippetsTable();
    d.sortField = u"cim"_s;
    // Header clicks leave the order alone here; searchChanged and titleClicked both fall back to
    // sortField.
    d.sortable = false;
    d.searchFields = u"cim;szoveg"_s;
    d.columns = {{u"cim"_s, u"Cím"_s, {}, {}}};
    d.widthShares = {1.0};
    d.widthMargin = 44;
    d.deleteCaption = u"Töröl"_s;
    d.hasSearchAction = true;
    d.textField = u"szoveg"_s;
    // Snippets are keyed by their title text. An empty result means the edit was cancelled, and
    // KeyValue also yields null for a title that latin2 cannot encode, so in both cases the list
    // is not reread.
    d.editor = [](QWidget* parent, Connection& db, const Value& key) {
        const QString saved = EditSnippet(parent, db, key.text());
        return saved.isEmpty() ? Value() : KeyValue(saved);
    };
    return d;
}

MasterDescription PostalCodesDescription() {
    MasterDescription d;
    d.section = u"frm_TorzsIrsz"_s;
    d.caption = u"Irányítószámok"_s;
    d.title = u"Irányítószámok"_s;
    d.table = PostalCodesTable();
    d.sortField = u"irsz"_s;
    d.searchFields = u"irsz;varos"_s;
    d.columns = {{u"irsz"_s, u"Irányítószám"_s, {}, {}}, {u"varos"_s, u"Település"_s, {}, {}}};
    d.widthShares = {0.25, 0.75};
    d.widthMargin = 40;
    d.deleteCaption = u"Töröl"_s;
    d.hasSearchAction = true;
    d.editor = [](QWidget* parent, Connection& db, const Value& key) {
        const int saved = EditPostalCode(parent, db, key.isNull() ? -1 : key.toInt());
        return saved < 0 ? Value() : Value::fromInt(saved);
    };
    return d;
}

// No caption is set here; the Tfrm_TorzsUgyfel constructor sets the window title from its own
// caption parameter. The code column uses the 00000 format.
MasterDescription PatientsDescription(PatientOpener patientEditor) {
    MasterDescription d;
    d.section = u"frm_TorzsUgyfel"_s;
    d.title = u"Páciensek"_s;
    d.table = PatientsTable();
    d.sortField = u"ugyfel_nev"_s;
    d.searchFields = u"ugyfel_nev;taj;irszvaroscim;telefon"_s;
    d.columns = {{u"ugyfel_nev"_s, u"Páciens neve"_s, {}, {}},
                 {u"ugyfel"_s, u"Kód"_s, u"00000"_s, {}},
                 {u"taj"_s, u"TAJ szám"_s, {}, {}},
                 {u"telefon"_s, u"Telefon"_s, {}, {}},
                 {u"irszvaroscim"_s, u"Cím"_s, {}, {}}};
    d.widthShares = {0.25, 0.05, 0.20, 0.20, 0.30};
    d.widthMargin = 40;
    d.deleteCaption = u"Sor törlése"_s;
    d.hasRefresh = true;
    // Without an opener, d.editor stays empty and editRow returns at once, so insert and edit do
    // nothing in this list.
    if (patientEditor)
        d.editor = [patientEditor](QWidget* parent, Connection& db, const Value& key) {
            const int saved = patientEditor(parent, db, key.isNull() ? -1 : key.toInt());
            return saved < 0 ? Value() : Value::fromInt(saved);
        };
    return d;
}

Tfrm_TorzsTetel::Tfrm_TorzsTetel(QWidget* parent, Connection& db, bool pickMode)
    : Tfrm_Torzs(parent, db, ItemsDescription(), pickMode) {}
Tfrm_TorzsSzotar::Tfrm_TorzsSzotar(QWidget* parent, Connection& db, bool pickMode)
    : Tfrm_Torzs(parent, db, SnippetsDescription(), pickMode) {}
Tfrm_TorzsIrsz::Tfrm_TorzsIrsz(QWidget* parent, Connection& db, bool pickMode)
    : Tfrm_Torzs(parent, db, PostalCodesDescription(), pickMode) {}
Tfrm_TorzsUgyfel::Tfrm_TorzsUgyfel(QWidget* parent, Connection& db, bool pickMode, const QString& caption,
                                   PatientOpener patientEditor)
    : Tfrm_Torzs(parent, db, PatientsDescription(std::move(patientEditor)), pickMode) {
    setWindowTitle(caption);
}

// ---------------------------------------------------------------------------------------------------

KeyAndName BrowseItems(QWidget* parent, Connection& db, int key, bool pickMode) {
    Tfrm_TorzsTetel f(parent, db, pickMode);
    // A negative key opens the list without locating any row.
    f.openList(u"tetel"_s, key >= 0 ? Value::fromInt(key) : Value());
    // A rejected dialog and an accepted dialog with no current row both return a default
    // KeyAndName.
    if (f.exec() != QDialog::Accepted || f.acceptedRow() < 0) return {};
    return {f.acceptedValue(u"tetel"_s).toInt(), f.acceptedValue(u"tetel_nev"_s).text()};
}

SnippetChoice BrowseSnippets(QWidget* parent, Connection& db, const QString& searchText, bool pickMode) {
    Tfrm_TorzsSzotar f(parent, db, pickMode);
    f.openList();
    // The search text is set after openList so that the filter it triggers applies to an opened
    // list.
    if (!searchText.isEmpty()) f.setSearchText(searchText);
    if (f.exec() != QDialog::Accepted || f.acceptedRow() < 0) return {};
    return {f.acceptedValue(u"cim"_s).text(), f.acceptedValue(u"szoveg"_s).text()};
}

PostalCodeChoice BrowsePostalCodes(QWidget* parent, Connection& db, const QString& code, bool pickMode) {
    Tfrm_TorzsIrsz f(parent, db, pickMode);
    f.openList(u"irsz"_s, code.isEmpty() ? Value() : KeyValue(code));
    if (f.exec() != QDialog::Accepted || f.acceptedRow() < 0) return {};
    // The code comes back as its stored text, and the city as the list displays it.
    return {f.acceptedValue(u"irsz"_s).text(), f.acceptedDisplayText(u"varos"_s)};
}

KeyAndName BrowsePatients(QWidget* parent, Connection& db, int key, bool pickMode, const QString& caption,
                          PatientOpener patientEditor) {
    Tfrm_TorzsUgyfel f(parent, db, pickMode, caption, std::move(patientEditor));
    f.openList(u"ugyfel"_s, key >= 0 ? Value::fromInt(key) : Value());
    if (f.exec() != QDialog::Accepted || f.acceptedRow() < 0) return {};
    return {f.acceptedValue(u"ugyfel"_s).toInt(), f.acceptedValue(u"ugyfel_nev"_s).text()};
}
