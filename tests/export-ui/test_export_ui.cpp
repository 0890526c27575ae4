/*
 * Drives the export dialogs end to end against a small latin2 table in a throw-away test database:
 * the delimited and worksheet dialog Tfrm_Hatarolt, and the grid-to-HTML dialog that
 * ExportGridToHtml opens. Tests either set the dialog's widgets directly or press real keys. They
 * then check the last message MessageRecorder caught, the bytes written into a temporary folder
 * and the folder setting left in Beall. A modal dialog is driven by the callback given to
 * WhenModalShown before the call that opens it. Each box shown after an export is answered by a
 * RealBox with the key it was built with.
 */
#include "core/Config.h"
#include "export-ui/ExportDialogs.h"
#include "export-ui/Tfrm_Grid2Html.h"
#include "export-ui/Tfrm_Hatarolt.h"
#include "support/TestDatabase.h"
#include "support/UiTest.h"
#include "ui/BrowseList.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Gives gtest a std::string, so a failed comparison prints readable text instead of a QString
// object.
static std::string s(const QString& q) {
    return q.toStdString();
}

// Returns empty bytes when the file cannot be opened, so a missing file fails the content checks
// instead of throwing.
static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ExportUiTest : public ::testing::Test {
protected:
    // Shared by every test of the suite: created once in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static inline TestDatabase* tdb = nullptr;
    static void SetUpTestSuite() {
        TestApplication();
        tdb = new TestDatabase(u"exportui"_s, TestDatabase::Empty);
        // The latin2 charset makes accented names pass through the server's own single-byte code
        // page before any export encodes them again.
        tdb->db().exec(
            u"CREATE TABLE p (id INT PRIMARY KEY, nev VARCHAR(30), megj TEXT) DEFAULT CHARSET=latin2;"_s);
        // Row 1 holds &, quotes and angle brackets for escaping, and its memo contains ; and a CR
        // LF, because the C++ \\r\\n reaches SQL as an escape. Row 2 has a letter outside Latin-1
        // and a NULL memo.
        tdb->db().exec(
            u"INSERT INTO p VALUES (1, 'Kiss & \"Nagy\" <Bt.>', 'a;b\\r\\nc'), (2, 'Őry', NULL);"_s);
    }
    static void TearDownTestSuite() { delete tdb; }
    // A fresh folder for each test, removed with the fixture, so no file is left over from an
    // earlier test.
    QTemporaryDir dir;
    MessageRecorder messages;
    // Ordered by id, so the expected lines come in a fixed order.
    ResultSet rows() { return tdb->db().query(u"SELECT id, nev, megj FROM p ORDER BY id;"_s); }
};

TEST_F(ExportUiTest, DelimitedExportWithTheDialogsChoices) {
    const ResultSet data = rows();
    const QString file = dir.filePath(u"lista.csv"_s);
    // The field list labels nev as "Név", so the header shows that label where megj keeps its own
    // column name.
    Tfrm_Hatarolt dialog(nullptr, data, {{u"nev"_s, u"Név"_s, true, {}}}, file);
    // Item 0 is id; unticking it drops that column from every line, the header included.
    dialog.lstMezok->item(0)->setCheckState(Qt::Unchecked); // no id
    dialog.grpHatarolo->button(1)->setChecked(true);        // TAB
    dialog.grpSzovegjelolo->button(0)->setChecked(true);    // "
    dialog.startExport();
    // The success message is the full path followed by " file kész.".
    EXPECT_EQ(s(messages.last()), s(file + u" file kész."_s));
    // Comparing hex shows exactly which byte differs. Expected: the qualifier doubled inside the
    // name, the memo's CR LF written as a backslash and n, the NULL as an empty qualified value, a
    // separator after the last header name and CR LF after every line.
    EXPECT_EQ(readFile(file).toHex().toStdString(),
              QByteArray("\"N\xE9v\"\t\"megj\"\t\r\n"
                         "\"Kiss & \"\"Nagy\"\" <Bt.>\"\t\"a;b\\nc\"\r\n"
                         "\"\xD5ry\"\t\"\"\r\n")
                  .toHex()
                  .toStdString());
}

TEST_F(ExportUiTest, XmlIsRefusedAndWorksheetLeavesOutUntickedFields) {
    const ResultSet data = rows();
    // Even written in upper case, the .XML extension is refused before anything is written.
    Tfrm_Hatarolt dialog(nullptr, data, {}, dir.filePath(u"lista.XML"_s));
    dialog.startExport();
    EXPECT_EQ(s(messages.last()), "Ebben a verzióban ez nem támogatott.");
    EXPECT_FALSE(QFile::exists(dir.filePath(u"lista.XML"_s)));

    // The same dialog is reused; the .xls name alone switches it to the worksheet writer.
    dialog.eFilenev->setText(dir.filePath(u"lista.xls"_s));
    // Item 2 is megj, so the worksheet must hold the nev header but not megj.
    dialog.lstMezok->item(2)->setCheckState(Qt::Unchecked);
    dialog.startExport();
    const QByteArray xls = readFile(dir.filePath(u"lista.xls"_s));
    // These are the same four opening bytes that Worksheet.RecordByRecord expects as its first
    // record.
    EXPECT_TRUE(xls.startsWith(QByteArray("\x09\x00\x04\x00", 4)));
    EXPECT_TRUE(xls.contains("nev"));
    EXPECT_FALSE(xls.contains("megj"));
}

TEST_F(ExportUiTest, HtmlPageOfAGridAndTheFolderSetting) {
    QTableView grid;
    // The query comes in three parts, select, where and order, that BrowseList puts together.
    BrowseList list(tdb->db(), &grid, {u"SELECT * FROM p"_s, u"WHERE id > 0"_s, u"ORDER BY id;"_s});
    // The format 00000 on id is why the page must contain 00002 for the second row.
    list.model()->setColumns({{u"nev"_s, u"Név"_s, {}, {}}, {u"id"_s, u"Kód"_s, u"00000"_s, {}}});
    list.open();
    grid.resize(400, 200);
    grid.setColumnWidth(0, 300);
    grid.setColumnWidth(1, 100);
    // The folder does not exist yet. After the export it is expected back with a trailing slash.
    Beall.htmlUt = dir.filePath(u"uj/mappa"_s);
    // The callback runs once the modal dialog is shown. The proposed name is the folder plus the
    // title in lower case, with its accented letter as an underscore.
    WhenModalShown([](QWidget* w) {
        auto* d = static_cast<Tfrm_Grid2Html*>(w);
        EXPECT_TRUE(d->eMentes->text().endsWith(u"uj/mappa/p_ciensek.htm"_s)) << s(d->eMentes->text());
        d->chkMegnyit->setChecked(false);
        d->btnOK->click();
    });
    ExportGridToHtml(nullptr, &grid, u"Páciensek"_s);
    const QByteArray page = readFile(dir.filePath(u"uj/mappa/p_ciensek.htm"_s));
    // The name from row 1 must appear with each special character replaced by its HTML entity.
    EXPECT_TRUE(page.contains("Kiss &amp; &quot;Nagy&quot; &lt;Bt.&gt;")) << page.toStdString();
    EXPECT_TRUE(page.contains("00002"));
    // The title is written in the page's single-byte code page, so the accented letter is one byte
    // here, not UTF-8.
    EXPECT_TRUE(page.contains("<title>P\xE1"
                              "ciensek</title>"));
    EXPECT_EQ(s(Beall.htmlUt), s(dir.filePath(u"uj/mappa/"_s)));
}

// The boxes at the end of an export are real windows that take their keys while the export's window is
// still in its job; the window takes the next command afterwards.
TEST_F(ExportUiTest, TheBoxAfterADelimitedExportClosesWithAKey) {
    // Each round first removes the file, so QFile::exists proves that this round wrote it again.
    const ResultSet data = rows();
    const QString file = dir.filePath(u"lista.csv"_s);
    Tfrm_Hatarolt dialog(nullptr, data, {}, file);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        QFile::remove(file);
        RealBox box(key, &messages);
        // Return triggers the dialog's default button, which starts the export; the box then has
        // to take its own key.
        PressKey(Qt::Key_Return); // "Export indítás"
        EXPECT_TRUE(box.appeared);
        EXPECT_TRUE(box.closedByKey) << "key " << key;
        EXPECT_EQ(s(box.text), s(file + u" file kész."_s));
        EXPECT_TRUE(box.hadIcon); // the program's, though neither the box nor its owner has one
        EXPECT_TRUE(QFile::exists(file));
        // Neither key may close the dialog itself, only the box.
        EXPECT_TRUE(dialog.isVisible());
    }
    // Only after the box is gone does Escape reach the dialog and close it.
    PressKey(Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ExportUiTest, TheBoxOfAFailedHtmlPageClosesWithAKeyAndTheDialogStays) {
    QTableView grid;
    BrowseList list(tdb->db(), &grid, {u"SELECT * FROM p"_s, u"WHERE id > 0"_s, u"ORDER BY id;"_s});
    list.open();
    // A plain file named fajl makes the folder fajl/ impossible to create, so the first write
    // fails.
    QFile blocker(dir.filePath(u"fajl"_s)); // a file where the page's folder would be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString good = dir.filePath(u"oldal.htm"_s);
    bool ok = false;
    WhenModalShown([&](QWidget* w) {
        auto* d = static_cast<Tfrm_Grid2Html*>(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        d->chkMegnyit->setChecked(false);
        d->eMentes->setFocus();
        // Ctrl+A selects the whole name, so TypeText replaces it instead of appending.
        QTest::keyClick(d->eMentes, Qt::Key_A, Qt::ControlModifier);
        TypeText(d->eMentes, dir.filePath(u"fajl/oldal.htm"_s));
        {
            // The RealBox is scoped to this block, so it stops waiting for boxes before the
            // second, good name is typed.
            RealBox box(Qt::Key_Return, &messages);
            QTest::keyClick(d->eMentes, Qt::Key_Return);
            EXPECT_TRUE(box.appeared);
            EXPECT_TRUE(box.closedByKey);
            EXPECT_FALSE(box.text.isEmpty());
        }
        // After a failed write the dialog must stay open so the name can be corrected.
        ASSERT_TRUE(d->isVisible());
        d->eMentes->setFocus();
        QTest::keyClick(d->eMentes, Qt::Key_A, Qt::ControlModifier);
        TypeText(d->eMentes, good);
        QTest::keyClick(d->eMentes, Qt::Key_Return);
        // Recorded here, because once ExportGridToHtml returns the dialog no longer exists to be
        // asked.
        ok = !d->isVisible();
    });
    ExportGridToHtml(nullptr, &grid, u"Páciensek"_s);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(readFile(good).contains("Kiss &amp;"));
}

// Before the page goes to the mail client, a real box says that it holds patients' data; Esc keeps the
// page on the disk and the dialog open.
TEST_F(ExportUiTest, TheMailHandOffSaysThePageHoldsPatientsData) {
    QTableView grid;
    BrowseList list(tdb->db(), &grid, {u"SELECT * FROM p"_s, u"WHERE id > 0"_s, u"ORDER BY id;"_s});
    list.open();
    const QString page = dir.filePath(u"level.htm"_s);
    bool stayed = false;
    QString text;
    WhenModalShown([&](QWidget* w) {
        auto* d = static_cast<Tfrm_Grid2Html*>(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        d->eMentes->setFocus();
        QTest::keyClick(d->eMentes, Qt::Key_A, Qt::ControlModifier);
        TypeText(d->eMentes, page);
        {
            RealBox box(Qt::Key_Escape, &messages);
            // Clicking the mail button shows the warning box first; Escape answers it with a
            // refusal.
            QTest::mouseClick(d->btnEmail, Qt::LeftButton);
            EXPECT_TRUE(box.closedByKey);
            text = box.text;
        }
        stayed = d->isVisible();
        d->chkMegnyit->setChecked(false);
        d->eMentes->setFocus();
        // Return in the name field writes the page again, which the check at the end reads back.
        QTest::keyClick(d->eMentes, Qt::Key_Return); // and the dialog writes the page again
    });
    ExportGridToHtml(nullptr, &grid, u"Páciensek"_s);
    EXPECT_TRUE(text.contains(u"a páciensek adatait tartalmazza"_s)) << s(text);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(readFile(page).contains("Kiss &amp;"));
}
