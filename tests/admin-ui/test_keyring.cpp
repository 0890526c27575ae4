// Secrets of the profiles in a real keyring (GNOME Keyring on a private session bus, started by
// tests/support/with-keyring): what the profiles window puts there, what the file then holds, and the
// programs connecting and backing up with what the keyring keeps.
#include "admin-ui/Tfrm_Adatbazis.h"
#include "core/Config.h"
#include "core/Keyring.h"
#include "support/TestDatabase.h"
#include "support/UiTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
std::string s(const QString& q) {
    return q.toStdString();
}

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// A program as a user starts it: no password or passphrase in its environment, nothing on its input.
Outcome Start(const QString& program, const QStringList& args, const QString& configHome = {},
              const QByteArray& input = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"SONORIA_PASSWORD"_s, u"SONORIA_BACKUP_PASSPHRASE"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    if (!configHome.isEmpty()) env.insert(u"XDG_CONFIG_HOME"_s, configHome);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    Outcome r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    if (p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// What the keyring holds, read by another client of it than the program.
QString FromKeyring(const QString& kind, const ConnectionParams& p) {
    const Outcome r =
        Start(u"secret-tool"_s, {u"lookup"_s, u"kind"_s, kind, u"host"_s, p.host, u"port"_s,
                                 QString::number(p.port), u"user"_s, p.user, u"database"_s, p.database});
    return r.exitCode == 0 ? r.out : QString();
}

void TabTo(const QString& objectName) {
    for (int i = 0; i < 40 && QApplication::focusWidget()->objectName() != objectName; ++i)
        PressKey(Qt::Key_Tab);
    ASSERT_EQ(s(QApplication::focusWidget()->objectName()), s(objectName));
}

void ShowActive(QWidget& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}
} // namespace

TEST(Keyring, KeepsReadsAndRemovesEachSecretUnderItsOwnKey) {
    ASSERT_TRUE(KeyringRuns());
    const SecretKey password{SecretKind::DatabasePassword, u"Db.Example.hu"_s, 3307, u"orvos"_s,
                             u"rendelo"_s};
    SecretKey passphrase = password;
    passphrase.kind = SecretKind::BackupPassphrase;
    SecretKey otherUser = password;
    otherUser.user = u"asszisztens"_s;
    StoreSecret(password, u"teszt"_s, u"Árvíztűrő tükörfúrógép ő;="_s);
    StoreSecret(passphrase, u"teszt"_s, u"mentés jelszava"_s);
    EXPECT_EQ(s(LookupSecret(password).value_or(u"-"_s)), "Árvíztűrő tükörfúrógép ő;=");
    EXPECT_EQ(s(LookupSecret(passphrase).value_or(u"-"_s)), "mentés jelszava");
    EXPECT_FALSE(LookupSecret(otherUser));
    SecretKey sameHost = password; // the host's letter case does not make another key
    sameHost.host = u"db.example.hu"_s;
    EXPECT_TRUE(LookupSecret(sameHost));
    StoreSecret(password, u"teszt"_s, u"új"_s); // a second store replaces the first
    EXPECT_EQ(s(LookupSecret(password).value_or(u"-"_s)), "új");
    RemoveSecret(password);
    EXPECT_FALSE(LookupSecret(password));
    EXPECT_TRUE(LookupSecret(passphrase)); // the other kind stays
    RemoveSecret(password);                // nothing left to remove is no fault
    RemoveSecret(passphrase);
}

class KeyringProfilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir; // the configuration home: Sonoria/Sonoria.ini under it, as the programs look for it
    MessageRecorder messages;
    QString iniPath() const { return dir.filePath(u"Sonoria/Sonoria.ini"_s); }
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"Sonoria"_s));
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        SetConfigLocation(dir.filePath(u"Sonoria"_s));
    }
    QString stored(int n) { return DecodeProfile(Config().readBytes(u"Adatbazis"_s, u"ConStr%1"_s.arg(n))); }
};

// An older profile whose password the file holds, edited by keys: the password moves to the keyring, the
// backups become encrypted with a passphrase kept there too; sonoria-cli then connects and backs up with
// them, and the window's own backup and check use them; removing the profile removes its secrets.
TEST_F(KeyringProfilesTest, APasswordInTheFileMovesToTheKeyringAndTheProgramsUseIt) {
    TestDatabase data(u"keyringprofile"_s);
    const ConnectionParams p = data.params();
    const QString passphrase = u"Tükörfúrógép 2026"_s;
    Config().writeBytes(
        u"Adatbazis"_s, u"ConStr1"_s,
        EncodeProfile(
            u"%1;%2;%3;%4;%5;Rendelő"_s.arg(p.database, p.host).arg(p.port).arg(p.user, p.password)));
    {
        Tfrm_Adatbazis w;
        ShowActive(w);
        w.grid->selectRow(0);
        WhenModalShown([&](QWidget* d) {
            EXPECT_TRUE(
                d->findChild<QLabel*>(u"passwordNote"_s)->text().contains(u"kulcstartójában tárolja"_s));
            TabTo(u"backupEncrypt"_s);
            PressKey(Qt::Key_Space);
            PressKey(Qt::Key_Tab);
            TypeIntoFocus(passphrase);
            PressKey(Qt::Key_Tab);
            TypeIntoFocus(passphrase + u"x"_s);
            {
                RealBox box(Qt::Key_Return, &messages); // refused in a real box: the two differ
                PressKey(Qt::Key_Return, Qt::ControlModifier);
                EXPECT_TRUE(box.closedByKey);
                EXPECT_EQ(s(box.text), "A mentés két jelszava nem egyezik.");
            }
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(s(d->focusWidget()->objectName()), "backupPassphrase2"); // where the fault is
            PressKey(Qt::Key_Backspace);
            PressKey(Qt::Key_Return, Qt::ControlModifier);
        });
        PressKey(Qt::Key_F2);
        EXPECT_TRUE(w.rows()[0].options.backupEncrypted);
        PressKey(Qt::Key_Escape); // closes the window, which writes the profiles
        EXPECT_FALSE(w.isVisible());
    }
    // The file holds neither the password nor the passphrase; the keyring holds both.
    EXPECT_EQ(s(stored(1)), s(u"%1;%2;%3;%4;;Rendelő;"_s.arg(p.database, p.host).arg(p.port).arg(p.user)));
    QFile ini(iniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray file = ini.readAll();
    EXPECT_FALSE(file.contains(passphrase.toUtf8()));
    EXPECT_FALSE(file.contains(u"Tükörfúrógép"_s.toLatin1()));
    EXPECT_TRUE(ProfileOptions::read(Config(), 1).passwordInKeyring);
    EXPECT_TRUE(ProfileOptions::read(Config(), 1).backupEncrypted);
    EXPECT_EQ(s(FromKeyring(u"database-password"_s, p)), s(p.password));
    EXPECT_EQ(s(FromKeyring(u"backup-passphrase"_s, p)), s(passphrase));

    // sonoria-cli connects through the profile and encrypts as the profile says, without --encrypt.
    const QString zip = dir.filePath(u"mentes.zip"_s);
    const Outcome backup =
        Start(QStringLiteral(SONORIA_CLI), {u"backup"_s, u"--profile"_s, u"1"_s, zip}, dir.path());
    ASSERT_EQ(backup.exitCode, 0) << s(backup.err);
    EXPECT_NE(Start(u"7z"_s, {u"t"_s, zip}).exitCode, 0); // no passphrase: not opened
    EXPECT_NE(Start(u"7z"_s, {u"t"_s, u"-pnem ez"_s, zip}).exitCode, 0);
    EXPECT_EQ(Start(u"7z"_s, {u"t"_s, u"-p"_s + passphrase, zip}).exitCode, 0);
    const Outcome verify =
        Start(QStringLiteral(SONORIA_CLI), {u"verify"_s, u"--profile"_s, u"1"_s, zip}, dir.path());
    EXPECT_EQ(verify.exitCode, 0) << s(verify.err);
    // Without its passphrase the profile's backup is refused, never written in clear text instead.
    const SecretKey kept =
        ProfileSecretKey(SecretKind::BackupPassphrase, ConnectionProfile::parse(stored(1)));
    RemoveSecret(kept);
    const QString clear = dir.filePath(u"tiszta.zip"_s);
    const Outcome refused =
        Start(QStringLiteral(SONORIA_CLI), {u"backup"_s, u"--profile"_s, u"1"_s, clear}, dir.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(u"A titkosított mentéshez jelszó kell"_s)) << s(refused.err);
    EXPECT_FALSE(QFile::exists(clear));
    StoreSecret(kept, u"teszt"_s, passphrase);

    {
        Tfrm_Adatbazis w;
        ShowActive(w);
        ASSERT_EQ(w.rows().size(), 1);
        w.grid->selectRow(0);
        EXPECT_EQ(s(w.rows()[0].jelszo), s(p.password)); // read back from the keyring
        const QString second = dir.filePath(u"ablak.zip"_s);
        w.backupTo(second);
        EXPECT_EQ(Start(u"7z"_s, {u"t"_s, u"-p"_s + passphrase, second}).exitCode, 0);
        EXPECT_NE(Start(u"7z"_s, {u"t"_s, second}).exitCode, 0);
        w.verifyFile(second);
        EXPECT_TRUE(messages.last().startsWith(u"A mentés ép"_s)) << s(messages.last());
        PressKey(Qt::Key_Delete, Qt::ControlModifier); // the recorder says yes to the question
        EXPECT_EQ(w.rows().size(), 0);
        PressKey(Qt::Key_Escape);
    }
    EXPECT_EQ(s(FromKeyring(u"database-password"_s, p)), "");
    EXPECT_EQ(s(FromKeyring(u"backup-passphrase"_s, p)), "");
}

// sonoria-cli profile keeps a given password in the keyring too, and says so.
TEST_F(KeyringProfilesTest, TheProfileCommandKeepsThePasswordInTheKeyring) {
    const QString path = dir.filePath(u"masik.ini"_s);
    const Outcome r = Start(QStringLiteral(SONORIA_CLI), {u"profile"_s, u"3"_s, u"-"_s, u"--ini"_s, path}, {},
                            u"db;db.example.hu;3306;orvos;Jelszó ő;Másik\n"_s.toUtf8());
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    EXPECT_TRUE(r.out.contains(u"kulcstartójába került"_s)) << s(r.out);
    const IniFile ini(path);
    EXPECT_EQ(s(DecodeProfile(ini.readBytes(u"Adatbazis"_s, u"ConStr3"_s))),
              "db;db.example.hu;3306;orvos;;Másik");
    EXPECT_TRUE(ProfileOptions::read(ini, 3).passwordInKeyring);
    ConnectionParams p;
    p.host = u"db.example.hu"_s;
    p.user = u"orvos"_s;
    p.database = u"db"_s;
    EXPECT_EQ(s(FromKeyring(u"database-password"_s, p)), "Jelszó ő");
    RemoveSecret(ProfileSecretKey(SecretKind::DatabasePassword,
                                  ConnectionProfile::parse(u"db;db.example.hu;3306;orvos;;"_s)));
}
