/*
 * GUI tests for the report windows, all reading one database filled once per suite. SetUpTestSuite
 * adds two patients, one WHO-coded item and three examinations of the first patient; the third is
 * cancelled (storno 'I'). Each examination gets one coded line at its ar_ossz price, and the
 * lowest-keyed one also gets an uncoded line. Most tests queue a dialog handler with
 * WhenModalShown before the call that opens the dialog, because that call blocks until the handler
 * closes it. Rows added by one test stay for the rest of the suite, so date ranges and patient
 * keys keep each test's counts apart.
 */
#include "app/Wiring.h"
#include "core/Config.h"
#include "db/QueryHelpers.h"
#include "exams/Tfrm_Munkalap.h"
#include "exams/Tfrm_Sorhozza.h"
#include "export-ui/Tfrm_Hatarolt.h"
#include "master/MasterBrowser.h"
#include "reports-ui/ReportOutput.h"
#include "reports-ui/ReportRoutines.h"
#include "reports-ui/Tfrm_MunkalapBongeszo.h"
#include "reports-ui/Tfrm_WhoOssz.h"
#include "support/ScreenTest.h"
#include "support/TestDatabase.h"
#include "support/UiTest.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The data is built once for the whole suite; the static keys below are how each test finds its
// own rows.
class ReportScreensTest : public ScreenTest<ReportScreensTest> {
protected:
    // lonely is taken as patient + 1 because both patients come from one multi-row INSERT and are
    // expected to get consecutive keys; lonely has no examinations.
    static inline int patient = 0, lonely = 0, item = 0;
    static void SetUpTestSuite() {
        OpenSuite(u"reportsui"_s);
        Connection& db = tdb->db();
        db.exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Őz Ödön'), ('Magányos Márta');"_s);
        patient = SelectInt(db, u"SELECT ugyfel FROM ugyfel WHERE ugyfel_nev = 'Őz Ödön';"_s, 0);
        lonely = patient + 1;
        db.exec(u"INSERT INTO tetel (who, tetel_nev, ar) VALUES ('36400', 'Pajzsmirigy UH', 9000);"_s);
        // The item's key is read back so the line items below can point at it.
        item = static_cast<int>(db.lastInsertId());
        // Prices 500, 100 and 50 on the 10th, 12th and 13th of January. The cancelled third row
        // lets the history and the summaries show that storno 'I' rows are left out.
        db.exec(u"INSERT INTO munkalap (ev, sorszam, mlaptipus, cim, ugyfel, datum, statusz, ar_ossz, "
                u"szoveg, storno) VALUES "
                u"(2024, 1, 2, 'Pajzsmirigy', %1, '2024-01-10', 1, 500, 'első lelet', 'N'),"
                u"(2024, 2, 3, 'Nyaki erek', %1, '2024-01-12', 1, 100, 'második lelet', 'N'),"
                u"(2024, 3, 1, 'Törölt', %1, '2024-01-13', 1, 50, '', 'I');"_s.arg(patient));
        // One coded line per examination, priced at its ar_ossz. Over 1 to 12 January that gives
        // the WHO group two lines and 500 + 100 = 600.
        db.exec(u"INSERT INTO munkalap_tetel (munkalap, tetel, tetel_nev, ar) SELECT munkalap, %1, "
                u"'Pajzsmirigy UH', ar_ossz "
                u"FROM munkalap;"_s.arg(item));
        // An uncoded line priced 1 on the first examination only; the WHO summary shows it as a
        // group with an empty code and a count of 1.
        db.exec(u"INSERT INTO munkalap_tetel (munkalap, tetel, tetel_nev, ar) SELECT MIN(munkalap), NULL, "
                u"'Kód nélkül', 1 "
                u"FROM munkalap;"_s);
    }
};

// The history browser of one patient: its title, rows, colours, splitter share and sorting, then
// the print choice on a patient with no examinations.
TEST_F(ReportScreensTest, HistoryListsThePatientsKeptExaminations) {
    Tfrm_MunkalapBongeszo w(nullptr, db(), patient);
    w.show();
    ASSERT_TRUE(WaitForLists(&w));
    EXPECT_EQ(s(w.title->text()), "Őz Ödön  ");
    ASSERT_EQ(w.list()->rowCount(), 2); // the cancelled one is left out
    EXPECT_EQ(s(w.mSzoveg->toPlainText()), "első lelet");
    EXPECT_EQ(w.list()->model()->background(0, 1), QColor(0xE6, 0xF2, 0xFF)); // thyroid
    // The right pane is expected at 40 % of the window width, give or take the handle.
    EXPECT_NEAR(w.splitter->sizes().value(1), w.width() * 0.4, 4);            // less the splitter handle
    w.sortBy(4); // "Ár" orders by ar_ossz, ascending, twice the same
    w.sortBy(4);
    // With the 500 and 100 rows, ascending order puts 100 first, and the second sortBy call must
    // not reverse it.
    EXPECT_EQ(w.list()->model()->value(0, u"ar_ossz"_s).toInt(), 100);
    EXPECT_EQ(w.list()->model()->highlightedColumn(), 4);
    EXPECT_EQ(s(w.status->findChild<QLabel*>()->text()), "2: 1");

    // It is never shown; the list is expected empty right after construction.
    Tfrm_MunkalapBongeszo empty(nullptr, db(), lonely);
    EXPECT_EQ(empty.list()->rowCount(), 0);
    WhenModalShown([](QWidget* d) { // the choice: "Vizsgálati lelet"; no examination, so nothing opens
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == u"OK"_s) b->click();
    });
    // The queued handler presses OK on the choice dialog. With no examination, the call is
    // expected to return without opening a preview.
    empty.aNyomtatExecute(); // returns without a preview to close
}

// At its first showing on a common workstation screen, at 8, 9 and 10 pt, the number, date and price
// columns show their values whole, left of the text panel; the type and the complaints keep their
// shares (a long examination title does not squeeze the complaints).
TEST_F(ReportScreensTest, HistoryColumnsAreReadableAtTheDefaultSize) {
    // A 1366 × 768 work area, so the window's first size matches a common workstation screen.
    SetWorkArea({0, 0, 1366, 768});
    // The new patient's examination is dated late in 2024, outside the ranges the other tests
    // query.
    db().exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Hosszú Hanna');"_s);
    const int hanna = static_cast<int>(db().lastInsertId());
    db().exec(u"INSERT INTO munkalap (ev, sorszam, mlaptipus, cim, ugyfel, datum, ar_ossz, panaszok, storno) "
              u"VALUES "
              u"(2024, 12345, 4, 'Alsó végtagi erek Doppler vizsgálata', %1, '2024-12-31', 1234567, "
              u"'Zsibbadás, hideg lábak, járáskor fájdalom a vádliban', 'N');"_s.arg(hanna));
    for (int size : {8, 9, 10}) {
        // Beall is a global setting read when the window is built; it is set back to 9 at the end
        // so later tests see the usual size.
        Beall.betumeret = size;
        Tfrm_MunkalapBongeszo w(nullptr, db(), hanna);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.grid->font().pointSize(), size);
        // CutValues is expected to return an empty list at every font size.
        EXPECT_EQ(CutValues(w.grid), QStringList()) << size << " pt";
        // Each of these columns must end inside the viewport, so its value is not pushed behind
        // the text panel.
        for (int column : {0, 2, 4})
            EXPECT_LE(w.grid->columnViewportPosition(column) + w.grid->columnWidth(column),
                      w.grid->viewport()->width())
                << column << " at " << size << " pt";
        EXPECT_GT(w.grid->columnWidth(3), w.grid->columnWidth(1)) << size << " pt";
    }
    Beall.betumeret = 9;
}

// Of the three examinations, only the first two fall between 1 and 12 January; the one on the 13th
// is cancelled and outside the range anyway.
TEST_F(ReportScreensTest, WhoSummaryGroupsThePeriod) {
    Tfrm_WhoOssz w(nullptr, db(), QDate(2024, 1, 1), QDate(2024, 1, 12));
    EXPECT_EQ(s(w.title->text()), "Összesítés: 2024.01.01 - 2024.01.12  ");
    ASSERT_EQ(w.list()->rowCount(), 2); // the empty WHO code is a group of its own, sorted first
    EXPECT_EQ(s(w.list()->model()->value(0, u"who"_s).text()), "");
    // Two coded lines (one from each examination in range), priced 500 + 100, give the 600 checked
    // next.
    EXPECT_EQ(w.list()->model()->value(1, u"db"_s).toInt(), 2);
    EXPECT_EQ(s(w.list()->model()->displayText(1, 3)), s(FormatFt(600)));
    // Sorting by the count column brings the uncoded group, with its single line, to the top.
    w.sortBy(2); // "Darab"
    EXPECT_EQ(w.list()->model()->value(0, u"db"_s).toInt(), 1);
    // The period reaches the query as an inclusive BETWEEN over the two dates.
    EXPECT_TRUE(w.list()->sql().contains(u"WHERE (datum BETWEEN '2024-01-01' AND '2024-01-12')"_s));
}

// Exports the WHO summary twice through the real export dialog and checks the first line written
// each time.
TEST_F(ReportScreensTest, ExportOfTheWhoSummaryHeadsItsColumnsWithTheGridsCaptions) {
    Tfrm_WhoOssz w(nullptr, db(), QDate(2024, 1, 1), QDate(2024, 1, 12));
    w.show();
    QTemporaryDir dir;
    // Ctrl+E, a file name typed into "Filenév", "Export indítás"; the second time with the field names.
    const auto exportTo = [&](const QString& file, bool fieldNames) {
        WhenModalShown([&](QWidget* d) {
            auto* dialog = dynamic_cast<Tfrm_Hatarolt*>(d);
            ASSERT_NE(dialog, nullptr);
            dialog->eFilenev->clear();
            TypeText(dialog->eFilenev, file);
            // Ticking chkEredeti switches the header from the grid's captions to the field names.
            if (fieldNames) QTest::mouseClick(dialog->chkEredeti, Qt::LeftButton);
            QTest::mouseClick(dialog->btnIndit, Qt::LeftButton);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readLine() : QByteArray();
    };
    // The header is compared byte for byte: every column ends with a semicolon and the line ends
    // in CR LF.
    EXPECT_EQ(exportTo(dir.filePath(u"who.csv"_s), false), QByteArray("WHO;T\xE9tel;Darab;\xC1r;\r\n"));
    EXPECT_EQ(exportTo(dir.filePath(u"mezok.csv"_s), true), QByteArray("who;tetel_nev;db;ar;\r\n"));
}

// Checks the preview dialog's title, the message shown when there is no printer, and the fallback
// for an unknown printer name.
TEST_F(ReportScreensTest, PreviewShowsThePagesAndPrintingWithoutPrinterSaysSo) {
    const int key = SelectInt(db(), u"SELECT MIN(munkalap) FROM munkalap;"_s, 0);
    // The examination's type picks the expected document name below.
    const int type = SelectInt(db(), u"SELECT mlaptipus FROM munkalap WHERE munkalap = %1;"_s.arg(key), 0);
    bool previewed = false;
    QString title;
    WhenModalShown([&](QWidget* d) {
        previewed = qobject_cast<QPrintPreviewDialog*>(d) != nullptr;
        title = d->windowTitle();
        // Rejecting the preview ends the blocking print call.
        static_cast<QDialog*>(d)->reject();
    });
    PrintFindingsSheet(nullptr, db(), key, false);
    EXPECT_TRUE(previewed);
    const QStringList names{u"Lelet – Általános"_s, u"Lelet – Pajzsmirigy"_s, u"Lelet – Nyaki erek"_s,
                            u"Lelet – Alsó végtagi erek"_s};
    // Type 1 to 4 maps to index 0 to 3; for the first examination, of type 2, that is index 1. A
    // type out of range gives an empty name.
    EXPECT_EQ(s(title), s(names.value(std::max(0, type - 1)))); // the document's name, not the layout's
    // Printing is only tried when the machine has no printer, so no page is ever sent to a real
    // device.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        PrintFindingsSheet(nullptr, db(), key, true);
        EXPECT_TRUE(messages.last().contains(u"Nincs telepített nyomtató"_s)) << s(messages.last());
    }
    // A printer name that does not exist is expected to resolve to the system's default printer.
    EXPECT_EQ(RunPrinterName(u"nincs ilyen nyomtató"_s), QPrinterInfo::defaultPrinterName());
}

// The whole road of one examination with the real pickers: the patient browser, the item browser, the
// snippet browser, OK.
TEST_F(ReportScreensTest, ExaminationWithTheRealBrowsers) {
    // One dictionary entry, so the snippet browser has a current row to accept with an empty
    // search.
    db().exec(u"INSERT INTO szotar (cim, szoveg) VALUES ('Normál', 'Kóros eltérés nem látható.');"_s);
    // Optionally types a search, then triggers the browser's accept action; with an empty search
    // the current row is taken.
    const auto pick = [](QWidget* d, const QString& search) {
        auto* browser = static_cast<Tfrm_Torzs*>(d);
        if (!search.isEmpty()) browser->searchBox()->setText(search);
        browser->aElfogad->trigger();
    };
    // The handlers nest: each one queues the handler for the next dialog before the call that
    // opens it, because every step blocks until its dialog is closed.
    WhenModalShown([&](QWidget* d) {
        EXPECT_EQ(s(d->windowTitle()), "Ügyfél választás");
        pick(d, u"Őz"_s);
        WhenModalShown([&](QWidget* w) {
            auto* exam = static_cast<Tfrm_Munkalap*>(w);
            EXPECT_EQ(s(exam->eBeteg->text()), "Őz Ödön");
            // The item browser picks the coded item by its WHO code; the line dialog that follows
            // is confirmed with OK.
            WhenModalShown([&](QWidget* items) {
                pick(items, u"36400"_s);
                WhenModalShown([](QWidget* line) { static_cast<Tfrm_Sorhozza*>(line)->btnOK->click(); });
            });
            // Opens the item browser, so the handler queued above is used here.
            exam->aUjExecute();
            // Queued just before the insert action, which opens the snippet browser.
            WhenModalShown([&](QWidget* snippets) { pick(snippets, {}); });
            exam->aBeszurExecute();
            EXPECT_EQ(s(exam->mSzoveg->toPlainText()), "Kóros eltérés nem látható.");
            // The total equals the one item's price of 9000.
            EXPECT_EQ(s(exam->eOsszesen->text()), s(FormatFt(9000)));
            exam->btnOK->click();
        });
    });
    // -1 for the examination and the patient starts a new examination of type 2; the returned key
    // is positive once it is saved.
    const int key = OpenExamination(nullptr, db(), StandardExamScreens(db()), -1, -1, 2);
    ASSERT_GT(key, 0);
    EXPECT_DOUBLE_EQ(SelectFloat(db(), u"SELECT ar_ossz FROM munkalap WHERE munkalap = %1;"_s.arg(key), 0),
                     9000);
    EXPECT_EQ(SelectInt(db(), u"SELECT ugyfel FROM munkalap WHERE munkalap = %1;"_s.arg(key), 0), patient);
}
