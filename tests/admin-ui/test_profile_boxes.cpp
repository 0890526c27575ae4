#include "admin-ui/Tfrm_Adatbazis.h"
#include "core/Config.h"
#include "db/QueryHelpers.h"
#include "support/TestDatabase.h"
#include "support/UiTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

static std::string s(const QString& q) {
    return q.toStdString();
}

// The profiles window's boxes are real windows that close with a key, whether they come after a backup,
// a restore or the dump tool, or when the profiles cannot be written; the window goes on afterwards.
class ProfileBoxesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MessageRecorder messages;
    void SetUp() override {
        TestApplication();
        writeIni();
        SetConfigLocation(dir.path());
    }
    void writeIni() {
        QFile f(dir.filePath(u"Sonoria.ini"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void store(int n, const ConnectionParams& p, const QString& name) {
        const QString profile =
            u"%1;%2;%3;%4;%5;%6"_s.arg(p.database, p.host).arg(p.port).arg(p.user, p.password, name);
        Config().writeBytes(u"Adatbazis"_s, u"ConStr%1"_s.arg(n), EncodeProfile(profile));
    }
    QString stored(int n) { return DecodeProfile(Config().readBytes(u"Adatbazis"_s, u"ConStr%1"_s.arg(n))); }
    // Shown and active; after a box or a file dialog closes, the window manager gives the window back
    // its activation (the headless platform does not), which the window's keys need.
    static void show(QWidget& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // The next file dialog (Qt's own) gets the name in its name box and Enter; put there whole, so no
    // completion list takes the Enter.
    static void WhenFileDialog(const QString& file) {
        WhenModalShown([file](QWidget* d) {
            auto* name = d->findChild<QLineEdit*>(u"fileNameEdit"_s);
            ASSERT_NE(name, nullptr);
            name->setText(file);
            QTest::keyClick(name, Qt::Key_Return);
        });
    }
};

TEST_F(ProfileBoxesTest, BackupRestoreAndDumpToolBoxesCloseWithAKey) {
    TestDatabase data(u"profileboxes"_s);
    data.db().exec(u"INSERT INTO tetel (who, tetel_nev, ar) VALUES ('1', 'egy', 10);"_s);
    ConnectionParams unreachable = data.params();
    unreachable.port = 1;
    store(1, data.params(), u"A mentés"_s);
    store(2, unreachable, u"B nem érhető el"_s);
    Tfrm_Adatbazis w;
    show(w);
    w.grid->setFocus();

    // A backup of a profile that does not connect: the error box closes with Enter.
    QTest::keyClick(w.grid, Qt::Key_Down);
    {
        RealBox box(Qt::Key_Return, &messages);
        WhenFileDialog(dir.filePath(u"b.sql"_s));
        QTest::keyClick(w.grid, Qt::Key_F3);
        EXPECT_TRUE(box.appeared);
        EXPECT_TRUE(box.closedByKey);
        EXPECT_TRUE(box.text.startsWith(u"Hiba: "_s)) << s(box.text);
    }
    show(w);
    QTest::keyClick(w.grid, Qt::Key_Up);
    const QString good = dir.filePath(u"mentes.sql"_s);
    WhenFileDialog(good);
    QTest::keyClick(w.grid, Qt::Key_F3); // and the window takes the next backup
    ASSERT_TRUE(QFile::exists(good));

    // A restore: the question answered with Enter, then a file that fails, its error closed with Esc.
    const QString broken = dir.filePath(u"hibas.sql"_s);
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("DELETE FROM tetel;\nTHIS IS NOT SQL;\n");
    }
    show(w);
    {
        // The file is not one of the program's backups: a second question says what it will do.
        RealBox boxes({Qt::Key_Return, Qt::Key_Return, Qt::Key_Escape}, &messages);
        WhenFileDialog(broken);
        QTest::keyClick(w.grid, Qt::Key_F4);
        ASSERT_EQ(boxes.texts.size(), 3) << s(boxes.texts.join(u'|'));
        EXPECT_TRUE(boxes.texts[0].contains(u"felülírását?"_s)) << s(boxes.texts[0]);
        EXPECT_TRUE(boxes.texts[1].contains(u"nem a program saját mentése"_s)) << s(boxes.texts[1]);
        EXPECT_TRUE(boxes.allClosedByKey);
    }
    data.db().exec(u"DELETE FROM tetel;"_s);
    show(w);
    {
        RealBox box(Qt::Key_Return, &messages); // the question, answered yes
        WhenFileDialog(good);
        QTest::keyClick(w.grid, Qt::Key_F4);
        EXPECT_TRUE(box.closedByKey);
    }
    EXPECT_EQ(SelectInt(data.db(), u"SELECT COUNT(*) FROM tetel;"_s, 0), 1);

    // The check of a backup: its verdict in a real box that Enter closes; the window goes on.
    show(w);
    {
        RealBox box(Qt::Key_Return, &messages);
        WhenFileDialog(good);
        QTest::keyClick(w.grid, Qt::Key_F7);
        EXPECT_TRUE(box.closedByKey);
        EXPECT_TRUE(box.text.startsWith(u"A mentés ép"_s)) << s(box.text);
        EXPECT_TRUE(box.text.contains(u"tetel: 1 sor, ellenőrzőösszeg egyezik"_s)) << s(box.text);
    }

    // The dump tool, from its panel: the box of its result closes with Enter.
    show(w);
    QTest::keyClick(w.grid, Qt::Key_F6);
    ASSERT_TRUE(w.pnlTeljes->isVisible());
    w.eMysqlDump->setFocus();
    TypeText(w.eMysqlDump, u"/nincs/ilyen-program"_s);
    {
        RealBox box(Qt::Key_Return, &messages);
        WhenFileDialog(dir.filePath(u"teljes.sql"_s));
        w.aTeljesMentes->trigger(); // the panel's button
        EXPECT_TRUE(box.closedByKey);
        EXPECT_TRUE(box.text.startsWith(u"A teljes mentés nem sikerült."_s)) << s(box.text);
    }
    EXPECT_TRUE(w.isVisible());
    show(w);
    QTest::keyClick(w.grid, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

// A profiles file that cannot be written keeps the window open with the change; once it can be, the
// change is written as the window closes.
TEST_F(ProfileBoxesTest, AFileThatCannotBeWrittenKeepsTheWindowAndTheChange) {
    ConnectionParams p;
    p.database = u"egy"_s;
    p.host = u"h1"_s;
    p.user = u"u"_s;
    p.password = u"p"_s;
    store(1, p, u"Első"_s);
    p.database = u"ketto"_s;
    store(2, p, u"Második"_s);
    Tfrm_Adatbazis w;
    show(w);
    w.grid->setFocus();
    w.grid->selectRow(0);
    QTest::keyClick(w.grid, Qt::Key_Delete, Qt::ControlModifier); // the recorder says yes
    ASSERT_EQ(w.rows().size(), 1);
    // The configuration file's place taken by a folder: no file can be written there.
    ASSERT_TRUE(QFile::remove(dir.filePath(u"Sonoria.ini"_s)));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"Sonoria.ini"_s));
    {
        RealBox box(Qt::Key_Return, &messages);
        QTest::keyClick(w.grid, Qt::Key_Escape);
        EXPECT_TRUE(box.closedByKey);
        EXPECT_TRUE(box.text.contains(u"nem menthetők"_s)) << s(box.text);
    }
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.rows().size(), 1);
    show(w);
    messages.answers << false; // asked again whether to leave without the change: no
    QTest::keyClick(w.grid, Qt::Key_Escape);
    EXPECT_TRUE(messages.last().contains(u"elvetésével?"_s)) << s(messages.last());
    EXPECT_TRUE(w.isVisible());

    ASSERT_TRUE(QDir(dir.path()).rmdir(u"Sonoria.ini"_s));
    writeIni();
    show(w);
    QTest::keyClick(w.grid, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(stored(1).endsWith(u"Második;"_s)) << s(stored(1));
    EXPECT_TRUE(stored(2).isEmpty());
}
