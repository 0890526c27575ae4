#include "admin-ui/Tfrm_Adatbazis.h"
#include "core/Config.h"
#include "db/QueryHelpers.h"
#include "support/TestDatabase.h"
#include "support/UiTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>

using namespace Qt::StringLiterals;

static std::string s(const QString& q) {
    return q.toStdString();
}

class ProfilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MessageRecorder messages;
    void SetUp() override {
        TestApplication();
        QFile f(dir.filePath(u"Sonoria.ini"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        SetConfigLocation(dir.path());
    }
    void store(int n, const QString& profile) {
        Config().writeBytes(u"Adatbazis"_s, u"ConStr%1"_s.arg(n), EncodeProfile(profile));
    }
    QString stored(int n) { return DecodeProfile(Config().readBytes(u"Adatbazis"_s, u"ConStr%1"_s.arg(n))); }
};

TEST_F(ProfilesTest, GapsSortingDeletionAndTheFileWrittenOnClose) {
    store(1, u"db1;zeta.host;3306;u1;titok;Zsófia rendelő"_s);
    store(4, u"db4;alfa.host;nincs;u4;p4;Ágnes"_s);
    store(7, u"db7;beta.host;3307;u7;p7;Béla;"_s);
    const ProfileOptions agnes{false, {true, u"/etc/ca.pem"_s, false}, u"alfa2.host:3307"_s};
    agnes.write(Config(), 4);
    Config().writeText(u"frm_Adatbazis"_s, u"MysqlDump"_s, u"/usr/bin/mariadb-dump"_s);
    {
        Tfrm_Adatbazis w;
        ASSERT_EQ(w.rows().size(), 3);
        EXPECT_EQ(s(w.grid->item(0, 0)->text()), "Ágnes"); // Hungarian order: Á before B
        EXPECT_EQ(s(w.grid->item(1, 0)->text()), "Béla");
        EXPECT_EQ(s(w.grid->item(0, 3)->text()), "0"); // a port that is no number reads as 0
        EXPECT_EQ(s(w.eMysqlDump->text()), "/usr/bin/mariadb-dump");
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < w.grid->columnCount(); ++c)
                EXPECT_FALSE(w.grid->item(r, c)->text().contains(u"titok"_s)); // the password never shows
        // Cancelling a new profile leaves the list as it was.
        WhenModalShown([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
        w.aUjExecute();
        EXPECT_EQ(w.rows().size(), 3);
        w.sortBy(2);          // by host
        w.grid->selectRow(1); // beta.host
        w.aTorolExecute();
        w.show();
        w.aBezar->trigger();
    }
    EXPECT_EQ(s(stored(1)), "db4;alfa.host;0;u4;p4;Ágnes;");
    EXPECT_EQ(s(stored(2)), "db1;zeta.host;3306;u1;titok;Zsófia rendelő;");
    EXPECT_EQ(s(stored(3)), "");
    EXPECT_FALSE(Config().hasKey(u"Adatbazis"_s, u"ConStr4"_s));
    EXPECT_FALSE(Config().hasKey(u"Adatbazis"_s, u"ConStr7"_s));
    // The settings move with their profile.
    EXPECT_EQ(ProfileOptions::read(Config(), 1), agnes);
    EXPECT_EQ(ProfileOptions::read(Config(), 2), ProfileOptions{});
    for (const QString& key : ProfileOptions::keys(4))
        EXPECT_FALSE(Config().hasKey(u"Adatbazis"_s, key)) << s(key);
}

// A profile of an older version (no TLS setting in the file) for a server off this machine is talked to with
// TLS; the dialog shows that, and OK keeps it so instead of writing TLS off.
TEST_F(ProfilesTest, AnOlderProfileOffThisMachineKeepsItsTlsWhenSaved) {
    store(1, u"db1;db.example.hu;3306;u1;titok;Rendelő"_s);
    {
        Tfrm_Adatbazis w;
        bool shown = false;
        WhenModalShown([&](QWidget* d) {
            auto* tls = d->findChild<QCheckBox*>(u"tls"_s);
            ASSERT_TRUE(tls);
            shown = tls->isChecked();
            PressKey(Qt::Key_Return, Qt::ControlModifier);
        });
        w.grid->selectRow(0);
        w.aSzerkesztExecute();
        EXPECT_TRUE(shown);
        w.show();
        w.aBezar->trigger();
    }
    EXPECT_TRUE(ProfileOptions::read(Config(), 1).tls.enabled);
}

// Typed as the user types them: the six boxes, then TLS with its CA, and a further server that answers
// while the profile's own does not. The window's test connects through both.
TEST_F(ProfilesTest, SettingsBesideTheProfileTypedInTheDialog) {
    TestDatabase data(u"profileoptions"_s);
    const ConnectionParams p = data.params();
    const QString ca = qEnvironmentVariable("SONORIA_TEST_TLS_CA");
    const QString fallback = u"127.0.0.1:%1"_s.arg(p.port);
    {
        Tfrm_Adatbazis w;
        WhenModalShown([&](QWidget*) {
            for (const QString& text : {u"Titkos"_s, p.database, p.host, u"1"_s,
                                        qEnvironmentVariable("SONORIA_TEST_TLS_USER"), p.password}) {
                PressKey(Qt::Key_A, Qt::ControlModifier);
                TypeIntoFocus(text);
                PressKey(Qt::Key_Tab);
            }
            EXPECT_EQ(s(QApplication::focusWidget()->objectName()), "compression");
            PressKey(Qt::Key_Tab);
            PressKey(Qt::Key_Space); // TLS on
            PressKey(Qt::Key_Tab);
            TypeIntoFocus(ca);
            PressKey(Qt::Key_Tab); // the browse button
            PressKey(Qt::Key_Tab); // the check of the certificate, on
            PressKey(Qt::Key_Tab);
            TypeIntoFocus(u"127.0.0.1:port"_s);
            PressKey(Qt::Key_Return, Qt::ControlModifier); // refused: the dialog stays with what was typed
            EXPECT_TRUE(messages.last().contains(u"127.0.0.1:port"_s)) << s(messages.last());
            PressKey(Qt::Key_A, Qt::ControlModifier);
            TypeIntoFocus(fallback);
            PressKey(Qt::Key_Return, Qt::ControlModifier);
        });
        w.aUjExecute();
        ASSERT_EQ(w.rows().size(), 1);
        w.aTesztExecute();
        EXPECT_EQ(s(messages.last()), "Kapcsolat vizsgálata sikeres");
        EXPECT_EQ(s(w.grid->item(0, 5)->text()), "17.0.0.21");
        w.show();
        w.aBezar->trigger();
    }
    EXPECT_EQ(ProfileOptions::read(Config(), 1), (ProfileOptions{true, {true, ca, true}, fallback}));
    EXPECT_TRUE(stored(1).startsWith(u"%1;127.0.0.1;1;"_s.arg(p.database))) << s(stored(1));
}

TEST_F(ProfilesTest, NewProfileThroughTheDialogAndTheTest) {
    {
        Tfrm_Adatbazis w;
        EXPECT_EQ(w.rows().size(), 0);
        const ConnectionParams p = TestServerParams(u"mysql"_s);
        WhenModalShown([&](QWidget* d) {
            QList<QLineEdit*> edits = d->findChildren<QLineEdit*>();
            ASSERT_EQ(
                edits.size(),
                10); // the six of the profile, the backup passphrase twice, the CA file, the further servers
            EXPECT_EQ(edits[5]->echoMode(), QLineEdit::Password);
            const QStringList values{u"Teszt"_s, p.database, p.host, QString::number(p.port),
                                     p.user,     p.password};
            for (int i = 0; i < 6; ++i)
                edits[i]->setText(values[i]);
            d->findChild<QPushButton*>(u"ok"_s)->click();
        });
        w.aUjExecute();
        ASSERT_EQ(w.rows().size(), 1);
        // The server has no version table in this database: the error reaches the general report.
        EXPECT_FALSE(RunGuarded([&] { w.aTesztExecute(); }));
        EXPECT_TRUE(messages.last().contains(u"verzio"_s)) << s(messages.last());
        w.rows()[0].kiszolgalo = u"127.0.0.1"_s;
        w.rows()[0].port = 1;
        w.aTesztExecute();
        EXPECT_TRUE(messages.last().startsWith(u"Hiba: "_s)) << s(messages.last());
        w.show();
        w.aBezar->trigger();
    }
    EXPECT_TRUE(stored(1).startsWith(u"mysql;127.0.0.1;1;"_s)) << s(stored(1));
}

// What the stored profile cannot carry is told in the open dialog, which keeps what was typed.
TEST_F(ProfilesTest, TheProfileDialogRefusesWhatTheFileCannotCarry) {
    {
        Tfrm_Adatbazis w;
        QStringList told;
        WhenModalShown([&](QWidget* d) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(d));
            const QList<QLineEdit*> edits = d->findChildren<QLineEdit*>();
            ASSERT_EQ(edits.size(), 10); // the six of the profile first
            const auto type = [&](int box, const QString& text) {
                QTest::mouseClick(edits[box], Qt::LeftButton);
                QTest::keyClick(edits[box], Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(edits[box], Qt::Key_Backspace);
                TypeText(edits[box], text);
            };
            const QStringList values{u"Rendelő"_s, u"sonoria"_s, u"db.host"_s,
                                     u"3306"_s,    u"orvos"_s,   u"ti;tok"_s};
            for (int i = 0; i < 6; ++i)
                type(i, values[i]);
            // Each OK after the first mends what was told and brings the next fault in.
            struct Step {
                QList<std::pair<int, QString>> typed;
            } steps[] = {{{}},
                         {{{5, u"titok"_s}, {3, u""_s}}},
                         {{{3, u"3307"_s}, {1, u"sonoriaЖ"_s}}},
                         {{{1, u"sonoria"_s}}}};
            for (const Step& step : steps) {
                for (const auto& [box, text] : step.typed)
                    type(box, text);
                messages.entries.clear();
                d->findChild<QPushButton*>(u"ok"_s)->click();
                if (!d->isVisible()) break;
                told << messages.last();
                EXPECT_EQ(s(edits[0]->text()), "Rendelő"); // what was typed stays
            }
        });
        w.aUjExecute();
        ASSERT_EQ(told.size(), 3);
        EXPECT_TRUE(told[0].contains(u"„;”"_s)) << s(told[0]);
        EXPECT_EQ(s(told[1]), "A port 1 és 65535 közötti egész szám legyen.");
        EXPECT_TRUE(told[2].contains(u"Ж"_s)) << s(told[2]);
        ASSERT_EQ(w.rows().size(), 1);
        w.show();
        w.aBezar->trigger();
    }
    EXPECT_EQ(s(stored(1)), "sonoria;db.host;3307;orvos;titok;Rendelő;");
}

TEST_F(ProfilesTest, BackupToZipAndRestoreThroughTheWindow) {
    TestDatabase data(u"profilebackup"_s);
    data.db().exec(
        u"INSERT INTO tetel (who, tetel_nev, ar) VALUES ('1', 'Árvíztűrő', 10), ('2', 'x''y', NULL);"_s);
    const ConnectionParams p = data.params();
    store(1, u"%1;%2;%3;%4;%5;Mentés"_s.arg(p.database, p.host).arg(p.port).arg(p.user, p.password));
    Tfrm_Adatbazis w;
    w.grid->selectRow(0);
    const QString zip = dir.filePath(u"mentes.zip"_s);
    w.backupTo(zip);
    EXPECT_TRUE(QFile::exists(zip));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"mentes.sql"_s))); // only the archive stays
    data.db().exec(u"DELETE FROM tetel;"_s);
    w.restoreFrom(zip); // the recorder answers the question with yes
    EXPECT_TRUE(messages.texts().join(u'|').contains(u"felülírását?"_s));
    EXPECT_EQ(SelectInt(data.db(), u"SELECT COUNT(*) FROM tetel;"_s, 0), 2);
    EXPECT_EQ(s(SelectText(data.db(), u"SELECT tetel_nev FROM tetel WHERE who = '1';"_s, {})), "Árvíztűrő");
    // A profile that does not connect says so and writes nothing.
    w.rows()[0].port = 1;
    w.backupTo(dir.filePath(u"masik.sql"_s));
    EXPECT_TRUE(messages.last().startsWith(u"Hiba: "_s));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"masik.sql"_s)));
}

TEST_F(ProfilesTest, ARunningRestoreTakesNoSecondCommand) {
    TestDatabase data(u"profilebusy"_s);
    data.db().exec(u"INSERT INTO tetel (who, tetel_nev, ar) VALUES ('1', 'egy', 10), ('2', 'kettő', 20);"_s);
    const ConnectionParams p = data.params();
    store(1, u"%1;%2;%3;%4;%5;Mentés"_s.arg(p.database, p.host).arg(p.port).arg(p.user, p.password));
    Tfrm_Adatbazis w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.grid->selectRow(0);
    const QString file = dir.filePath(u"mentes.sql"_s);
    w.backupTo(file);
    data.db().exec(u"DELETE FROM tetel;"_s);

    // F4 and the file of the restore; while it runs, the user presses F4, F3 and Esc and closes the window.
    // Every file dialog that shows is counted; one beyond the first is sent away.
    struct FileDialogs : QObject {
        int shown = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (auto* d = qobject_cast<QFileDialog*>(o); d && e->type() == QEvent::Show && ++shown > 1)
                QTimer::singleShot(0, d, [d] { QMetaObject::invokeMethod(d, "reject"); });
            return false;
        }
    } fileDialogs;
    qApp->installEventFilter(&fileDialogs);
    WhenModalShown([&](QWidget* d) {
        auto* name = d->findChild<QLineEdit*>(u"fileNameEdit"_s);
        ASSERT_NE(name, nullptr);
        name->setText(file); // whole: a completion list opened by typing would take the Enter
        QTest::keyClick(name, Qt::Key_Return);
    });
    bool pressed = false;
    QTimer impatient;
    QObject::connect(&impatient, &QTimer::timeout, [&] {
        if (pressed || !w.progress->isVisible()) return;
        pressed = true;
        QTest::keyClick(w.grid, Qt::Key_F4);
        QTest::keyClick(w.grid, Qt::Key_F3);
        QTest::keyClick(w.grid, Qt::Key_Escape);
        w.close();
    });
    impatient.start(0);
    QTest::keyClick(w.grid, Qt::Key_F4);
    impatient.stop();
    QTest::qWait(1200); // a second file dialog would have come by now

    EXPECT_TRUE(pressed) << "the keys came while the restore ran";
    qApp->removeEventFilter(&fileDialogs);
    EXPECT_EQ(fileDialogs.shown, 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(messages.texts().filter(u"felülírását?"_s).size(), 1);
    EXPECT_EQ(SelectInt(data.db(), u"SELECT COUNT(*) FROM tetel;"_s, 0), 2);
    // Afterwards the window takes commands again.
    QTest::keyClick(w.grid, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

static void TabTo(const QString& objectName) {
    for (int i = 0; i < 40 && QApplication::focusWidget()->objectName() != objectName; ++i)
        PressKey(Qt::Key_Tab);
    ASSERT_EQ(s(QApplication::focusWidget()->objectName()), s(objectName));
}

// The edit dialog says, as the boxes change, when the connection would be unencrypted; so does the window
// for the selected profile, with the TLS the program connects with.
TEST_F(ProfilesTest, TheWindowSaysWhenTheConnectionIsUnencrypted) {
    store(1, u"db;db.example.hu;3306;u;p;Régi"_s);
    store(2, u"db;db.example.hu;3306;u;p;Titkosítatlan"_s);
    store(3, u"db;localhost;3306;u;p;Helyi"_s);
    ProfileOptions off;
    off.tls.enabled = false;
    off.write(Config(), 2);
    off.write(Config(), 3);
    Tfrm_Adatbazis w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const std::pair<int, const char*> cases[] = {
        {1, nullptr}, // an older profile: TLS, as the program connects to a server off this machine
        {2, "Figyelem: a kapcsolat titkosítatlan! A jelszó és a betegek adatai olvashatóan mennek át a "
            "hálózaton "
            "a(z) db.example.hu:3306 kiszolgálóig."},
        {0, "A kapcsolat titkosítatlan (TLS nélkül); a kiszolgáló ezen a gépen van"}};
    for (const auto& [row, text] : cases) {
        w.grid->selectRow(row);
        if (text)
            EXPECT_TRUE(w.notice->text().contains(QString::fromUtf8(text))) << row << s(w.notice->text());
        else
            EXPECT_FALSE(w.notice->text().contains(u"titkosítatlan"_s)) << row << s(w.notice->text());
    }
    w.grid->selectRow(2);
    QStringList seen;
    WhenModalShown([&](QWidget* d) {
        auto* note = d->findChild<QLabel*>(u"tlsNote"_s);
        seen << note->text();
        TabTo(u"tls"_s);
        PressKey(Qt::Key_Space); // on
        seen << note->text();
        PressKey(Qt::Key_Space); // off again
        TabTo(u"fallbackHosts"_s);
        TypeIntoFocus(u"127.0.0.1"_s);
        seen << note->text();
        PressKey(Qt::Key_Escape);
    });
    PressKey(Qt::Key_F2);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen[0].contains(u"titkosítatlan!"_s)) << s(seen[0]);
    EXPECT_EQ(s(seen[1]), "");
    EXPECT_TRUE(seen[2].contains(u"titkosítatlan!"_s)) << s(seen[2]); // one server off this machine is enough
    PressKey(Qt::Key_Escape);
}

// This test's session has no keyring: the password stays in the file as older versions keep it, and the
// window says so; the backup's passphrase is kept nowhere, but asked (twice) when a backup is made.
TEST_F(ProfilesTest, WithoutAKeyringThePasswordStaysInTheFileAndThePassphraseIsAsked) {
    TestDatabase data(u"profilenokeyring"_s);
    const ConnectionParams p = data.params();
    const QString profile =
        u"%1;%2;%3;%4;%5;Rendelő;"_s.arg(p.database, p.host).arg(p.port).arg(p.user, p.password);
    store(1, profile);
    const QString passphrase = u"Hosszú jelszó ő"_s;
    const QString zip = dir.filePath(u"mentes.zip"_s);
    {
        Tfrm_Adatbazis w;
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.grid->selectRow(0);
        EXPECT_TRUE(w.notice->text().contains(u"nem fut kulcstartó"_s)) << s(w.notice->text());
        WhenModalShown([&](QWidget* d) {
            EXPECT_TRUE(d->findChild<QLabel*>(u"passwordNote"_s)
                            ->text()
                            .startsWith(u"Figyelem: ezen a gépen nem fut kulcstartó"_s));
            EXPECT_TRUE(d->findChild<QLabel*>(u"backupNote"_s)->isVisible());
            TabTo(u"backupEncrypt"_s);
            PressKey(Qt::Key_Space);
            PressKey(Qt::Key_Tab); // the passphrase boxes take nothing: there is nowhere to keep it
            EXPECT_EQ(s(QApplication::focusWidget()->objectName()), "ok");
            PressKey(Qt::Key_Space);
        });
        PressKey(Qt::Key_F2);
        EXPECT_TRUE(w.rows()[0].options.backupEncrypted);
        EXPECT_TRUE(w.notice->text().contains(u"mentéskor és visszaállításkor kéri"_s))
            << s(w.notice->text());
        // The backup asks the passphrase twice, each in a real box closed by Enter.
        int asked = 0;
        WhenModalShown([&](QWidget*) {
            ++asked;
            TypeIntoFocus(passphrase);
            PressKey(Qt::Key_Return);
            WhenModalShown([&](QWidget*) {
                ++asked;
                TypeIntoFocus(passphrase);
                PressKey(Qt::Key_Return);
            });
        });
        w.backupTo(zip);
        EXPECT_EQ(asked, 2);
        PressKey(Qt::Key_Escape); // the window closes and writes the profiles
    }
    EXPECT_EQ(s(stored(1)), s(profile));
    EXPECT_TRUE(ProfileOptions::read(Config(), 1).backupEncrypted);
    EXPECT_FALSE(ProfileOptions::read(Config(), 1).passwordInKeyring);
    const auto sevenZip = [&](const QStringList& args) {
        QProcess z;
        z.start(u"7z"_s, QStringList{u"t"_s} + args + QStringList{zip});
        z.closeWriteChannel();
        z.waitForFinished(60000);
        return z.exitStatus() == QProcess::NormalExit ? z.exitCode() : -1;
    };
    EXPECT_NE(sevenZip({}), 0);
    EXPECT_EQ(sevenZip({u"-p"_s + passphrase}), 0);
}

// The window's test of an older profile (the file says nothing of TLS) of a server off this machine talks
// TLS, as the program does when it connects: the test server's certificate is not one of the system's.
TEST_F(ProfilesTest, TheTestOfAnOlderProfileUsesTheTlsTheProgramConnectsWith) {
    const ConnectionParams p = TestServerParams(u"mysql"_s);
    // This machine's name, when it leads to the test server: off this machine by its name.
    const QString name = QSysInfo::machineHostName();
    bool leadsHere = false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (!IsLoopbackHost(name) && getaddrinfo(name.toLocal8Bit().constData(), nullptr, &hints, &found) == 0) {
        for (const addrinfo* a = found; a; a = a->ai_next) {
            const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
            leadsHere = leadsHere || ip == 0x7f000001 || ip == 0x7f000002; // where the test server listens
        }
        freeaddrinfo(found);
    }
    if (!leadsHere) GTEST_SKIP() << "the machine's name does not lead to the test server";
    store(1, u"mysql;%1;%2;%3;%4;Régi"_s.arg(name).arg(p.port).arg(p.user, p.password));
    store(2, u"mysql;%1;%2;%3;%4;Titkosítás nélkül"_s.arg(name).arg(p.port).arg(p.user, p.password));
    ProfileOptions off;
    off.tls.enabled = false;
    off.write(Config(), 2);
    Tfrm_Adatbazis w;
    w.grid->selectRow(0);
    w.aTesztExecute();
    EXPECT_TRUE(messages.last().contains(u"tanúsítvány"_s)) << s(messages.last());
    w.grid->selectRow(1); // TLS turned off on purpose: connects, and finds no version table there
    RunGuarded([&] { w.aTesztExecute(); });
    EXPECT_TRUE(messages.last().contains(u"verzio"_s)) << s(messages.last());
}

// A profile whose password the keyring keeps, opened where no keyring answers (a session without a desktop):
// the window says so, its test says why it cannot connect, and closing it keeps the profile as it was.
TEST_F(ProfilesTest, APasswordInAKeyringThatDoesNotAnswerStaysThere) {
    store(1, u"db;db.example.hu;3306;orvos;;Rendelő"_s);
    ProfileOptions kept;
    kept.tls.enabled = true;
    kept.passwordInKeyring = true;
    kept.write(Config(), 1);
    {
        Tfrm_Adatbazis w;
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.grid->selectRow(0);
        EXPECT_TRUE(w.notice->text().contains(u"kulcstartójában van, de az most nem olvasható"_s))
            << s(w.notice->text());
        PressKey(Qt::Key_T, Qt::ControlModifier); // Teszt
        EXPECT_TRUE(messages.last().contains(u"„Rendelő” kapcsolat jelszava a gép kulcstartójában van, de a "
                                             u"kulcstartó nem érhető el"_s))
            << s(messages.last());
        WhenModalShown([](QWidget*) { PressKey(Qt::Key_Return, Qt::ControlModifier); }); // OK, nothing typed
        PressKey(Qt::Key_F2);
        PressKey(Qt::Key_Escape);
    }
    EXPECT_EQ(s(stored(1)), "db;db.example.hu;3306;orvos;;Rendelő;");
    EXPECT_TRUE(ProfileOptions::read(Config(), 1).passwordInKeyring);
}
