#include "app/Wiring.h"
#include "data/Audit.h"
#include "data/SchemaSteps.h"
#include "db/QueryHelpers.h"
#include "exams/ExamRoutines.h"
#include "exams/Tfrm_Munkalap.h"
#include "export-ui/Tfrm_Hatarolt.h"
#include "reports-ui/Tfrm_Naplo.h"
#include "support/ScreenTest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

using namespace Qt::StringLiterals;

class AuditScreensTest : public ScreenTest<AuditScreensTest> {
protected:
    static inline int patient = 0, other = 0, exam = 0;
    static void SetUpTestSuite() {
        OpenSuite(u"naploui"_s);
        Connection& c = tdb->db();
        ApplySchemaSteps(c);
        c.exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Őz Ödön'), ('Más Mária');"_s);
        patient = SelectInt(c, u"SELECT ugyfel FROM ugyfel WHERE ugyfel_nev = 'Őz Ödön';"_s, 0);
        other = patient + 1;
        c.exec(u"UPDATE ugyfel SET ugyfel_nev = 'Őz Ödönke' WHERE ugyfel = %1;"_s.arg(patient));
        c.exec(u"INSERT INTO munkalap (ev, sorszam, mlaptipus, cim, ugyfel, datum, statusz, velemeny) VALUES "
               u"(2026, 1, 1, 'Has', %1, CURDATE(), 0, 'Régi vélemény');"_s.arg(patient));
        exam = SelectInt(c, u"SELECT MAX(munkalap) FROM munkalap;"_s, 0);
        c.exec(u"UPDATE munkalap SET velemeny = 'Új vélemény' WHERE munkalap = %1;"_s.arg(exam));
        RecordAccess(c, {QString::fromUtf16(AuditOpen), u"ugyfel"_s, QString::number(other), other, 0, {}});
    }
};

// The window as an administrator uses it: the patient typed into its box (Alt+P), Enter; a key that is
// no number gets a real box closed by Enter, and the window filters again; the details of a change;
// the list exported through the usual dialog, which is itself recorded.
TEST_F(AuditScreensTest, NaploFiltersShowsDetailsAndExports) {
    MessageRecorder messages;
    Tfrm_Naplo w(nullptr, db());
    ShowActive(&w);
    ASSERT_TRUE(WaitForLists(&w));
    EXPECT_GE(w.list()->rowCount(), 6);
    EXPECT_EQ(s(w.list()->model()->value(0, u"fajta_nev"_s).text()), "napló"); // newest first: this window

    // The patient's box has the focus when the window opens; Alt+F reaches the person's, Alt+P comes back.
    ASSERT_EQ(QApplication::focusWidget(), w.ePaciens);
    PressKey(Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.eFelhasznalo);
    PressKey(Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), w.ePaciens);
    {
        RealBox box(Qt::Key_Return, &messages);
        TypeIntoFocus(u"Ödön"_s);
        PressKey(Qt::Key_Return);
        EXPECT_TRUE(box.appeared && box.closedByKey);
        EXPECT_TRUE(box.text.contains(u"pozitív egész szám"_s)) << s(box.text);
    }
    w.activateWindow(); // as the window manager gives it back once the box is gone
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_EQ(QApplication::focusWidget(), w.ePaciens);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    TypeIntoFocus(QString::number(patient));
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(WaitForLists(&w));
    // The patient, then the examination and its change: every row is this patient's, newest first.
    ASSERT_EQ(w.list()->rowCount(), 4);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(w.list()->model()->value(r, u"ugyfel"_s).toInt(), patient);
    EXPECT_EQ(s(w.list()->model()->value(0, u"tabla"_s).text()), "munkalap");
    EXPECT_EQ(s(w.list()->model()->value(0, u"fajta_nev"_s).text()), "módosítás");
    w.grid->setFocus();
    EXPECT_TRUE(w.mReszletek->toPlainText().contains(u"velemeny: Új vélemény   (előtte: Régi vélemény)"_s))
        << s(w.mReszletek->toPlainText());

    QTemporaryDir dir;
    const QString file = dir.filePath(u"naplo.csv"_s);
    WhenModalShown([&](QWidget* d) {
        auto* dialog = dynamic_cast<Tfrm_Hatarolt*>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->eFilenev->clear();
        TypeText(dialog->eFilenev, file);
        QTest::mouseClick(dialog->btnIndit, Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("\r\n"), 5); // the header and the four records
    EXPECT_EQ(SelectInt(db(),
                        u"SELECT COUNT(*) FROM naplo WHERE fajta = 'naplo' AND leiras = 'Napló exportja';"_s,
                        0),
              1);
}

// The examination window tells who changed it last, and opens its earlier versions from there.
TEST_F(AuditScreensTest, ExaminationShowsItsLastChangeAndHistory) {
    MessageRecorder messages;
    WhenActive([&](QWidget* d) {
        auto* w = static_cast<Tfrm_Munkalap*>(d);
        ASSERT_TRUE(w->bModositva->isVisible());
        EXPECT_TRUE(w->bModositva->text().startsWith(u"Módosítva: "_s + TestServerParams().user + u", "_s))
            << s(w->bModositva->text());
        WhenActive([](QWidget* h) {
            auto* text = h->findChild<QPlainTextEdit*>(u"mValtozatok"_s);
            ASSERT_NE(text, nullptr);
            const QString shown = text->toPlainText();
            EXPECT_LT(shown.indexOf(u"velemeny: Régi vélemény"_s), shown.indexOf(u"velemeny: Új vélemény"_s))
                << s(shown);
            EXPECT_GE(shown.indexOf(u"velemeny: Régi vélemény"_s), 0) << s(shown);
            QTest::keyClick(h, Qt::Key_Escape);
        });
        w->bModositva->setFocus();
        PressKey(Qt::Key_Space);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    OpenExamination(nullptr, db(), StandardExamScreens(db()), exam, patient, 1);
    EXPECT_EQ(SelectInt(db(),
                        u"SELECT COUNT(*) FROM naplo WHERE fajta = 'tortenet' AND munkalap = %1;"_s.arg(exam),
                        0),
              1);
}
