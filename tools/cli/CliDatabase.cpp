// sonoria-cli create-database: a practice's database on an existing server, from the schema the
// package installs.
#include "CliCommon.h"

#include "admin/MySQLBatchExecute.h"
#include "core/Config.h"
#include "core/SqlText.h"
#include "data/Accounts.h"
#include "data/SchemaSteps.h"
#include "db/QueryHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// A file of the installed data (beside the build folder's tool too).
QString dataFile(const QString& name) {
    // Throws FileError when the file is missing, so callers can fail before anything on the server
    // is touched.
    const QString path = DataDirectory() + u'/' + name;
    if (!QFileInfo::exists(path)) throw FileError(u"Nem található a(z) %1 fájl."_s.arg(path));
    return path;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(u"A(z) %1 fájl nem olvasható: %2"_s.arg(path, f.errorString()));
    return f.readAll();
}

// The demo data generator's SQL for the given number of patients (three examinations each).
QByteArray demoData(int patients) {
    // A fixed seed of 1 means the same count gives the same data each time; with --demo 10 the
    // generator gets --patients 10 --exams 30.
    QProcess generator;
    generator.start(u"python3"_s, {dataFile(u"demo-data"_s), u"--seed"_s, u"1"_s, u"--patients"_s,
                                   QString::number(patients), u"--exams"_s, QString::number(3 * patients)});
    if (!generator.waitForStarted())
        throw FileError(
            u"A demó adatok nem készíthetők: a python3 nem indítható (%1)."_s.arg(generator.errorString()));
    QByteArray sql;
    // waitForReadyRead returns false once the process ends; reading while it runs keeps the output
    // pipe from filling, and the read after waitForFinished collects whatever is left.
    while (generator.waitForReadyRead(-1))
        sql += generator.readAllStandardOutput();
    generator.waitForFinished(-1);
    sql += generator.readAllStandardOutput();
    // A crash or a non-zero exit is a FileError that carries the generator's standard error.
    if (generator.exitStatus() != QProcess::NormalExit || generator.exitCode() != 0)
        throw FileError(u"A demó adatok nem készültek el: %1"_s.arg(
            QString::fromUtf8(generator.readAllStandardError()).trimmed()));
    return sql;
}

// Runs one multi-statement script through the batch executor on db; the default handler is called
// after each script, so the next step starts on the program's own session settings.
void runScript(Connection& db, const QByteArray& sql) {
    TMySQLBatchExecute script;
    script.Database = &db;
    script.SQL = sql;
    script.ExecuteBatch();
    Connection::DefaultReconnectHandler(db); // the scripts speak UTF-8; the program speaks latin2
}

// Everything a failed run made in a database that was empty before it.
void emptyDatabase(Connection& db, const QString& name) {
    // Foreign key checks are turned off first, so tables can be dropped in any order. Tables and
    // views come from TABLES and procedures and functions from ROUTINES; the first column of each
    // row is the object kind to put after DROP.
    const QString schema = SqlQuote(name);
    db.exec(u"SET FOREIGN_KEY_CHECKS = 0;"_s);
    const ResultSet objects = db.query(
        u"SELECT IF(TABLE_TYPE = 'VIEW', 'VIEW', 'TABLE'), TABLE_NAME FROM information_schema.TABLES WHERE "
        u"TABLE_SCHEMA = %1 "
        u"UNION ALL SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = %1;"_s
            .arg(schema));
    for (qsizetype i = 0; i < objects.rowCount(); ++i)
        db.exec(u"DROP %1 IF EXISTS %2.%3;"_s.arg(objects.value(i, 0).text(), QuotedName(name),
                                                  QuotedName(objects.value(i, 1).text())));
}

// The practice row from the options given; a text longer than its column is refused, not cut.
void fillPractice(Connection& db, const CliContext& c) {
    // Maps each option to its column in the tulajdonos table. Only the options that were given
    // become assignments, and the UPDATE has no WHERE, so it changes every row of that table.
    static const std::pair<const char16_t*, const char16_t*> fields[] = {
        {u"--name", u"tulajdonos"}, {u"--postal-code", u"irsz"}, {u"--city", u"varos"},
        {u"--address", u"cim"},     {u"--phone", u"telefon"},
    };
    QStringList assignments;
    for (const auto& [option, column] : fields) {
        if (!c.has(QString::fromUtf16(option))) continue;
        const QString value = c.option(QString::fromUtf16(option));
        // The column width comes from information_schema and defaults to 0 when no column matches,
        // and then no length check is made. For example, a width of 40 and a 45-character --city
        // is a FormatError.
        const int width = SelectInt(
            db,
            u"SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE "
            u"TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'tulajdonos' AND COLUMN_NAME = '%1';"_s.arg(
                QString::fromUtf16(column)),
            0);
        if (width > 0 && value.size() > width)
            throw FormatError(
                u"A(z) %1 értéke legfeljebb %2 karakter lehet, ez %3: %4"_s.arg(QString::fromUtf16(option))
                    .arg(width)
                    .arg(value.size())
                    .arg(value));
        assignments << u"%1 = %2"_s.arg(QString::fromUtf16(column), SqlQuote(value));
    }
    if (!assignments.isEmpty()) db.exec(u"UPDATE tulajdonos SET %1;"_s.arg(assignments.join(u", "_s)));
}

// The number of demo patients asked for, 0 without --demo.
int demoPatientsOf(const CliContext& c) {
    // "--demo 50" gives 50; "--demo abc", "--demo 0" and "--demo 1000001" are UsageErrors.
    if (!c.has(u"--demo"_s)) return 0;
    bool ok = false;
    const int patients = c.option(u"--demo"_s).toInt(&ok);
    if (!ok || patients < 1 || patients > 1000000)
        throw UsageError(
            u"A --demo értéke a páciensek száma, 1 és 1000000 között: %1"_s.arg(c.option(u"--demo"_s)));
    return patients;
}

// Runs before the password is asked and before any server call. demoPatientsOf is called only for
// the error it may throw.
void checkCreateDatabase(const CliContext& c) {
    if (!c.args.isEmpty()) throw UsageError(u"Fölösleges argumentum: %1"_s.arg(c.args.first()));
    demoPatientsOf(c);
    if (c.has(u"--admin"_s) && c.has(u"--unprotected"_s))
        throw UsageError(u"A --admin és az --unprotected együtt nem adható meg."_s);
    if (c.has(u"--admin"_s) && c.option(u"--admin"_s).isEmpty())
        throw UsageError(u"A --admin értéke az első rendszergazda kódja, nem lehet üres."_s);
}

// Order: check the demo count, read the schema, make the demo SQL, ask for and check the admin
// password, then create or adopt the database, load it on a second connection, and on failure undo
// what was made.
int RunCreateDatabase(CliContext& c) {
    const int demoPatients = demoPatientsOf(c);
    const QString name = c.params.database;
    // Everything is read before the server is touched: a missing file leaves no database behind.
    const QByteArray schema = readAll(dataFile(u"sonoria.sql"_s));
    const QByteArray demo = demoPatients > 0 ? demoData(demoPatients) : QByteArray();
    // The first administrator's password is asked before anything is made, and checked.
    const QString admin = c.option(u"--admin"_s);
    QString adminPassword;
    if (!admin.isEmpty()) {
        adminPassword = NewPassword(c.err);
        // A non-empty text from NewPasswordProblem is the reason the password is refused.
        const QString problem = NewPasswordProblem(adminPassword);
        if (!problem.isEmpty()) throw FormatError(problem);
    }

    Connection& server = *c.db;
    const bool existed =
        SelectInt(
            server,
            u"SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = %1;"_s.arg(SqlQuote(name)),
            0) > 0;
    // An existing database is used only when it has no tables, views or routines. Its character
    // set is then changed to the same latin2 collation a new one would get.
    if (existed) {
        const int objects =
            SelectInt(server,
                      u"SELECT (SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = %1) + "
                      u"(SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = %1);"_s.arg(
                          SqlQuote(name)),
                      0);
        if (objects > 0)
            throw FormatError(
                u"A(z) %1 adatbázisban már vannak táblák; a create-database csak új vagy üres adatbázisba "
                u"tölti a sémát, a meglévő adatokhoz nem nyúl."_s.arg(name));
        server.exec(
            u"ALTER DATABASE %1 CHARACTER SET latin2 COLLATE latin2_hungarian_ci;"_s.arg(QuotedName(name)));
    } else {
        server.exec(
            u"CREATE DATABASE %1 CHARACTER SET latin2 COLLATE latin2_hungarian_ci;"_s.arg(QuotedName(name)));
    }
    // A separate connection is opened with the same parameters, which name the new database. The
    // server connection stays available for the cleanup below.
    Connection db;
    try {
        db.open(c.params);
        if (c.progress) c.err << "A séma betöltése…" << Qt::endl;
        runScript(db, schema);
        // Schema steps are applied after the base script, as upgrade-database does for an existing
        // database.
        ApplySchemaSteps(db);
        if (!demo.isEmpty()) {
            if (c.progress)
                c.err << "Demó adatok: " << demoPatients << " páciens, " << 3 * demoPatients << " vizsgálat…"
                      << Qt::endl;
            runScript(db, demo);
        }
        fillPractice(db, c);
        if (!admin.isEmpty()) {
            if (c.progress) c.err << "Fiókok és szerepkörök…" << Qt::endl;
            InstallAccounts(db);
            // The administrator's code is passed as both of the first two arguments, with every
            // right.
            AddAccount(db, admin, admin, adminPassword, AccountRights::all());
            db.exec(u"UPDATE beallit SET vanbelep = 'I';"_s);
        }
    } catch (const SonoriaError&) {
        // A half-made database would pass for a finished one next time.
        try {
            // Accounts are removed first, while the new database's connection is still open, and
            // only when --admin made them.
            if (!admin.isEmpty() && db.isOpen()) RemoveAccounts(db);
        } catch (const SonoriaError& e) {
            c.err << "Figyelem: a félkész adatbázis fiókjai nem törölhetők: " << e.message() << Qt::endl;
        }
        try {
            // A database that already existed before the run is emptied instead of dropped, so it
            // stays as the user made it.
            if (existed)
                emptyDatabase(server, name);
            else
                server.exec(u"DROP DATABASE IF EXISTS %1;"_s.arg(QuotedName(name)));
        } catch (const SonoriaError& e) {
            c.err << "Figyelem: a félkész adatbázis nem törölhető: " << e.message() << Qt::endl;
        }
        throw;
    }
    QTextStream out(stdout);
    out << "A(z) " << name << " adatbázis elkészült a(z) " << c.params.host << " kiszolgálón." << Qt::endl;
    if (!admin.isEmpty())
        out << "Személyes fiókokkal védett; az első rendszergazda: " << admin
            << ". A többi felhasználót ő veszi fel (Felhasználók ablak, vagy sonoria-cli user add)."
            << Qt::endl;
    return 0;
}

// Extra arguments are refused here, after connecting, because this command has no check function.
// Roles are reinstalled only in a protected database, and only when steps were applied or the
// schema objects are not yet owned.
int RunUpgradeDatabase(CliContext& c) {
    if (!c.args.isEmpty()) throw UsageError(u"Fölösleges argumentum: %1"_s.arg(c.args.first()));
    QTextStream out(stdout);
    const QStringList applied = ApplySchemaSteps(*c.db);
    // The roles of a protected database take their rights on what the steps added, and its views and
    // procedures their own account when an earlier version left them as whoever made them.
    if (IsProtectedDatabase(*c.db) && (!applied.isEmpty() || !SchemaObjectsOwned(*c.db)))
        InstallAccounts(*c.db);
    if (applied.isEmpty())
        out << "A(z) " << c.params.database << " adatbázis naprakész, nincs új lépés." << Qt::endl;
    for (const QString& step : applied)
        out << "Alkalmazva: " << step << Qt::endl;
    return 0;
}

// Registers with no options and no check, so the connection options are its only input.
CliRegistration upgrade(
    {u"upgrade-database"_s,
     u"upgrade-database                  a program újabb tábláit hozzáadja a meglévő adatbázishoz (csak\n"
     u"                                  hozzáad, a verziósor marad; ami már megvan, azt kihagyja).\n"
     u"                                  (pl. sonoria-cli upgrade-database --host db --user admin --database "
     u"sonoria)"_s,
     CliTarget::Database,
     {},
     &RunUpgradeDatabase});

CliRegistration reg(
    {u"create-database"_s,
     u"create-database [--name NÉV] [--postal-code IRSZ] [--city VÁROS] [--address CÍM] [--phone TELEFON] "
     u"[--demo N]\n"
     u"                [--admin KÓD | --unprotected]\n"
     u"                                  új adatbázis a kiszolgálón (latin2, latin2_hungarian_ci) a program "
     u"sémájával; a\n"
     u"                                  rendelő adatai a kapcsolókból, --demo N: N páciens és 3N vizsgálat "
     u"demó adata.\n"
     u"                                  Táblákat már tartalmazó adatbázisba nem tölt. (pl. sonoria-cli "
     u"create-database\n"
     u"                                  --host db --user root --database sonoria --admin admin --name "
     u"\"Doppler Rendelő\")\n"
     u"                                  --admin KÓD: védett adatbázis, minden felhasználó saját kiszolgálói "
     u"fiókkal lép be,\n"
     u"                                  KÓD az első rendszergazda (jelszava a SONORIA_NEW_PASSWORD-ből, "
     u"vagy "
     u"kétszer kérve);\n"
     u"                                  --unprotected vagy egyik sem: a régi forma, közös fiókkal."_s,
     CliTarget::Server,
     {{u"--name"_s, u"NÉV"_s},
      {u"--postal-code"_s, u"IRSZ"_s},
      {u"--city"_s, u"VÁROS"_s},
      {u"--address"_s, u"CÍM"_s},
      {u"--phone"_s, u"TELEFON"_s},
      {u"--demo"_s, u"N"_s},
      {u"--admin"_s, u"KÓD"_s},
      {u"--unprotected"_s, {}}},
     &RunCreateDatabase,
     &checkCreateDatabase});

} // namespace
