#include "CliRun.h"
#include "core/SqlText.h"
#include "data/Accounts.h"
#include "data/Audit.h"
#include "data/Examinations.h"
#include "data/SchemaSteps.h"
#include "db/DbError.h"
#include "db/QueryHelpers.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList As(const QString& user, const QString& database) {
    const ConnectionParams p = TestServerParams();
    return {u"--host"_s, p.host, u"--port"_s,     QString::number(p.port),
            u"--user"_s, user,   u"--database"_s, database};
}

ConnectionParams Person(const QString& database, const QString& login, const QString& password) {
    ConnectionParams p = TestServerParams(database);
    p.user = login;
    p.password = password;
    return p;
}

int ErrorCode(Connection& db, const QString& sql) {
    try {
        db.exec(sql);
    } catch (const DbError& e) {
        return e.code();
    }
    return 0;
}

} // namespace

// Two people at work on a protected database: every change and read is theirs in the record, the old
// finding comes back from the history, and neither can touch the record other than through the procedure.
TEST(Audit, TwoPeopleTheirChangesAndReads) {
    const QString db = u"t_naplo_%1"_s.arg(QCoreApplication::applicationPid());
    const QString boss = u"nf%1"_s.arg(QCoreApplication::applicationPid() % 100000);
    const QString doctor = u"no%1"_s.arg(QCoreApplication::applicationPid() % 100000);
    struct Cleanup {
        QString db;
        ~Cleanup() {
            try {
                Connection c;
                c.open(TestServerParams(db));
                RemoveAccounts(c);
                c.exec(u"DROP DATABASE IF EXISTS %1;"_s.arg(db));
            } catch (...) {
            }
        }
    } cleanup{db};
    const ConnectionParams server = TestServerParams();
    CliRun r = Cli(QStringList{u"create-database"_s, u"--admin"_s, boss} + As(server.user, db),
                   server.password, u"fonok-jelszava-1"_s);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Cli(QStringList{u"user"_s, u"add"_s, doctor, u"--name"_s, u"Dr. Kiss"_s} + As(boss, db),
            u"fonok-jelszava-1"_s, {}, "orvos-jelszava-1\norvos-jelszava-1\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    Connection doc;
    doc.open(Person(db, doctor, u"orvos-jelszava-1"_s));
    doc.exec(u"INSERT INTO ugyfel (ugyfel_nev, taj) VALUES ('Próba Péter', '123456789');"_s);
    const int patient = SelectInt(doc, u"SELECT LAST_INSERT_ID();"_s, 0);
    ASSERT_GT(patient, 0);
    const int exam = CreateExamination(doc, patient, 1);
    doc.exec(u"UPDATE munkalap SET velemeny = 'Első vélemény', m01 = '12' WHERE munkalap = %1;"_s.arg(exam));
    doc.exec(u"UPDATE munkalap SET velemeny = 'Javított vélemény' WHERE munkalap = %1;"_s.arg(exam));
    doc.exec(
        u"UPDATE munkalap SET velemeny = 'Javított vélemény' WHERE munkalap = %1;"_s.arg(exam)); // no change
    RecordAccess(doc, {QString::fromUtf16(AuditPrint), u"munkalap"_s, QString::number(exam), patient, exam,
                       u"Lelet"_s});
    Connection chief;
    chief.open(Person(db, boss, u"fonok-jelszava-1"_s));
    RecordAccess(chief,
                 {QString::fromUtf16(AuditOpen), u"ugyfel"_s, QString::number(patient), patient, 0, {}});
    RecordAccess(chief, {QString::fromUtf16(AuditExport), u"ugyfel"_s, {}, patient, 0, u"páciensek.csv"_s});

    r = Cli(QStringList{u"audit"_s, u"list"_s, u"--patient"_s, QString::number(patient)} + As(boss, db),
            u"fonok-jelszava-1"_s);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Newest first: export, open (boss); print, two changes, the new examination, the patient (doctor).
    ASSERT_EQ(lines.size(), 7) << r.out.toStdString();
    const QStringList expected = {boss + u"\t*\texport"_s,
                                  boss + u"\t*\tmegnyitás"_s,
                                  doctor + u"\t*\tnyomtatás"_s,
                                  doctor + u"\t*\tmódosítás\tmunkalap"_s,
                                  doctor + u"\t*\tmódosítás\tmunkalap"_s,
                                  doctor + u"\t*\tfelvétel\tmunkalap"_s,
                                  doctor + u"\t*\tfelvétel\tugyfel"_s};
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(u'\t');
        const QStringList e = expected[i].split(u'\t');
        EXPECT_EQ(f.value(1), e[0]) << lines[i].toStdString();
        EXPECT_EQ(f.value(3), e[2]) << lines[i].toStdString();
        if (e.size() > 3) {
            EXPECT_TRUE(f.value(4).startsWith(e[3])) << lines[i].toStdString();
        }
    }
    EXPECT_TRUE(lines[0].endsWith(u"páciensek.csv"_s)) << lines[0].toStdString();
    r = Cli(QStringList{u"audit"_s, u"list"_s, u"--person"_s, boss} + As(boss, db), u"fonok-jelszava-1"_s);
    EXPECT_FALSE(r.out.contains(u'\t' + doctor + u'\t')) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"megnyitás"_s)) << r.out.toStdString();

    r = Cli(QStringList{u"audit"_s, u"history"_s, u"--exam"_s, QString::number(exam)} + As(boss, db),
            u"fonok-jelszava-1"_s);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const qsizetype first = r.out.indexOf(u"velemeny: Első vélemény"_s);
    EXPECT_GE(first, 0) << r.out.toStdString();
    EXPECT_GT(r.out.indexOf(u"velemeny: Javított vélemény"_s), first) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"Változat 3: "_s) && r.out.contains(u", "_s + doctor + u" (módosítás)"_s))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(u"Változat 4"_s)) << r.out.toStdString();

    // A plain session of either person: no writing, no changing, no deleting, no forged change.
    for (Connection* c : {&doc, &chief}) {
        EXPECT_NE(ErrorCode(*c, u"UPDATE naplo SET leiras = 'x';"_s), 0);
        EXPECT_NE(ErrorCode(*c, u"DELETE FROM naplo;"_s), 0);
        EXPECT_NE(ErrorCode(*c, u"CALL sp_naplo('modositas', 'munkalap', '1', 1, 1, 'hamis');"_s), 0);
    }
    EXPECT_EQ(ErrorCode(doc, u"INSERT INTO naplo (fajta) VALUES ('uj');"_s), 1142);
    EXPECT_EQ(ErrorCode(doc, u"UPDATE naplo_lanc SET sorszam = 0;"_s), 1142);
    EXPECT_EQ(ErrorCode(doc, u"DROP TRIGGER tr_naplo_vedelem_torles;"_s), 1142);

    r = Cli(QStringList{u"audit"_s, u"verify"_s} + As(boss, db), u"fonok-jelszava-1"_s);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
}

// The server's administrator rewriting the record: each way of tampering is found at its record.
TEST(Audit, TamperingIsFoundAtTheRecord) {
    struct Case {
        const char* name;
        const char16_t* sql; // %1: a record in the middle, %2: the last record
        enum { Middle, AfterMiddle, Inserted, ChainEnd } named; // the record the check names
        const char16_t* words;
    };
    const Case cases[] = {
        {"change", u"UPDATE naplo SET leiras = 'átírva' WHERE naplo = %1;", Case::Middle, u"megváltozott"},
        {"change before/after", u"UPDATE naplo SET uj = REPLACE(uj, 'B', 'C') WHERE naplo = %1;",
         Case::Middle, u"megváltozott"},
        {"delete", u"DELETE FROM naplo WHERE naplo = %1;", Case::AfterMiddle, u"hiányzik"},
        // A record put in the middle with a correct hash over the one before it, the rest renumbered.
        {"insert",
         u"UPDATE naplo SET sorszam = sorszam + 1 WHERE sorszam > (SELECT sorszam FROM (SELECT sorszam FROM "
         u"naplo "
         u"WHERE naplo = %1) x) ORDER BY sorszam DESC; "
         u"INSERT INTO naplo (lanc, sorszam, ido, fiok, fajta, leiras, elozo, hash) SELECT lanc, sorszam + "
         u"1, ido, "
         u"fiok, 'megnyitas', 'beszúrt', hash, '' FROM naplo WHERE naplo = %1; "
         u"UPDATE naplo n SET hash = SHA2(CONVERT(JSON_ARRAY(n.lanc, n.sorszam, DATE_FORMAT(n.ido, "
         u"'%Y-%m-%d %H:%i:%s.%f'), n.fiok, n.gep, n.fajta, n.tabla, n.kulcs, n.ugyfel, n.munkalap, n.regi, "
         u"n.uj, "
         u"n.leiras, n.elozo) USING utf8mb4), 256) WHERE leiras = 'beszúrt';",
         Case::Inserted, u"nem a helyén"},
        {"delete last", u"DELETE FROM naplo WHERE naplo = %2;", Case::ChainEnd, u"láncának végéről"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase t(u"naplo_hamis"_s);
        ApplySchemaSteps(t.db());
        t.db().exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('A'), ('B');"_s);
        t.db().exec(u"UPDATE ugyfel SET ugyfel_nev = 'Bb' WHERE ugyfel_nev = 'B';"_s);
        RecordAccess(t.db(), {QString::fromUtf16(AuditOpen), u"ugyfel"_s, u"1"_s, 1, 0, {}});
        const QStringList args = QStringList{u"audit"_s, u"verify"_s} + As(TestServerParams().user, t.name());
        CliRun r = Cli(args, TestServerParams().password);
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        const int middle = SelectInt(t.db(), u"SELECT naplo FROM naplo WHERE fajta = 'modositas';"_s, 0);
        const int last = SelectInt(t.db(), u"SELECT MAX(naplo) FROM naplo;"_s, 0);
        // Even the server's administrator must remove the guards first.
        EXPECT_EQ(ErrorCode(t.db(), u"DELETE FROM naplo WHERE naplo = %1;"_s.arg(middle)), 1644);
        t.db().exec(u"DROP TRIGGER tr_naplo_vedelem_modositas;"_s);
        t.db().exec(u"DROP TRIGGER tr_naplo_vedelem_torles;"_s);
        t.db().exec(u"DROP TRIGGER tr_naplo_lanc;"_s);
        t.runSql(QString::fromUtf16(c.sql)
                     .replace(u"%1"_s, QString::number(middle))
                     .replace(u"%2"_s, QString::number(last))
                     .toUtf8());
        ReinstallAuditObjects(t.db()); // the guards back, so only the chain can tell
        r = Cli(args, TestServerParams().password);
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf16(c.words))) << r.out.toStdString();
        const int named[] = {middle, middle + 1, last + 1, 0};
        if (c.named != Case::ChainEnd) {
            EXPECT_TRUE(r.out.contains(u"A(z) %1. bejegyzés"_s.arg(named[c.named]))) << r.out.toStdString();
        }
    }
}

// A backup carries the record; loading it puts the triggers back, records the restore, and the chain
// still verifies.
TEST(Audit, RestoreKeepsTheRecordGoing) {
    TestDatabase t(u"naplo_mentes"_s);
    ApplySchemaSteps(t.db());
    t.db().exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Mentett Márta');"_s);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"mentes.zip"_s);
    const ConnectionParams p = TestServerParams();
    const QStringList connect = As(p.user, t.name());
    CliRun r = Cli(QStringList{u"backup"_s, file} + connect, p.password);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Cli(QStringList{u"restore"_s, file} + connect, p.password);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    t.db().exec(u"UPDATE ugyfel SET ugyfel_nev = 'Mentett Mária';"_s);
    r = Cli(QStringList{u"audit"_s, u"list"_s} + connect, p.password);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(lines[0].contains(u"\tmódosítás\tugyfel"_s)) << r.out.toStdString();
    EXPECT_TRUE(lines[1].contains(u"\tvisszatöltés\t"_s) && lines[1].endsWith(u"mentes.zip"_s))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"\tmentés\t"_s)) << r.out.toStdString();
    r = Cli(QStringList{u"audit"_s, u"verify"_s} + connect, p.password);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
}

namespace {

// A protected database made by a server administrator of its own (made here with every right), so that a
// test can remove him afterwards; the database, its accounts and he are gone at the end.
struct MadeByItsOwnAdministrator {
    QString db, maker, makerPassword;
    CliRun made; // create-database --admin, run as the maker
    MadeByItsOwnAdministrator(const QString& database, const QString& login, const QString& password,
                              const QString& boss, const QString& bossPassword)
        : db(database), maker(login), makerPassword(password) {
        Connection server;
        server.open(TestServerParams());
        server.exec(u"CREATE USER %1@'%' IDENTIFIED BY %2;"_s.arg(SqlQuote(maker), SqlQuote(makerPassword)));
        server.exec(u"GRANT ALL PRIVILEGES ON *.* TO %1@'%' WITH GRANT OPTION;"_s.arg(SqlQuote(maker)));
        made = Cli(QStringList{u"create-database"_s, u"--admin"_s, boss} + As(maker, db), makerPassword,
                   bossPassword);
    }
    ~MadeByItsOwnAdministrator() {
        try {
            Connection c;
            c.open(TestServerParams());
            c.exec(u"DROP USER IF EXISTS %1@'%';"_s.arg(SqlQuote(maker)));
            c.exec(u"USE %1;"_s.arg(db));
            RemoveAccounts(c);
            c.exec(u"DROP DATABASE IF EXISTS %1;"_s.arg(db));
        } catch (...) {
        }
    }
};

} // namespace

// A database set up by a server administrator who is later removed: the record goes on (its triggers
// run as an account of their own), the practice's administrator can neither remove nor rewrite its
// guards, and only administrators read it; the others see an examination's own changes only.
TEST(Audit, TheGuardsOutliveTheirMakerAndNoRoleOfThePracticeReachesThem) {
    const qint64 pid = QCoreApplication::applicationPid();
    const QString db = u"t_naplo_vedett_%1"_s.arg(pid);
    const QString maker = u"nk%1"_s.arg(pid % 100000), boss = u"nf%1"_s.arg(pid % 100000),
                  doctor = u"no%1"_s.arg(pid % 100000);
    const QString makerPassword = u"keszito-jelszava-1"_s, bossPassword = u"fonok-jelszava-1"_s,
                  doctorPassword = u"orvos-jelszava-1"_s;
    Connection server;
    server.open(TestServerParams());
    const MadeByItsOwnAdministrator made{db, maker, makerPassword, boss, bossPassword};
    CliRun r = made.made;
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Cli(QStringList{u"user"_s, u"add"_s, doctor, u"--name"_s, u"Dr. Kiss"_s} + As(boss, db), bossPassword,
            {}, (doctorPassword + u'\n' + doctorPassword + u'\n').toUtf8());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    server.exec(u"DROP USER %1@'%';"_s.arg(SqlQuote(maker)));

    // The record goes on without its maker.
    PersonsClientRun c = PersonsClient(
        db, doctor, doctorPassword,
        u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Próba Pál'); INSERT INTO munkalap (ugyfel, mlaptipus) "
        u"VALUES (1, 1), (1, 2); UPDATE munkalap SET velemeny = 'Első' WHERE munkalap = 1; "
        u"UPDATE munkalap SET velemeny = 'Második' WHERE munkalap = 2;"_s);
    ASSERT_EQ(c.error(), 0) << c.err.toStdString();

    struct Case {
        QString login, password, sql;
        int error; // 0: allowed
    } cases[] = {
        // The administrator: no way to the guards, the table or the chain...
        {boss, bossPassword, u"DROP TRIGGER tr_naplo_vedelem_torles;"_s, 1142},
        {boss, bossPassword,
         u"CREATE OR REPLACE TRIGGER tr_naplo_vedelem_torles BEFORE DELETE ON naplo FOR EACH ROW SET @x = 1;"_s,
         1142},
        {boss, bossPassword, u"ALTER TABLE naplo ADD COLUMN x INT;"_s, 1142},
        {boss, bossPassword, u"DROP TABLE naplo;"_s, 1142},
        {boss, bossPassword, u"DELETE FROM naplo;"_s, 1142},
        {boss, bossPassword, u"INSERT INTO naplo (fajta, tabla) VALUES ('modositas', 'munkalap');"_s, 1142},
        {boss, bossPassword, u"UPDATE naplo_lanc SET sorszam = 0;"_s, 1142},
        {boss, bossPassword, u"CREATE OR REPLACE PROCEDURE sp_naplo() BEGIN END;"_s, 1044},
        {boss, bossPassword, u"DROP TRIGGER tr_naplo_munkalap_modositas;"_s, 1142},
        // ...but his own work: reading the record, settings, master data, the rows a restore loads.
        {boss, bossPassword, u"SELECT COUNT(*) FROM naplo;"_s, 0},
        {boss, bossPassword, u"UPDATE beallit SET figynap = 7;"_s, 0},
        {boss, bossPassword, u"DELETE FROM szotar; INSERT INTO szotar (cim, szoveg) VALUES ('a', 'b');"_s, 0},
        // Everyone else: no reading of the record itself.
        {doctor, doctorPassword, u"SELECT COUNT(*) FROM naplo;"_s, 1142},
        {doctor, doctorPassword, u"SELECT COUNT(*) FROM naplo_lanc;"_s, 1142},
        {doctor, doctorPassword, u"SELECT COUNT(*) FROM munkalap;"_s, 0},
    };
    for (const Case& k : cases) {
        c = PersonsClient(db, k.login, k.password, k.sql);
        EXPECT_EQ(c.error(), k.error) << k.login.toStdString() << ": " << k.sql.toStdString() << "\n"
                                      << c.err.toStdString();
    }
    // The doctor sees the changes of the examination he asks for, and only those.
    c = PersonsClient(db, doctor, doctorPassword, u"CALL sp_naplo_munkalap(1);"_s);
    ASSERT_EQ(c.error(), 0) << c.err.toStdString();
    EXPECT_TRUE(c.out.contains(u"Első"_s)) << c.out.toStdString();
    EXPECT_FALSE(c.out.contains(u"Második"_s)) << c.out.toStdString();
    Connection doc;
    doc.open(Person(db, doctor, doctorPassword));
    EXPECT_TRUE(LastChangeText(doc, u"munkalap"_s, 2).startsWith(u"Módosítva: Dr. Kiss, "_s));
    EXPECT_TRUE(ExamHistoryText(doc, 1).contains(u"velemeny: Első"_s));

    // The administrator still loads his own backup, and the record still verifies.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"mentes.zip"_s);
    r = Cli(QStringList{u"backup"_s, file} + As(boss, db), bossPassword);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Cli(QStringList{u"restore"_s, file} + As(boss, db), bossPassword);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    r = Cli(QStringList{u"audit"_s, u"verify"_s} + As(boss, db), bossPassword);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(SelectInt(server,
                        u"SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = %1 AND "
                        u"DEFINER = %2;"_s.arg(SqlQuote(db), SqlQuote(db + u"_naplo@localhost"_s)),
                        0),
              AuditTriggerCount());
}

// Files the command line writes from the database are recorded like the windows' exports and prints:
// with the file, and whose data it holds when the document is one patient's or one examination's.
TEST(Audit, TheCommandLinesFilesAreRecorded) {
    TestDatabase t(u"naplo_parancs"_s);
    ApplySchemaSteps(t.db());
    t.db().exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Kiírt Kata');"_s);
    const int exam = CreateExamination(t.db(), 1, 1);
    QTemporaryDir dir;
    const ConnectionParams p = TestServerParams();
    const QStringList connect = As(p.user, t.name());
    struct Case {
        QStringList args;
        QString expected; // the end of the record's line
    } cases[] = {
        {{u"export"_s, u"--query"_s, u"SELECT * FROM ugyfel"_s, dir.filePath(u"p.csv"_s)},
         u"p.csv: SELECT * FROM ugyfel"_s},
        {{u"pdf"_s, u"findings"_s, QString::number(exam), dir.filePath(u"lelet.pdf"_s)},
         u"páciens 1\tvizsgálat %1\tPDF: lelet.pdf (findings)"_s.arg(exam)},
        {{u"pdf"_s, u"envelope"_s, u"1"_s, dir.filePath(u"b.pdf"_s)},
         u"páciens 1\t-\tPDF: b.pdf (envelope)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        CliRun r = Cli(c.args + connect, p.password);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        r = Cli(QStringList{u"audit"_s, u"list"_s, u"--kind"_s, u"export"_s} + connect, p.password);
        const QString newest = r.out.section(u'\n', 0, 0);
        EXPECT_TRUE(newest.endsWith(c.expected)) << r.out.toStdString();
    }
}

// The database's own procedures and views run with the rights of an account of their own: when the server
// account that made the protected database is removed, a person still makes, fills in, discards and saves
// examinations, and every list opens.
TEST(Audit, TheSchemasProceduresAndViewsOutliveTheirMaker) {
    const qint64 pid = QCoreApplication::applicationPid();
    const QString db = u"t_sema_vedett_%1"_s.arg(pid);
    const QString maker = u"sk%1"_s.arg(pid % 100000), boss = u"sf%1"_s.arg(pid % 100000),
                  nurse = u"sa%1"_s.arg(pid % 100000);
    const QString makerPassword = u"keszito-jelszava-2"_s, bossPassword = u"fonok-jelszava-2"_s,
                  nursePassword = u"asszisztens-jelszava-2"_s;
    Connection server;
    server.open(TestServerParams());
    const MadeByItsOwnAdministrator made{db, maker, makerPassword, boss, bossPassword};
    CliRun r = made.made;
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // One who may only make examinations: he fills in and discards his own through the views and procedures.
    r = Cli(QStringList{u"user"_s, u"add"_s, nurse, u"--name"_s, u"Nagy Nóra"_s, u"--no-edit"_s,
                        u"--no-delete"_s} +
                As(boss, db),
            bossPassword, {}, (nursePassword + u'\n' + nursePassword + u'\n').toUtf8());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A database protected by an earlier version: its procedure as its maker made it, until the upgrade.
    {
        Connection asMaker;
        ConnectionParams p = TestServerParams(db);
        p.user = maker;
        p.password = makerPassword;
        asMaker.open(p);
        const QString text = asMaker.query(u"SHOW CREATE PROCEDURE sp_munkalapkesz;"_s)
                                 .value(0, 2)
                                 .text()
                                 .section(u" PROCEDURE "_s, 1);
        asMaker.exec(u"CREATE OR REPLACE DEFINER = CURRENT_USER PROCEDURE "_s + text);
    }
    r = Cli(QStringList{u"upgrade-database"_s} + As(TestServerParams().user, db),
            TestServerParams().password);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    server.exec(u"DROP USER %1@'%';"_s.arg(SqlQuote(maker)));

    Connection person;
    person.open(Person(db, nurse, nursePassword));
    person.exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Próba Piroska');"_s);
    const int patient = static_cast<int>(person.lastInsertId());
    const ExaminationTables tables = TablesForExamination(person, true);
    EXPECT_EQ(tables.examination.toStdString(), "vw_uj_munkalap");
    const auto makeAndFill = [&](const QString& finding) {
        const int key = CreateExamination(person, patient, 2);
        person.exec(
            u"UPDATE %1 SET velemeny = %2 WHERE munkalap = %3;"_s.arg(tables.examination, SqlQuote(finding))
                .arg(key));
        person.exec(u"INSERT INTO %1 (munkalap, tetel_nev, ar) VALUES (%2, 'Pajzsmirigy UH', 9000);"_s
                        .arg(tables.lines)
                        .arg(key));
        return key;
    };
    const int discarded = makeAndFill(u"Elvetett"_s);
    DeleteNewExamination(person, discarded);
    const int kept = makeAndFill(u"Megtartott"_s);
    FinishExamination(person, kept);
    EXPECT_EQ(SelectInt(server,
                        u"SELECT COUNT(*) FROM %1.munkalap WHERE munkalap = %2;"_s.arg(db).arg(discarded),
                        -1),
              0);
    EXPECT_EQ(
        SelectText(
            server,
            u"SELECT CONCAT(velemeny, ' ', statusz) FROM %1.munkalap WHERE munkalap = %2;"_s.arg(db).arg(
                kept),
            {})
            .toStdString(),
        "Megtartott 1");

    // Every list of the program reads one of the views.
    QStringList views;
    FillListFromQuery(
        server, views,
        u"SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = %1 ORDER BY 1;"_s.arg(
            SqlQuote(db)));
    EXPECT_GE(views.size(), 10);
    for (const QString& v : views)
        EXPECT_EQ(ErrorCode(person, u"SELECT * FROM %1 LIMIT 1;"_s.arg(v)), 0) << v.toStdString();
    EXPECT_EQ(SelectInt(person, u"SELECT COUNT(*) FROM vw_munkalap WHERE munkalap = %1;"_s.arg(kept), -1), 1);

    // Taking the protection away hands them to the one who does it; the database's account goes.
    const QString definers =
        u"SELECT GROUP_CONCAT(DISTINCT DEFINER ORDER BY DEFINER) FROM (SELECT DEFINER FROM "
        u"information_schema.VIEWS WHERE TABLE_SCHEMA = %1 UNION ALL SELECT DEFINER FROM "
        u"information_schema.ROUTINES WHERE ROUTINE_SCHEMA = %1 AND ROUTINE_NAME NOT LIKE 'sp\\_fiok\\_%' "
        u"AND ROUTINE_NAME NOT LIKE '%naplo%') d;"_s.arg(SqlQuote(db));
    EXPECT_EQ(SelectText(server, definers, {}).toStdString(), (db + u"_sema@localhost"_s).toStdString());
    server.exec(u"USE %1;"_s.arg(db));
    RemoveAccounts(server);
    EXPECT_EQ(SelectText(server, definers, {}).toStdString(),
              SelectText(server, u"SELECT CURRENT_USER();"_s, {}).toStdString());
    EXPECT_EQ(SelectInt(server,
                        u"SELECT COUNT(*) FROM mysql.user WHERE User = %1;"_s.arg(SqlQuote(db + u"_sema"_s)),
                        -1),
              0);
    for (const QString& v : views)
        EXPECT_EQ(ErrorCode(server, u"SELECT * FROM %1 LIMIT 1;"_s.arg(v)), 0) << v.toStdString();
}
