/*
 * Tests the master-data browsers and their editors against a database that SetUpTestSuite opens
 * once through OpenSuite. A table of BrowserCase rows drives the checks shared by the four browser
 * kinds in both browse and pick mode. Other tests call the free Browse* and Edit* routines: each
 * first arms WhenActive with a callback that drives the modal window once it is active, then calls
 * the routine that opens it. Messages land in the fixture's messages record, whose answers list
 * feeds confirmations and whose entries most tests expect empty at the end. Tests that rename a
 * table or add a key restore the schema before asserting.
 */
#include "MasterTestSupport.h"

#include "master/MasterBrowser.h"
#include "master/MasterEditors.h"
#include "ui/LengthLimit.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

using namespace Qt::StringLiterals;

class MasterTest : public MasterFixture {
protected:
    // Runs once before the first test of the suite, as gtest's SetUpTestSuite does, not before
    // each test.
    static void SetUpTestSuite() { OpenSuite(u"master"_s); }
};

// The rules the four browsers share, one row per browser.
struct BrowserCase {
    // Shown by SCOPED_TRACE, and compared with "snippets" to decide whether a text box is
    // expected.
    const char* name;
    // Builds the browser in browse mode (false) or pick mode (true), returned as the base class so
    // one loop checks all four alike.
    std::function<std::unique_ptr<Tfrm_Torzs>(bool pick)> make;
    // caption is the window title, title is the text of the bold lblCim label, and deleteCaption
    // is the text of aTorol; its tooltip is the same for all four.
    QString caption, title, deleteCaption;
    // Header titles in model column order.
    QStringList titles;
    // Whether aFrissit and aKeres are visible; each also decides whether that action appears in
    // the grid's context-menu list.
    bool refresh, searchAction;
    QString status; // rows: current after opening
};

// Builds the rows afresh on each call. The lambdas capture the fixture's connection by reference,
// so they may run only while it lives. Items and patients show refresh; snippets and postal codes
// show search.
static QList<BrowserCase> BrowserCases() {
    auto& db = MasterFixture::db();
    return {
        {"items",
         [&db](bool pick) { return std::unique_ptr<Tfrm_Torzs>(new Tfrm_TorzsTetel(nullptr, db, pick)); },
         u"Tétel választás"_s,
         u"Tételek"_s,
         u"Sor törlése"_s,
         {u"WHO"_s, u"Tétel"_s, u"Ár"_s},
         true,
         false,
         u"4: 1"_s},
        {"snippets",
         [&db](bool pick) { return std::unique_ptr<Tfrm_Torzs>(new Tfrm_TorzsSzotar(nullptr, db, pick)); },
         u"Szótár"_s,
         u"Szótár"_s,
         u"Töröl"_s,
         {u"Cím"_s},
         false,
         true,
         u"4: 1"_s},
        {"postal codes",
         [&db](bool pick) { return std::unique_ptr<Tfrm_Torzs>(new Tfrm_TorzsIrsz(nullptr, db, pick)); },
         u"Irányítószámok"_s,
         u"Irányítószámok"_s,
         u"Töröl"_s,
         {u"Irányítószám"_s, u"Település"_s},
         false,
         true,
         u"4: 1"_s},
        {"patients",
         [&db](bool pick) {
             // Unlike the other three, this constructor also takes a caption, which the row then
             // expects as the window title, and an empty braced argument.
             return std::unique_ptr<Tfrm_Torzs>(
                 new Tfrm_TorzsUgyfel(nullptr, db, pick, u"Ügyfél választás"_s, {}));
         },
         u"Ügyfél választás"_s,
         u"Páciensek"_s,
         u"Sor törlése"_s,
         {u"Páciens neve"_s, u"Kód"_s, u"TAJ szám"_s, u"Telefon"_s, u"Cím"_s},
         true,
         false,
         u"5: 1"_s},
    };
}

// Eight windows in all: four browsers, each opened in browse and in pick mode.
TEST_F(MasterTest, TheFourBrowsersShareOneWindow) {
    for (const BrowserCase& c : BrowserCases()) {
        SCOPED_TRACE(c.name);
        for (bool pick : {false, true}) {
            auto f = c.make(pick);
            f->openList();
            // ASSERT rather than EXPECT: the checks below read the loaded list, so a load failure
            // ends the whole test here.
            ASSERT_TRUE(WaitForLists(f.get()));
            EXPECT_EQ(s(f->windowTitle()), s(c.caption));
            EXPECT_EQ(s(f->findChild<QLabel*>(u"lblCim"_s)->text()), s(c.title));
            EXPECT_TRUE(f->findChild<QLabel*>(u"lblCim"_s)->font().bold());
            QStringList titles;
            // Reads the titles from the model's header data, not from the view, so hidden view
            // sections do not matter.
            for (int i = 0; i < f->list().model()->columnCount(); ++i)
                titles << f->list().model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            EXPECT_EQ(titles, c.titles);
            EXPECT_EQ(s(f->aTorol->text()), s(c.deleteCaption));
            EXPECT_EQ(s(f->aTorol->toolTip()), "Sor törlése");
            EXPECT_EQ(f->aFrissit->isVisible(), c.refresh);
            EXPECT_EQ(f->aKeres->isVisible(), c.searchAction);
            // The accept action is both visible and enabled only in pick mode.
            EXPECT_EQ(f->aElfogad->isVisible(), pick);
            EXPECT_EQ(f->aElfogad->isEnabled(), pick);
            // At opening, column 0 is the highlighted sort column and its cells take
            // HighlightColour; clicking another header moves this.
            EXPECT_EQ(f->list().model()->highlightedColumn(), 0);
            EXPECT_EQ(f->list().model()->background(0, 0), HighlightColour);
            EXPECT_EQ(s(f->statusText()->text()), s(c.status));
            // Only the snippet browser has a text box.
            EXPECT_EQ(f->textBox() != nullptr, c.name == std::string("snippets"));

            // Toolbar: new, edit, delete, separator, accept, close.
            QStringList tools;
            // QWidget::actions lists hidden actions too, so aElfogad is on this list even in
            // browse mode. Refresh and search never appear here. A separator is written as "|".
            for (QAction* a : f->toolBar()->actions())
                tools << (a->isSeparator() ? u"|"_s : a->objectName());
            EXPECT_EQ(s(tools.join(u' ')), "aUj aSzerkeszt aTorol | aElfogad aBezar");
            QStringList menu;
            // Only visible actions count here, so the expected list is built from the flags:
            // aFrissit first, then new, edit, delete, then aKeres, aElfogad in pick mode, and
            // aBezar last.
            for (QAction* a : f->grid()->actions())
                if (a->isVisible()) menu << a->objectName();
            QStringList expected = {u"aUj"_s, u"aSzerkeszt"_s, u"aTorol"_s};
            if (c.refresh) expected.prepend(u"aFrissit"_s);
            if (c.searchAction) expected << u"aKeres"_s;
            if (pick) expected << u"aElfogad"_s;
            expected << u"aBezar"_s;
            EXPECT_EQ(menu, expected);

            // Column widths follow the grid, cut to whole pixels; a column is wider than its share only
            // where the share would cut its codes, dates or numbers (the patients' code at 5 %).
            ShowActive(f.get());
            // A fixed window size gives a known grid width for the share arithmetic below.
            f->resize(777, 500);
            QCoreApplication::processEvents();
            const int w = f->grid()->width();
            const QList<double>& shares = f->description().widthShares;
            // At the laid-out widths no cell value may be cut.
            EXPECT_EQ(CutValues(f->grid()), QStringList());
            for (int i = 0; i < shares.size(); ++i) {
                // The share is truncated to whole pixels. For example, a grid 760 wide with a
                // margin of 20 gives a 5 % column int(740 * 0.05) = 37.
                const int share = static_cast<int>((w - f->description().widthMargin) * shares[i]);
                const int width = f->grid()->columnWidth(i);
                // A column that is not exactly its share must be wider. It is narrowed to its
                // share to prove that something would then be cut, and its width is restored so
                // that later columns are measured in the same layout.
                if (width == share) continue;
                EXPECT_GT(width, share) << i;
                f->grid()->setColumnWidth(i, share);
                EXPECT_NE(CutValues(f->grid()), QStringList()) << i;
                f->grid()->setColumnWidth(i, width);
            }

            // Enter accepts only in pick mode; Esc closes.
            f->grid()->setFocus();
            // In browse mode Return leaves the window open; in pick mode it accepts and closes.
            QTest::keyClick(f->grid(), Qt::Key_Return);
            EXPECT_EQ(f->isVisible(), !pick);
            if (!pick) {
                // Esc closes the browse-mode window with a Rejected result.
                QTest::keyClick(f->grid(), Qt::Key_Escape);
                EXPECT_FALSE(f->isVisible());
                EXPECT_EQ(f->result(), QDialog::Rejected);
            } else {
                EXPECT_EQ(f->result(), QDialog::Accepted);
                // The status "4: 1" shows the current row counted from 1, while acceptedRow counts
                // from 0, so the first row gives 0.
                EXPECT_EQ(f->acceptedRow(), 0);
            }
        }
    }
    // Any message shown across all eight windows fails the test, and the texts are listed in the
    // failure output.
    EXPECT_TRUE(messages.entries.isEmpty()) << s(messages.texts().join(u" | "_s));
}

// The opening routines in pick mode, each accepted three ways and closed once.
TEST_F(MasterTest, PickModeReturnsTheAcceptedRow) {
    // Enter, DoubleClick and Button are three ways to accept; Close is the only one expected to
    // return nothing.
    enum How { Enter, DoubleClick, Button, Close };
    for (How how : {Enter, DoubleClick, Button, Close}) {
        SCOPED_TRACE(int(how));
        // Runs inside the modal browser once it is active. An ASSERT here returns only from this
        // lambda.
        auto drive = [how](QWidget* w) {
            auto* f = qobject_cast<Tfrm_Torzs*>(w);
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowActive(f)); // shortcuts act in the active window
            QTableView* grid = f->grid();
            switch (how) {
            case Enter:
                QTest::keyClick(grid, Qt::Key_Return);
                break;
            case DoubleClick: {
                DoubleClickCurrentRow(grid);
                break;
            }
            case Button:
                // Triggers the action directly instead of going through a key or a mouse click.
                f->aElfogad->trigger();
                break;
            case Close:
                QTest::keyClick(grid, Qt::Key_Escape);
                break;
            }
            // A window the step failed to close is rejected, so that the routine returns and the
            // remaining browsers can still run.
            if (f->isVisible()) {
                ADD_FAILURE() << "still open";
                f->reject();
            }
        };
        // Every way except Close should hand back the current row.
        const bool accepted = how != Close;

        // Armed again before each routine, one callback for each window that opens.
        WhenActive(drive);
        // Opened on item key 3 in pick mode. Accepting returns that key and its name; closing
        // gives key -1 and an empty name.
        const KeyAndName item = BrowseItems(nullptr, tdb->db(), 3, true);
        EXPECT_EQ(item.key, accepted ? 3 : -1);
        EXPECT_EQ(s(item.name), accepted ? "Kontroll" : "");

        WhenActive(drive);
        // Opened with the search text "vese", so the current row is the first match, the "Vese"
        // snippet.
        const SnippetChoice snippet = BrowseSnippets(nullptr, tdb->db(), u"vese"_s, true);
        EXPECT_EQ(s(snippet.title), accepted ? "Vese" : "");
        EXPECT_EQ(s(snippet.text), accepted ? "Mindkét vese ép." : "");

        WhenActive(drive);
        // Opened positioned on the code "6771".
        const PostalCodeChoice code = BrowsePostalCodes(nullptr, tdb->db(), u"6771"_s, true);
        EXPECT_EQ(s(code.code), accepted ? "6771" : "");
        EXPECT_EQ(s(code.city), accepted ? "Szőreg" : "");

        WhenActive(drive);
        // Opened on patient key 4 with the same caption as the BrowserCase row.
        const KeyAndName patient = BrowsePatients(nullptr, tdb->db(), 4, true, u"Ügyfél választás"_s, {});
        EXPECT_EQ(patient.key, accepted ? 4 : -1);
        EXPECT_EQ(s(patient.name), accepted ? "Szabó Éva" : "");
    }
    EXPECT_TRUE(messages.entries.isEmpty()) << s(messages.texts().join(u" | "_s));
}

TEST_F(MasterTest, BrowseModeReturnsNothingAndDoubleClickEdits) {
    // -2 differs from both -1 and any real key, so an editor that never runs is seen.
    int edited = -2;
    MasterDescription d = ItemsDescription();
    // The editor only records the key it was given and returns a null Value.
    d.editor = [&edited](QWidget*, Connection&, const Value& key) {
        edited = key.toInt();
        return Value();
    };
    Tfrm_Torzs f(nullptr, tdb->db(), d, false);
    // Opening with a field and a value makes tetel 2 the current row.
    f.openList(u"tetel"_s, Value::fromInt(2));
    ShowActive(&f);
    // In browse mode a double-click calls the editor with the current key, and the window stays
    // open.
    DoubleClickCurrentRow(f.grid());
    EXPECT_EQ(edited, 2);
    EXPECT_TRUE(f.isVisible());

    // Return does nothing in browse mode and only Esc closes, so BrowseItems gives -1 even though
    // a row was current.
    WhenActive([](QWidget* w) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClick(qobject_cast<Tfrm_Torzs*>(w)->grid(), Qt::Key_Return);
        EXPECT_TRUE(w->isVisible());
        QTest::keyClick(qobject_cast<Tfrm_Torzs*>(w)->grid(), Qt::Key_Escape);
    });
    EXPECT_EQ(BrowseItems(nullptr, tdb->db(), 2, false).key, -1);
}

// An empty list opens no editor and accepts nothing, whatever the browser.
TEST_F(MasterTest, AnEmptyListEditsAndReturnsNothing) {
    for (const BrowserCase& c : BrowserCases()) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // The temporary browser lives until the end of this statement, so its description is
        // copied before the browser is destroyed.
        MasterDescription d = c.make(true)->description();
        // Counts calls; the test requires that it never runs.
        d.editor = [&calls](QWidget*, Connection&, const Value&) {
            ++calls;
            return Value();
        };
        Tfrm_Torzs f(nullptr, tdb->db(), d, true);
        f.openList();
        ShowActive(&f);
        // A search text that matches no row empties the list, and the status becomes "0: 0".
        f.searchBox()->setText(u"nincs ilyen sor"_s);
        EXPECT_EQ(f.list().rowCount(), 0);
        EXPECT_EQ(s(f.statusText()->text()), "0: 0");
        // Edit and delete on an empty list neither call the editor nor ask for a confirmation.
        f.aSzerkeszt->trigger();
        f.aTorol->trigger();
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(messages.entries.isEmpty());
        // Accepting still closes with Accepted, but with row -1 and a null key value.
        f.aElfogad->trigger();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(f.acceptedRow(), -1);
        EXPECT_TRUE(f.acceptedValue(d.table.keyColumn).isNull());
    }
    // The same rule through BrowseItems: "zzz" matches nothing, so accepting returns -1.
    WhenActive([](QWidget* w) {
        auto* f = qobject_cast<Tfrm_Torzs*>(w);
        f->searchBox()->setText(u"zzz"_s);
        f->aElfogad->trigger();
    });
    EXPECT_EQ(BrowseItems(nullptr, tdb->db(), 1, true).key, -1);
}

TEST_F(MasterTest, SearchFiltersAndPositions) {
    Tfrm_TorzsTetel f(nullptr, tdb->db(), true);
    f.openList();
    ShowActive(&f);
    f.grid()->setFocus();
    TypeText(f.grid(), u"K"_s); // the first letter starts the search box, the second goes on in it
    TypeText(f.searchBox(), u"o"_s);
    // The typed capital reaches the box in lower case, as the accented-capital test also shows.
    EXPECT_EQ(s(f.searchBox()->text()), "ko");
    // The second query line holds the filter. The tetel > 0 condition always stays, and the typed
    // text is searched in both who and tetel_nev.
    EXPECT_EQ(s(f.list().query().lines()[1]),
              "WHERE (tetel > 0) AND ((who LIKE '%ko%') OR (tetel_nev LIKE '%ko%'))");
    EXPECT_EQ(f.list().rowCount(), 2);
    EXPECT_EQ(s(f.list().current(u"who"_s).text()), "KO1"); // the first who that begins with the text
    // Two rows, and the current one is the second, counted from 1.
    EXPECT_EQ(s(f.statusText()->text()), "2: 2");

    // Quotes and backslashes stay inside the literal.
    // (A backslash escapes the next letter of the pattern, as typed percent signs are wildcards.)
    for (const auto& [text, rows] : QList<std::pair<QString, int>>{
             {u"O'Brien"_s, 1}, {u"a\\\\b"_s, 1}, {u"a\\b"_s, 0}, {u"'; DROP TABLE tetel; --"_s, 0}}) {
        SCOPED_TRACE(s(text));
        f.searchBox()->setText(text);
        EXPECT_EQ(f.list().rowCount(), rows);
    }
    // The table still holds its four rows, so the typed statement was only searched for.
    EXPECT_EQ(SelectInt(tdb->db(), u"SELECT COUNT(*) FROM tetel;"_s, -1), 4);
    EXPECT_TRUE(messages.entries.isEmpty()) << s(messages.texts().join(u" | "_s));
    f.searchBox()->setText(u"Kontroll"_s);
    // Adding a character the column cannot hold gives exactly one message naming it. The filter
    // stays on "Kontroll", as the row count and the query show.
    f.searchBox()->setText(u"Kontroll €"_s);
    ASSERT_EQ(messages.entries.size(), 1);
    EXPECT_TRUE(messages.last().contains(u"€"_s)) << s(messages.last());
    EXPECT_EQ(f.list().rowCount(), 1);
    EXPECT_TRUE(f.list().query().lines()[1].contains(u"'%Kontroll%'"_s));
    // Cleared so that the focus checks below start with no messages.
    messages.entries.clear();

    // Up and Down in the search box go to the grid; entering the box selects its text.
    f.searchBox()->setText(u"o"_s);
    // Down in the search box moves focus to the grid.
    QTest::keyClick(f.searchBox(), Qt::Key_Down);
    EXPECT_TRUE(f.grid()->hasFocus());
    f.aKeres->trigger(); // not in the items browser
    EXPECT_TRUE(f.grid()->hasFocus());
    // Entering the box by Tab selects all of its text.
    f.searchBox()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(s(f.searchBox()->selectedText()), "o");
    EXPECT_TRUE(messages.entries.isEmpty()) << s(messages.texts().join(u" | "_s));
}

TEST_F(MasterTest, SortByTitleThenSearchPositionsByTheSortField) {
    Tfrm_TorzsUgyfel f(nullptr, tdb->db(), false, u"Páciensek"_s, {});
    f.openList();
    ShowActive(&f);
    // Emits the header's signal directly, as a click would. Column 1 becomes the sort field, its
    // cells take the highlight, and focus moves to the search box.
    f.grid()->horizontalHeader()->sectionClicked(1); // "Kód"
    EXPECT_EQ(s(f.sortField()), "ugyfel");
    EXPECT_EQ(s(f.list().query().lines()[2]), "ORDER BY ugyfel;");
    EXPECT_EQ(f.list().model()->highlightedColumn(), 1);
    EXPECT_EQ(f.list().model()->background(0, 0), QColor());
    EXPECT_TRUE(f.searchBox()->hasFocus());
    EXPECT_EQ(f.list().current(u"ugyfel"_s).toInt(), 1);

    // A number finds its row; a letter filters but cannot position by a number column.
    f.searchBox()->setText(u"3"_s);
    EXPECT_EQ(f.list().current(u"ugyfel"_s).toInt(), 3);
    // A letter only filters, through the name column: the current row falls back to the first, and
    // the sort order stays.
    f.searchBox()->setText(u"a"_s);
    EXPECT_TRUE(f.list().query().lines()[1].contains(u"(ugyfel_nev LIKE '%a%')"_s));
    EXPECT_EQ(f.list().currentRow(), 0);
    EXPECT_EQ(s(f.list().query().lines()[2]), "ORDER BY ugyfel;");

    // The snippet list keeps its order; a click only goes to the search box.
    Tfrm_TorzsSzotar snippets(nullptr, tdb->db(), false);
    snippets.openList();
    ShowActive(&snippets);
    snippets.grid()->setFocus();
    // The snippet list keeps ORDER BY 1 after a header click; the click only moves focus.
    snippets.grid()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(s(snippets.list().query().lines()[2]), "ORDER BY 1;");
    EXPECT_TRUE(snippets.searchBox()->hasFocus());
    snippets.grid()->setFocus();
    // Ctrl+F also moves focus from the grid to the search box.
    QTest::keyClick(snippets.grid(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(snippets.searchBox()->hasFocus());
}

TEST_F(MasterTest, TypingAnAccentedCapitalSearchesInLowerCase) {
    Tfrm_TorzsUgyfel f(nullptr, tdb->db(), true, u"Ügyfél választás"_s, {});
    f.openList();
    ShowActive(&f);
    f.grid()->setFocus();
    // A capital typed in the grid opens the search box with it in lower case, and the cursor after
    // it.
    TypeText(f.grid(), u"Á"_s);
    EXPECT_EQ(s(f.searchBox()->text()), "á");
    EXPECT_EQ(f.searchBox()->cursorPosition(), 1);
    EXPECT_TRUE(f.searchBox()->hasFocus());
    // Counts with the same filter the browser should build: the view's name, TAJ, address and
    // phone columns, without the code.
    const int expected =
        SelectInt(tdb->db(),
                  u"SELECT COUNT(*) FROM vw_ugyfel WHERE (ugyfel > 0) AND ((ugyfel_nev LIKE '%á%') OR "
                  u"(taj LIKE '%á%') OR (irszvaroscim LIKE '%á%') OR (telefon LIKE '%á%'));"_s,
                  -1);
    EXPECT_GT(expected, 0);
    EXPECT_EQ(f.list().rowCount(), expected);
    EXPECT_EQ(s(f.list().current(u"ugyfel_nev"_s).text()), "Ábel Péter");
}

TEST_F(MasterTest, DeleteAsksAndRunsTheMembersStatement) {
    // field both locates the row and picks which widget takes the key; count counts the row about
    // to be deleted.
    struct Case {
        std::function<std::unique_ptr<Tfrm_Torzs>()> make;
        QString field;
        Value key;
        QString count;
    };
    auto& db = tdb->db();
    // Puts patient 2 and item 1 into use on a worksheet before they are deleted.
    ExecSql(db, u"INSERT INTO munkalap (ugyfel, mlaptipus) VALUES (2, 1);"_s);
    ExecSql(db, u"INSERT INTO munkalap_tetel (munkalap, tetel, ar) VALUES (LAST_INSERT_ID(), 1, 100);"_s);
    const QList<Case> cases = {
        // An item in use and a patient with an examination: the schema lets them go.
        {[&db] { return std::unique_ptr<Tfrm_Torzs>(new Tfrm_TorzsTetel(nullptr, db, false)); }, u"tetel"_s,
         Value::fromInt(1), u"SELECT COUNT(*) FROM tetel WHERE tetel = 1;"_s},
        {[&db] { return std::unique_ptr<Tfrm_Torzs>(new Tfrm_TorzsSzotar(nullptr, db, false)); }, u"cim"_s,
         Value::fromText(u"Epe's"_s), u"SELECT COUNT(*) FROM szotar WHERE cim = 'Epe''s';"_s},
        {[&db] { return std::unique_ptr<Tfrm_Torzs>(new Tfrm_TorzsIrsz(nullptr, db, false)); }, u"id"_s,
         Value::fromInt(3), u"SELECT COUNT(*) FROM irsz WHERE id = 3;"_s},
        {[&db] { return std::unique_ptr<Tfrm_Torzs>(new Tfrm_TorzsUgyfel(nullptr, db, false, {}, {})); },
         u"ugyfel"_s, Value::fromInt(2), u"SELECT COUNT(*) FROM ugyfel WHERE ugyfel = 2;"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.field));
        auto f = c.make();
        f->openList(c.field, c.key);
        ShowActive(f.get());
        const qsizetype rows = f->list().rowCount();
        // The first confirmation is answered No, so the row must still be there.
        messages.answers = {false};
        // Ctrl+Del deletes from the search box too, which would otherwise take it for itself.
        QWidget* target = c.field == u"cim"_s ? static_cast<QWidget*>(f->searchBox()) : f->grid();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Delete, Qt::ControlModifier);
        // Exactly one Confirm box with a fixed caption and text.
        ASSERT_EQ(messages.entries.size(), 1);
        EXPECT_EQ(messages.entries[0].kind, MessageKind::Confirm);
        EXPECT_EQ(s(messages.entries[0].caption), "Megerősítés");
        EXPECT_EQ(s(messages.last()), "Valóban töröljem a sort?");
        EXPECT_EQ(SelectInt(db, c.count, -1), 1);
        // This time the answer is Yes: the row leaves the table and the list shrinks by one.
        messages.answers = {true};
        f->aTorol->trigger();
        EXPECT_EQ(SelectInt(db, c.count, -1), 0);
        EXPECT_EQ(f->list().rowCount(), rows - 1);
        // Cleared so that each case counts its messages from zero.
        messages.entries.clear();
    }
    // The patient is gone from the table, not just marked.
    EXPECT_EQ(SelectInt(db, u"SELECT COUNT(*) FROM ugyfel WHERE ugyfel = 2;"_s, -1), 0);

    // A statement the server refuses is told, and the browser goes on.
    Tfrm_TorzsTetel f(nullptr, db, false);
    f.openList();
    // With the table renamed, the delete statement fails. The name is restored before the asserts,
    // so a failing assert cannot leave the schema broken.
    ExecSql(db, u"RENAME TABLE tetel TO tetel_x;"_s);
    f.aTorol->trigger();
    ExecSql(db, u"RENAME TABLE tetel_x TO tetel;"_s);
    // Two messages: the confirmation first, then the error, which names the table.
    ASSERT_EQ(messages.entries.size(), 2);
    EXPECT_EQ(messages.entries[1].kind, MessageKind::GeneralError);
    EXPECT_TRUE(messages.last().contains(u"tetel"_s)) << s(messages.last());
}

TEST_F(MasterTest, NewAndEditedRowsBecomeCurrent) {
    Tfrm_TorzsIrsz f(nullptr, tdb->db(), false);
    f.openList();
    ShowActive(&f);
    // Drives the new-row editor opened by Insert: the typed city is saved with a capital first
    // letter.
    WhenActive([](QWidget* w) {
        auto* e = qobject_cast<Tfrm_TorzsSzerkeszt*>(w);
        ASSERT_NE(e, nullptr);
        e->lineEdit(u"irsz"_s)->setText(u"9999"_s);
        e->lineEdit(u"varos"_s)->setFocus();
        TypeText(e->lineEdit(u"varos"_s), u"zárva"_s);
        e->okButton()->click();
    });
    QTest::keyClick(f.grid(), Qt::Key_Insert);
    EXPECT_EQ(s(f.list().current(u"irsz"_s).text()), "9999");
    EXPECT_EQ(s(f.list().current(u"varos"_s).text()), "Zárva");
    // Five rows now, and the new row is current, shown as the fifth.
    EXPECT_EQ(s(f.statusText()->text()), "5: 5");

    // Makes the row with code 1011 current, so that F2 edits that row.
    f.list().locate(u"irsz"_s, Value::fromText(u"1011"_s));
    WhenActive([](QWidget* w) {
        auto* e = qobject_cast<Tfrm_TorzsSzerkeszt*>(w);
        EXPECT_EQ(s(e->lineEdit(u"irsz"_s)->text()), "1011");
        e->lineEdit(u"irsz"_s)->setText(u"9998"_s);
        e->okButton()->click();
    });
    // Activated again because the editor held the activation.
    ShowActive(&f);
    QTest::keyClick(f.grid(), Qt::Key_F2);
    EXPECT_EQ(s(f.list().current(u"irsz"_s).text()), "9998");
    EXPECT_EQ(s(f.list().current(u"varos"_s).text()), "Budapest");
    // The edited row stays current, at index 3 after the reload.
    EXPECT_EQ(f.list().currentRow(), 3);
    EXPECT_TRUE(messages.entries.isEmpty()) << s(messages.texts().join(u" | "_s));
}

TEST_F(MasterTest, SnippetBrowserShowsTheTextOfTheRow) {
    Tfrm_TorzsSzotar f(nullptr, tdb->db(), true);
    f.openList();
    // The read-only text box follows the current row.
    EXPECT_EQ(s(f.textBox()->toPlainText()), "Epehólyag \\ kő");
    EXPECT_TRUE(f.textBox()->isReadOnly());
    EXPECT_EQ(f.textBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    f.list().setCurrentRow(1);
    EXPECT_EQ(s(f.textBox()->toPlainText()), "Lép ép, a vese mellett.");
    // Opened with a text, the list holds the snippets whose title or text holds it.
    f.setSearchText(u"vese"_s);
    EXPECT_EQ(f.list().rowCount(), 2);
    EXPECT_EQ(s(f.list().current(u"cim"_s).text()), "Vese");
}

// ---- editors ----------------------------------------------------------------------------------------

// A WHO code pasted longer than its column (10): the real box, closed by Enter; the editor goes on.
TEST_F(MasterTest, ItemEditorRefusesACodePastedTooLong) {
    // An empty handler brings back the real message boxes, so nothing is recorded in messages
    // here. RealBox reads the text of the box and how it was closed.
    Messages::setHandler({}); // the real boxes
    QString told;
    WhenActive([&](QWidget* w) {
        auto* e = qobject_cast<Tfrm_TorzsSzerkeszt*>(w);
        ASSERT_NE(e, nullptr);
        QLineEdit* who = e->lineEdit(u"who"_s);
        QTest::mouseClick(who, Qt::LeftButton);
        // Fourteen characters against a limit of 10.
        QApplication::clipboard()->setText(u"36400 és 36401"_s);
        RealBox box;
        PressKey(Qt::Key_V, Qt::ControlModifier);
        // Waits until the box has been closed by a key and focus is back in the who box.
        EXPECT_TRUE(QTest::qWaitFor([&] { return box.closedByKey && who->hasFocus(); }));
        told = box.text;
        // The too-long paste is refused whole, not cut to ten characters.
        EXPECT_EQ(s(who->text()), "");
        QApplication::clipboard()->setText(u"36400"_s);
        PressKey(Qt::Key_V, Qt::ControlModifier);
        // Each Return moves on one box, who to ar and ar to tetel_nev, where the name is typed.
        PressKey(Qt::Key_Return);
        PressKey(Qt::Key_Return);
        TypeIntoFocus(u"Doppler"_s);
        e->okButton()->click();
    });
    // -1 creates a new row. The returned key is above 4, past the items already there.
    const int key = EditItem(nullptr, tdb->db(), -1);
    ASSERT_GT(key, 4);
    EXPECT_TRUE(told.contains(u"legfeljebb 10 karakter"_s)) << s(told);
    EXPECT_EQ(
        s(SelectText(tdb->db(),
                     u"SELECT CONCAT(who, '|', tetel_nev) FROM tetel WHERE tetel = "_s + QString::number(key),
                     {})),
        "36400|Doppler");
}

TEST_F(MasterTest, ItemEditorSavesCapitalizesAndCancels) {
    WhenActive([](QWidget* w) {
        auto* e = qobject_cast<Tfrm_TorzsSzerkeszt*>(w);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(s(e->windowTitle()), "Tétel szerkesztés");
        EXPECT_EQ(s(e->findChild<QTabWidget*>()->tabText(0)), "Általános adatok");
        EXPECT_TRUE(e->lineEdit(u"who"_s)->hasFocus());
        EXPECT_EQ(LengthLimit(e->lineEdit(u"who"_s)), 10);
        EXPECT_EQ(LengthLimit(e->lineEdit(u"tetel_nev"_s)), 100);
        // who is saved in capitals (X99), while the name keeps its lower case.
        TypeText(e->lineEdit(u"who"_s), u"x99"_s);
        QTest::keyClick(e->lineEdit(u"who"_s), Qt::Key_Return);
        EXPECT_TRUE(e->lineEdit(u"ar"_s)->hasFocus());
        // The box that holds focus takes FocusColour as its base colour.
        EXPECT_EQ(e->lineEdit(u"ar"_s)->palette().color(QPalette::Base), FocusColour);
        // Typed with a decimal comma, stored as 1500.5 and shown back as "1500,5".
        TypeText(e->lineEdit(u"ar"_s), u"1500,5"_s);
        QTest::keyClick(e->lineEdit(u"ar"_s), Qt::Key_Return);
        TypeText(e->lineEdit(u"tetel_nev"_s), u"doppler"_s);
        // Ctrl+Enter is no OK here.
        QTest::keyClick(e->lineEdit(u"tetel_nev"_s), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(e->isVisible());
        e->okButton()->click();
    });
    const int key = EditItem(nullptr, tdb->db(), -1);
    ASSERT_GT(key, 4);
    EXPECT_EQ(s(SelectText(tdb->db(),
                           u"SELECT CONCAT(who, '|', tetel_nev, '|', ar) FROM tetel WHERE tetel = "_s +
                               QString::number(key),
                           {})),
              "X99|doppler|1500.5");

    // Cancel leaves the row as it was.
    WhenActive([](QWidget* w) {
        auto* e = qobject_cast<Tfrm_TorzsSzerkeszt*>(w);
        EXPECT_EQ(s(e->lineEdit(u"ar"_s)->text()), "1500,5");
        e->lineEdit(u"tetel_nev"_s)->setText(u"más"_s);
        // Esc cancels: EditItem returns -1 and the stored name is unchanged.
        QTest::keyClick(e->lineEdit(u"tetel_nev"_s), Qt::Key_Escape);
    });
    EXPECT_EQ(EditItem(nullptr, tdb->db(), key), -1);
    EXPECT_EQ(s(LookupName(tdb->db(), key, u"tetel"_s, {})), "doppler");
    EXPECT_TRUE(messages.entries.isEmpty()) << s(messages.texts().join(u" | "_s));
}

// Values the columns cannot hold are refused in the open dialog, with what was typed kept.
TEST_F(MasterTest, EditorsRefuseWhatTheColumnCannotHold) {
    struct Case {
        QString column, text, message;
    };
    // Words, infinity, NaN and an exponent too large for a double are all refused as numbers; the
    // euro sign is refused in the name.
    const QList<Case> cases = {
        {u"ar"_s, u"tizenkettő"_s, u"A(z) „tizenkettő” nem szám."_s},
        {u"ar"_s, u"inf"_s, u"A(z) „inf” nem szám."_s},
        {u"ar"_s, u"nan"_s, u"A(z) „nan” nem szám."_s},
        {u"ar"_s, u"1e999"_s, u"A(z) „1e999” nem szám."_s},
        {u"tetel_nev"_s, u"Ár 5 €"_s, u"€"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.text));
        messages.entries.clear();
        WhenActive([&c, this](QWidget* w) {
            auto* e = qobject_cast<Tfrm_TorzsSzerkeszt*>(w);
            QLineEdit* box = e->lineEdit(c.column);
            // Tabs from the starting focus until the case's box holds focus.
            while (!box->hasFocus())
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Ctrl+A selects the old value, so the typed text replaces it.
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            TypeText(box, c.text);
            QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
            EXPECT_TRUE(e->isVisible()); // no OK by Ctrl+Enter here
            e->okButton()->click();
            // The OK click is refused with exactly one Error, the typed text stays, and Cancel
            // then returns -1.
            EXPECT_TRUE(e->isVisible());
            ASSERT_EQ(messages.entries.size(), 1);
            EXPECT_EQ(messages.entries[0].kind, MessageKind::Error);
            EXPECT_TRUE(messages.last().contains(c.message)) << s(messages.last());
            EXPECT_EQ(s(e->lineEdit(c.column)->text()), s(c.text));
            e->cancelButton()->click();
        });
        EXPECT_EQ(EditItem(nullptr, tdb->db(), 3), -1);
    }
    // After all the refusals, item 3 still has its old name.
    EXPECT_EQ(s(LookupName(tdb->db(), 3, u"tetel"_s, {})), "Kontroll");
}

TEST_F(MasterTest, SnippetEditorCtrlEnterAndARefusedTitle) {
    WhenActive([](QWidget* w) {
        auto* e = qobject_cast<Tfrm_TorzsSzerkeszt*>(w);
        EXPECT_EQ(s(e->windowTitle()), "Szótár");
        EXPECT_TRUE(e->lineEdit(u"cim"_s)->hasFocus());
        TypeText(e->lineEdit(u"cim"_s), u"pajzsmirigy"_s);
        QTest::keyClick(e->lineEdit(u"cim"_s), Qt::Key_Return);
        QPlainTextEdit* text = e->memo(u"szoveg"_s);
        EXPECT_TRUE(text->hasFocus());
        TypeText(text, u"Első sor"_s);
        // In the text, Return breaks the line, and Ctrl+Enter then saves and closes.
        QTest::keyClick(text, Qt::Key_Return); // a new line in the text
        TypeText(text, u"második 'sor'"_s);
        QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    });
    // The title is saved with a capital first letter. The line break is stored as CR LF and shown
    // back as a plain newline.
    EXPECT_EQ(s(EditSnippet(nullptr, tdb->db(), {})), "Pajzsmirigy");
    EXPECT_EQ(s(SelectText(tdb->db(), u"SELECT szoveg FROM szotar WHERE cim = 'Pajzsmirigy';"_s, {})),
              "Első sor\r\nmásodik 'sor'");

    // A title of blanks, then one that exists: each is told in the open dialog with what was typed kept,
    // and the third try saves.
    QStringList told;
    WhenActive([&told, this](QWidget* w) {
        auto* e = qobject_cast<Tfrm_TorzsSzerkeszt*>(w);
        EXPECT_EQ(s(e->memo(u"szoveg"_s)->toPlainText()), "Első sor\nmásodik 'sor'");
        QLineEdit* title = e->lineEdit(u"cim"_s);
        // Blanks count as empty and "Vese" already exists; each is refused with the typed text
        // kept. "Pajzs" saves and closes, which ends the loop.
        for (const QString& typed : {u"   "_s, u"Vese"_s, u"Pajzs"_s}) {
            QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
            TypeText(title, typed);
            QTest::keyClick(title, Qt::Key_Return);
            QTest::keyClick(e->memo(u"szoveg"_s), Qt::Key_Return, Qt::ControlModifier);
            if (!e->isVisible()) break;
            EXPECT_EQ(s(title->text()), s(typed));
            told << messages.last();
        }
    });
    EXPECT_EQ(s(EditSnippet(nullptr, tdb->db(), u"Pajzsmirigy"_s)), "Pajzs");
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(s(told[0]), "A(z) „Cím” mező kitöltése kötelező.");
    EXPECT_TRUE(told[1].startsWith(u"Hibás adat megadás: Ilyen adat már szerepel"_s)) << s(told[1]);
    EXPECT_TRUE(told[1].contains(u"Duplicate entry 'Vese'"_s)) << s(told[1]);
    // The renamed snippet is the only title starting with P, and the "Vese" snippet it collided
    // with is untouched.
    EXPECT_EQ(s(SelectText(tdb->db(),
                           u"SELECT GROUP_CONCAT(cim ORDER BY cim) FROM szotar WHERE cim LIKE 'P%';"_s, {})),
              "Pajzs");
    EXPECT_EQ(s(SelectText(tdb->db(), u"SELECT szoveg FROM szotar WHERE cim = 'Vese';"_s, {})),
              "Mindkét vese ép.");
}

TEST_F(MasterTest, PostalCodeEditorStaysOpenWhenTheServerRefuses) {
    // A unique key makes the server refuse a second 6720, which already exists once.
    ExecSql(tdb->db(), u"ALTER TABLE irsz ADD UNIQUE KEY ux_irsz_teszt (irsz);"_s);
    int tries = 0;
    WhenActive([&tries, this](QWidget* w) {
        auto* e = qobject_cast<Tfrm_TorzsSzerkeszt*>(w);
        EXPECT_EQ(s(e->windowTitle()), "Irányítószám szerkesztés");
        EXPECT_TRUE(e->lineEdit(u"irsz"_s)->hasFocus());
        EXPECT_EQ(LengthLimit(e->lineEdit(u"irsz"_s)), 5);
        TypeText(e->lineEdit(u"irsz"_s), u"6720"_s);
        QTest::keyClick(e->lineEdit(u"irsz"_s), Qt::Key_Return);
        TypeText(e->lineEdit(u"varos"_s), u"szeged"_s);
        // Ctrl+Enter saves in this editor. The city is already capitalised when the server refuses
        // the row.
        QTest::keyClick(e->lineEdit(u"varos"_s), Qt::Key_Return, Qt::ControlModifier);
        ++tries;
        EXPECT_TRUE(e->isVisible());
        ASSERT_EQ(messages.entries.size(), 1);
        EXPECT_EQ(messages.entries[0].kind, MessageKind::Error);
        EXPECT_TRUE(messages.last().startsWith(u"Hibás adat megadás: Ilyen adat már szerepel"_s))
            << s(messages.last());
        EXPECT_TRUE(messages.last().contains(u"Duplicate entry '6720'"_s)) << s(messages.last());
        EXPECT_EQ(s(e->lineEdit(u"varos"_s)->text()), "Szeged");
        e->lineEdit(u"irsz"_s)->setText(u"6729"_s);
        e->okButton()->click();
    });
    // The key is dropped before the asserts, so it never stays in the schema.
    const int key = EditPostalCode(nullptr, tdb->db(), -1);
    ExecSql(tdb->db(), u"ALTER TABLE irsz DROP KEY ux_irsz_teszt;"_s);
    // The callback ran once: the dialog stayed open after the refusal, and the second OK saved
    // 6729.
    EXPECT_EQ(tries, 1);
    ASSERT_GT(key, 0);
    EXPECT_EQ(
        s(SelectText(tdb->db(),
                     u"SELECT CONCAT(irsz, ' ', varos) FROM irsz WHERE id = "_s + QString::number(key), {})),
        "6729 Szeged");
    EXPECT_EQ(SelectInt(tdb->db(), u"SELECT COUNT(*) FROM irsz WHERE irsz = '6720';"_s, -1), 1);
}
