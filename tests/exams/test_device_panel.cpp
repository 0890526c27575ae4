#include "data/Examinations.h"
#include "data/SchemaSteps.h"
#include "db/QueryHelpers.h"
#include "exams/DevicePanel.h"
#include "exams/ExamRoutines.h"
#include "exams/Tfrm_Munkalap.h"
#include "reports/layouts/ReportRuns.h"
#include "support/ScreenTest.h"
#include "support/UiTest.h"

#include <QBuffer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The examination window on a database that has the scanner's tables, with what a scanner sent for a
// neck vessel examination: a report of velocities on both sides and a picture marked as key image.
class DevicePanelTest : public ScreenTest<DevicePanelTest> {
protected:
    static inline int exam = 0;
    static void SetUpTestSuite() {
        OpenSuite(u"keszulek"_s);
        Connection& db = tdb->db();
        ApplySchemaSteps(db);
        db.exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Kőrösi Űrsula');"_s);
        exam = CreateExamination(db, static_cast<int>(db.lastInsertId()), 3);
        db.exec(
            u"INSERT INTO dicom_objektum (sop_uid, sop_class, fajta, munkalap, fajl, gyarto) VALUES "
            u"('1.2.3.1', '1.2.840.10008.5.1.4.1.1.88.22', 'SR', %1, '1.2.3/1.2.3.1.dcm', 'Teszt Kft.');"_s
                .arg(exam));
        const qint64 report = db.lastInsertId();
        // As the report codes them: side and vessel by code, one velocity in m/s.
        const struct {
            const char *side, *vessel, *quantity;
            double value;
            const char* unit;
        } rows[] = {
            {"SRT:G-A101", "SRT:T-45300", "LN:11726-7", 85.3, "cm/s"},
            {"SRT:G-A101", "SRT:T-45200", "LN:11726-7", 0.62, "m/s"},
            {"SCT:24028007", "SCT:86117002", "LN:11726-7", 90, "cm/s"},
            {"SCT:24028007", "SCT:86117002", "LN:11653-3", 30, "cm/s"},
        };
        int order = 0;
        for (const auto& r : rows)
            db.exec(u"INSERT INTO dicom_meres (dicom_objektum, sorrend, oldal_kod, er_kod, mennyiseg_kod, "
                    u"ertek, egyseg) "
                    u"VALUES (%1, %2, '%3', '%4', '%5', %6, '%7');"_s.arg(report)
                        .arg(++order)
                        .arg(QString::fromLatin1(r.side), QString::fromLatin1(r.vessel),
                             QString::fromLatin1(r.quantity))
                        .arg(r.value)
                        .arg(QString::fromLatin1(r.unit)));
        QImage picture(40, 30, QImage::Format_RGB888);
        picture.fill(QColor(30, 160, 60));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        db.exec(
            u"INSERT INTO dicom_objektum (sop_uid, sop_class, fajta, munkalap, fajl, kulcskep, nyomtathato) "
            u"VALUES "
            u"('1.2.3.2', '1.2.840.10008.5.1.4.1.1.7', 'képernyőkép', %1, '1.2.3/1.2.3.2.dcm', 1, 0x%2);"_s
                .arg(exam)
                .arg(QString::fromLatin1(png.toHex())));
        // A picture whose accession matched nothing waits for a user.
        db.exec(u"INSERT INTO dicom_objektum (sop_uid, sop_class, fajta, fajl) VALUES "
                u"('1.2.9.1', '1.2.840.10008.5.1.4.1.1.6.1', 'kép', '1.2.9/1.2.9.1.dcm');"_s);
        // The user typed a different right ACI already.
        db.exec(u"UPDATE munkalap SET m04 = '88 cm/s' WHERE munkalap = %1;"_s.arg(exam));
    }
};

TEST_F(DevicePanelTest, AtveszFillsEmptyBoxesAndChangesADifferentOneOnlyWhenTheUserSaysSo) {
    std::vector<ReportPage> pages;
    ExamScreens screens;
    screens.printFindings = [&pages](QWidget*, int key, bool) {
        pages = PrepareFindingsSheet(db(), key, config->path())->pages();
    };
    WhenModalShown([&](QWidget* window) {
        auto* w = static_cast<Tfrm_Munkalap*>(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        ASSERT_TRUE(w->devicePanel);
        DevicePanel* panel = w->devicePanel;
        // The user goes to the panel's tab with Ctrl+Tab from the complaint box.
        QTest::mouseClick(w->ePanasz, Qt::LeftButton);
        for (int i = 0; i < 5 && w->tabs->currentWidget() != panel; ++i)
            PressKey(Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(w->tabs->tabText(w->tabs->currentIndex()), u"A készülék adatai"_s);
        ASSERT_EQ(panel->proposals->rowCount(), 3);
        EXPECT_EQ(panel->proposals->item(0, 0)->text(), u"Sebesség értékek bal oldalon: ACI"_s);
        EXPECT_EQ(panel->proposals->item(2, 2)->text(), u"88 cm/s (eltér)"_s);
        EXPECT_EQ(panel->objects->count(), 2);

        // "Átvesz" reached by Tab and pressed with the space bar; the question about the differing box
        // is answered "Nem" with Esc: the empty boxes are filled, the typed one stays.
        panel->proposals->setFocus();
        for (int i = 0; i < 10 && QApplication::focusWidget() != panel->btnAtvesz; ++i)
            PressKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), panel->btnAtvesz);
        {
            RealBox box(Qt::Key_Escape, &messages);
            PressKey(Qt::Key_Space);
            EXPECT_TRUE(box.appeared);
            EXPECT_TRUE(box.closedByKey);
            EXPECT_TRUE(box.text.contains(u"Sebesség értékek jobb oldalon: ACI: 88 cm/s helyett 90 cm/s"_s))
                << s(box.text);
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_EQ(panel->proposals->item(2, 2)->text(), u"88 cm/s (eltér)"_s);
        // Again, and this time "Igen" with Enter.
        panel->btnAtvesz->setFocus();
        {
            RealBox box(Qt::Key_Return, &messages);
            PressKey(Qt::Key_Space);
            EXPECT_TRUE(box.closedByKey);
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_EQ(panel->proposals->item(2, 2)->text(), u"90 cm/s"_s);

        // The waiting picture: picked in its list with the mouse, linked with the button reached by Tab.
        ASSERT_EQ(panel->unmatched->count(), 1);
        QTest::mouseClick(panel->unmatched->viewport(), Qt::LeftButton, {},
                          panel->unmatched->visualItemRect(panel->unmatched->item(0)).center());
        PressKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), panel->btnHozzarendel);
        PressKey(Qt::Key_Space);
        EXPECT_EQ(panel->unmatched->count(), 0);
        EXPECT_EQ(panel->objects->count(), 3);
        w->btnNyomtat->click();
        w->btnOK->click();
    });
    ASSERT_EQ(OpenExamination(nullptr, db(), screens, exam, -1, 3), exam);
    EXPECT_EQ(SelectInt(db(), u"SELECT munkalap FROM dicom_objektum WHERE sop_uid = '1.2.9.1';"_s, 0), exam);
    EXPECT_EQ(
        SelectText(
            db(),
            u"SELECT CONCAT_WS('|', m01, m02, COALESCE(m03, ''), m04) FROM munkalap WHERE munkalap = %1;"_s
                .arg(exam),
            {}),
        u"85,3 cm/s|62 cm/s||90 cm/s"_s);

    // The sheet: each velocity under its own side's heading, and the key image on a page of its own.
    ASSERT_GE(pages.size(), 2u);
    const ReportPage& sheet = pages.front();
    const auto centre = [&](const QString& text) {
        const TextRun* t = sheet.findText(text);
        EXPECT_TRUE(t) << s(text) << "\n" << s(sheet.plainText());
        return t ? t->box.center().x() : -1000.0;
    };
    const double left = centre(u"Bal oldal"_s), right = centre(u"Jobb oldal"_s);
    EXPECT_LT(std::abs(centre(u"85,3 cm/s"_s) - left), std::abs(centre(u"85,3 cm/s"_s) - right));
    EXPECT_LT(std::abs(centre(u"90 cm/s"_s) - right), std::abs(centre(u"90 cm/s"_s) - left));
    const ReportPage& last = pages.back();
    EXPECT_TRUE(last.findText(u"Kulcsképek"_s)) << s(last.plainText());
    EXPECT_TRUE(last.plainText().contains(u"Kőrösi Űrsula"_s)) << s(last.plainText());
    int images = 0;
    for (const Primitive& p : last.items)
        if (p.kind == Primitive::Image) {
            ++images;
            EXPECT_EQ(p.image.picture.toImage({40, 30}).pixelColor(5, 5), QColor(30, 160, 60));
        }
    EXPECT_EQ(images, 1);
}

// A thyroid examination: the three size boxes share one long group caption, so only the end of each
// caption tells the side. Each row is as tall as its wrapped caption needs, on the window as it opens.
TEST_F(DevicePanelTest, EachProposalShowsItsWholeCaption) {
    Connection& db = tdb->db();
    db.exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Lebeny Lenke');"_s);
    const int thyroid = CreateExamination(db, static_cast<int>(db.lastInsertId()), 2);
    db.exec(u"INSERT INTO dicom_objektum (sop_uid, sop_class, fajta, munkalap, fajl) VALUES "
            u"('1.2.4.1', '1.2.840.10008.5.1.4.1.1.88.22', 'SR', %1, '1.2.4/1.2.4.1.dcm');"_s.arg(thyroid));
    const qint64 report = db.lastInsertId();
    QStringList rows;
    int order = 0;
    for (const QString& site :
         {u"'SCT:7771000', 'SCT:69748006'"_s, u"'SCT:24028007', 'SCT:69748006'"_s, u"NULL, 'SCT:40867004'"_s})
        for (const QString& quantity : {u"SCT:103355008"_s, u"SCT:131197000"_s, u"SCT:410668003"_s})
            rows << u"(%1, %2, %3, '%4', 12, 'mm')"_s.arg(report).arg(++order).arg(site, quantity);
    db.exec(u"INSERT INTO dicom_meres (dicom_objektum, sorrend, oldal_kod, er_kod, mennyiseg_kod, ertek, "
            u"egyseg) VALUES "_s +
            rows.join(u", "_s) + u';');
    WhenModalShown([&](QWidget* window) {
        auto* w = static_cast<Tfrm_Munkalap*>(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::mouseClick(w->ePanasz, Qt::LeftButton);
        for (int i = 0; i < 5 && w->tabs->currentWidget() != w->devicePanel; ++i)
            PressKey(Qt::Key_Tab, Qt::ControlModifier);
        QTableWidget* table = w->devicePanel->proposals;
        ASSERT_EQ(table->rowCount(), 3);
        QApplication::processEvents();
        const int width =
            table->columnWidth(0) - 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) - 4;
        for (int row = 0; row < 3; ++row) {
            const QString caption = table->item(row, 0)->text();
            const int needed = table->fontMetrics()
                                   .boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, caption)
                                   .height();
            EXPECT_GE(table->rowHeight(row), needed) << caption.toStdString();
        }
        EXPECT_TRUE(table->item(1, 0)->text().endsWith(u"Jobb oldalon"_s));
        w->btnMegsem->click();
    });
    OpenExamination(nullptr, db, ExamScreens{}, thyroid, -1, 2);
}
