// The people's server accounts of a protected database, checked where it matters: what the server itself
// lets each person do, through the plain mariadb client as well as through the program's connection.
#include "core/SqlText.h"
#include "data/Accounts.h"
#include "data/SchemaSteps.h"
#include "db/QueryHelpers.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

std::string s(const QString& q) {
    return q.toStdString();
}

// Logins are the server's, not the database's: each run uses its own.
QString Login(const char* name) {
    // The process id, reduced to five digits, keeps logins of runs on the same server apart while
    // keeping them short. The longest here, "szerkeszto" plus the digits, stays under the 21
    // characters that AddAccount refuses.
    return u"%1%2"_s.arg(QString::fromLatin1(name)).arg(QCoreApplication::applicationPid() % 100000);
}

class Accounts : public ::testing::Test {
protected:
    // Each test gets a fresh database with the account procedures installed and one administrator
    // who has every right.
    Accounts() : m_data(u"accounts"_s) {
        InstallAccounts(m_data.db());
        AddAccount(m_data.db(), admin, u"Főnök"_s, adminPassword, AccountRights::all());
    }
    ~Accounts() override {
        // Accounts belong to the server, not the database, so they are removed explicitly. Errors
        // are swallowed because an exception escaping a destructor would end the test run.
        try {
            RemoveAccounts(m_data.db());
        } catch (...) {
        }
    }
    // The test database's connection settings, logged in as another account.
    ConnectionParams as(const QString& login, const QString& password) {
        ConnectionParams p = m_data.params();
        p.user = login;
        p.password = password;
        return p;
    }
    const QString admin = Login("fonok");
    const QString adminPassword = u"fonok-jelszava-1"_s;
    TestDatabase m_data;
};

TEST_F(Accounts, TheServerRefusesWhatAPersonsRoleLacksEvenThroughThePlainClient) {
    const QString clerk = Login("recepcio"), doctor = Login("orvos");
    AddAccount(m_data.db(), clerk, u"Recepció"_s, u"recepcio-jelszo-1"_s, {false, false, true, true, false});
    AddAccount(m_data.db(), doctor, u"Dr. Kiss"_s, u"orvos-jelszava-12"_s, {false, true, true, true, true});
    const QString backup = Login("mentes");
    AddBackupAccount(m_data.db(), backup, u"mentes-jelszava-1"_s);
    m_data.db().exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Minta Mária');"_s);
    // In a grant "_" matches any character: a database whose name differs only there stays out of reach.
    const QString lookAlike = QString(m_data.name()).replace(u'_', u'X');
    // Without an "_" in the name the look-alike would be the same database, and the check would
    // prove nothing.
    ASSERT_NE(lookAlike, m_data.name());
    m_data.db().exec(u"CREATE DATABASE `%1`;"_s.arg(lookAlike));
    // The guard drops the extra database even when a failed ASSERT returns early from the test.
    struct DropLookAlike {
        Connection& db;
        QString name;
        ~DropLookAlike() { db.exec(u"DROP DATABASE IF EXISTS `%1`;"_s.arg(name)); }
    } dropLookAlike{m_data.db(), lookAlike};
    m_data.db().exec(u"CREATE TABLE `%1`.v (id INT);"_s.arg(lookAlike));
    const QString readLookAlike = u"SELECT COUNT(*) FROM `%1`.v;"_s.arg(lookAlike);
    struct Case {
        QString login, password, sql;
        int error; // 0: allowed
    } cases[] = {
        {clerk, u"recepcio-jelszo-1"_s, u"UPDATE felhasznalo SET rendszergazda = 'I';"_s, 1142},
        {clerk, u"recepcio-jelszo-1"_s, u"SELECT COUNT(*) FROM mysql.user;"_s, 1142},
        {clerk, u"recepcio-jelszo-1"_s, u"CREATE USER senki IDENTIFIED BY 'x';"_s, 1227},
        {clerk, u"recepcio-jelszo-1"_s, u"DROP TABLE tetel;"_s, 1142},
        {clerk, u"recepcio-jelszo-1"_s, u"INSERT INTO tetel (tetel_nev, ar) VALUES ('Új', 100);"_s, 1142},
        {clerk, u"recepcio-jelszo-1"_s, u"DELETE FROM munkalap_tetel;"_s, 1142},
        {clerk, u"recepcio-jelszo-1"_s, u"UPDATE ugyfel SET torolve = 'I';"_s, 1143},
        {clerk, u"recepcio-jelszo-1"_s, u"SET ROLE %1;"_s.arg(RoleName(m_data.name(), u"admin"_s)), 1959},
        {clerk, u"recepcio-jelszo-1"_s, u"CALL sp_fiok_uj('x', 'x', 'hosszu-jelszo-1', 'amied');"_s, 1370},
        {clerk, u"recepcio-jelszo-1"_s, u"UPDATE ugyfel SET ugyfel_nev = 'Minta Márta';"_s, 0},
        {clerk, u"recepcio-jelszo-1"_s, u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Új Ödön');"_s, 0},
        {doctor, u"orvos-jelszava-12"_s, u"INSERT INTO tetel (tetel_nev, ar) VALUES ('Új', 100);"_s, 0},
        {doctor, u"orvos-jelszava-12"_s, u"UPDATE ugyfel SET torolve = 'I';"_s, 0},
        {doctor, u"orvos-jelszava-12"_s, u"UPDATE beallit SET vanbelep = 'N';"_s, 1142},
        {doctor, u"orvos-jelszava-12"_s, u"SELECT COUNT(*) FROM mysql.global_priv;"_s, 1142},
        {admin, adminPassword, u"UPDATE beallit SET vanbelep = 'I';"_s, 0},
        {admin, adminPassword, u"SELECT COUNT(*) FROM mysql.user;"_s, 1142},
        {admin, adminPassword, u"CREATE USER senki IDENTIFIED BY 'x';"_s, 1227},
        {admin, adminPassword, u"GRANT SELECT ON mysql.* TO %1;"_s.arg(admin), 1044},
        {backup, u"mentes-jelszava-1"_s, u"SELECT COUNT(*) FROM ugyfel;"_s, 0},
        {backup, u"mentes-jelszava-1"_s, u"UPDATE ugyfel SET ugyfel_nev = 'x';"_s, 1142},
        {backup, u"mentes-jelszava-1"_s, u"CALL sp_fiok_lista();"_s, 1370},
        {admin, adminPassword, readLookAlike, 1142},
        {backup, u"mentes-jelszava-1"_s, readLookAlike, 1142},
        {clerk, u"recepcio-jelszo-1"_s, readLookAlike, 1142},
    };
    // Each statement runs through the plain client, so it is the server's grants that are tested,
    // not the program's checks. Comparing the exact error number makes a refusal for the wrong
    // reason fail too.
    for (const Case& c : cases) {
        const PersonsClientRun r = PersonsClient(m_data.name(), c.login, c.password, c.sql);
        EXPECT_EQ(r.error(), c.error) << c.login.toStdString() << ": " << c.sql.toStdString() << "\n"
                                      << r.err.toStdString();
    }
    // The backup's account is listed as such, and goes like any other.
    const QList<AccountInfo> list = ListAccounts(m_data.db());
    // Exactly one account is flagged as the backup account.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const AccountInfo& a) { return a.backup; }), 1);
    RemoveAccount(m_data.db(), backup);
    // A removed account is refused at login with the same code as a wrong password.
    EXPECT_EQ(PersonsClient(m_data.name(), backup, u"mentes-jelszava-1"_s, u"SELECT 1;"_s).error(), 1045);
}

// Tables a later schema step adds take their rights when the accounts are installed again (as
// upgrade-database does): attaching a scanner's object is editing, the reading-only person is refused.
TEST_F(Accounts, TablesOfALaterStepTakeTheirRightsWhenTheAccountsAreInstalledAgain) {
    const QString editor = Login("szerkeszto"), reader = Login("olvaso");
    AddAccount(m_data.db(), editor, u"Szerkesztő"_s, u"szerkeszto-jelszo-1"_s,
               {false, false, false, true, false});
    AddAccount(m_data.db(), reader, u"Olvasó"_s, u"olvaso-jelszava-12"_s,
               {false, false, false, false, false});
    // The later schema step runs before the accounts are installed again, so the grants for its
    // new table come only from the reinstall.
    ApplySchemaSteps(m_data.db());
    InstallAccounts(m_data.db());
    const QString attach = u"UPDATE dicom_objektum SET munkalap = NULL WHERE sop_uid = '1.2.3';"_s;
    EXPECT_EQ(PersonsClient(m_data.name(), editor, u"szerkeszto-jelszo-1"_s, attach).error(), 0);
    EXPECT_EQ(PersonsClient(m_data.name(), reader, u"olvaso-jelszava-12"_s, attach).error(), 1142);
    EXPECT_EQ(PersonsClient(m_data.name(), reader, u"olvaso-jelszava-12"_s,
                            u"SELECT COUNT(*) FROM dicom_objektum;"_s)
                  .error(),
              0);
}

// Making an examination is not changing one: a person who may only make examinations fills in and
// discards his own new ones (without the right to delete), and the server refuses him every kept one,
// also through the plain client. The rights of an earlier version's installation are taken back.
TEST_F(Accounts, APersonWhoMayOnlyMakeExaminationsFillsAndDiscardsHisOwnNewOnesOnly) {
    Connection& db = m_data.db();
    const QString maker = Login("felvevo"), other = Login("masik");
    const QString makerPassword = u"felvevo-jelszo-1"_s, otherPassword = u"masik-jelszava-12"_s;
    AddAccount(db, maker, u"Felvevő"_s, makerPassword, {false, false, true, false, false});
    AddAccount(db, other, u"Másik"_s, otherPassword, {false, false, true, false, false});
    ApplySchemaSteps(db);
    InstallAccounts(db); // as upgrade-database does on a protected database
    db.exec(u"INSERT INTO ugyfel (ugyfel, ugyfel_nev) VALUES (1, 'Minta Mária');"_s);
    db.exec(u"CALL sp_ujmunkalap(1, 1);"_s);
    // The id of the examination the procedure has just inserted. It is marked finished on the next
    // line, which is what makes it a kept one.
    const int kept = SelectInt(db, u"SELECT LAST_INSERT_ID();"_s, 0);
    db.exec(u"CALL sp_munkalapkesz(%1);"_s.arg(kept));
    db.exec(u"UPDATE munkalap SET szoveg = 'régi lelet' WHERE munkalap = %1;"_s.arg(kept));
    const auto make = [&](const QString& login, const QString& password) {
        const PersonsClientRun r = PersonsClient(m_data.name(), login, password,
                                                 u"CALL sp_ujmunkalap(1, 2); SELECT LAST_INSERT_ID();"_s);
        EXPECT_EQ(r.error(), 0) << r.err.toStdString();
        // toInt gives 0 when the output is not a number, so the ASSERT_GT below also catches a
        // make that failed.
        return r.out.toInt();
    };
    // Two new examinations. The second is finished by the maker himself, so it stands for one
    // saved with OK.
    const int mine = make(maker, makerPassword), finished = make(maker, makerPassword);
    ASSERT_GT(mine, kept);
    EXPECT_EQ(PersonsClient(m_data.name(), maker, makerPassword, u"CALL sp_munkalapkesz(%1);"_s.arg(finished))
                  .error(),
              0);

    struct Case {
        bool byMaker;
        QString sql;
        int error; // 0: allowed
    } cases[] = {
        // His own new examination and its lines, through the views.
        {true, u"UPDATE vw_uj_munkalap SET szoveg = 'saját lelet', panaszok = 'fáj' WHERE munkalap = %1;"_s,
         0},
        {true, u"INSERT INTO vw_uj_munkalap_tetel (munkalap, tetel_nev, ar) VALUES (%1, 'UH', 9000);"_s, 0},
        {true, u"INSERT INTO vw_uj_munkalap_tetel (munkalap, tetel_nev, ar) VALUES (%1, 'Törlendő', 1);"_s,
         0},
        {true, u"UPDATE vw_uj_munkalap_tetel SET ar = 8000 WHERE munkalap = %1 AND tetel_nev = 'UH';"_s, 0},
        {true, u"DELETE FROM vw_uj_munkalap_tetel WHERE munkalap = %1 AND tetel_nev = 'Törlendő';"_s, 0},
        {true, u"UPDATE vw_uj_munkalap SET storno = 'I' WHERE munkalap = %1;"_s, 1143},
        // A kept examination: not on the tables, not moved into the views.
        {true, u"UPDATE munkalap SET szoveg = 'átírva' WHERE munkalap = %2;"_s, 1142},
        {true, u"INSERT INTO munkalap_tetel (munkalap, tetel_nev, ar) VALUES (%2, 'UH', 1);"_s, 1142},
        {true, u"INSERT INTO vw_uj_munkalap_tetel (munkalap, tetel_nev, ar) VALUES (%2, 'UH', 1);"_s, 1369},
        {true, u"UPDATE vw_uj_munkalap_tetel SET munkalap = %2 WHERE munkalap = %1;"_s, 1369},
        {true, u"UPDATE vw_uj_munkalap SET munkalap = %2 WHERE munkalap = %1;"_s, 1369},
        {true, u"INSERT INTO munkalap_uj (munkalap, fiok) VALUES (%2, SUBSTRING_INDEX(USER(), '@', 1));"_s,
         1142},
        {true, u"DELETE FROM munkalap WHERE munkalap = %2;"_s, 1142},
        {true, u"CALL sp_munkalap_elvet(%2);"_s, 1644},
        {true, u"CALL sp_munkalap_elvet(%3);"_s, 1644}, // saved with OK: kept
        // Another person's new examination is as good as kept for him.
        {false, u"CALL sp_munkalap_elvet(%1);"_s, 1644},
        {false, u"INSERT INTO vw_uj_munkalap_tetel (munkalap, tetel_nev, ar) VALUES (%1, 'UH', 1);"_s, 1369},
    };
    for (const Case& c : cases) {
        // Literal replace is used instead of arg because each case uses a different subset of the
        // placeholders. With only %2 present, arg(mine) would fill %2 with the wrong id.
        const QString sql = QString(c.sql)
                                .replace(u"%1"_s, QString::number(mine))
                                .replace(u"%2"_s, QString::number(kept))
                                .replace(u"%3"_s, QString::number(finished));
        const PersonsClientRun r = c.byMaker ? PersonsClient(m_data.name(), maker, makerPassword, sql)
                                             : PersonsClient(m_data.name(), other, otherPassword, sql);
        EXPECT_EQ(r.error(), c.error) << (c.byMaker ? "maker: " : "other: ") << sql.toStdString() << "\n"
                                      << r.err.toStdString();
    }
    // The views change no row but his own new one, even where the server reports no error.
    for (const QString& sql : {u"UPDATE vw_uj_munkalap SET szoveg = 'átírva' WHERE munkalap IN (%1, %2);"_s,
                               u"DELETE FROM vw_uj_munkalap_tetel WHERE munkalap IN (%1, %2);"_s})
        EXPECT_EQ(PersonsClient(m_data.name(), other, otherPassword, sql.arg(kept).arg(finished)).error(), 0);
    EXPECT_EQ(s(SelectText(db, u"SELECT szoveg FROM munkalap WHERE munkalap = %1;"_s.arg(kept), {})),
              "régi lelet");
    EXPECT_EQ(
        s(SelectText(
            db, u"SELECT CONCAT(szoveg, '|', panaszok) FROM munkalap WHERE munkalap = %1;"_s.arg(mine), {})),
        "saját lelet|fáj");
    // Only "UH" is left, at its updated price, which shows that the insert, the update and the
    // delete through the view all reached this examination.
    EXPECT_EQ(
        s(SelectText(
            db,
            u"SELECT GROUP_CONCAT(CONCAT(tetel_nev, ':', ar)) FROM munkalap_tetel WHERE munkalap = %1;"_s.arg(
                mine),
            {})),
        "UH:8000");

    // The program's own message for such a refusal names the right that is missing.
    Connection session;
    // Opened through the program's own connection, so that the refusal comes back as a DbError
    // with the program's message.
    session.open(as(maker, makerPassword));
    for (const QString& sql :
         {u"UPDATE munkalap SET szoveg = 'x' WHERE munkalap = %1;"_s,
          u"INSERT INTO munkalap_tetel (munkalap, tetel_nev, ar) VALUES (%1, 'UH', 1);"_s}) {
        try {
            session.exec(sql.arg(kept));
            ADD_FAILURE() << "allowed: " << s(sql);
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().startsWith(u"Ehhez a művelethez „módosítás” jog kell"_s))
                << s(e.message());
        }
    }

    // Abandoned: gone with its lines and its mark, without the right to delete.
    EXPECT_EQ(PersonsClient(m_data.name(), maker, makerPassword, u"CALL sp_munkalap_elvet(%1);"_s.arg(mine))
                  .error(),
              0);
    // After discarding, the examination, its lines and its mark in munkalap_uj are all gone, and
    // the two kept ones remain.
    EXPECT_EQ(SelectInt(db, u"SELECT COUNT(*) FROM munkalap WHERE munkalap = %1;"_s.arg(mine), -1), 0);
    EXPECT_EQ(SelectInt(db, u"SELECT COUNT(*) FROM munkalap_tetel WHERE munkalap = %1;"_s.arg(mine), -1), 0);
    EXPECT_EQ(SelectInt(db, u"SELECT COUNT(*) FROM munkalap_uj;"_s, -1), 0);
    EXPECT_EQ(
        SelectInt(db, u"SELECT COUNT(*) FROM munkalap WHERE munkalap IN (%1, %2);"_s.arg(kept).arg(finished),
                  -1),
        2);
}

TEST_F(Accounts, TheAccountProceduresKeepAccountAndRowTogetherAndTheLastAdministrator) {
    Connection& db = m_data.db();
    const QString doctor = Login("orvos");
    // Refused before anything is made: a short password, a name the server has, a name too long.
    EXPECT_THROW(AddAccount(db, doctor, u"Dr. Kiss"_s, u"rovid"_s, {}), FormatError);
    EXPECT_THROW(AddAccount(db, u"sonoria"_s, u"Más"_s, u"hosszu-jelszo-12"_s, {}), DbError);
    EXPECT_THROW(AddAccount(db, u"x"_s.repeated(21), u"Más"_s, u"hosszu-jelszo-12"_s, {}), DbError);
    // A duplicate felhasznalo row leaves the server's account list as it was.
    db.exec(u"INSERT INTO felhasznalo (felhasznalo) VALUES (%1);"_s.arg(SqlQuote(doctor)));
    // AddAccount fails on the existing felhasznalo row. The count of 1 below, only the
    // administrator, shows that no server account was left behind.
    EXPECT_THROW(AddAccount(db, doctor, u"Dr. Kiss"_s, u"hosszu-jelszo-12"_s, {}), DbError);
    db.exec(u"DELETE FROM felhasznalo WHERE felhasznalo = %1;"_s.arg(SqlQuote(doctor)));
    EXPECT_EQ(ListAccounts(db).size(), 1);

    AddAccount(db, doctor, u"Dr. Kiss"_s, u"hosszu-jelszo-12"_s, {false, false, true, true, false});
    EXPECT_EQ(
        PersonsClient(m_data.name(), doctor, u"hosszu-jelszo-12"_s, u"DELETE FROM munkalap_tetel;"_s).error(),
        1142);
    // Changed rights apply to the next login at once, so the same DELETE goes from refused to
    // allowed.
    ChangeAccount(db, doctor, u"Dr. Kiss Anna"_s, {false, false, true, true, true});
    EXPECT_EQ(
        PersonsClient(m_data.name(), doctor, u"hosszu-jelszo-12"_s, u"DELETE FROM munkalap_tetel;"_s).error(),
        0);
    // The row mirrors the new name and rights, and COALESCE shows "-" because the table keeps no
    // password.
    EXPECT_EQ(SelectText(db,
                         u"SELECT CONCAT(felhasznalo_nev, candel, COALESCE(jelszo, '-')) FROM felhasznalo "
                         u"WHERE felhasznalo = %1;"_s.arg(SqlQuote(doctor)),
                         {}),
              u"Dr. Kiss AnnaI-"_s);

    // The last administrator stays; once there is a second one, the first may go.
    EXPECT_THROW(RemoveAccount(db, admin), DbError);
    EXPECT_THROW(ChangeAccount(db, admin, u"Főnök"_s, {false, true, true, true, true}), DbError);
    ChangeAccount(db, doctor, u"Dr. Kiss Anna"_s, AccountRights::all());
    Connection second;
    second.open(as(doctor, u"hosszu-jelszo-12"_s));
    EXPECT_EQ(SessionRights(second), AccountRights::all());
    // The second administrator, logged in with his own session, removes the first, so removal does
    // not depend on the fixture's connection.
    RemoveAccount(second, admin);
    EXPECT_EQ(PersonsClient(m_data.name(), admin, adminPassword, u"SELECT 1;"_s).error(), 1045);
    EXPECT_EQ(SelectInt(db, u"SELECT COUNT(*) FROM felhasznalo;"_s, -1), 1);
    // Accounts of other databases and of the server are not this database's to touch.
    for (const QString& other : {u"sonoria"_s, u"root"_s}) {
        // Names that exist on the server but not in this database's account list are refused even
        // to an administrator.
        EXPECT_THROW(SetAccountPassword(second, other, u"hosszu-jelszo-12"_s), DbError);
        EXPECT_THROW(RemoveAccount(second, other), DbError);
    }
    EXPECT_EQ(SelectInt(db, u"SELECT COUNT(*) FROM felhasznalo WHERE jelszo IS NOT NULL;"_s, -1), 0);
}

TEST_F(Accounts, WrongPasswordsBlockTheAccountUntilAnAdministratorUnlocksIt) {
    const QString doctor = Login("orvos");
    AddAccount(m_data.db(), doctor, u"Dr. Kiss"_s, u"hosszu-jelszo-12"_s, {});
    Connection c;
    // Five wrong passwords in a row, each refused with 1045.
    for (int i = 0; i < 5; ++i) {
        try {
            c.open(as(doctor, u"rossz-jelszo-123"_s));
            FAIL() << "a wrong password let in";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), 1045);
        }
    }
    // After those failures even the right password is refused, with the blocked-account code,
    // until an administrator unlocks the account.
    try {
        c.open(as(doctor, u"hosszu-jelszo-12"_s));
        FAIL() << "the account was not blocked";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), ErUserBlocked);
    }
    UnlockAccount(m_data.db(), doctor);
    c.open(as(doctor, u"hosszu-jelszo-12"_s));
    EXPECT_TRUE(c.isOpen());
}

TEST_F(Accounts, APersonChangesHisOwnPasswordWithinTheLimits) {
    Connection c;
    c.open(as(admin, adminPassword));
    EXPECT_THROW(ChangeOwnPassword(c, u"a"_s.repeated(MinPasswordLength - 1)), FormatError);
    EXPECT_THROW(ChangeOwnPassword(c, u"a"_s.repeated(MaxPasswordLength + 1)), FormatError);
    // "ő" takes two bytes in UTF-8, so the maximum passing here shows the limit is counted in
    // characters, not bytes.
    const QString longest = u"ő"_s.repeated(MaxPasswordLength);
    ChangeOwnPassword(c, longest);
    c.close();
    // After the change, the old password no longer logs in.
    EXPECT_THROW(c.open(as(admin, adminPassword)), DbError);
    c.open(as(admin, longest));
    EXPECT_TRUE(c.isOpen());
}

TEST(ProtectingAnOldDatabase, EveryUserGetsAnAccountWithHisPasswordToBeChangedAndTheTableLosesThem) {
    TestDatabase data(u"protect"_s);
    Connection& db = data.db();
    const QString a = Login("pa"), b = Login("pb"), c = Login("pc");
    // The table holds plain passwords and rights, as an old database did; user c has no password.
    db.exec(u"INSERT INTO felhasznalo (felhasznalo, felhasznalo_nev, jelszo, rendszergazda, torzsszerkeszt, "
            u"canins, canedit, candel) VALUES (%1, 'Admin', 'titok', 'I', 'I', 'I', 'I', 'I'), "
            u"(%2, 'Orvos', 'orvos', 'N', 'I', 'I', 'I', 'N'), (%3, 'Üres', NULL, 'N', 'N', 'I', 'I', 'I');"_s
                .arg(SqlQuote(a), SqlQuote(b), SqlQuote(c)));
    // This test does not use the fixture, so the guard removes the accounts even when an assertion
    // ends the test early.
    struct Cleanup {
        Connection& db;
        ~Cleanup() {
            try {
                RemoveAccounts(db);
            } catch (...) {
            }
        }
    } cleanup{db};
    // Only the user without a password is returned. A second call throws, so protection runs once.
    EXPECT_EQ(ProtectDatabase(db), QStringList{c});
    EXPECT_THROW(ProtectDatabase(db), DbError); // once only
    EXPECT_EQ(SelectInt(db, u"SELECT COUNT(*) FROM felhasznalo WHERE jelszo IS NOT NULL;"_s, -1), 0);
    EXPECT_EQ(SelectText(db, u"SELECT vanbelep FROM beallit;"_s, {}), u"I"_s);

    ConnectionParams p = data.params();
    p.user = b;
    p.password = u"orvos"_s;
    Connection person;
    // Let in to change the password only (or turned away, when the server is set to disconnect).
    try {
        // Depending on server settings, the login either succeeds with a password change demanded,
        // or fails with the must-change code and the password is changed without a session. Both
        // paths are accepted.
        person.open(p);
        EXPECT_TRUE(PasswordChangeDemanded(person));
        EXPECT_THROW(ChangeOwnPassword(person, u"rovid"_s), FormatError);
        ChangeOwnPassword(person, u"uj-orvos-jelszo-1"_s);
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), ErMustChangePasswordLogin);
        ChangeExpiredPassword(p, u"uj-orvos-jelszo-1"_s);
    }
    person.close();
    p.password = u"uj-orvos-jelszo-1"_s;
    person.open(p);
    // The new account's rights come from the old row's flags, and even then the server refuses
    // what the role lacks.
    EXPECT_EQ(SessionRights(person), (AccountRights{false, true, true, true, false}));
    EXPECT_TRUE(IsProtectedDatabase(person));
    EXPECT_EQ(PersonsClient(data.name(), b, u"uj-orvos-jelszo-1"_s, u"DELETE FROM munkalap_tetel;"_s).error(),
              1142);

    p.user = c;
    p.password.clear();
    try {
        person.close();
        // A user who had no password cannot log in with an empty one; either a locked account or a
        // plain refusal is accepted.
        person.open(p);
        FAIL() << "an account without a password let in";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.code() == ErAccountLocked || e.code() == 1045) << e.code();
    }
}

} // namespace
