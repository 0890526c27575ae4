/*
 * Tests the command-line tool end to end by starting it as a separate process through Cli and
 * judging only what a user would see: the exit status, the text on standard output and error, and
 * the files and database state it leaves behind, which the tests read back over their own
 * connections. Status 0 means done, 1 an error the server or the tool reported, and 2 a usage
 * mistake caught before any password is asked for. ScratchName and the CreateDatabase fixture give
 * each run its own database names and small query helpers, while TestDatabase provides ready-made
 * databases. Within a test the steps build on each other, such as creating a database, then adding
 * people, then signing in as them, so their order matters. The TLS test also needs the
 * SONORIA_TEST_TLS_USER and SONORIA_TEST_TLS_CA environment variables.
 */
#include "CliRun.h"
#include "core/Config.h"
#include "core/IniFile.h"
#include "data/Accounts.h"
#include "db/QueryHelpers.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Only the server part of a connection. Callers append --database themselves, and the password
// never appears here because Cli passes it in SONORIA_PASSWORD.
QStringList Server(const ConnectionParams& p) {
    return {u"--host"_s, p.host, u"--port"_s, QString::number(p.port), u"--user"_s, p.user};
}

// Both the top-level help and a command's own help must print text containing KAPCSOLAT to
// standard output, exit with 0 and leave standard error completely empty.
TEST(CliCommandLine, HelpGoesToStandardOutputAndNothingElseIsSaid) {
    for (const QStringList& args : {QStringList{u"--help"_s}, QStringList{u"backup"_s, u"--help"_s}}) {
        const CliRun r = Cli(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.contains(u"KAPCSOLAT"_s)) << r.out.toStdString();
        EXPECT_EQ(r.err, QString());
    }
}

TEST(CliCommandLine, MistakesAreUsageErrorsWithStatusTwoBeforeAPasswordIsAsked) {
    // None of these reaches a server (the port below has none) or asks for the password.
    const QStringList nowhere = {u"--host"_s, u"127.0.0.1"_s, u"--port"_s, u"1"_s, u"--user"_s, u"u"_s};
    const QStringList db = nowhere + QStringList{u"--database"_s, u"d"_s};
    // Each case gives the arguments and a fragment that the usage message on standard error must
    // contain. For example, --port 70000 is outside 1 to 65535, and 2024-02-30 is not a real date.
    struct Case {
        QStringList args;
        const char* message;
    } cases[] = {
        {QStringList{u"backup"_s, u"--bogus"_s, u"1"_s, u"x.zip"_s} + db, "Ismeretlen kapcsoló: --bogus"},
        {QStringList{u"restore"_s, u"x.zip"_s, u"-q"_s} + db, "Ismeretlen kapcsoló: -q"},
        {QStringList{u"backup"_s, u"x.zip"_s} + nowhere, "hiányzik: --database D"},
        {QStringList{u"backup"_s} + db, "Egy fájlt kell megadni"},
        {QStringList{u"restore"_s, u"x.txt"_s} + db, ".sql vagy .zip"},
        {QStringList{u"export"_s, u"--query"_s, u"SELECT 1"_s, u"a.doc"_s} + db, "kiterjesztése"},
        {QStringList{u"pdf"_s, u"revenue"_s, u"2024-02-30"_s, u"2024-03-01"_s, u"x.pdf"_s} + db,
         "Hibás dátum"},
        {QStringList{u"pdf"_s, u"findings"_s, u"1"_s, u"x.pdf"_s, u"--query"_s, u"SELECT 1"_s} + db,
         "csak a patients"},
        {QStringList{u"create-database"_s, u"--demo"_s, u"0"_s} + db, "--demo értéke"},
        {{u"backup"_s, u"x.zip"_s}, "Adja meg a kapcsolatot"},
        {{u"backup"_s, u"x.zip"_s, u"--profile"_s, u"1"_s, u"--host"_s, u"h"_s}, "--profile mellett"},
        {{u"backup"_s, u"x.zip"_s, u"--port"_s}, "--port kapcsolóhoz érték kell"},
        {QStringList{u"backup"_s, u"x.zip"_s, u"--port"_s, u"70000"_s} + db, "1 és 65535"},
        {QStringList{u"backup"_s, u"x.zip"_s, u"--tls"_s, u"talan"_s} + db, "--tls értéke on vagy off"},
        {{u"profile"_s, u"1"_s, u"a;b;1;c;d;e"_s, u"--host"_s, u"h"_s}, "Ismeretlen kapcsoló: --host"},
        {{u"nincs"_s}, "Ismeretlen parancs: nincs"},
        {{}, "PARANCSOK"},
    };
    // Cli is called without a password, so SONORIA_PASSWORD is removed from the environment. Any
    // case that reached the password step would then show a password prompt on standard error.
    for (const Case& c : cases) {
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // Jelszó would mean a password prompt was shown. QStandardPaths would mean a Qt warning
        // caused by Cli removing XDG_RUNTIME_DIR. Neither may appear in a usage error.
        EXPECT_FALSE(r.err.contains(u"Jelszó"_s) || r.err.contains(u"QStandardPaths"_s))
            << r.err.toStdString();
    }
}

// Told as the program's windows tell it: in Hungarian what happened and what to do, then the server's own
// text and number.
TEST(CliCommandLine, AServerErrorIsStatusOneWithTheServersText) {
    // Two ways a real server refuses: a database that does not exist (server number 1049) and a
    // wrong password for an existing one (1045). Each must give a Hungarian line first, then the
    // server's own text with its number.
    const ConnectionParams p = TestServerParams();
    struct Case {
        QString database, password;
        const char* says;
        const char* server;
    } cases[] = {
        {u"nincs_ilyen_adatbazis"_s, p.password, "Hiba: A megadott adatbázis nem létezik",
         "A kiszolgáló üzenete: Unknown database 'nincs_ilyen_adatbazis' (hibaszám: 1049)"},
        {u"mysql"_s, u"nem ez a jelszó"_s, "Hiba: Az adatbázis-kiszolgáló nem engedte be",
         "(hibaszám: 1045)"},
    };
    for (const Case& c : cases) {
        // The backup is meant to fail at the connection, so the relative x.zip is not expected to
        // be written.
        const CliRun r =
            Cli(QStringList{u"backup"_s, u"x.zip"_s, u"--database"_s, c.database} + Server(p), c.password);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.server))) << r.err.toStdString();
    }
}

// A database name of this run that no other test uses, dropped again at the end.
class ScratchName {
public:
    // The name is t_, the given word, then this process's id. For example, "uj" in process 4242
    // gives t_uj_4242. Dropping it first removes a database left by an earlier run that had the
    // same process id.
    explicit ScratchName(const QString& name)
        : m_name(u"t_%1_%2"_s.arg(name).arg(QCoreApplication::applicationPid())) {
        drop();
    }
    ~ScratchName() { drop(); }
    const QString& name() const { return m_name; }

private:
    // A fresh administrator connection is opened on each call, so drop works whether or not any
    // other connection is still open.
    void drop() {
        Connection admin;
        admin.open(TestServerParams());
        admin.exec(u"DROP DATABASE IF EXISTS %1;"_s.arg(m_name));
    }
    QString m_name;
};

// Runs create-database as the test server's administrator and inspects the result over separate
// connections, so what is checked is what the tool committed.
class CreateDatabase : public ::testing::Test {
protected:
    CliRun create(const QString& database, const QStringList& options) {
        const ConnectionParams p = TestServerParams();
        return Cli(QStringList{u"create-database"_s, u"--database"_s, database} + Server(p) + options,
                   p.password);
    }
    // Connects to the given database and returns one integer. The -1 passed to SelectInt cannot be
    // a real count, so it stands out when there is no result.
    static int count(const QString& database, const QString& sql) {
        Connection db;
        db.open(TestServerParams(database));
        return SelectInt(db, sql, -1);
    }
    // Tables, which in information_schema include views, are added to routines in the schema. The
    // connection names no database, so the count works even after the schema's objects are gone. A
    // result of 0 means the schema is empty or does not exist.
    static int objects(const QString& database) {
        return count({},
                     u"SELECT (SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '%1') + "
                     u"(SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '%1');"_s.arg(
                         database));
    }
    // Returns an empty string when no schema has that name, which is how the end of the next test
    // proves a database was never created.
    static QString collation(const QString& database) {
        Connection db;
        db.open(TestServerParams());
        return SelectText(
            db,
            u"SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '%1';"_s.arg(
                database),
            {});
    }
};

TEST_F(CreateDatabase, ANewDatabaseWithThePracticeAndDemoDataThenRefusesToLoadAgain) {
    ScratchName scratch(u"uj"_s);
    const QString& db = scratch.name();
    const QStringList practice = {
        u"--name"_s,  u"Őrségi Érsebészet Kft."_s, u"--postal-code"_s, u"9941"_s,
        u"--city"_s,  u"Őriszentpéter"_s,          u"--address"_s,     u"Városszer 8."_s,
        u"--phone"_s, u"+36 94 555 017"_s};
    // Twenty demo patients. The counts below expect 60 examinations, that is three for each
    // patient.
    CliRun r = create(db, practice + QStringList{u"--demo"_s, u"20"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    EXPECT_EQ(collation(db), u"latin2_hungarian_ci"_s);
    Connection conn;
    conn.open(TestServerParams(db));
    EXPECT_EQ(SelectText(conn, u"SELECT MAX(verzio) FROM verzio;"_s, {}), ProgramVersion());
    // The view joins postal code, city and address into one field, so 9941, Őriszentpéter and
    // Városszer 8. come back as "9941 Őriszentpéter, Városszer 8.".
    EXPECT_EQ(SelectText(conn,
                         u"SELECT CONCAT_WS('|', tulajdonos, irszvaroscim, telefon) FROM vw_tulajdonos;"_s,
                         {}),
              u"Őrségi Érsebészet Kft.|9941 Őriszentpéter, Városszer 8.|+36 94 555 017"_s);
    EXPECT_EQ(SelectInt(conn, u"SELECT COUNT(*) FROM ugyfel;"_s, -1), 20);
    EXPECT_EQ(SelectInt(conn, u"SELECT COUNT(*) FROM munkalap;"_s, -1), 60);
    // Calling a procedure proves routines were created along with the tables. It also adds one
    // examination, raising the count from 60 to 61.
    conn.exec(u"CALL sp_ujmunkalap(1, 2);"_s); // the procedures came along

    // A second create-database on a database that has tables must be refused. The 61 examinations
    // and the original practice name checked next show nothing was reloaded or overwritten.
    r = create(db, {u"--name"_s, u"Más"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"már vannak táblák"_s)) << r.err.toStdString();
    EXPECT_EQ(SelectInt(conn, u"SELECT COUNT(*) FROM munkalap;"_s, -1), 61);
    EXPECT_EQ(SelectText(conn, u"SELECT tulajdonos FROM tulajdonos;"_s, {}), u"Őrségi Érsebészet Kft."_s);
}

TEST_F(CreateDatabase, AnEmptyDatabaseIsUsedAndAFailureLeavesNothingBehind) {
    // An empty database that an administrator made with the server's defaults: it takes latin2.
    TestDatabase empty(u"ures"_s, TestDatabase::Empty);
    // Switching the empty database to latin1 makes the collation check that follows meaningful:
    // the tool has to change an existing empty database to latin2_hungarian_ci.
    empty.db().exec(u"ALTER DATABASE %1 CHARACTER SET latin1;"_s.arg(empty.name()));
    CliRun r = create(empty.name(), {});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(collation(empty.name()), u"latin2_hungarian_ci"_s);
    // Even with no practice options given, exactly one practice row is created.
    EXPECT_EQ(count(empty.name(), u"SELECT COUNT(*) FROM tulajdonos;"_s), 1);

    // A value that does not fit its column fails after the schema is in: the run takes it all back,
    // leaving the empty database empty and a new one not made at all.
    empty.db().exec(u"DROP DATABASE %1;"_s.arg(empty.name()));
    // Dropping and re-creating gives a new empty database for the failure case, with no schema
    // left from the successful run above.
    empty.db().exec(u"CREATE DATABASE %1;"_s.arg(empty.name()));
    ScratchName scratch(u"rossz"_s);
    for (const QString& db : {empty.name(), scratch.name()}) {
        // A six-character postal code is one more than its limit of 5. The run fails after the
        // schema has gone in, both on an existing empty database and on one that does not exist
        // yet.
        r = create(db, {u"--postal-code"_s, u"123456"_s});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(u"--postal-code értéke legfeljebb 5 karakter"_s)) << r.err.toStdString();
    }
    // Nothing may be left behind: no tables, views or routines in the empty database, and no
    // schema at all under the scratch name.
    EXPECT_EQ(objects(empty.name()), 0);
    EXPECT_EQ(collation(scratch.name()), QString());
}

// ---- the connection: TLS, a list of servers, compression ----

QStringList Connect(const QString& hosts, const QString& user, const QString& database) {
    // hosts may be a comma-separated list of host:port entries, which is why no separate --port is
    // given.
    return {u"--host"_s, hosts, u"--user"_s, user, u"--database"_s, database};
}

// The test server in host:port form on the loopback address, for use with Connect.
QString SharedServer() {
    return u"127.0.0.1:%1"_s.arg(TestServerParams().port);
}

// A protected database: the first administrator from --admin, then the people added by him, each
// signing in as himself; the new password never an argument.
TEST_F(CreateDatabase, AProtectedDatabaseAndItsPeopleThroughTheUserCommands) {
    ScratchName scratch(u"vedett"_s);
    const QString& db = scratch.name();
    const QString boss = u"cf%1"_s.arg(QCoreApplication::applicationPid() % 100000);
    const QString doctor = u"co%1"_s.arg(QCoreApplication::applicationPid() % 100000);
    struct Cleanup {
        QString db;
        ~Cleanup() {
            try {
                Connection c;
                c.open(TestServerParams(db));
                RemoveAccounts(c);
            } catch (...) {
            }
        }
    } cleanup{db};
    const ConnectionParams p = TestServerParams();
    const QStringList server = Server(p) + QStringList{u"--database"_s, db};
    // The administrator's password travels in SONORIA_NEW_PASSWORD. "rovid" is shorter than the
    // required 12 characters, so the run fails with status 1. The 16-character password on the
    // next run passes.
    CliRun r = Cli(QStringList{u"create-database"_s, u"--admin"_s, boss} + server, p.password, u"rovid"_s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"legalább 12"_s)) << r.err.toStdString();
    r = Cli(QStringList{u"create-database"_s, u"--admin"_s, boss} + server, p.password,
            u"fonok-jelszava-1"_s);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // From here on the administrator works as himself.
    const QStringList asBoss = Connect(SharedServer(), boss, db);
    // user add reads the new person's password twice from standard input. Two different lines must
    // be refused with status 1.
    r = Cli(QStringList{u"user"_s, u"add"_s, doctor, u"--name"_s, u"Dr. Kiss"_s, u"--master-data"_s,
                        u"--no-delete"_s} +
                asBoss,
            u"fonok-jelszava-1"_s, {}, "orvos-jelszava-1\norvos-jelszava-2\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"nem egyezőek"_s)) << r.err.toStdString();
    r = Cli(QStringList{u"user"_s, u"add"_s, doctor, u"--name"_s, u"Dr. Kiss"_s, u"--master-data"_s,
                        u"--no-delete"_s} +
                asBoss,
            u"fonok-jelszava-1"_s, {}, "orvos-jelszava-1\norvos-jelszava-1\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Cli(QStringList{u"user"_s, u"list"_s} + asBoss, u"fonok-jelszava-1"_s);
    // --master-data plus --no-delete must show master data, adding and changing, with no deleting,
    // and the account must be active.
    EXPECT_TRUE(r.out.contains(u"Dr. Kiss"_s) && r.out.contains(u"törzsadat, felvitel, módosítás (aktív)"_s))
        << r.out.toStdString();

    // The doctor may not manage accounts; the last administrator cannot go.
    const QStringList asDoctor = Connect(SharedServer(), doctor, db);
    // The doctor is signed in but is not allowed to manage accounts. The refusal carries the
    // server's error number 1370 in its text.
    r = Cli(QStringList{u"user"_s, u"remove"_s, boss} + asDoctor, u"orvos-jelszava-1"_s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"1370"_s)) << r.err.toStdString();
    // Even the administrator cannot remove himself while he is the only administrator.
    r = Cli(QStringList{u"user"_s, u"remove"_s, boss} + asBoss, u"fonok-jelszava-1"_s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"utolsó rendszergazda"_s)) << r.err.toStdString();
    // The doctor's new password goes in SONORIA_NEW_PASSWORD, not on the command line.
    r = Cli(QStringList{u"user"_s, u"passwd"_s, doctor} + asBoss, u"fonok-jelszava-1"_s,
            u"orvos-uj-jelszava"_s);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Signing in with the new password has to work for the refusal to be 1370 rather than a login
    // error, which proves the password change took effect.
    r = Cli(QStringList{u"user"_s, u"list"_s} + asDoctor, u"orvos-uj-jelszava"_s);
    EXPECT_EQ(r.exitCode, 1); // signed in, but the list is the administrator's
    EXPECT_TRUE(r.err.contains(u"1370"_s)) << r.err.toStdString();
    r = Cli(QStringList{u"user"_s, u"remove"_s, doctor} + asBoss, u"fonok-jelszava-1"_s);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    Connection c;
    c.open(TestServerParams(db));
    // After the doctor is removed, exactly one felhasznalo row has no password, and the vanbelep
    // setting stays I.
    EXPECT_EQ(SelectInt(c, u"SELECT COUNT(*) FROM felhasznalo WHERE jelszo IS NULL;"_s, -1), 1);
    EXPECT_EQ(SelectText(c, u"SELECT vanbelep FROM beallit;"_s, {}), u"I"_s);
}

TEST(CliConnection, BackupAndRestoreOverTls) {
    TestDatabase tdb(u"clitls"_s);
    tdb.db().exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Titkos Tamás');"_s);
    const QString count = u"SELECT COUNT(*) FROM ugyfel;"_s;
    const int patients = SelectInt(tdb.db(), count, -1);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"mentes.sql"_s);
    const QString password = TestServerParams().password;
    // The TLS-only account named in SONORIA_TEST_TLS_USER is used with the test server's password.
    // Without --tls-ca the same connection arguments run unencrypted.
    const QStringList clear =
        Connect(SharedServer(), qEnvironmentVariable("SONORIA_TEST_TLS_USER"), tdb.name());
    const QStringList overTls =
        clear + QStringList{u"--tls-ca"_s, qEnvironmentVariable("SONORIA_TEST_TLS_CA")};

    // The TLS-only login without TLS: refused, no file.
    const CliRun refused = Cli(QStringList{u"backup"_s, file} + clear, password);
    EXPECT_EQ(refused.exitCode, 1);
    // The refused login must not leave a partial backup file behind.
    EXPECT_FALSE(QFile::exists(file)) << refused.err.toStdString();

    const CliRun backup = Cli(QStringList{u"backup"_s, file} + overTls, password);
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    // Rows are deleted after the backup, so the matching count after the restore shows the data
    // came back from the file.
    tdb.db().exec(u"DELETE FROM ugyfel WHERE ugyfel > 0;"_s);
    const CliRun restore = Cli(QStringList{u"restore"_s, file} + overTls, password);
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    EXPECT_EQ(SelectInt(tdb.db(), count, -1), patients);
}

// Another program's file runs only with --foreign; without it the tool says what the file would do.
TEST(CliConnection, ForeignFilesRunOnlyWhenAgreedTo) {
    TestDatabase tdb(u"cliforeign"_s);
    tdb.db().exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Marad Márta');"_s);
    const QString count = u"SELECT COUNT(*) FROM ugyfel;"_s;
    const int patients = SelectInt(tdb.db(), count, -1);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"idegen.sql"_s);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A hand-written file without the program's own backup marks. Running it would empty
        // ugyfel and create a table.
        f.write("DELETE FROM ugyfel;\nCREATE TABLE uj (id INT);\n");
    }
    const QString password = TestServerParams().password;
    const QStringList connect = Connect(SharedServer(), TestServerParams().user, tdb.name());
    const CliRun asked = Cli(QStringList{u"restore"_s, file} + connect, password);
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_TRUE(asked.err.contains(u"nem a program saját mentése"_s)) << asked.err.toStdString();
    EXPECT_TRUE(asked.err.contains(u"--foreign"_s)) << asked.err.toStdString();
    // Without --foreign nothing runs: the patient count is unchanged, and the error names the
    // switch that would allow the file.
    EXPECT_EQ(SelectInt(tdb.db(), count, -1), patients);
    const CliRun agreed = Cli(QStringList{u"restore"_s, u"--foreign"_s, file} + connect, password);
    ASSERT_EQ(agreed.exitCode, 0) << agreed.err.toStdString();
    // With --foreign the file's DELETE really runs, so the count drops to 0.
    EXPECT_EQ(SelectInt(tdb.db(), count, -1), 0);
}

// An encrypted backup from the command line, its passphrase in an owner-only file.
TEST(CliConnection, EncryptedBackupWithAPassphraseFile) {
    TestDatabase tdb(u"cliencrypt"_s);
    tdb.db().exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Titkos Tamás');"_s);
    const QString count = u"SELECT COUNT(*) FROM ugyfel;"_s;
    const int patients = SelectInt(tdb.db(), count, -1);
    QTemporaryDir dir;
    const QString archive = dir.filePath(u"mentes.zip"_s), secret = dir.filePath(u"jelszo"_s);
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hosszú titok\n");
        // The passphrase file is readable and writable by its owner only.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QString password = TestServerParams().password;
    const QStringList connect = Connect(SharedServer(), TestServerParams().user, tdb.name());
    const CliRun none = Cli(QStringList{u"backup"_s, u"--encrypt"_s, archive} + connect, password);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(u"--passphrase-file"_s)) << none.err.toStdString();
    // --encrypt without a passphrase file must fail before anything is written.
    EXPECT_FALSE(QFile::exists(archive));
    const CliRun backup =
        Cli(QStringList{u"backup"_s, u"--encrypt"_s, u"--passphrase-file"_s, secret, archive} + connect,
            password);
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    tdb.db().exec(u"DELETE FROM ugyfel WHERE ugyfel > 0;"_s);
    // Restoring an encrypted archive without its passphrase is refused with a message saying it is
    // encrypted.
    const CliRun locked = Cli(QStringList{u"restore"_s, archive} + connect, password);
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_TRUE(locked.err.contains(u"titkosított"_s)) << locked.err.toStdString();
    const CliRun restore =
        Cli(QStringList{u"restore"_s, u"--passphrase-file"_s, secret, archive} + connect, password);
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    EXPECT_EQ(SelectInt(tdb.db(), count, -1), patients);

    // verify proves the archive; a cut copy of it fails, naming why.
    const CliRun verified =
        Cli(QStringList{u"verify"_s, u"--passphrase-file"_s, secret, archive} + connect, password);
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    // verify prints per-table lines such as "ugyfel: " and a closing line saying the backup is
    // intact.
    EXPECT_TRUE(verified.out.contains(u"ugyfel: "_s)) << verified.out.toStdString();
    EXPECT_TRUE(verified.out.contains(u"A mentés ép"_s)) << verified.out.toStdString();
    QDir(dir.path()).mkdir(u"csonka"_s);
    {
        QFile whole(archive), cut(dir.filePath(u"csonka/mentes.zip"_s));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        // The copy lacks the archive's last 100 bytes, where a ZIP file keeps its central
        // directory. verify must therefore fail and mention ZIP. The copy sits in a subfolder
        // under the same file name, so only its content differs.
        cut.write(whole.read(whole.size() - 100));
    }
    const CliRun broken =
        Cli(QStringList{u"verify"_s, u"--passphrase-file"_s, secret, dir.filePath(u"csonka/mentes.zip"_s)} +
                connect,
            password);
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(broken.err.contains(u"ZIP"_s)) << broken.err.toStdString();
}

// The first server of the list does not answer: the next one does the work. Compression is off for a
// server on this machine unless asked for.
TEST(CliConnection, ServerListAndCompression) {
    TestDatabase tdb(u"clihosts"_s, TestDatabase::Empty);
    QTemporaryDir dir;
    const QString out = dir.filePath(u"allapot.csv"_s);
    const QString query =
        u"SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'COMPRESSION'"_s;
    const ConnectionParams p = TestServerParams();
    struct Case {
        QStringList extra;
        const char* value;
    } cases[] = {
        {{}, "OFF"},
        {{u"--compression"_s, u"on"_s}, "ON"},
    };
    // The first host, port 1 on loopback, does not answer, so both cases also prove the tool moves
    // on to the next server in the list.
    for (const Case& c : cases) {
        // Removing the file first ensures the check below cannot read a result left by the
        // previous case.
        QFile::remove(out);
        const CliRun r = Cli(QStringList{u"export"_s, u"--no-header"_s, u"--query"_s, query, out} +
                                 Connect(u"127.0.0.1:1,"_s + SharedServer(), p.user, tdb.name()) + c.extra,
                             p.password);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The server's COMPRESSION session status is written to the CSV. It is OFF for the
        // loopback server by default and ON only with --compression on.
        EXPECT_TRUE(f.readAll().contains(c.value)) << c.extra.join(u' ').toStdString();
    }
    for (const QStringList& bad :
         {QStringList{u"--compression"_s, u"igen"_s}, QStringList{u"--host"_s, u"db:port"_s}}) {
        // An invalid --compression value and a port that is not a number are usage errors. They
        // must give status 2 and name the offending value, without asking for a password.
        const CliRun r = Cli(QStringList{u"export"_s, u"--query"_s, query, out} +
                             Connect(SharedServer(), p.user, tdb.name()) + bad);
        EXPECT_EQ(r.exitCode, 2) << bad.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(bad[1])) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(u"Jelszó"_s)) << r.err.toStdString();
    }
}

TEST(CliConnection, ProfileStoresItsSettingsBesideIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Sonoria.ini"_s);
    struct Case {
        QString host;
        QStringList extra;
        ProfileOptions want;
    } cases[] = {
        {u"10.0.0.5"_s, {}, {}},
        {u"127.0.0.1"_s, {}, {false, {}, {}}},
        {u"127.0.0.1"_s,
         {u"--compression"_s, u"on"_s, u"--tls-ca"_s, u"/etc/ca.pem"_s},
         {true, {true, u"/etc/ca.pem"_s, true}, {}}},
    };
    int n = 0;
    // Each case writes its own profile slot, numbered 1 to 3 by n. The options read back depend on
    // the host and on the switches passed.
    for (const Case& c : cases) {
        ++n;
        const CliRun r = Cli(QStringList{u"profile"_s, QString::number(n),
                                         u"db;%1;3306;u;p;Név"_s.arg(c.host), u"--ini"_s, path} +
                             c.extra);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(ProfileOptions::read(IniFile(path), n), c.want) << n;
    }
    // The six-field text stays as older versions read it.
    EXPECT_EQ(DecodeProfile(IniFile(path).readBytes(u"Adatbazis"_s, u"ConStr3"_s)),
              u"db;127.0.0.1;3306;u;p;Név"_s);
    // An invalid --compression value must give status 2, and no ConStr4 key may be written.
    EXPECT_EQ(
        Cli({u"profile"_s, u"4"_s, u"a;b;1;c;d;e"_s, u"--ini"_s, path, u"--compression"_s, u"x"_s}).exitCode,
        2);
    EXPECT_FALSE(IniFile(path).hasKey(u"Adatbazis"_s, u"ConStr4"_s));
}

} // namespace
