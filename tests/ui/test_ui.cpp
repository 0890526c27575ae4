/*
 * Screen tests of the user-interface conventions, run against a throwaway database named ui that
 * holds one four-row latin2 table. They cover browse-list formatting, locating and re-reading;
 * type-to-search, first-letter capitals and focus colouring; Enter as Tab; errors reaching the
 * general report; the input dialog; and the Hungarian button texts of Qt's own dialogs. The suite
 * creates the application and the database once. Each test gets a fresh MessageRecorder, so
 * message boxes are recorded unless a test clears the handler or uses a RealBox. Modal dialogs are
 * driven by callbacks queued with WhenModalShown before the blocking call that opens them.
 */
#include "core/Config.h"
#include "core/Errors.h"
#include "support/ModelCheck.h"
#include "support/TestDatabase.h"
#include "support/UiTest.h"
#include "ui/BrowseList.h"
#include "ui/Conventions.h"
#include "ui/Messages.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// With std::string on both sides, gtest prints a failed comparison as readable text.
static std::string s(const QString& q) {
    return q.toStdString();
}

class UiTest : public ::testing::Test {
protected:
    // Shared by every test of the suite: created before the first test and deleted after the last.
    static inline TestDatabase* tdb = nullptr;
    static void SetUpTestSuite() {
        // The application must exist before any widget is made.
        TestApplication();
        tdb = new TestDatabase(u"ui"_s, TestDatabase::Empty);
        tdb->db().exec(
            u"CREATE TABLE p (id INT PRIMARY KEY, nev VARCHAR(30), ar DOUBLE, d DATE) DEFAULT CHARSET=latin2;"_s);
        tdb->db().exec(u"INSERT INTO p VALUES (1, 'Álmos', 1234.5, '2024-03-05'), (2, 'béla', NULL, NULL), "
                       u"(3, 'Csaba', 12, '2023-12-31'), (4, 'Dénes', 0, '2024-01-01');"_s);
    }
    static void TearDownTestSuite() { delete tdb; }
    // Constructed before each test body, so every message of a test is recorded; its destructor
    // clears the handler.
    MessageRecorder messages;
};

TEST_F(UiTest, ModelFormatsLocatesAndPassesTheTester) {
    QTableView grid;
    // The select, where and order parts are given separately, so the where part can later be
    // replaced through setWhere or replaceWhere.
    BrowseList list(tdb->db(), &grid, {u"SELECT * FROM p"_s, u"WHERE id > 0"_s, u"ORDER BY id;"_s});
    // Each column gives field, header, display format and a fourth entry left empty here; "00000"
    // pads the key to five digits, and "### ### ##0" groups thousands with spaces and rounds, so
    // 1234.5 shows as 1 235.
    list.model()->setColumns({{u"nev"_s, u"Név"_s, {}, {}},
                              {u"id"_s, u"Kód"_s, u"00000"_s, {}},
                              {u"ar"_s, u"Ár"_s, u"### ### ##0"_s, {}},
                              {u"d"_s, u"Dátum"_s, {}, {}}});
    const auto tester = CheckModel(list.model());
    list.open();
    ResultSetModel* m = list.model();
    // The expected dates come from the Hungarian locale's short format instead of being written
    // out.
    const auto date = [](int y, int mo, int d) {
        return QLocale(QLocale::Hungarian).toString(QDate(y, mo, d), QLocale::ShortFormat);
    };
    EXPECT_EQ(s(ModelText(m)),
              s(u"Név | Kód | Ár | Dátum\n"
                u"Álmos | 00001 |  1 235 | %1\n"
                u"béla | 00002 |  | \n"
                u"Csaba | 00003 |   12 | %2\n"
                u"Dénes | 00004 |   0 | %3\n"_s.arg(date(2024, 3, 5), date(2023, 12, 31), date(2024, 1, 1))));
    // Numeric columns align right; only the right bit is compared, so the vertical alignment can
    // be anything.
    EXPECT_EQ(m->data(m->index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_EQ(m->background(0, 0), HighlightColour);
    // The match ignores case across accented letters: "BÉ" finds "béla" on row 1 (rows count from
    // 0).
    EXPECT_EQ(list.model()->firstRowStartingWith(u"nev"_s, u"BÉ"_s), 1);
    EXPECT_EQ(list.model()->firstRowStartingWith(u"id"_s, u"abc"_s), -1);
    // The raw value is searched, not the padded text: "3" finds key 3 on row 2 although it shows
    // as 00003.
    EXPECT_EQ(list.model()->firstRowStartingWith(u"id"_s, u"3"_s), 2);
    EXPECT_TRUE(list.locate(u"id"_s, Value::fromInt(4)));
    // After locating key 4, the cursor is on the fourth of four rows.
    EXPECT_EQ(s(list.positionText()), "4: 4");
    EXPECT_FALSE(list.locate(u"id"_s, Value::fromInt(99)));
    // A failed locate leaves the cursor where it was, on the last row.
    EXPECT_EQ(list.currentRow(), 3);

    // A re-read keeps the row number, or takes the last row when the list became shorter.
    list.setCurrentRow(2);
    list.reread();
    EXPECT_EQ(list.currentRow(), 2);
    list.setWhere(u"id < 3"_s);
    // A new condition through setWhere puts the cursor on the first row, even though two rows
    // remain.
    EXPECT_EQ(list.currentRow(), 0);
    list.setCurrentRow(1);
    // replaceWhere only changes the query; the reread that follows keeps row 1 if it can, and a
    // one-row list falls back to row 0.
    list.query().replaceWhere(u"id < 2"_s);
    list.reread();
    EXPECT_EQ(list.currentRow(), 0);
    list.setWhere(u"id < 0"_s);
    // An empty result leaves no current row and a position of 0 of 0.
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_EQ(s(list.positionText()), "0: 0");
}

TEST_F(UiTest, TypeToSearchCapitalizeAndColouring) {
    QWidget w;
    auto* search = new QLineEdit(&w);
    auto* grid = new QTableView(&w);
    auto* name = new QLineEdit(&w);
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(search);
    layout->addWidget(grid);
    layout->addWidget(name);
    TypeToSearch(grid, search);
    CapitalizeFirstKey({name});
    EnterColouring({name});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    grid->setFocus();
    // A letter typed into the grid moves to the search field in lower case: "Á" arrives as "á".
    TypeText(grid, u"Á"_s);
    EXPECT_EQ(s(search->text()), "á");
    EXPECT_TRUE(search->hasFocus());
    // Down in the search field hands the focus back to the grid.
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_TRUE(grid->hasFocus());
    grid->setFocus();
    TypeText(grid, u"%"_s);
    EXPECT_EQ(s(search->text()), "á"); // only digits and letters start the search

    name->setFocus();
    // The focused field's base colour becomes FocusColour and goes back to normal when the focus
    // leaves.
    EXPECT_EQ(name->palette().color(QPalette::Base), FocusColour);
    TypeText(name, u"kovács"_s);
    // The first key typed into an empty field is capitalised: "kovács" becomes "Kovács".
    EXPECT_EQ(s(name->text()), "Kovács");
    name->clear();
    TypeText(name, u"ádám"_s);
    // When the first letter is accented, as in "ádám", it stays lower case.
    EXPECT_EQ(s(name->text()), "ádám");
    search->setFocus();
    EXPECT_NE(name->palette().color(QPalette::Base), FocusColour);
}

TEST_F(UiTest, EnterMovesOnAndCtrlEnterAccepts) {
    QDialog d;
    auto* a = new QLineEdit(&d);
    auto* memo = new QPlainTextEdit(&d);
    auto* b = new QLineEdit(&d);
    auto* ok = new QPushButton(u"OK"_s, &d);
    auto* layout = new QVBoxLayout(&d);
    for (QWidget* x : {static_cast<QWidget*>(a), static_cast<QWidget*>(memo), static_cast<QWidget*>(b),
                       static_cast<QWidget*>(ok)})
        layout->addWidget(x);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    // With ok as the accepting button, Return moves to the next field except in the multi-line
    // memo, where it inserts a line break; Ctrl+Return accepts from any field.
    EnterAsTab(&d, ok);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(memo->hasFocus());
    QTest::keyClicks(memo, u"x"_s);
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(s(memo->toPlainText()), "x\n");
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(UiTest, ErrorsOfAnActionReachTheGeneralReport) {
    QPushButton button;
    // The exception thrown from the click's slot must not escape the event loop: it must arrive as
    // exactly one GeneralError message with the program's caption.
    QObject::connect(&button, &QPushButton::clicked, [] { throw FormatError(u"Hibás érték."_s); });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(messages.entries.size(), 1);
    EXPECT_EQ(messages.entries[0].kind, MessageKind::GeneralError);
    EXPECT_EQ(s(messages.entries[0].caption), "Sonoria");
    EXPECT_EQ(s(messages.last()), "Hibás érték.");
    // RunGuarded returns false when the action threw, and the database error shows only the
    // server's text, without its number 1146.
    EXPECT_FALSE(RunGuarded([] { throw DbError(u"Table 'x' doesn't exist"_s, 1146); }));
    EXPECT_EQ(s(messages.last()), "Table 'x' doesn't exist");
}

TEST_F(UiTest, InputDialogReturnsTheTextOnOk) {
    QString text = u"régi"_s;
    // Queued before InputDialog opens, because exec() blocks; the callback fills the line edit and
    // clicks the button labelled OK.
    WhenModalShown([](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>();
        edit->setText(u"új jelszó"_s);
        for (auto* b : w->findChildren<QPushButton*>())
            if (b->text() == u"OK"_s) b->click();
    });
    EXPECT_TRUE(InputDialog(u"Jelszó megadása"_s, u"Add meg az új jelszót"_s, {}, text));
    EXPECT_EQ(s(text), "új jelszó");
    // Rejecting the dialog returns false and leaves text unchanged.
    WhenModalShown([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(InputDialog(u"x"_s, u"y"_s, {}, text));
    EXPECT_EQ(s(text), "új jelszó");
}

// The one-line question takes 255 characters: a longer paste is refused with the real box, closed by
// Enter; the question goes on and Enter answers it with what was typed.
TEST_F(UiTest, InputDialogRefusesAPasteTooLong) {
    Messages::setHandler({}); // the real boxes
    QString text = u"régi"_s, told;
    WhenModalShown([&](QWidget* w) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        // 256 characters, one over the 255 limit.
        QApplication::clipboard()->setText(QString(256, u'ű'));
        // Made inside the callback, so it watches only boxes from the paste onward, and its timer
        // stops when the callback ends; with no recorder given, nothing is reinstalled.
        RealBox box;
        PressKey(Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return box.closedByKey && QApplication::activeModalWidget() == w; }));
        told = box.text;
        TypeIntoFocus(u"új"_s);
        PressKey(Qt::Key_Return);
    });
    EXPECT_TRUE(InputDialog(u"Megjegyzés"_s, u"Írd be a megjegyzést"_s, {}, text));
    EXPECT_EQ(s(text), "új"); // the old text was selected, the typing replaced it
    EXPECT_TRUE(told.contains(u"legfeljebb 255 karakter"_s)) << s(told);
}

// Qt's own dialogs name their buttons as the program's do ("Mégsem", not the translation's "Mégse").
TEST_F(UiTest, QtDialogsSayMegsem) {
    QFileDialog files(nullptr, u"Mentés"_s);
    // Without native dialogs Qt builds its own widgets, so the button box can be found.
    files.setOption(QFileDialog::DontUseNativeDialog);
    auto* buttons = files.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(s(buttons->button(QDialogButtonBox::Cancel)->text()), "Mégsem");
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(s(box.button(QMessageBox::Cancel)->text()), "Mégsem");
    // The mnemonic ampersand is removed before comparing.
    EXPECT_EQ(s(box.button(QMessageBox::Yes)->text().remove(u'&')), "Igen");
    QProgressDialog progress;
    // The progress dialog's only push button is its cancel button.
    const QList<QPushButton*> cancel = progress.findChildren<QPushButton*>();
    ASSERT_EQ(cancel.size(), 1);
    EXPECT_EQ(s(cancel[0]->text()), "Mégsem");
}
