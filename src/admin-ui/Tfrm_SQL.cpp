/*
 * An SQL console dialog with a highlighting editor and a result grid on two tabs, plus actions to
 * open and save .sql files, run statements, and copy or export the shown result. Running first
 * checks for table mode: a first line starting with "table" opens an editable list of that table.
 * Otherwise text starting with SELECT or SHOW goes to the query list on the grid, and any other
 * text runs as a script split on ";". The grid is shared by m_query and m_table, and shownResult
 * picks whichever one's model it holds. Each query and table opening is recorded with RecordAccess
 * before it runs, and files are read and written as cp1250.
 */
#include "Tfrm_SQL.h"

#include "core/Codec.h"
#include "core/Config.h"
#include "core/Errors.h"
#include "core/PrivateFile.h"
#include "core/TextRoutines.h"
#include "data/Audit.h"
#include "db/QueryHelpers.h"
#include "db/RowEditor.h"
#include "ui/BusyGuard.h"
#include "ui/Messages.h"
#include "ui/TableEditModel.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSaveFile>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Adding the action to the owner keeps its shortcut live anywhere in the window, even when it sits
// on no menu or toolbar.
QAction* makeAction(QWidget* owner, const QString& caption, const QList<QKeySequence>& keys) {
    auto* a = new QAction(caption, owner);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(a);
    return a;
}

// Widths apply only to the model the grid holds when called, so a model set later gets its own
// default widths.
void setAllColumnWidths(QTableView* grid, int width) {
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        grid->setColumnWidth(c, width);
}
} // namespace

// The lambdas connected in makeQueryList read status only when their signals fire, which happens
// after status is created further down.
Tfrm_SQL::Tfrm_SQL(QWidget* parent, Connection& db, ExportResultFunction exportResult)
    : SonoriaDialog(u"frm_SQL"_s, Placement::Bounds, parent), m_db(db), m_export(std::move(exportResult)) {
    setWindowTitle(u"SQL lekérdezés"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(800, 560);

    editor = new QsciScintilla(this);
    auto* lexer = new QsciLexerSQL(editor);
    QFont mono(u"Courier New"_s, 10);
    lexer->setDefaultFont(mono);
    lexer->setFont(mono);
    const QColor green(0x00, 0x80, 0x00), blue(0x00, 0x00, 0xFF), red(0xC0, 0x00, 0x00);
    for (int style : {QsciLexerSQL::Comment, QsciLexerSQL::CommentLine, QsciLexerSQL::CommentDoc,
                      QsciLexerSQL::CommentLineHash})
        lexer->setColor(green, style);
    lexer->setColor(blue, QsciLexerSQL::Number);
    for (int style : {QsciLexerSQL::SingleQuotedString, QsciLexerSQL::DoubleQuotedString})
        lexer->setColor(red, style);
    editor->setLexer(lexer);
    editor->setUtf8(true);
    editor->setMarginType(0, QsciScintilla::NumberMargin);
    editor->setMarginLineNumbers(0, true);
    editor->setMarginWidth(0, u"00000"_s);
    editor->setTabWidth(2);
    editor->setCaretLineVisible(true);
    editor->setCaretLineBackgroundColor(QColor(0xE8, 0xF2, 0xFF));
    editor->setContextMenuPolicy(Qt::ActionsContextMenu);

    grid = new QTableView(this);
    SetUpBrowseGrid(grid);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    makeQueryList();

    pages = new QTabWidget(this);
    pages->addTab(editor, u"SQL"_s);
    pages->addTab(grid, u"Eredmény"_s);

    aUj = makeAction(this, u"Új SQL file"_s, {QKeySequence(Qt::CTRL | Qt::Key_N)});
    aMegnyit = makeAction(this, u"Megnyit"_s, {QKeySequence(Qt::CTRL | Qt::Key_O)});
    aMent = makeAction(this, u"Mentés"_s, {QKeySequence(Qt::CTRL | Qt::Key_S)});
    aExport = makeAction(this, u"Export"_s, {QKeySequence(Qt::CTRL | Qt::Key_E)});
    aMasol = makeAction(this, u"Másol"_s, {QKeySequence(Qt::Key_F3)});
    aMasol->setToolTip(u"Eredmény másolása vágólapra"_s);
    aFuttat =
        makeAction(this, u"Futtat"_s, {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return)});
    aEredmeny = makeAction(this, u"Eredmény"_s, {QKeySequence(Qt::Key_F9)});
    aTab = makeAction(this, u"Tab"_s, {QKeySequence(Qt::CTRL | Qt::Key_Tab)});
    aBezar = makeAction(this, u"Bezár"_s, {});
    // Export and Copy stay disabled until showResultPage enables them for a shown result.
    setResultActions(false);

    connect(aUj, &QAction::triggered, this, [this] { editor->clear(); });
    connect(aMegnyit, &QAction::triggered, this, [this] {
        QDir().mkpath(sqlFolder());
        const QString path =
            QFileDialog::getOpenFileName(this, u"SQL megnyitás"_s, sqlFolder(), u"SQL állományok (*.sql)"_s);
        // openFile throws FileError on an unreadable file, so it is called inside RunGuarded.
        if (!path.isEmpty()) RunGuarded([&] { openFile(path); });
    });
    connect(aMent, &QAction::triggered, this, [this] {
        QDir().mkpath(sqlFolder());
        // The dialog starts at the file last opened or saved, else at the SQL folder.
        QFileDialog dialog(this, u"SQL mentése"_s, m_fileName.isEmpty() ? sqlFolder() : m_fileName,
                           u"SQL file-ok (*.sql)"_s);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(u"sql"_s);
        if (dialog.exec() == QDialog::Accepted)
            RunGuarded([&] { saveFile(dialog.selectedFiles().value(0)); });
    });
    connect(aExport, &QAction::triggered, this, [this] {
        // Export needs both an export function from the caller and an open result list.
        if (m_export && shownResult()) RunGuarded([this] { m_export(this, shownResult()); });
    });
    connect(aMasol, &QAction::triggered, this, [this] { RunGuarded([this] { aMasolExecute(); }); });
    connect(aFuttat, &QAction::triggered, this, [this] { RunGuarded([this] { aFuttatExecute(); }); });
    connect(aEredmeny, &QAction::triggered, this, [this] { RunGuarded([this] { aEredmenyExecute(); }); });
    // Toggles between the two tabs: index 0 gives 1 - 0 = 1, and index 1 gives 0.
    connect(aTab, &QAction::triggered, this, [this] { pages->setCurrentIndex(1 - pages->currentIndex()); });
    connect(aBezar, &QAction::triggered, this, &QDialog::reject);

    auto* menu = new QMenuBar(this);
    QMenu* file = menu->addMenu(u"Fájl"_s);
    file->addActions({aUj, aMegnyit, aMent});
    file->addSeparator();
    file->addAction(aExport);
    file->addSeparator();
    file->addAction(aBezar);
    menu->addMenu(u"SQL"_s)->addAction(aFuttat);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({aUj, aMegnyit, aMent});
    bar->addSeparator();
    bar->addActions({aFuttat, aEredmeny, aMasol, aExport});
    bar->addSeparator();
    bar->addAction(aBezar);
    auto* sep = new QAction(editor);
    sep->setSeparator(true);
    editor->addActions({aFuttat, aEredmeny, sep, aUj, aMegnyit, aMent});
    // The grid's context menu offers only Export; its other actions are reached through the window
    // shortcuts.
    grid->addAction(aExport);

    status = new QStatusBar(this);
    progress = new QProgressBar(this);
    progress->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->addWidget(bar);
    layout->addWidget(pages, 1);
    layout->addWidget(progress);
    layout->addWidget(status);
}

QString Tfrm_SQL::sqlFolder() const {
    return ConfigDirectory() + u"/SQL"_s;
}

void Tfrm_SQL::showEvent(QShowEvent* event) {
    SonoriaDialog::showEvent(event);
    editor->setFocus();
}

// The table list counts only while the grid holds its model; otherwise the query list is used.
// Export and Copy rely on the nullptr returned when that list is not open.
ResultSetModel* Tfrm_SQL::shownResult() const {
    BrowseList* shown = (m_table && grid->model() == m_table->model()) ? m_table : m_query;
    return shown->isOpen() ? shown->model() : nullptr;
}

void Tfrm_SQL::setResultActions(bool enabled) {
    aExport->setEnabled(enabled);
    aMasol->setEnabled(enabled);
}

// This is called by tableMode directly and by the query list's loaded signal, so it runs only once
// rows are in. Every column is set to 64 pixels.
void Tfrm_SQL::showResultPage() {
    pages->setCurrentIndex(1);
    setAllColumnWidths(grid, 64);
    setResultActions(true);
}

// Returns false and does nothing unless the first five characters are "table" in any case. On
// true, the caller must not run the editor text as SQL.
bool Tfrm_SQL::tableMode() {
    const QString firstLine = editor->text(0);
    if (firstLine.left(5).compare(u"table"_s, Qt::CaseInsensitive) != 0) return false;
    QString table = SeparatedPiece(u":", firstLine, 2).trimmed();
    // The name as it stands, a space or a word of SQL in it too; backquotes typed around it are not part of
    // it.
    if (table.size() > 2 && table.startsWith(u'`') && table.endsWith(u'`'))
        table = table.mid(1, table.size() - 2).replace(u"``"_s, u"`"_s);
    // For example, "table: `a``b`" gives the name a`b, while "table:" with nothing after it ends
    // here with a FormatError.
    if (table.isEmpty()) throw FormatError(u"A „table:” után adja meg a tábla nevét."_s);
    // The access is recorded before the table is read, with the typed first line as what was
    // asked.
    RecordAccess(m_db, {QString::fromUtf16(AuditQuery), table, {}, 0, 0, firstLine.trimmed()});
    auto* model = new TableEditModel(m_db, table);
    // Only one table list lives at a time; the previous one is deleted before the new one binds
    // the grid.
    delete m_table;
    m_table = new BrowseList(m_db, grid, {u"SELECT * FROM "_s + QuotedName(table) + u';'}, this, model);
    // The reread is queued so the model finishes handling its own edit before the list reads the
    // rows again.
    connect(model, &TableEditModel::edited, this,
            [this] { QMetaObject::invokeMethod(m_table, &BrowseList::reread, Qt::QueuedConnection); });
    connect(m_table, &BrowseList::currentRowChanged, this,
            [this] { status->showMessage(m_table->positionText()); });
    m_table->open();
    showResultPage();
    return true;
}

void Tfrm_SQL::showQuery(const QString& sql) {
    // A query may show any patient's data: what was asked is recorded before it runs.
    RecordAccess(m_db, {QString::fromUtf16(AuditQuery), {}, {}, 0, 0, sql.simplified()});
    // When the grid shows the table list, that list is deleted and makeQueryList builds a fresh
    // query list on the grid before the query runs.
    if (m_table && grid->model() == m_table->model()) {
        delete m_table;
        m_table = nullptr;
        makeQueryList();
    }
    // The query list is reused: it is closed, given the new text and reopened. The result page
    // shows when its loaded signal fires.
    m_query->close();
    m_query->query().setLines({sql});
    m_query->open();
}

// The list of the result page, wired once: the rows come from the server while the window goes on and
// the result page shows when they are in; the status bar follows the current row.
void Tfrm_SQL::makeQueryList() {
    m_query = new BrowseList(m_db, grid, {}, this);
    m_query->model()->setHighlightedColumn(-1);
    m_query->setErrorHandler([this](const QString& message) { ErrorBox(u"SQL hiba:\n"_s + message, this); });
    connect(m_query, &BrowseList::currentRowChanged, this,
            [this] { status->showMessage(m_query->positionText()); });
    connect(m_query, &BrowseList::loaded, this, &Tfrm_SQL::showResultPage);
}

void Tfrm_SQL::runScript(const QString& script) {
    // The maximum is the number of semicolons, and at least 1, so text with none still gets a
    // determinate bar. For example, "a; b; c" gives 3.
    progress->setMaximum(std::max(1, CountChar(u';', script)));
    progress->setValue(0);
    progress->setVisible(true);
    QString statement;
    int done = 0;
    {
        BusyGuard busy(this);
        for (QChar c : script) {
            // Each statement is the text since the previous ";" including that semicolon, so
            // leading whitespace and newlines go to the server too.
            statement += c;
            if (c != u';') continue;
            // Every ";" ends a statement; what follows the last one is not run.
            BusyGuard::pump();
            try {
                m_db.exec(statement);
            } catch (const SonoriaError& e) {
                progress->setVisible(false);
                QString text = u"SQL hiba:\n"_s + e.message();
                if (done > 0) text += u"\n\nElőtte %1 utasítás lefutott."_s.arg(done);
                status->showMessage(u"%1 utasítás lefutott, a következő hibás."_s.arg(done));
                ErrorBox(text, this);
                return;
            }
            progress->setValue(++done);
            statement.clear();
        }
        progress->setVisible(false);
    }
    // This is checked after the loop, so only text after the last ";" counts. For example, "x; y"
    // leaves " y".
    const bool leftOver = !statement.trimmed().isEmpty();
    status->showMessage(u"%1 utasítás lefutott."_s.arg(done));
    // No semicolon at all means nothing ran, which gets a warning rather than the success message.
    if (done == 0) {
        WarningBox(u"Egy utasítás sem futott le: minden utasítás végére „;” kell."_s, this);
        return;
    }
    QString text = u"SQL futtatás kész.\n%1 utasítás lefutott."_s.arg(done);
    if (leftOver) text += u"\nAz utolsó „;” utáni szöveg nem futott le."_s;
    InfoBox(text, this);
}

QString Tfrm_SQL::textToRun() const {
    // The selection as the editor holds it now: its "has a selection" flag follows only on the next
    // repaint, so text typed over a selection would still count as selected (and empty).
    const QString selected = editor->selectedText();
    return selected.isEmpty() ? editor->text() : selected;
}

// Checking is done on the trimmed, upper-cased text, so " select ..." also goes to the grid. The
// whole text is passed on, even when it holds several statements.
void Tfrm_SQL::aFuttatExecute() {
    if (tableMode()) return;
    const QString text = textToRun().trimmed();
    const QString upper = text.toUpper();
    if (upper.startsWith(u"SELECT"_s) || upper.startsWith(u"SHOW"_s))
        showQuery(text);
    else
        runScript(text);
}

void Tfrm_SQL::aEredmenyExecute() {
    if (tableMode()) return;
    const QString selected = editor->selectedText();
    // Without a selection, only the text before the first ";" is shown. For example, "SELECT 1;
    // SELECT 2;" shows the result of "SELECT 1".
    showQuery(selected.isEmpty() ? editor->text().section(u';', 0, 0) : selected);
}

void Tfrm_SQL::aMasolExecute() {
    ResultSetModel* model = shownResult();
    if (!model) return;
    QStringList lines;
    // Each cell is copied as its display text, so the clipboard matches what the grid shows, not
    // the raw values.
    DataSetToLines(model->result(), lines, [model](qsizetype row, int field) {
        return model->displayTextOfField(static_cast<int>(row), field);
    });
    QGuiApplication::clipboard()->setText(lines.join(u'\n'));
}

void Tfrm_SQL::openFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(u"A(z) „%1” fájl nem olvasható: %2"_s.arg(path, f.errorString()));
    // The whole file is decoded as cp1250, and CRLF becomes LF for the editor. The path is
    // remembered as the next save dialog's start.
    QString text = Codec::cp1250().decode(f.readAll());
    text.replace(u"\r\n"_s, u"\n"_s);
    editor->setText(text);
    m_fileName = path;
}

void Tfrm_SQL::saveFile(const QString& path) {
    QString text = editor->text();
    // CRLF is first turned into LF so existing CRLF is not doubled. For example, "a\r\nb\n"
    // becomes "a\nb\n", then "a\r\nb\r\n".
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\n', u"\r\n"_s);
    // The text is encoded before the file opens, so if EncodeOrThrow throws, the target file is
    // never touched.
    const QByteArray bytes = EncodeOrThrow(Codec::cp1250(), text);
    QSaveFile f(path);
    OpenPrivate(f);
    // QSaveFile replaces the target only on commit, so a short write or a failed commit throws and
    // leaves the old file as it was.
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw FileError(u"A(z) „%1” fájl nem írható: %2"_s.arg(path, f.errorString()));
    m_fileName = path;
}

// The console is modal and lives on the stack, so this call returns only after the window closes.
void ShowSqlConsole(QWidget* parent, Connection& db, ExportResultFunction exportResult) {
    Tfrm_SQL console(parent, db, std::move(exportResult));
    console.exec();
}
