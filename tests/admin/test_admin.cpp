/*
 * Tests the administration layer against a live MariaDB server: the SQL scanner that cuts scripts
 * into statements, the batch executor and its events, the dump writer's exact file format, and the
 * backup and restore functions built on them. Static cases first check scanning, statement classes
 * and escaping without a server. The AdminDb and RoundTrip fixtures share one test database,
 * rebuilt empty in latin2 before each test. Most tests compare CHECKSUM TABLE lists taken before a
 * backup and after a restore, and check that refused restores leave the data and the working
 * folders as they were. FullDisk runs only when the environment names a small file system.
 */
#include "ScanInPieces.h"
#include "admin/BackupRestore.h"
#include "admin/MySQLBatchExecute.h"
#include "admin/MySQLDump.h"
#include "admin/SqlScanner.h"

#include "core/Codec.h"
#include "core/Config.h"
#include "core/SqlText.h"
#include "data/Accounts.h"
#include "db/QueryHelpers.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {
// The configuration folder (and with it the restore's Temp folder) of the tests is a folder of their own.
const bool ConfigFolderSet = [] {
    // Static, so the folder outlives every test; the lambda runs during static initialisation,
    // before any test asks for the configuration folder.
    static QTemporaryDir config;
    // An empty ini file is created first so the configuration location points at a folder that
    // already holds one.
    QFile ini(config.filePath(u"Sonoria.ini"_s));
    ini.open(QIODevice::WriteOnly);
    SetConfigLocation(config.path());
    return true;
}();

// gtest prints std::string values readably in failure messages, so QString results are converted
// before comparing.
std::string s(const QString& q) {
    return q.toStdString();
}
std::string s(const QByteArray& b) {
    // The explicit length keeps embedded NUL bytes, which a plain char* conversion would cut off.
    return std::string(b.data(), static_cast<std::size_t>(b.size()));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty bytes, so tests comparing file contents fail on
    // the comparison rather than throwing.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT_TRUE only returns from the current function, which is why this helper returns void; a
    // failed open skips the write and marks the test failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// CHECKSUM TABLE of every base table, "table=checksum" in the server's order.
QStringList Checksums(Connection& db) {
    // Takes its table names from BaseTables, so views are left out and CHECKSUM TABLE is never
    // asked for a view.
    const QStringList tables = BaseTables(db);
    QStringList result;
    // CHECKSUM TABLE with no names is a syntax error, so an empty database yields an empty list
    // instead.
    if (tables.isEmpty()) return result;
    QStringList quoted;
    for (const QString& t : tables)
        quoted << u'`' + t + u'`';
    // All tables go in one statement; backquotes keep names with spaces, such as `sp ace`, valid.
    const ResultSet rs = db.query(u"CHECKSUM TABLE "_s + quoted.join(u", "_s));
    for (qsizetype r = 0; r < rs.rowCount(); ++r)
        result << rs.value(r, 0).text() + u'=' + rs.value(r, 1).text();
    return result;
}

qint64 Count(Connection& db, const QString& table) {
    // The table text is pasted after FROM unquoted, so callers can append a WHERE clause, as in "t
    // WHERE id = 2".
    return db.query(u"SELECT COUNT(*) FROM "_s + table).value(0, 0).toInt64();
}

void Wipe(Connection& db) {
    // DELETE rather than TRUNCATE, so tables referenced by foreign keys can still be emptied in
    // server order; structure, routines and views stay.
    for (const QString& t : BaseTables(db))
        db.exec(u"DELETE FROM `"_s + t + u'`');
}

QStringList FilesIn(const QString& dir) {
    // Hidden files count too, so a leftover dot-file from a failed backup would still show up in
    // the checks.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

// The client's own text of a server error.
QString ClientRun(const ConnectionParams& p, const QStringList& extra, const QByteArray& input, int* exitCode,
                  const QString& program = u"mariadb"_s) {
    // Runs the command-line client with the script fed on standard input and returns what the
    // client printed on standard error.
    QProcess client;
    // --no-defaults keeps option files on the test machine from changing the host, user or
    // character set.
    QStringList args{u"--no-defaults"_s, u"-h"_s + p.host, u"-P"_s + QString::number(p.port),
                     u"-u"_s + p.user, u"-p"_s + p.password};
    args << extra;
    client.start(program, args);
    client.waitForStarted();
    client.write(input);
    // Closing the write channel sends end of file, which ends the client's reading and lets it
    // exit.
    client.closeWriteChannel();
    // Waits up to ten minutes, since a full script with large blobs can take a while through the
    // client.
    client.waitForFinished(600000);
    *exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    return QString::fromUtf8(client.readAllStandardError());
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Cutting scripts into statements

struct SplitCase {
    // Printed with every failed expectation so the failing case can be found in the table.
    const char* name;
    QByteArray script;
    // Expected statement texts without their delimiter, in order.
    std::vector<std::string> statements;
    SqlScanner::Problem problem = SqlScanner::Problem::None;
    // Counted from 1; only checked when a problem is expected.
    int problemLine = 0;
};

TEST(Scanner, SplitsAsTheRulesSay) {
    using P = SqlScanner::Problem;
    // Each case pairs a script with the statements it must yield; the quoting, comment, DELIMITER
    // and line-end rules are each covered by at least one case.
    const SplitCase cases[] = {
        {"two statements", "SELECT 1;SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"comments, blank lines, several lines",
         "# one\r\n-- two\r\n\r\nSELECT\r\n  1;\r\n",
         {"SELECT\r\n  1"}},
        {"-- followed by a digit is no comment", "SELECT 1--1;", {"SELECT 1--1"}},
        {"-- followed by a letter is no comment", "SELECT 2 --x;", {"SELECT 2 --x"}},
        {"-- at a line end is a comment", "SELECT 3 --\r\n;", {"SELECT 3 --\r\n"}},
        {"comment inside a statement stays in it", "SELECT 4 -- ; no\r\n;", {"SELECT 4 -- ; no\r\n"}},
        {"semicolon in quotes",
         "INSERT INTO t VALUES ('a;b', \"c;d\");",
         {"INSERT INTO t VALUES ('a;b', \"c;d\")"}},
        {"quoted value spans lines",
         "INSERT INTO t VALUES ('a\r\nb;\nc');x;",
         {"INSERT INTO t VALUES ('a\r\nb;\nc')", "x"}},
        {"backslash escapes in quotes",
         "SELECT 'it\\'s;', \"\\\";\";SELECT 5;",
         {"SELECT 'it\\'s;', \"\\\";\"", "SELECT 5"}},
        {"backquotes know no backslash", "SELECT `a\\`;SELECT `b;c`;", {"SELECT `a\\`", "SELECT `b;c`"}},
        {"doubled quote", "SELECT 'a'';b';", {"SELECT 'a'';b'"}},
        {"DELIMITER block",
         "DELIMITER $$\r\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\r\ndelimiter ;\r\nSELECT 2;",
         {"CREATE PROCEDURE p() BEGIN SELECT 1; END", "SELECT 2"}},
        {"delimiter compared without case",
         "DELIMITER end\nSELECT 1 END\nDeLiMiTeR ;\nSELECT 2;",
         {"SELECT 1 ", "SELECT 2"}},
        {"DELIMITER is a word", "SELECT xdelimiter ;", {"SELECT xdelimiter "}},
        {"conditional comment is a statement",
         "/*!40101 SET NAMES latin2 */;\r\n/* plain; */ SELECT 1;",
         {"/*!40101 SET NAMES latin2 */", "SELECT 1"}},
        {"conditional comment inside a statement", "SELECT /*!1 2; */ 3;", {"SELECT /*!1 2; */ 3"}},
        {"empty statements do not count", "SELECT 1;;  ; SELECT 2", {"SELECT 1", "SELECT 2"}},
        {"CR-only line ends", "SELECT 1;\r# c; d\rSELECT\r2;\r", {"SELECT 1", "SELECT\r2"}},
        {"LF CR is one line end", "# a\n\rSELECT 1;", {"SELECT 1"}},
        {"comment at the end", "SELECT 1; -- end", {"SELECT 1"}},
        {"comment at the end of the last statement", "SELECT 1 # end", {"SELECT 1 # end"}},
        {"block comment open at the end", "SELECT 1; /* end", {"SELECT 1"}},
        {"only comments", "-- a\r\n/* b */\r\n# c", {}},
        {"empty", "", {}},
        {"unterminated quote", "SELECT 1;\r\nSELECT 'abc;\r\nx;", {"SELECT 1"}, P::UnterminatedQuote, 2},
        {"unterminated backquote", "SELECT `a", {}, P::UnterminatedQuote, 1},
        {"lone DELIMITER line", "SELECT 1;\r\nDELIMITER\r\nSELECT 2;", {"SELECT 1"}, P::EmptyDelimiter, 2},
        {"DELIMITER with only spaces", "DELIMITER   \t\nSELECT 2;", {}, P::EmptyDelimiter, 1},
    };
    for (const SplitCase& c : cases) {
        // The scanner starts with ";" as its delimiter; a DELIMITER line in the script replaces
        // it.
        SqlScanner scanner(std::string_view(c.script.constData(), c.script.size()), ";");
        std::vector<std::string> got;
        SqlScanner::Statement st;
        // next fills st with byte offsets into the script and returns false at the end or on a
        // problem, so the statements before a problem are still collected.
        while (scanner.next(st))
            got.emplace_back(c.script.constData() + st.begin, st.end - st.begin);
        EXPECT_EQ(got, c.statements) << c.name;
        EXPECT_EQ(scanner.problem(), c.problem) << c.name;
        if (c.problem != P::None) {
            EXPECT_EQ(scanner.problemLine(), c.problemLine) << c.name;
        }
        // A script read in pieces is cut exactly as the whole one, whatever the pieces' size.
        const std::string_view script(c.script.constData(), static_cast<std::size_t>(c.script.size()));
        // A piece size of 0 gives the same statements as the plain scan above, so it serves as the
        // whole-text reference the pieced runs are compared with.
        const ScanResult whole = ScanInPieces(script, 0);
        EXPECT_EQ(whole.statements, c.statements) << c.name;
        // Sizes of 1, 2, 3, 7 and 11 bytes split delimiters, quotes, comments and CR LF pairs at
        // every possible place.
        for (const std::size_t piece : {1, 2, 3, 7, 11})
            EXPECT_TRUE(ScanInPieces(script, piece) == whole) << c.name << ", pieces of " << piece;
    }
    // After a delimiter that ends in a letter of a name, "delimiter" is no command, whichever piece it
    // begins; the piece before it must not be forgotten.
    const ScanResult afterDollars = ScanInPieces("$$delimiter;", 0, "$$");
    EXPECT_EQ(afterDollars.statements, std::vector<std::string>{"delimiter;"});
    for (const std::size_t piece : {1, 2, 5})
        EXPECT_TRUE(ScanInPieces("$$delimiter;", piece, "$$") == afterDollars) << "pieces of " << piece;
    // A new delimiter longer than the first is looked for in whole, not at a piece's end.
    const std::string_view longer = "DELIMITER end-of-it\nSELECT 1end-of-it\nSELECT 2end-of-it";
    const ScanResult longerWhole = ScanInPieces(longer, 0);
    EXPECT_EQ(longerWhole.statements, (std::vector<std::string>{"SELECT 1", "SELECT 2"}));
    for (const std::size_t piece : {1, 9, 13})
        EXPECT_TRUE(ScanInPieces(longer, piece) == longerWhole) << "pieces of " << piece;
    // The comments list holds whole-line comments between statements: the "-- in it" inside the
    // first statement and the block comment are not listed, while the bare "--" after the block
    // comment and the final "-- end" are.
    EXPECT_EQ(
        ScanInPieces("# one\r\n-- two\r\nSELECT 1 -- in it\r\n;\r\n/* block */--\r\n-- end", 3).comments,
        (std::vector<std::string>{"# one", "-- two", "--", "-- end"}));
}

TEST(Executor, DataStatementsAndTypes) {
    // A data statement starts with INSERT, DELETE or REPLACE as a whole word, which is why
    // "INSERTX" below is not one.
    EXPECT_TRUE(TMySQLBatchExecute::IsDataStatement("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(TMySQLBatchExecute::IsDataStatement("delete from t"));
    EXPECT_TRUE(TMySQLBatchExecute::IsDataStatement("REPLACE INTO t VALUES (1)"));
    // A conditional comment holding only SET NAMES or the SQL_MODE save line counts as data, but
    // one followed by DDL, a DISABLE KEYS comment, a LOCK, autocommit, GLOBAL or transaction
    // settings does not.
    EXPECT_TRUE(
        TMySQLBatchExecute::IsDataStatement("/*!40101 SET NAMES latin2 COLLATE latin2_hungarian_ci */"));
    EXPECT_TRUE(TMySQLBatchExecute::IsDataStatement("SET NAMES utf8mb4"));
    EXPECT_FALSE(TMySQLBatchExecute::IsDataStatement("/*!40101 SET NAMES latin2 */ DROP TABLE t"));
    EXPECT_FALSE(TMySQLBatchExecute::IsDataStatement("/*!40000 ALTER TABLE `t` DISABLE KEYS */"));
    EXPECT_FALSE(TMySQLBatchExecute::IsDataStatement("LOCK TABLES `t` WRITE"));
    EXPECT_FALSE(TMySQLBatchExecute::IsDataStatement("INSERTX"));
    EXPECT_TRUE(TMySQLBatchExecute::IsDataStatement(
        "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */"));
    EXPECT_FALSE(TMySQLBatchExecute::IsDataStatement("SET autocommit = 1"));
    EXPECT_FALSE(TMySQLBatchExecute::IsDataStatement("SET GLOBAL sql_mode = ''"));
    EXPECT_FALSE(
        TMySQLBatchExecute::IsDataStatement("/*!40101 SET TRANSACTION ISOLATION LEVEL READ COMMITTED */"));
    // SHOW and EXPLAIN return rows and so are cursor statements, while UPDATE is not; case does
    // not matter.
    EXPECT_EQ(TMySQLBatchExecute::StatementType("show tables"), TmySQLStatementType::mstCursor);
    EXPECT_EQ(TMySQLBatchExecute::StatementType("Explain SELECT 1"), TmySQLStatementType::mstCursor);
    EXPECT_EQ(TMySQLBatchExecute::StatementType("UPDATE t SET a = 1"), TmySQLStatementType::mstNonCursor);
}

TEST(Writer, EscapesTheSevenCharacters) {
    QByteArray out;
    // The explicit length of 19 keeps the embedded NUL, which would otherwise end the literal.
    AppendEscapedSql(out, QByteArrayView("a\0b\tc\nd\re\"f'g\\h%_\x1a\xff", 19));
    // NUL, tab, LF, CR, double quote, single quote and backslash get a backslash escape; %, _,
    // 0x1a and 0xff pass unchanged.
    EXPECT_EQ(s(out), std::string("a\\0b\\tc\\nd\\re\\\"f\\'g\\\\h%_\x1a\xff"));
}

TEST(Backup, ProposedNameAndQuestion) {
    // The proposed name is the database name followed by the time as
    // year-month-day-hour-minute-second joined with dashes, then ".sql".
    EXPECT_EQ(s(ProposedBackupName(u"sonoria"_s, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)))),
              "sonoria-2024-03-05-14-07-09.sql");
    // The restore question names both the server and the database inside its fixed text.
    EXPECT_EQ(s(RestoreQuestion(u"szerver"_s, u"sonoria"_s)),
              "Az adatok betöltés előtt az eredeti adatok törlésre kerülnek.\nBiztosan folytatod a szerver: "
              "sonoria "
              "adatbázis felülírását?");
    TmySQLDump dump;
    // The expected defaults: data only, no CREATE DATABASE and no locks, extended INSERTs with
    // column lists of up to 100 rows each, rows read 1024 at a time.
    SetupBackupWriter(dump);
    EXPECT_EQ(dump.DumpOption, TDumpOption::dData);
    EXPECT_FALSE(dump.UseCreateDb);
    EXPECT_FALSE(dump.AddLocks);
    EXPECT_TRUE(dump.ExtInsert && dump.CompleteInsert && dump.DropObject && dump.RewriteFile &&
                dump.IncludeHeader);
    EXPECT_EQ(dump.ExtInsertsCount, 100);
    EXPECT_EQ(dump.Limit, 1024);
    ConnectionParams params;
    params.host = u"h"_s;
    params.port = 3307;
    params.user = u"u"_s;
    params.password = u"titok"_s;
    params.database = u"db"_s;
    // The password set in params appears nowhere in the argument list; the database comes after
    // --databases and the output goes to the file given.
    const QStringList args = ServerDumpArguments(params, u"/x/y.sql"_s);
    EXPECT_EQ(s(args.join(u' ')),
              "-c -C --force --routines --databases db --port=3307 --host=h --user=u --result-file=/x/y.sql");
}

// ---------------------------------------------------------------------------------------------
// The writer's file

class AdminDb : public ::testing::Test {
protected:
    // One test database shared by all tests of the suite, made once in SetUpTestSuite and deleted
    // in TearDownTestSuite.
    static inline TestDatabase* tdb = nullptr;
    // TestDatabase::Empty starts it without the schema; tests that need the schema load it
    // themselves.
    static void SetUpTestSuite() { tdb = new TestDatabase(u"admin"_s, TestDatabase::Empty); }
    static void TearDownTestSuite() { delete tdb; }
    Connection& db() { return tdb->db(); }
    // Each test starts from an empty database; the temporary folder is a fresh member of every
    // test object.
    void SetUp() override {
        recreate();
        ASSERT_TRUE(dir.isValid());
    }
    // Dropping and creating the database removes tables, routines, views and triggers left by the
    // previous test.
    void recreate() {
        db().exec(u"DROP DATABASE `"_s + tdb->name() + u'`');
        db().exec(u"CREATE DATABASE `"_s + tdb->name() +
                  u"` CHARACTER SET latin2 COLLATE latin2_hungarian_ci"_s);
        db().exec(u"USE `"_s + tdb->name() + u'`');
    }
    // Removed with its contents when the test object is destroyed, so files written by one test
    // never reach the next.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes the data-only backup of the given tables and returns the file.
    QByteArray dump(const QStringList& tables, const std::function<void(TmySQLDump&)>& adjust = {}) {
        // Built per call with the backup defaults; callers change single options through adjust.
        TmySQLDump d;
        SetupBackupWriter(d);
        d.Database = &db();
        d.TableList = tables;
        d.SQLFile = path(u"dump.sql"_s);
        // A fixed dump time makes the header's date line predictable for the format test.
        d.DumpTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
        // adjust runs after the defaults and the target are set, so it can override any of them,
        // including the file and event handlers.
        if (adjust) adjust(d);
        EXPECT_TRUE(d.DumpToFile());
        return readFile(d.SQLFile);
    }
};

// Compares the writer's whole output byte for byte, with defaults and then with every other option
// switched.
TEST_F(AdminDb, WriterFormat) {
    db().exec(u"CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(20), d DATE, x DOUBLE, n INT) ENGINE=InnoDB"_s);
    db().exec(u"CREATE TABLE e (id INT) ENGINE=InnoDB"_s);
    db().exec(
        u"INSERT INTO t VALUES (1, 'O''R\\\\x', '2024-03-05', 2.5, NULL), (2, '', '2000-01-01', -1e-300, 7)"_s);
    const QByteArray file = dump({u"t"_s, u"e"_s});
    // Every line of the file ends in CR LF, so splitting on CR LF gives the header lines.
    const QStringList lines = QString::fromLatin1(file).split(u"\r\n"_s);
    EXPECT_FALSE(file.contains("\n\n")) << "every line ends in CR LF";
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(s(lines[0]), "--   MySQL Database Dump (Sonoria) 1.4");
    EXPECT_EQ(s(lines[1]), "--   Host: 127.0.0.1    Database: " + s(tdb->name()));
    EXPECT_EQ(s(lines[2]), "--   Server version " + s(db().serverVersion()));
    EXPECT_EQ(s(lines[3]), "-- ");
    EXPECT_TRUE(lines[4].startsWith(u"--   Dump database "_s + tdb->name() + u" on 2024. 03. 05. 14:07:09"_s))
        << s(lines[4]);
    // From the sixth line on the text is fixed, so it is rejoined and compared as one string.
    const QString rest = lines.mid(5).join(u"\r\n"_s);
    EXPECT_EQ(s(rest), "-- \r\n"
                       "\r\n"
                       "/*!40101 SET NAMES latin2 COLLATE latin2_hungarian_ci */;\r\n"
                       "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\r\n"
                       "\r\n"
                       "-- \r\n"
                       "--   Table data for table \"t\". Record count - 2 \r\n"
                       "-- \r\n"
                       "DELETE FROM `t`;\r\n"
                       "INSERT INTO `t`(`id`, `s`, `d`, `x`, `n`) VALUES\r\n"
                       "(1,'O\\'R\\\\x','2024-03-05',2.5,NULL),\r\n"
                       "(2,'','2000-01-01',-1e-300,7);\r\n"
                       "--   Table checksum for table \"t\": rows 2, sum d581c59cce9b4a74\r\n"
                       "\r\n\r\n\r\n"
                       "-- \r\n"
                       "--   Table data for table \"e\". Record count - 0 \r\n"
                       "-- \r\n"
                       "DELETE FROM `e`;\r\n"
                       "--   Table checksum for table \"e\": rows 0, sum 0\r\n"
                       "\r\n\r\n\r\n"
                       "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n"
                       "\r\n"
                       "--   Dump completed\r\n");

    // The other options: structure, locks, keys, REPLACE, one row per statement, no column list.
    const QByteArray all = dump({u"t"_s}, [](TmySQLDump& d) {
        // Each setting turns on the output that the data-only backup leaves out, and LineComment
        // replaces the "-- " prefix of the comment lines.
        d.DumpOption = TDumpOption::dAll;
        d.IncludeHeader = false;
        d.UseCreateDb = true;
        d.AddLocks = true;
        d.DisableKeys = true;
        d.ExtInsert = false;
        d.CompleteInsert = false;
        d.UseReplaceStmt = true;
        d.LineComment = u"# "_s;
    });
    // The structure part embeds the server's own CREATE TABLE text, so the expected output takes
    // it from SHOW CREATE TABLE rather than spelling it out.
    const QByteArray create = db().query(u"SHOW CREATE TABLE t"_s).rawBytes(0, 1).toByteArray();
    const QByteArray name = tdb->name().toLatin1();
    EXPECT_EQ(s(all), "/*!40101 SET NAMES latin2 COLLATE latin2_hungarian_ci */;\r\n"
                      "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\r\n\r\n"
                      "CREATE DATABASE /*!32312 IF NOT EXISTS*/ `" +
                          s(name) +
                          "`;\r\n"
                          "USE `" +
                          s(name) +
                          "`;\r\n\r\n"
                          "# \r\n#   Table structure for table \"t\"\r\n# \r\n"
                          "DROP TABLE IF EXISTS `t`;\r\n\r\n" +
                          s(create) +
                          ";\r\n\r\n"
                          "/*!40000 ALTER TABLE `t` DISABLE KEYS */;\r\n"
                          "# \r\n#   Table data for table \"t\". Record count - 2 \r\n# \r\n"
                          "LOCK TABLES `t` WRITE;\r\n"
                          "DELETE FROM `t`;\r\n"
                          "REPLACE INTO `t` VALUES (1,'O\\'R\\\\x','2024-03-05',2.5,NULL);\r\n"
                          "REPLACE INTO `t` VALUES (2,'','2000-01-01',-1e-300,7);\r\n"
                          "#   Table checksum for table \"t\": rows 2, sum d581c59cce9b4a74\r\n"
                          "\r\n/*!40000 ALTER TABLE `t` ENABLE KEYS */;\r\n\r\nUNLOCK TABLES;\r\n\r\n"
                          "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n\r\n#   Dump completed\r\n");

    // Appending to an existing file keeps its content.
    const QByteArray appended = dump({u"e"_s}, [](TmySQLDump& d) {
        // With RewriteFile off the writer opens the same dump.sql again and adds to its end.
        d.RewriteFile = false;
        d.IncludeHeader = false;
    });
    // The earlier file stays as its prefix; the header-less e section follows.
    EXPECT_TRUE(appended.startsWith(all));
    EXPECT_TRUE(appended.endsWith("DELETE FROM `e`;\r\n--   Table checksum for table \"e\": rows 0, sum 0\r\n"
                                  "\r\n\r\n\r\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n\r\n"
                                  "--   Dump completed\r\n"));
}

TEST_F(AdminDb, WriterGroupsRowsAndReportsPages) {
    db().exec(u"CREATE TABLE g (id INT PRIMARY KEY, v VARCHAR(10)) ENGINE=InnoDB"_s);
    // Each case gives the row count, how many INSERT statements the writer makes, how many rows
    // the last one holds and the percentages OnDataProcess reports.
    struct Case {
        int rows;
        int statements;
        int lastStatementRows;
        std::vector<int> pages;
    } cases[] = {
        {1, 1, 1, {100}},      {100, 1, 100, {100}},       {101, 2, 1, {100}},
        {1023, 11, 23, {100}}, {1024, 11, 24, {100, 100}}, {1025, 11, 25, {99, 100}},
    };
    // The expected counts follow groups of 100 rows per statement: 1023 rows make 10 full
    // statements and one of 23, so 11.
    for (const Case& c : cases) {
        db().exec(u"DELETE FROM g"_s);
        // seq_1_to_N is the server's sequence table, giving ids 1 to N.
        db().exec(u"INSERT INTO g SELECT seq, 'x' FROM seq_1_to_%1"_s.arg(c.rows));
        std::vector<int> pages;
        std::vector<int> tablePercents;
        const QByteArray file = dump({u"g"_s}, [&](TmySQLDump& d) {
            d.OnDataProcess = [&](TmySQLDump&, int p) { pages.push_back(p); };
            d.OnProcess = [&](TmySQLDump&, const QString&, int p) { tablePercents.push_back(p); };
        });
        // Each extended INSERT starts with its column list and the first row on the next line.
        EXPECT_EQ(file.count("INSERT INTO `g`(`id`, `v`) VALUES\r\n("), c.statements) << c.rows;
        const qsizetype last = file.lastIndexOf("INSERT INTO");
        EXPECT_EQ(file.mid(last).count("\r\n("), c.lastStatementRows) << c.rows;
        // Rows that continue a statement end in "),", so their number is rows minus statements;
        // 1023 rows in 11 statements gives 1012.
        EXPECT_EQ(file.count("'x'),\r\n("), c.rows - c.statements) << c.rows;
        // The expected lists fit pages of 1024 rows: 1024 of 1025 rows gives 99 after integer
        // division and the last row 100, while exactly 1024 rows report 100 twice, once for the
        // full page and once for the read after it.
        EXPECT_EQ(pages, c.pages) << c.rows;
        // OnProcess reports once per table, and with one table that is 100.
        EXPECT_EQ(tablePercents, std::vector<int>{100});
        // The last row ends its statement, and the table's checksum line follows it directly.
        EXPECT_TRUE(file.contains("(" + QByteArray::number(c.rows) +
                                  ",'x');\r\n--   Table checksum for table "
                                  "\"g\": rows " +
                                  QByteArray::number(c.rows) + ", sum "));
    }
}

TEST_F(AdminDb, ExtendedInsertStaysBelowOneMebibyte) {
    db().exec(u"CREATE TABLE big (id INT PRIMARY KEY, b LONGBLOB) ENGINE=InnoDB"_s);
    // Rows of 400 KB: two fit one statement; a row of 1.5 MB stands alone.
    db().exec(u"INSERT INTO big VALUES (1, REPEAT('a', 400000)), (2, REPEAT('b', 400000)), "
              u"(3, REPEAT('c', 400000)), (4, REPEAT('d', 1500000)), (5, 'e'), (6, 'f')"_s);
    const QByteArray file = dump({u"big"_s});
    QList<qsizetype> sizes;
    // Collects the length of each INSERT statement up to and including its semicolon.
    for (qsizetype at = file.indexOf("INSERT INTO"); at >= 0;) {
        const qsizetype end = file.indexOf(";\r\n", at);
        sizes << end + 1 - at;
        at = file.indexOf("INSERT INTO", end);
    }
    // Four statements: rows 1 and 2, row 3, row 4, rows 5 and 6.
    ASSERT_EQ(sizes.size(), 4);
    // Two rows of 400 KB plus escaping stay under 1 MiB; a third would pass it, so it starts a new
    // statement, while a single row larger than the limit still gets a statement of its own.
    EXPECT_LE(sizes[0], 1024 * 1024);
    EXPECT_GT(sizes[0], 800000);  // rows 1 and 2
    EXPECT_LT(sizes[1], 500000);  // row 3 alone: row 4 would pass the limit
    EXPECT_GT(sizes[2], 1500000); // row 4 alone
    EXPECT_LT(sizes[3], 200);     // rows 5 and 6
    // The file must also load back: restoring it must give the same checksums as before the
    // delete.
    const QByteArray before = Checksums(db()).join(u' ').toLatin1();
    db().exec(u"DELETE FROM big"_s);
    RestoreDatabase(db(), path(u"dump.sql"_s));
    EXPECT_EQ(s(Checksums(db()).join(u' ')), s(before));
}

TEST_F(AdminDb, WriterTakesOneSnapshotOfInnoDbTablesAndLocksOthers) {
    db().exec(u"CREATE TABLE a (id INT) ENGINE=InnoDB"_s);
    db().exec(u"CREATE TABLE b (id INT) ENGINE=InnoDB"_s);
    db().exec(u"CREATE TABLE m (id INT) ENGINE=MyISAM"_s);
    db().exec(u"INSERT INTO a VALUES (1)"_s);
    db().exec(u"INSERT INTO b VALUES (1)"_s);
    // Another workstation adds a row to b after the dump has begun with a: the file shows b as it was.
    Connection other;
    // A second session stands in for another workstation changing data while the dump runs.
    other.open(tdb->params());
    bool snapshot = false;
    // OnProcess is called before each table's data is written, so inserting into b at that moment
    // tests whether b is read from a snapshot taken before.
    const QByteArray file = dump({u"a"_s, u"b"_s}, [&](TmySQLDump& d) {
        d.OnProcess = [&](TmySQLDump& self, const QString& table, int) {
            snapshot = self.usedSnapshot();
            if (table == u"b"_s) other.exec(u"INSERT INTO b VALUES (2)"_s);
        };
    });
    // Both tables are InnoDB, so the writer reads them all inside one snapshot.
    EXPECT_TRUE(snapshot);
    EXPECT_TRUE(file.contains("Table data for table \"b\". Record count - 1 "));
    EXPECT_FALSE(file.contains("(2)"));
    // The row did reach the database; only the dump does not show it.
    EXPECT_EQ(Count(db(), u"b"_s), 2);

    // A table of another engine: each table is locked for reading while it is written.
    dump({u"a"_s, u"m"_s}, [&](TmySQLDump& d) {
        // A MyISAM table in the list means no snapshot; each table is then locked while it is
        // written.
        d.OnProcess = [&](TmySQLDump& self, const QString& table, int) {
            snapshot = self.usedSnapshot();
            // SHOW OPEN TABLES with In_use > 0 lists tables some session holds locked; exactly
            // one, the table being written, is expected.
            const ResultSet locks =
                other.query(u"SHOW OPEN TABLES FROM "_s + tdb->name() + u" WHERE In_use > 0"_s);
            ASSERT_EQ(locks.rowCount(), 1);
            EXPECT_EQ(s(locks.value(0, 1).text()), s(table));
        };
    });
    // After the dump no lock remains.
    EXPECT_FALSE(snapshot);
    EXPECT_EQ(other.query(u"SHOW OPEN TABLES FROM "_s + tdb->name() + u" WHERE In_use > 0"_s).rowCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Backup and restore on the real server

class RoundTrip : public AdminDb {
protected:
    // Builds a database with the application schema and awkward data so a round trip that changes
    // any byte shows in the checksums.
    void fill() {
        // Loads the application's own schema, giving the tables the later statements fill.
        tdb->runFile(SourcePath(u"schema/sonoria.sql"_s));
        // One column of nearly every type, in latin2 with Hungarian collation, so each type's
        // formatting and escaping is exercised.
        db().exec(
            u"CREATE TABLE minden (id INT AUTO_INCREMENT PRIMARY KEY, ti TINYINT, si SMALLINT, bi BIGINT, "
            u"de DECIMAL(14,4), fl FLOAT, du DOUBLE, da DATE, tm TIME, dt DATETIME(6), ts TIMESTAMP NULL, "
            u"ye YEAR, ch CHAR(5), vc VARCHAR(200), en ENUM('a','b''c'), se SET('x','y'), tx TEXT, "
            u"lt LONGTEXT, bl BLOB, lb LONGBLOB, vb VARBINARY(20)) ENGINE=InnoDB DEFAULT CHARSET=latin2 "
            u"COLLATE=latin2_hungarian_ci"_s);
        // Builds the 512-character hex text of the byte values 0 to 255, so the blobs hold every
        // byte value.
        QString hex;
        for (int b = 0; b < 256; ++b)
            hex += u"%1"_s.arg(b, 2, 16, QChar(u'0'));
        db().exec(
            u"INSERT INTO minden (ti, si, bi, de, fl, du, da, tm, dt, ts, ye, ch, vc, en, se, tx, lt, bl, "
            u"lb, vb) "
            u"VALUES (-128, 32767, -9223372036854775808, -1234567890.1234, 0.5, 0.1, '2024-02-29', "
            u"'-838:59:59', "
            u"'2024-03-05 14:07:09.123456', '2024-03-05 14:07:09', 2024, 'ab', 'Árvíztűrő tükörfúrógép ő ű', "
            u"'b''c', 'x,y', CONCAT('quote '' \" back \\\\ cr ', CHAR(13), ' lf ', CHAR(10), ' tab ', "
            u"CHAR(9), "
            u"' zero ', CHAR(0), ' end'), REPEAT('hosszú szöveg \\'', 60000), UNHEX('"_s +
            hex + u"'), UNHEX(REPEAT('"_s + hex +
            u"', 40)), UNHEX('00ff5c27')), "_s
            u"(NULL, NULL, NULL, NULL, NULL, 1.7976931348623157e308, NULL, NULL, NULL, NULL, NULL, '', '', "
            u"NULL, '', '', '', '', '', ''), "
            u"(1, 2, 3, 0.0001, -1.25, -2.2250738585072014e-308, '1000-01-01', '00:00:00', "
            u"'9999-12-31 23:59:59.999999', NULL, 1901, 'x', ';', 'a', '', ';\\n;', '--', '#', '/*', '*/')"_s);
        // Customer rows with accented letters, a doubled quote, CR LF in a text and NULLs.
        db().exec(u"INSERT INTO ugyfel (ugyfel_nev, taj, megjegyzes, dat_utolso) VALUES ('Őrző Ödön', '123', "
                  u"'első sor\\r\\nmásodik; sor', '2024-01-02'), ('Kovács ''Kis'' Éva', NULL, NULL, NULL)"_s);
        db().exec(u"INSERT INTO munkalap (ev, sorszam, ugyfel, datum, szoveg, ar_ossz) VALUES "
                  u"(2024, 1, 1, '2024-01-02', 'lelet \\\\ ok', 12500.5)"_s);
        // 2500 item rows, so the table fills 25 extended INSERTs of 100 rows.
        db().exec(u"INSERT INTO munkalap_tetel (munkalap, tetel, tetel_nev, ar) SELECT 1, seq, CONCAT('tétel "
                  u"', seq), "
                  u"seq * 1.5 FROM seq_1_to_2500"_s);
        db().exec(u"INSERT INTO szotar VALUES ('cím', 'szöveg\\twith tab')"_s);
    }
};

TEST_F(RoundTrip, BackupWipeRestoreGivesTheSameTables) {
    fill();
    const QStringList before = Checksums(db());
    ASSERT_EQ(Count(db(), u"irsz"_s), 0);
    // The same round trip for a plain script and for a zip archive.
    for (const QString& name : {u"mentes.sql"_s, u"mentes.zip"_s}) {
        std::vector<int> tablePercents;
        BackupProgress progress;
        progress.table = [&](const QString&, int p) { tablePercents.push_back(p); };
        // The progress callback gets one call per base table; the last reports 100.
        BackupDatabase(db(), path(name), progress);
        // Only the chosen file remains; no temporary script or partial file is left beside it.
        EXPECT_EQ(tablePercents.size(), static_cast<std::size_t>(BaseTables(db()).size()));
        EXPECT_EQ(tablePercents.back(), 100);
        EXPECT_EQ(s(FilesIn(dir.path()).join(u',')), s(name)) << "only the chosen file is left";

        // The row inserted after the wipe is in a table that was empty at backup time.
        Wipe(db());
        // The restore must remove this row, since the backup writes a DELETE even for an empty
        // table.
        db().exec(u"INSERT INTO irsz (irsz, varos) VALUES ('1000', 'after the backup')"_s);
        int lastStatement = 0, maximum = 0;
        // Statement progress gives the running number and the total; after the restore the last
        // number must be above 10 and not above the total.
        progress.statement = [&](int no, int max) {
            lastStatement = no;
            maximum = max;
        };
        // A restore of an archive goes through the same statement progress as a plain script.
        RestoreDatabase(db(), path(name), progress);
        EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n'))) << s(name);
        EXPECT_EQ(Count(db(), u"irsz"_s), 0) << "an empty table is empty again";
        EXPECT_GT(lastStatement, 10);
        EXPECT_GE(maximum, lastStatement);
        QFile::remove(path(name));
    }
    // The archive: one deflated entry named like the archive, and the restore leaves the folder clean
    // of the script it unpacked.
    BackupDatabase(db(), path(u"arch.zip"_s));
    int err = 0;
    // Opens the archive with libzip to inspect its single entry.
    zip_t* za = zip_open(QFile::encodeName(path(u"arch.zip"_s)).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    // One entry, named after the archive with ".sql", stored deflated and at least three times
    // smaller than the script.
    ASSERT_EQ(zip_get_num_entries(za, 0), 1);
    zip_stat_t st;
    zip_stat_index(za, 0, 0, &st);
    EXPECT_STREQ(st.name, "arch.sql");
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    EXPECT_LT(st.comp_size, st.size / 3);
    zip_discard(za);
    // The restore unpacks the entry into the restore temp folder and removes it afterwards.
    RestoreDatabase(db(), path(u"arch.zip"_s));
    EXPECT_FALSE(QFileInfo::exists(RestoreTempDirectory() + u"/arch.sql"_s));
}

TEST_F(RoundTrip, OurFileThroughTheMariadbClient) {
    fill();
    const QStringList before = Checksums(db());
    BackupDatabase(db(), path(u"kliens.sql"_s));
    Wipe(db());
    int code = 0;
    // The client starts in its default character set (utf8mb4); the file's own SET NAMES line switches it.
    const QString errors = ClientRun(tdb->params(), {tdb->name()}, readFile(path(u"kliens.sql"_s)), &code);
    ASSERT_EQ(code, 0) << s(errors);
    EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n')));
}

TEST_F(RoundTrip, ServerDumpToolFileThroughTheExecutor) {
    fill();
    // The trigger body holds semicolons and a comment, so the dump tool must wrap it in DELIMITER
    // ;; lines that the executor has to follow.
    db().exec(u"CREATE TRIGGER trg_tetel BEFORE INSERT ON tetel FOR EACH ROW BEGIN\n"
              u"  -- a comment; in the body\n  IF NEW.ar IS NULL THEN SET NEW.ar = 0; END IF;\nEND"_s);
    db().exec(u"INSERT INTO tetel (who, tetel_nev) VALUES ('A1', 'Hasi ultrahang')"_s);
    const QStringList before = Checksums(db());
    // The password goes to the dump tool through MYSQL_PWD instead of the command line.
    QProcess dumpTool;
    const ConnectionParams p = tdb->params();
    dumpTool.setProcessEnvironment([&] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"MYSQL_PWD"_s, p.password);
        return env;
    }());
    // The dump tool writes the script to standard output; it is read after the process ends.
    dumpTool.start(u"mariadb-dump"_s,
                   {u"--no-defaults"_s, u"-h"_s + p.host, u"-P"_s + QString::number(p.port), u"-u"_s + p.user,
                    u"--routines"_s, u"--triggers"_s, p.database});
    ASSERT_TRUE(dumpTool.waitForFinished(120000));
    ASSERT_EQ(dumpTool.exitCode(), 0) << s(QString::fromUtf8(dumpTool.readAllStandardError()));
    const QByteArray peerFile = dumpTool.readAllStandardOutput();
    // The file must contain both a DELIMITER block and a SET NAMES utf8mb4 line for the test to
    // mean anything.
    ASSERT_TRUE(peerFile.contains("DELIMITER ;;"));
    ASSERT_TRUE(peerFile.contains("/*!40101 SET NAMES utf8mb4 */;"));
    writeFile(path(u"peer.sql"_s), peerFile);

    // Drops and recreates the database empty, so the restore must build the schema, routines and
    // triggers from the file alone.
    recreate();
    RestoreDatabase(db(), path(u"peer.sql"_s));
    // The file switched the session to utf8mb4; after the restore the session's client character
    // set is latin2 again.
    EXPECT_EQ(s(SelectText(db(), u"SELECT @@character_set_client"_s, {})), "latin2");
    EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n')));
    // Both routines came through the DELIMITER block.
    EXPECT_EQ(
        SelectInt(db(),
                  u"SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"_s, 0),
        2);
    // The trigger still works: a NULL price becomes 0.
    db().exec(u"INSERT INTO tetel (who, tetel_nev) VALUES ('A2', 'trigger')"_s);
    EXPECT_EQ(SelectText(db(), u"SELECT ar FROM tetel WHERE who = 'A2'"_s, {}), u"0"_s);
    EXPECT_EQ(s(SelectText(db(), u"SELECT ugyfel_nev FROM vw_ugyfel WHERE ugyfel = 1"_s, {})), "Őrző Ödön");
}

TEST_F(RoundTrip, FailingDataOnlyRestoreRollsEverythingBack) {
    fill();
    BackupDatabase(db(), path(u"m.sql"_s));
    db().exec(u"UPDATE ugyfel SET ugyfel_nev = 'changed after the backup'"_s);
    db().exec(u"INSERT INTO irsz (irsz, varos) VALUES ('1000', 'x')"_s);
    const QStringList before = Checksums(db());
    // A duplicate key in the last statement of the script.
    QByteArray script = readFile(path(u"m.sql"_s));
    // The injected statement repeats customer 1, so the last data statement of the script fails on
    // a duplicate key.
    script.replace("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */",
                   "INSERT INTO `ugyfel`(`ugyfel`) VALUES\r\n(1);\r\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */");
    writeFile(path(u"m.sql"_s), script);
    // A data-only script runs in one transaction; the failure must undo every earlier statement,
    // which the checksum comparison below checks.
    try {
        RestoreDatabase(db(), path(u"m.sql"_s));
        FAIL() << "the restore went through";
    } catch (const BackupError& e) {
        EXPECT_TRUE(e.message().contains(u"Duplicate entry '1'"_s)) << s(e.message());
        EXPECT_TRUE(e.message().contains(u"visszavonva"_s)) << s(e.message());
    }
    // The changes made after the backup are still there, so nothing of the script remained.
    EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n')));

    // A script with other statements runs statement by statement; what ran before the error stays.
    writeFile(path(u"mixed.sql"_s),
              "DELETE FROM irsz;\r\nCREATE TABLE tmp_x (id INT);\r\nINSERT INTO nincs VALUES (1);\r\n");
    // CREATE TABLE makes this script more than data, so it runs statement by statement without a
    // transaction.
    try {
        RestoreDatabase(db(), path(u"mixed.sql"_s));
        FAIL();
    } catch (const BackupError& e) {
        EXPECT_TRUE(e.message().contains(u"3. utasításnál"_s)) << s(e.message());
        EXPECT_TRUE(e.message().contains(u"doesn't exist"_s)) << s(e.message());
    }
    // The DELETE before the failing third statement stayed, as did the table created; it is
    // dropped by hand.
    EXPECT_EQ(Count(db(), u"irsz"_s), 0);
    db().exec(u"DROP TABLE tmp_x"_s);
}

TEST_F(RoundTrip, ServerGoneInTheMiddle) {
    fill();
    const QStringList before = Checksums(db());
    Connection admin;
    // An administrator connection that survives killing the victim's session.
    admin.open(TestServerParams());
    // During a dump: the connection is killed before the third table.
    {
        // A separate connection whose thread is killed; db() stays usable for the checks.
        Connection victim;
        victim.open(tdb->params());
        TmySQLDump writer;
        SetupBackupWriter(writer);
        int tables = 0;
        // The third OnProcess call comes before the third table is written, so the kill hits the
        // dump in the middle.
        writer.OnProcess = [&](TmySQLDump&, const QString&, int) {
            if (++tables == 3) admin.exec(u"KILL CONNECTION %1"_s.arg(victim.threadId()));
        };
        // The writer is passed in so its OnProcess handler is the one used during the backup.
        try {
            BackupDatabase(victim, path(u"gone.sql"_s), {}, &writer);
            FAIL() << "the backup went through";
        } catch (const BackupError& e) {
            EXPECT_TRUE(e.message().startsWith(u"A biztonsági mentés nem készült el"_s)) << s(e.message());
        }
        // A failed backup leaves no file, neither the target nor a partial one.
        EXPECT_TRUE(FilesIn(dir.path()).isEmpty()) << s(FilesIn(dir.path()).join(u','));
    }
    // During a restore: killed after the fifth statement; the data-only script is rolled back.
    BackupDatabase(db(), path(u"ok.sql"_s));
    // The checksums after this change are what a rolled-back restore must leave.
    db().exec(u"UPDATE ugyfel SET ugyfel_nev = 'after'"_s);
    const QStringList changed = Checksums(db());
    {
        Connection victim;
        victim.open(tdb->params());
        BackupProgress progress;
        // Statement number 5 lies inside the data statements, so the kill falls within the
        // transaction.
        progress.statement = [&](int no, int) {
            if (no == 5) admin.exec(u"KILL CONNECTION %1"_s.arg(victim.threadId()));
        };
        try {
            RestoreDatabase(victim, path(u"ok.sql"_s), progress);
            FAIL() << "the restore went through";
        } catch (const BackupError& e) {
            EXPECT_TRUE(e.message().contains(u"megszakadt"_s)) << s(e.message());
            EXPECT_TRUE(e.message().contains(u"visszavonva"_s) || e.message().contains(u"elvet"_s))
                << s(e.message());
        }
    }
    // The rolled-back restore left the changed data as it was.
    EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(changed.join(u'\n')));
    // Even where errors are to be ignored, a lost session ends a transaction's run: the statements after
    // it would otherwise run on a new session, outside the transaction.
    {
        Connection victim;
        victim.open(tdb->params());
        TMySQLBatchExecute ex;
        ex.Database = &victim;
        ex.DataOnlyTransaction = true;
        // baIgnore would skip failed statements; a lost session must still end the run with an
        // error.
        ex.Action = TmySQLBatchAction::baIgnore;
        ex.loadFromFile(path(u"ok.sql"_s));
        ex.OnProcess = [&](TMySQLBatchExecute&, QByteArrayView, int no) {
            if (no == 5) admin.exec(u"KILL CONNECTION %1"_s.arg(victim.threadId()));
        };
        // The executor throws even though errors are to be ignored.
        EXPECT_THROW(ex.ExecuteBatch(), EmySQLBatchExecutorError);
    }
    EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(changed.join(u'\n')));
    // Guards against the comparisons passing only because nothing had changed at all.
    EXPECT_NE(changed, before);
}

TEST_F(AdminDb, BadInputGivesClearMessages) {
    db().exec(u"CREATE TABLE t (id INT) ENGINE=InnoDB"_s);
    db().exec(u"INSERT INTO t VALUES (1)"_s);
    // Returns the restore's error message, or "no error" if the restore went through.
    const auto restoreError = [&](const QString& file) -> std::string {
        try {
            RestoreDatabase(db(), file);
        } catch (const BackupError& e) {
            return s(e.message());
        }
        return "no error";
    };
    // Scripts that cannot be cut: nothing of them runs.
    writeFile(path(u"quote.sql"_s), "DELETE FROM t;\r\nINSERT INTO t VALUES ('1);\r\n");
    // The DELETE on the first line comes before the open quote, yet the row count below shows it
    // never ran: a script that cannot be cut is refused whole.
    EXPECT_NE(restoreError(path(u"quote.sql"_s)).find("2. sorban nyitott ' idézőjel nincs lezárva"),
              std::string::npos);
    // CR-only line ends still give the right line number for the empty DELIMITER line.
    writeFile(path(u"delim.sql"_s), "DELETE FROM t;\rDELIMITER\rSELECT 1;\r");
    EXPECT_NE(restoreError(path(u"delim.sql"_s)).find("2. sor DELIMITER"), std::string::npos);
    EXPECT_EQ(Count(db(), u"t"_s), 1);
    // A missing file gives a message instead of an exception of another kind.
    EXPECT_NE(restoreError(path(u"nincs.sql"_s)).find("nem olvasható"), std::string::npos);

    // Archives: one renamed after it was made, a damaged one, one with an entry leading out of the folder.
    BackupDatabase(db(), path(u"eredeti.zip"_s));
    // The archive keeps its entry name, which no longer matches the new archive name.
    QFile::rename(path(u"eredeti.zip"_s), path(u"uj.zip"_s));
    // The restore refuses the archive and names the entry it found.
    const std::string renamed = restoreError(path(u"uj.zip"_s));
    EXPECT_NE(renamed.find("nincs „uj.sql” nevű SQL fájl (az archívumban: eredeti.sql)"), std::string::npos)
        << renamed;
    // Clears any copy of the entry from the temp folder before the damaged archives are tried.
    QFile::remove(RestoreTempDirectory() + u"/eredeti.sql"_s);
    QByteArray damaged = readFile(path(u"uj.zip"_s));
    // Flips a byte in the middle and drops the last 30 bytes, which takes the end of central
    // directory record, so libzip cannot open it as an archive.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    writeFile(path(u"serult.zip"_s), damaged.left(damaged.size() - 30));
    EXPECT_NE(restoreError(path(u"serult.zip"_s)).find("ZIP-archívum"), std::string::npos);
    // Starts again from the intact archive for the next damage.
    damaged = readFile(path(u"uj.zip"_s));
    // The compressed data changed, the directory intact: the entry's check sum fails on reading.
    const auto le16 = [&](qsizetype at) {
        // Reads a little-endian 16-bit field, as the zip format stores them.
        return static_cast<uchar>(damaged[at]) | static_cast<uchar>(damaged[at + 1]) << 8;
    };
    // A local file header is 30 bytes, with the file name length at offset 26 and the extra field
    // length at 28; the data starts after both, and 10 bytes further lies inside the compressed
    // data.
    const qsizetype dataAt = 30 + le16(26) + le16(28) + 10;
    // Only the compressed data changes, so the archive opens, but the entry's CRC no longer
    // matches.
    damaged[dataAt] = static_cast<char>(damaged[dataAt] ^ 0xff);
    writeFile(path(u"eredeti.zip"_s), damaged);
    const std::string crc = restoreError(path(u"eredeti.zip"_s));
    EXPECT_TRUE(crc.find("sérült") != std::string::npos || crc.find("nem olvasható") != std::string::npos)
        << crc;
    // Text with no zip structure at all.
    writeFile(path(u"szemet.zip"_s), "this is no archive");
    EXPECT_NE(restoreError(path(u"szemet.zip"_s)).find("nem olvasható ZIP-archívum"), std::string::npos);
    writeFile(path(u"x.sql"_s), "SELECT 1;");
    // The entry name leads out of the folder and so cannot match the archive's name.
    ZipSingleFile(path(u"kifele.zip"_s), path(u"x.sql"_s), u"../kifele.sql"_s);
    EXPECT_NE(restoreError(path(u"kifele.zip"_s))
                  .find("nincs „kifele.sql” nevű SQL fájl (az archívumban: ../kifele.sql)"),
              std::string::npos);
    // Nothing was unpacked beside the restore temp folder.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(RestoreTempDirectory()).path() + u"/kifele.sql"_s));
    // None of the refused archives ran anything.
    EXPECT_EQ(Count(db(), u"t"_s), 1);

    // A dump stopped from its progress event leaves nothing behind.
    TmySQLDump stopped;
    // The writer set up as for a backup, but with a Stop call in its first progress event.
    SetupBackupWriter(stopped);
    stopped.Database = &db();
    stopped.TableList = {u"t"_s};
    stopped.SQLFile = path(u"stop.sql"_s);
    stopped.OnProcess = [](TmySQLDump& d, const QString&, int) { d.Stop(); };
    // Stop makes DumpToFile throw, and the file it had started is removed.
    EXPECT_THROW(stopped.DumpToFile(), EmySQLDumpError);
    EXPECT_TRUE(FilesIn(dir.path()).filter(u"stop"_s).isEmpty());

    // A target that cannot be written.
    try {
        // The target folder does not exist, so the file cannot be created.
        BackupDatabase(db(), path(u"nincs-ilyen-mappa/m.sql"_s));
        FAIL();
    } catch (const BackupError& e) {
        EXPECT_TRUE(e.message().contains(u"nem hozható létre"_s)) << s(e.message());
    }
    // An archive that cannot be put in place says so and leaves nothing half-written.
    QDir(dir.path()).mkdir(u"arch.zip"_s);
    // A folder holding the archive's name keeps the finished archive from being put in place.
    try {
        BackupDatabase(db(), path(u"arch.zip"_s));
        FAIL();
    } catch (const BackupError& e) {
        EXPECT_TRUE(e.message().startsWith(u"Hiba az archiválás közben\n"_s)) << s(e.message());
        EXPECT_TRUE(e.message().contains(u"arch.zip"_s)) << s(e.message());
    }
    // Neither a partial archive nor a working folder with ".zip-" in its name is left.
    EXPECT_TRUE(FilesIn(dir.path()).filter(u"arch"_s).isEmpty());
    EXPECT_TRUE(QDir(dir.path())
                    .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                    .filter(u".zip-"_s)
                    .isEmpty());
    // A link planted under the backup's name is not written through, neither as .sql nor as .zip.
    writeFile(path(u"idegen.txt"_s), "someone else's");
    for (const QString& name : {u"link.sql"_s, u"link.zip"_s}) {
        // A symbolic link to another file stands where the backup is to go.
        ASSERT_TRUE(QFile::link(path(u"idegen.txt"_s), path(name)));
        try {
            BackupDatabase(db(), path(name));
            ADD_FAILURE() << s(name);
        } catch (const BackupError& e) {
            EXPECT_TRUE(e.message().contains(u"szimbolikus link"_s)) << s(e.message());
        }
        // The refused backup wrote nothing through the link.
        EXPECT_EQ(readFile(path(u"idegen.txt"_s)), QByteArray("someone else's"));
    }
    // An SQL file of the archive's name that stands there already is left alone.
    writeFile(path(u"mas.sql"_s), "my own file");
    // Writing mas.zip does not overwrite an existing mas.sql, so the script the archive is built
    // from is not written under that name.
    BackupDatabase(db(), path(u"mas.zip"_s));
    EXPECT_EQ(readFile(path(u"mas.sql"_s)), QByteArray("my own file"));
    EXPECT_TRUE(QFileInfo::exists(path(u"mas.zip"_s)));
}

TEST_F(AdminDb, ExecutorEventsAndActions) {
    db().exec(u"CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB"_s);
    // Without a Database, ExecuteBatch throws at once.
    TMySQLBatchExecute ex;
    EXPECT_THROW(ex.ExecuteBatch(), EmySQLBatchExecutorError);
    ex.Database = &db();
    // Statement 2 repeats the key of statement 1, so it fails with a duplicate key.
    ex.setLines({u"INSERT INTO t VALUES (1);"_s, u"INSERT INTO t VALUES (1);"_s,
                 u"INSERT INTO t VALUES (2), (3);"_s, u"SELECT * FROM t"_s});
    std::vector<std::string> log;
    // The event gets the statement number, the affected rows and whether it succeeded; each
    // becomes an entry like "1:1ok".
    ex.OnAfterStatement = [&](TMySQLBatchExecute&, QByteArrayView, int no, qint64 rows, bool ok) {
        log.push_back(std::to_string(no) + ":" + std::to_string(rows) + (ok ? "ok" : "failed"));
    };
    // By default the first failing statement throws with the server's error, 1062 for a duplicate
    // key, and no after-statement event is sent for it.
    try {
        ex.ExecuteBatch();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().endsWith(u". "_s)) << s(e.message());
        EXPECT_EQ(e.code(), 1062);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"1:1ok"}));

    // baIgnore and baContinue go on after the failure, baContinue showing the error once; baAbort
    // stops quietly after it.
    for (const auto action :
         {TmySQLBatchAction::baIgnore, TmySQLBatchAction::baContinue, TmySQLBatchAction::baAbort}) {
        db().exec(u"DELETE FROM t"_s);
        log.clear();
        ex.Action = action;
        int shown = 0;
        // Counts ShowError calls; only baContinue shows the error.
        ex.ShowError = [&](const SonoriaError&) { ++shown; };
        ex.ExecuteBatch();
        // With baAbort the run ends at the failed statement without an exception and without the
        // failure in the log.
        if (action == TmySQLBatchAction::baAbort) {
            EXPECT_EQ(log, (std::vector<std::string>{"1:1ok"}));
        } else {
            EXPECT_EQ(log, (std::vector<std::string>{"1:1ok", "2:0failed", "3:2ok", "4:0ok"}));
            EXPECT_EQ(ex.rowsAffected(), 3);
        }
        // ignore and continue both run all four statements: 1 + 0 + 2 rows gives 3 affected.
        EXPECT_EQ(shown, action == TmySQLBatchAction::baContinue ? 1 : 0);
    }
    // Handlers: skipping a statement, handling it oneself, changing the action.
    db().exec(u"DELETE FROM t"_s);
    // The handlers below override the baFail action per statement.
    log.clear();
    ex.Action = TmySQLBatchAction::baFail;
    std::vector<std::pair<int, TmySQLStatementType>> seen;
    // Setting allow to false skips statement 3: it gets no further events and never runs.
    ex.OnBeforeStatement = [](TMySQLBatchExecute&, QByteArrayView, int no, bool& allow) { allow = no != 3; };
    // Setting processed to true means the handler took over statement 4, so the executor does not
    // run it but still logs it as done.
    ex.OnProcessEx = [&](TMySQLBatchExecute&, QByteArrayView, TmySQLStatementType type, int no,
                         bool& processed) {
        seen.emplace_back(no, type);
        processed = no == 4;
    };
    // Switching the action to baIgnore in the error handler keeps statement 2's failure from
    // ending the run.
    ex.OnBatchErrorEx = [](TMySQLBatchExecute&, const DbError&, QByteArrayView, int, TmySQLBatchAction& a) {
        a = TmySQLBatchAction::baIgnore;
    };
    ex.ExecuteBatch();
    EXPECT_EQ(log, (std::vector<std::string>{"1:1ok", "2:0failed", "4:0ok"}));
    EXPECT_EQ(seen, (std::vector<std::pair<int, TmySQLStatementType>>{{1, TmySQLStatementType::mstNonCursor},
                                                                      {2, TmySQLStatementType::mstNonCursor},
                                                                      {4, TmySQLStatementType::mstCursor}}));
    // Only statement 1's row is there: 3 was skipped and 4 was a SELECT handled by the handler.
    EXPECT_EQ(Count(db(), u"t"_s), 1);
}

TEST_F(RoundTrip, FullBackupWithTheServerDumpTool) {
    fill();
    const QString tool = QStandardPaths::findExecutable(u"mariadb-dump"_s);
    ASSERT_FALSE(tool.isEmpty());
    const ConnectionParams p = tdb->params();
    // Runs the server's dump tool into the given file and returns success and its error text.
    const ServerDumpResult ok = RunServerDump(tool, p, path(u"teljes.sql"_s));
    ASSERT_TRUE(ok.ok) << s(ok.errorText);
    const QByteArray file = readFile(path(u"teljes.sql"_s));
    EXPECT_TRUE(file.contains("CREATE DATABASE /*!32312 IF NOT EXISTS*/ `" + p.database.toLatin1() + '`'));
    EXPECT_TRUE(file.contains("PROCEDURE `sp_ujmunkalap`"));
    EXPECT_TRUE(file.contains("INSERT INTO `munkalap_tetel` (`munkalap_tetel`"));
    // The full dump includes CREATE DATABASE, the procedures and INSERTs with column lists.
    EXPECT_EQ(s(FilesIn(dir.path()).join(u',')), "teljes.sql");

    // A wrong password must give the server's access-denied text.
    ConnectionParams wrong = p;
    wrong.password = u"rossz"_s;
    const ServerDumpResult denied = RunServerDump(tool, wrong, path(u"rossz.sql"_s));
    EXPECT_FALSE(denied.ok);
    EXPECT_TRUE(denied.errorText.contains(u"Access denied"_s)) << s(denied.errorText);
    // A missing executable is reported, not thrown.
    const ServerDumpResult missing = RunServerDump(u"/nincs/mysqldump"_s, p, path(u"nincs.sql"_s));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.errorText.contains(u"nem indítható"_s)) << s(missing.errorText);
    // The failed runs left no file.
    EXPECT_EQ(s(FilesIn(dir.path()).join(u',')), "teljes.sql");
}

// ---------------------------------------------------------------------------------------------
// Restores that succeed whole or change nothing

namespace {
// True only if the file exists and neither group nor others may read or write it.
bool OwnerOnly(const QString& file) {
    const auto others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    return QFileInfo::exists(file) && !(QFile::permissions(file) & others);
}

// The message of a refused restore, or "no error".
std::string RestoreRefusal(Connection& db, const QString& file) {
    // Any restore error becomes its message; a restore that goes through gives "no error".
    try {
        RestoreDatabase(db, file);
    } catch (const BackupError& e) {
        return s(e.message());
    }
    return "no error";
}
} // namespace

TEST_F(RoundTrip, DamagedOrEmptyFilesAreRefusedAndChangeNothing) {
    fill();
    BackupDatabase(db(), path(u"jo.sql"_s));
    BackupDatabase(db(), path(u"jo.zip"_s));
    // Both backup forms are made readable by the owner only.
    EXPECT_TRUE(OwnerOnly(path(u"jo.sql"_s)) && OwnerOnly(path(u"jo.zip"_s)));
    db().exec(u"UPDATE ugyfel SET ugyfel_nev = 'after the backup'"_s);
    const QStringList before = Checksums(db());
    // The good script is the base of the damaged variants below.
    const QByteArray good = readFile(path(u"jo.sql"_s));

    // Cut right after a statement of the munkalap_tetel rows.
    const qsizetype at = good.indexOf("INSERT INTO `munkalap_tetel`");
    // Keeps everything up to and including the first munkalap_tetel statement's semicolon and CR
    // LF, so the file ends on a whole statement but lacks the rest.
    const QByteArray cut = good.left(good.indexOf(";\r\n", at) + 3);
    // Complete to its last line, but one group of rows is missing.
    QByteArray missingRows = good;
    // Removes exactly the first statement of 100 rows, so the file ends properly but holds 2400
    // rows of that table instead of 2500.
    const qsizetype second = good.indexOf("INSERT INTO `munkalap_tetel`", at + 1);
    // Removing the first group keeps the file ending with its normal last lines, so only the row
    // count check can find the gap.
    missingRows.remove(at, second - at);
    // The same file as an archive.
    writeFile(path(u"hiany.sql"_s), cut);
    // The same cut script as an archive, to check the end test also runs on unpacked scripts.
    ZipSingleFile(path(u"hiany.zip"_s), path(u"hiany.sql"_s), u"hiany.sql"_s);

    // Each case gives a file name, its content and a piece of the expected refusal.
    const struct {
        const char* name;
        QByteArray content;
        const char* message;
    } cases[] = {
        {"ures.sql", "", "nincs futtatható utasítás (üres"},
        {"szokoz.sql", " \r\n\r\n\t", "nincs futtatható utasítás (üres"},
        {"megjegyzes.sql", "-- csak megjegyzés\r\n# ez is\r\n", "csak megjegyzést"},
        {"nyitott.sql", "-- fejléc\r\n/* DELETE FROM ugyfel;\r\nDELETE FROM munkalap;\r\n",
         "2. sorban nyitott /* megjegyzés nincs lezárva"},
        {"hiany.sql", cut, "mentés hiányos: hiányzik a vége"},
        {"sorok.sql", missingRows, "munkalap_tetel: 2500 sor helyett 2400"},
        {"ket-db.sql", "USE `a`;\r\nDELETE FROM ugyfel;\r\nUSE `b`;\r\n", "több adatbázisba is írna (a, b)"},
    };
    // Every case is refused before anything runs, so the checksums stay those taken after the
    // update.
    for (const auto& c : cases) {
        writeFile(path(QString::fromLatin1(c.name)), c.content);
        const std::string message = RestoreRefusal(db(), path(QString::fromLatin1(c.name)));
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n'))) << c.name;
    }
    // The cut script inside the archive is refused the same way.
    EXPECT_NE(RestoreRefusal(db(), path(u"hiany.zip"_s)).find("hiányzik a vége"), std::string::npos);
    // Neither the unpacked script nor a folder for it stays in the restore temp folder.
    EXPECT_TRUE(FilesIn(RestoreTempDirectory()).isEmpty() &&
                QDir(RestoreTempDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "the unpacked script is gone";
    EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n')));

    // The complete files load.
    RestoreDatabase(db(), path(u"jo.zip"_s));
    // The complete archive loads and brings back the value from before the update.
    EXPECT_EQ(SelectText(db(), u"SELECT ugyfel_nev FROM ugyfel WHERE ugyfel = 1"_s, {}), u"Őrző Ödön"_s);
}

TEST_F(RoundTrip, FullBackupOfTheServerToolLoadsIntoTheProfilesDatabaseOnly) {
    fill();
    const QStringList original = Checksums(db());
    const QString tool = QStandardPaths::findExecutable(u"mariadb-dump"_s);
    // The server tool's full dump includes a USE of the database it was made from.
    ASSERT_TRUE(RunServerDump(tool, tdb->params(), path(u"teljes.sql"_s)).ok);
    ASSERT_TRUE(readFile(path(u"teljes.sql"_s)).contains("USE `" + tdb->name().toLatin1() + "`;"));
    db().exec(u"UPDATE ugyfel SET ugyfel_nev = 'md changed after the backup'"_s);
    const QStringList changed = Checksums(db());

    // Another profile's database ("md3") on the same server.
    ConnectionParams md3 = tdb->params();
    // A second database on the same server, standing for another profile's database.
    md3.database = tdb->name() + u"_md3"_s;
    db().exec(u"DROP DATABASE IF EXISTS `"_s + md3.database + u'`');
    db().exec(u"CREATE DATABASE `"_s + md3.database +
              u"` CHARACTER SET latin2 COLLATE latin2_hungarian_ci"_s);
    {
        Connection other;
        other.open(md3);
        RestoreDatabase(other, path(u"teljes.sql"_s));
        // CHECKSUM TABLE names tables as database.table, so the second database's prefix is
        // swapped for the original's before comparing with the original sums.
        EXPECT_EQ(s(Checksums(other).join(u'\n').replace(md3.database + u'.', tdb->name() + u'.')),
                  s(original.join(u'\n')));
        // The restore left the session in the profile's database, whatever the file's USE named.
        EXPECT_EQ(s(SelectText(other, u"SELECT DATABASE()"_s, {})), s(md3.database));
    }
    // The database the file names kept the change made after its backup.
    EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(changed.join(u'\n')))
        << "the file's own database is untouched";
    db().exec(u"DROP DATABASE `"_s + md3.database + u'`');
}

TEST_F(RoundTrip, SpaceInATableNameAndRowsOfALaxSqlMode) {
    // With an empty sql_mode the table's NOT NULL DATE accepts zero dates.
    db().exec(u"SET SESSION sql_mode = ''"_s);
    db().exec(u"CREATE TABLE `sp ace` (id INT AUTO_INCREMENT PRIMARY KEY, d DATE NOT NULL, "
              u"s VARCHAR(5)) ENGINE=InnoDB"_s);
    // NO_AUTO_VALUE_ON_ZERO lets id 0 be stored instead of taking the next auto-increment value.
    db().exec(u"SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'"_s);
    // The invalid date is stored as a zero date in this mode, as the check below shows.
    db().exec(u"INSERT INTO `sp ace` VALUES (0, '0000-00-00', 'nulla'), (5, '2024-02-30', 'öt')"_s);
    db().exec(u"SET SESSION sql_mode = DEFAULT"_s);
    const QStringList before = Checksums(db());
    // Ids 0 and 5 are there and both dates are zero dates.
    ASSERT_EQ(SelectText(db(), u"SELECT GROUP_CONCAT(id, ' ', d ORDER BY id) FROM `sp ace`"_s, {}),
              u"0 0000-00-00,5 0000-00-00"_s);
    BackupDatabase(db(), path(u"lax.sql"_s));
    Wipe(db());
    db().exec(u"INSERT INTO `sp ace` (d) VALUES ('2024-01-01')"_s);

    // A strict mode that would reject both zero dates unless the file's own SQL_MODE line takes
    // effect.
    const QString strict = u"STRICT_ALL_TABLES,NO_ZERO_DATE,NO_ZERO_IN_DATE,ERROR_FOR_DIVISION_BY_ZERO"_s;
    db().exec(u"SET SESSION sql_mode = '"_s + strict + u'\'');
    const QString mode = SelectText(db(), u"SELECT @@SESSION.sql_mode"_s, {});
    // The restore loads the zero dates and id 0 under the strict session mode.
    RestoreDatabase(db(), path(u"lax.sql"_s));
    EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n')));
    // After the restore the session's sql_mode is the strict one set before, not the file's.
    EXPECT_EQ(s(SelectText(db(), u"SELECT @@SESSION.sql_mode"_s, {})), s(mode)) << "the session is as before";
    db().exec(u"SET SESSION sql_mode = DEFAULT"_s);
}

TEST_F(AdminDb, StatementsNamingAnotherDatabaseAreRefusedBeforeAnythingRuns) {
    const QString own = tdb->name(), other = tdb->name() + u"_other"_s;
    db().exec(u"CREATE TABLE verzio (v INT) ENGINE=InnoDB"_s);
    db().exec(u"INSERT INTO verzio VALUES (1)"_s);
    db().exec(u"DROP DATABASE IF EXISTS `"_s + other + u'`');
    db().exec(u"CREATE DATABASE `"_s + other + u'`');
    db().exec(u"CREATE TABLE `"_s + other + u"`.verzio (v INT) ENGINE=InnoDB"_s);
    db().exec(u"INSERT INTO `"_s + other + u"`.verzio VALUES (1)"_s);
    // Returns the own table's values and the other database's joined by a slash.
    const auto state = [&] {
        return s(SelectText(db(),
                            u"SELECT CONCAT((SELECT GROUP_CONCAT(v) FROM verzio), '/', "
                            u"(SELECT GROUP_CONCAT(v) FROM `"_s +
                                other + u"`.verzio))"_s,
                            {}));
    };
    ASSERT_EQ(state(), "1/1");

    // The database names as bytes, to build the scripts.
    const QByteArray o = other.toLatin1(), me = own.toLatin1();
    // named is the qualified name the refusal must quote; an empty one means the script must load.
    const struct {
        const char* name;
        QByteArray script;
        QByteArray named; // empty: the file loads
    } cases[] = {
        {"delete-insert",
         "DELETE FROM verzio;\nDELETE FROM " + o + ".verzio;\nINSERT INTO " + o + ".verzio VALUES (7);\n",
         o + ".verzio"},
        {"quoted", "INSERT INTO verzio VALUES (2);\nINSERT INTO `" + o + "` . `verzio` VALUES (7);\n",
         o + ".verzio"},
        {"update", "UPDATE " + o + ".verzio SET v = 7;\n", o + ".verzio"},
        {"column-of-another-db", "INSERT INTO verzio SELECT v FROM verzio WHERE " + o + ".verzio.v = 1;\n",
         o + ".verzio.v"},
        {"conditional-comment", "DELETE FROM verzio;\n/*!40000 INSERT INTO mysql.user_x VALUES (1) */;\n",
         "mysql.user_x"},
        {"unknown-db", "DELETE FROM verzio;\nCREATE TABLE nincs_ilyen.t (i INT);\n", "nincs_ilyen.t"},
        // These load: the own database by name, a column's table, texts, comments and numbers.
        {"own-db", "DELETE FROM `" + me + "`.verzio;\nINSERT INTO " + me + ".verzio VALUES (3);\n", {}},
        {"not-names",
         "UPDATE verzio AS t SET t.v = 1.5 + 4 WHERE t.v = 3 AND 'x " + o + ".verzio' <> \"" + o +
             ".y\"; -- " + o + ".verzio\n/* " + o + ".verzio */;\n",
         {}},
    };
    // Refused scripts are refused before their first statement runs, so state stays 1/1 after
    // each.
    for (const auto& c : cases) {
        const QString file = path(QString::fromLatin1(c.name) + u".sql"_s);
        writeFile(file, c.script);
        const std::string message = RestoreRefusal(db(), file);
        if (c.named.isEmpty()) {
            EXPECT_EQ(message, "no error") << c.name;
            continue;
        }
        EXPECT_NE(message.find("„" + s(c.named) + "”"), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find("Semmi sem változott"), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(state(), "1/1") << c.name;
    }
    // The two loaded scripts leave 6: own-db sets the value to 3, and not-names updates 3 to 1.5 +
    // 4, which the INT column rounds to 6; the other database keeps 1.
    EXPECT_EQ(state(), "6/1");
    db().exec(u"DROP DATABASE `"_s + other + u'`');
}

TEST_F(AdminDb, Utf8FilesLoadAsUtf8OrAreRefused) {
    db().exec(u"CREATE TABLE t (id INT PRIMARY KEY, nev VARCHAR(40)) ENGINE=InnoDB"_s);
    // Puts one row back before each case, so a refusal can be told from a partial run.
    const auto reset = [&] {
        db().exec(u"DELETE FROM t"_s);
        db().exec(u"INSERT INTO t VALUES (1, 'régi')"_s);
    };
    const auto names = [&] {
        return s(SelectText(db(), u"SELECT GROUP_CONCAT(nev ORDER BY id) FROM t"_s, {}));
    };
    // UTF-8 bytes of letters that exist in latin2; the table is latin2.
    const QByteArray utf8 = "DELETE FROM t;\nINSERT INTO t VALUES (1, 'Öveges'), (2, 'Tűzoltó Ődön');\n";
    // Each case either loads, with the names expected, or is refused with a message piece.
    const struct {
        const char* name;
        QByteArray script;
        const char* result;  // the names afterwards, when it loads
        const char* refusal; // a piece of the message, when it is refused
    } cases[] = {
        {"utf8", utf8, "Öveges,Tűzoltó Ődön", nullptr},
        {"utf8-mark", "\xEF\xBB\xBF-- készült: ma\n" + utf8, "Öveges,Tűzoltó Ődön", nullptr},
        {"utf8-said", "/*!40101 SET NAMES utf8mb4 */;\n" + utf8, "Öveges,Tűzoltó Ődön", nullptr},
        {"latin2", "DELETE FROM t;\nINSERT INTO t VALUES (1, '\xD6veges');\n", "Öveges", nullptr},
        {"latin2-said-utf8-bytes", "/*!40101 SET NAMES latin2 */;\n" + utf8, nullptr,
         "UTF-8 kódolású, de a(z) 1. sora szerint latin2"},
        {"letter-latin2-lacks", "DELETE FROM t;\nINSERT INTO t VALUES (1, 'Nguyễn');\n", nullptr,
         "Incorrect string value"},
    };
    // After every case the session's client character set is latin2 again.
    for (const auto& c : cases) {
        reset();
        const QString file = path(QString::fromLatin1(c.name) + u".sql"_s);
        writeFile(file, c.script);
        const std::string message = RestoreRefusal(db(), file);
        if (c.result) {
            EXPECT_EQ(message, "no error") << c.name;
            EXPECT_EQ(names(), c.result) << c.name;
        } else {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << c.name << ": " << message;
            EXPECT_EQ(names(), "régi") << c.name;
        }
        // Whatever the file set with SET NAMES, the restore returns the session to latin2.
        EXPECT_EQ(s(SelectText(db(), u"SELECT @@character_set_client"_s, {})), "latin2") << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// A disk that fills up: a small file system of the test's own (see CMakeLists.txt)

class FullDisk : public RoundTrip {
protected:
    // The file system is named by SONORIA_SMALL_DISK, which only the full-disk test run sets;
    // without it the tests are skipped.
    void SetUp() override {
        small = qEnvironmentVariable("SONORIA_SMALL_DISK");
        // GTEST_SKIP only returns from SetUp, which is why the fixture setup that follows is not
        // reached.
        if (small.isEmpty()) GTEST_SKIP() << "needs the small file system of the admin_full_disk test";
        RoundTrip::SetUp();
        // Clears the small file system, removing folders and files alike, so each test starts with
        // all of its space free.
        for (const QString& f :
             QDir(small).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(small + u'/' + f).removeRecursively(), QFile::remove(small + u'/' + f);
    }
    // Path of a file on the small file system.
    QString on(const QString& name) const { return small + u'/' + name; }
    // About 6 MiB of rows: twice the file system as a script, a fraction of it deflated.
    void fillCompressible() {
        // 30000 rows of a repeated phrase of about 200 bytes, so the script is large but shrinks
        // greatly when deflated.
        db().exec(u"CREATE TABLE sok (id INT PRIMARY KEY, s VARCHAR(200)) ENGINE=InnoDB"_s);
        db().exec(u"INSERT INTO sok SELECT seq, REPEAT('Árvíztűrő tükörfúrógép ', 8) FROM seq_1_to_30000"_s);
    }
    // About 6 MiB that deflate cannot shrink.
    void fillRandom() {
        // 200 random bytes per row, which deflate cannot shrink and which escaping only enlarges.
        db().exec(u"CREATE TABLE veletlen (id INT PRIMARY KEY, b VARBINARY(255)) ENGINE=InnoDB"_s);
        db().exec(u"INSERT INTO veletlen SELECT seq, RANDOM_BYTES(200) FROM seq_1_to_30000"_s);
    }
    // Returns the backup's error message, or "no error" if the backup went through.
    std::string backupRefusal(const QString& file) {
        try {
            BackupDatabase(db(), file);
        } catch (const BackupError& e) {
            return s(e.message());
        }
        return "no error";
    }
    QString small;
};

TEST_F(FullDisk, BackupSaysTheDiskIsFullAndKeepsTheOlderBackup) {
    fillRandom();
    for (const QString& name : {u"mentes.sql"_s, u"mentes.zip"_s}) {
        // An older backup stands under the target name and must survive the failed attempt.
        writeFile(on(name), "the older backup");
        const std::string message = backupRefusal(on(name));
        EXPECT_NE(message.find("betelt"), std::string::npos) << message;
        EXPECT_NE(message.find(s(name)), std::string::npos) << message;
        // The message names the target, not a temporary ".part" file.
        EXPECT_EQ(message.find(".part"), std::string::npos) << message;
        EXPECT_EQ(readFile(on(name)), QByteArray("the older backup"));
        // Only the older backup is left: the partial file was removed.
        EXPECT_EQ(s(FilesIn(small).join(u',')), s(name)) << "nothing half-written is left";
        QFile::remove(on(name));
    }
}

TEST_F(FullDisk, ZipBackupNeedsNoRoomForTheWholeScript) {
    fillCompressible();
    const QStringList before = Checksums(db());
    BackupDatabase(db(), on(u"mentes.zip"_s));
    EXPECT_EQ(s(FilesIn(small).join(u',')), "mentes.zip");
    // ZIP_CHECKCONS makes libzip check the archive's structure as it opens it.
    zip_t* za =
        zip_open(QFile::encodeName(on(u"mentes.zip"_s)).constData(), ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
    ASSERT_NE(za, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
    // The script inside the archive is larger than 5 MiB, which would not fit the small disk in
    // full.
    EXPECT_GT(st.size, 5u << 20) << "the script is larger than the disk that holds its archive";
    zip_discard(za);
    // Leaves only 10 rows, so the restore must bring back the rest.
    db().exec(u"DELETE FROM sok WHERE id > 10"_s);
    RestoreDatabase(db(), on(u"mentes.zip"_s));
    EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n')));
}

TEST_F(FullDisk, ZipRestoreUnpacksOnlyItsScriptAndOnlyWhenItFits) {
    // The restore unpacks onto the small disk.
    const QString config = ConfigDirectory();
    // Moving the configuration onto the small disk moves the restore's temp folder there with it.
    QDir(small).mkdir(u"config"_s);
    writeFile(on(u"config/Sonoria.ini"_s), "");
    SetConfigLocation(on(u"config"_s));
    // Its destructor restores the configuration location even if a check fails and the test
    // returns early.
    struct Back {
        QString config;
        ~Back() { SetConfigLocation(config); }
    } back{config};

    db().exec(u"CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB"_s);
    db().exec(u"INSERT INTO t VALUES (1)"_s);
    // The archives are built off the small disk, so only the restore's unpacking uses the small
    // disk's space.
    QTemporaryDir big; // on the ordinary disk, where the archives are made
    // Builds an archive holding name.sql with the script and optionally a second entry of filler
    // bytes.
    const auto makeArchive = [&](const QString& name, const QByteArray& script, qint64 extraBytes) {
        const QString archive = big.filePath(name + u".zip"_s);
        zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
        // zip_source_buffer does not copy the bytes, and libzip reads them only at zip_close, so
        // the buffers must stay alive until then; one slot per entry.
        static QByteArray keep[2];
        keep[0] = script;
        zip_file_add(za, (name + u".sql"_s).toUtf8().constData(),
                     zip_source_buffer(za, keep[0].constData(), static_cast<zip_uint64_t>(keep[0].size()), 0),
                     0);
        // Adds an entry beside the script, 9 MiB here, to show that only the script is unpacked.
        if (extraBytes > 0) {
            keep[1] = QByteArray(extraBytes, 'x');
            zip_file_add(
                za, "kep.bmp",
                zip_source_buffer(za, keep[1].constData(), static_cast<zip_uint64_t>(keep[1].size()), 0), 0);
        }
        // zip_close writes the archive; 0 means success.
        EXPECT_EQ(zip_close(za), 0);
        return archive;
    };
    // Beside the script, an entry three times the size of the disk: it stays in the archive.
    const QString extra = makeArchive(u"extra"_s, "DELETE FROM t;\nINSERT INTO t VALUES (2);\n", 9 << 20);
    // The restore ran the script and ignored the larger entry.
    EXPECT_EQ(RestoreRefusal(db(), extra), "no error");
    EXPECT_EQ(Count(db(), u"t WHERE id = 2"_s), 1);

    // A script larger than the free space is refused before a byte of it is written.
    const QString large = makeArchive(
        u"nagy"_s, "DELETE FROM t;\n" + QByteArray(5 << 20, '\n') + "INSERT INTO t VALUES (3);\n", 0);
    // The script holds 5 MiB of newlines, larger than the free space, so it is refused before
    // unpacking.
    const std::string message = RestoreRefusal(db(), large);
    EXPECT_NE(message.find("„nagy.sql” kibontva 5"), std::string::npos) << message;
    EXPECT_NE(message.find("szabad hely van"), std::string::npos) << message;
    EXPECT_NE(message.find("Semmi sem változott"), std::string::npos) << message;
    EXPECT_EQ(Count(db(), u"t WHERE id = 2"_s), 1);
    // Nothing was unpacked into the temp folder.
    EXPECT_TRUE(QDir(RestoreTempDirectory()).isEmpty());
}

TEST_F(AdminDb, OwnBackupsRunOnlyWhatTheWriterWrites) {
    db().exec(u"CREATE TABLE t (id INT PRIMARY KEY, s TEXT) ENGINE=InnoDB"_s);
    db().exec(u"INSERT INTO t VALUES (1, 'eredeti'), (2, NULL)"_s);
    BackupDatabase(db(), path(u"jo.sql"_s));
    const QByteArray good = readFile(path(u"jo.sql"_s));
    db().exec(u"UPDATE t SET s = 'később'"_s);
    const QStringList before = Checksums(db());
    // Each crafted statement is put in front of the table's DELETE line, inside the data part of
    // the own backup.
    const qsizetype at = good.indexOf("DELETE FROM `t`;");
    ASSERT_GT(at, 0);
    const QByteArray other = (tdb->name() + u"_x"_s).toLatin1();
    // A text long enough to push the second row past what the checking pass reads of the
    // statement.
    const QByteArray longText(70000, 'a');
    // Each case is a statement the writer itself never produces; all must be refused.
    const struct {
        const char* name;
        QByteArray statement; // put before the DELETE line
    } cases[] = {
        {"create-user", "CREATE USER 'rossz'@'%' IDENTIFIED BY 'x';\r\n"},
        {"grant", "GRANT ALL ON *.* TO 'sonoria'@'%';\r\n"},
        {"set-global", "/*!40101 SET GLOBAL general_log=1 */;\r\n"},
        {"insert-select", "INSERT INTO `t` SELECT 9, USER();\r\n"},
        {"subquery", "INSERT INTO `t`(`id`, `s`) VALUES\r\n(9,(SELECT 1));\r\n"},
        {"unknown-table", "DELETE FROM `nincs`;\r\n"},
        {"other-db", "INSERT INTO " + other + ".t VALUES (1);\r\n"},
        {"update", "UPDATE `t` SET s = 'x';\r\n"},
        // The checking pass sees the beginning of a long statement; the rest is checked before it runs.
        {"long", "INSERT INTO `t`(`id`, `s`) VALUES\r\n(8,'" + longText + "'),\r\n(9,(SELECT 1));\r\n"},
    };
    // Every refusal happens before anything runs, so the update made after the backup stays.
    for (const auto& c : cases) {
        QByteArray crafted = good;
        crafted.insert(at, c.statement);
        const QString file = path(QString::fromLatin1(c.name) + u".sql"_s);
        writeFile(file, crafted);
        const std::string message = RestoreRefusal(db(), file);
        EXPECT_NE(message.find("olyan utasítás áll, amilyet a mentés nem ír"), std::string::npos)
            << c.name << ": " << message;
        EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n'))) << c.name;
    }
    // The account the first crafted file would have made does not exist.
    EXPECT_EQ(SelectText(db(), u"SELECT COUNT(*) FROM mysql.user WHERE User = 'rossz'"_s, {}), u"0"_s);
    // The untouched own backup still loads.
    RestoreDatabase(db(), path(u"jo.sql"_s));
    EXPECT_EQ(s(SelectText(db(), u"SELECT GROUP_CONCAT(CONCAT_WS(':', id, s)) FROM t"_s, {})), "1:eredeti,2");
}

TEST_F(AdminDb, OtherProgramsFilesAskFirstAndStayInsideTheDatabase) {
    db().exec(u"CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB"_s);
    db().exec(u"INSERT INTO t VALUES (1)"_s);
    const QString outfile = path(u"kiment.txt"_s);
    // Statements reaching beyond the database are refused outright, with the kind of action named
    // in the message.
    const struct {
        const char* name;
        QByteArray script;
        const char* action;
    } refused[] = {
        {"create-user", "DELETE FROM t;\nCREATE USER IF NOT EXISTS 'rossz'@'%' IDENTIFIED BY 'x';\n",
         "felhasználói fiók"},
        {"grant", "DELETE FROM t;\nGRANT ALL PRIVILEGES ON *.* TO 'sonoria'@'%' WITH GRANT OPTION;\n",
         "jogosultság adása"},
        {"outfile", "SELECT * FROM t INTO OUTFILE '" + outfile.toLatin1() + "';\n", "fájl írása"},
        {"load-file", "INSERT INTO t SELECT LENGTH(LOAD_FILE('/etc/passwd'));\n", "fájl olvasása"},
        {"set-global", "DELETE FROM t;\n/*!40101 SET GLOBAL max_connections = 1 */;\n",
         "egészének beállítása"},
        {"password", "SET PASSWORD FOR 'sonoria'@'%' = PASSWORD('x');\n", "jelszó"},
    };
    // Counts questions; none may be asked for the refused files.
    int asked = 0;
    BackupProgress progress;
    // Answers yes and counts; the comma expression counts first, then returns true.
    progress.confirmForeign = [&](const QString&) { return ++asked, true; };
    // Each file is refused even though the question would be answered yes.
    for (const auto& c : refused) {
        const QString file = path(QString::fromLatin1(c.name) + u".sql"_s);
        writeFile(file, c.script);
        std::string message;
        try {
            RestoreDatabase(db(), file, progress);
        } catch (const BackupError& e) {
            message = s(e.message());
        }
        EXPECT_NE(message.find("a kiszolgáló egészét érintő utasítás"), std::string::npos)
            << c.name << ": " << message;
        EXPECT_NE(message.find(c.action), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(Count(db(), u"t"_s), 1) << c.name;
    }
    // The refusals came before the confirmation question.
    EXPECT_EQ(asked, 0) << "refused before the question";
    // The outfile was never written.
    EXPECT_FALSE(QFileInfo::exists(outfile));
    EXPECT_EQ(SelectText(db(), u"SELECT COUNT(*) FROM mysql.user WHERE User = 'rossz'"_s, {}), u"0"_s);

    // A file that keeps to the database: the question says what it will do; no leaves everything as it was.
    writeFile(path(u"idegen.sql"_s),
              "CREATE TABLE u (id INT);\nDELIMITER ;;\nCREATE PROCEDURE p() BEGIN "
              "SELECT 1; END;;\nDELIMITER ;\nDELETE FROM t;\nINSERT INTO t VALUES (5);\n");
    // The question's text is kept to check what it tells.
    QString question;
    // Answers no to the question.
    progress.confirmForeign = [&](const QString& q) {
        question = q;
        return false;
    };
    // A restore without a confirmForeign handler asks nothing and runs the file.
    EXPECT_EQ(RestoreRefusal(db(), path(u"idegen.sql"_s)).find("no error"), 0u) << "unset: no question";
    // Undoes what that run made and changed, so the next run starts from the same state.
    db().exec(u"DROP TABLE u"_s);
    db().exec(u"DROP PROCEDURE p"_s);
    db().exec(u"UPDATE t SET id = 1"_s);
    // With the answer no the restore refuses and nothing changes.
    try {
        RestoreDatabase(db(), path(u"idegen.sql"_s), progress);
        ADD_FAILURE() << "ran without a yes";
    } catch (const BackupError& e) {
        EXPECT_TRUE(e.message().contains(u"elmaradt; semmi sem változott"_s)) << s(e.message());
    }
    // The question says the file is not the program's own backup, counts four statements and names
    // their kinds.
    for (const char* piece : {"nem a program saját mentése", "4 utasítást futtat", "táblák létrehozása",
                              "tárolt eljárások", "sorok törlése", "Folytatja?"})
        EXPECT_NE(s(question).find(piece), std::string::npos) << piece << " in " << s(question);
    // The no left the table u uncreated and the row untouched.
    EXPECT_EQ(BaseTables(db()).join(u','), u"t"_s);
    EXPECT_EQ(Count(db(), u"t WHERE id = 1"_s), 1);
    // With a yes the file runs: t gets id 5 and u exists but is empty.
    progress.confirmForeign = [](const QString&) { return true; };
    RestoreDatabase(db(), path(u"idegen.sql"_s), progress);
    EXPECT_EQ(Count(db(), u"t WHERE id = 5"_s), 1);
    EXPECT_EQ(Count(db(), u"u"_s), 0);

    // The program's own backups are not asked about.
    progress.confirmForeign = [&](const QString&) { return ++asked, false; };
    // An own backup is restored without the question, even with a handler that would answer no.
    BackupDatabase(db(), path(u"sajat.sql"_s));
    RestoreDatabase(db(), path(u"sajat.sql"_s), progress);
    EXPECT_EQ(asked, 0);
}

namespace {
// Files of another program whose reach beyond the database the checks before the run cannot see: the
// statement is put together at run time. Only the server stops them.
struct HiddenCase {
    // Used in failure messages to tell the cases apart.
    const char* name;
    QByteArray script;
};
// Each script makes a statement at run time from string pieces and runs it through PREPARE and
// EXECUTE, so no check of the file's text sees it.
std::vector<HiddenCase> HiddenStatements(const QByteArray& other, const QByteArray& outfile) {
    // Splits sql into 7-byte pieces, doubling quotes in each, and joins them with CONCAT; the
    // statement first records CURRENT_USER() in nyom.
    const auto dynamic = [](const QByteArray& sql) {
        QByteArray pieces;
        // A piece like 'GRANT A' never holds a whole keyword, so the file text shows no GRANT.
        for (qsizetype i = 0; i < sql.size(); i += 7)
            pieces += (pieces.isEmpty() ? "'" : ", '") + sql.mid(i, 7).replace("'", "''") + "'";
        // Records who ran the file before the statement built at run time, so the trace exists
        // even when the server refuses it.
        return "INSERT INTO nyom VALUES (CURRENT_USER());\nSET @q = CONCAT(" + pieces +
               ");\nPREPARE s FROM @q;\nEXECUTE s;\n";
    };
    // One case each for making an account, widening rights, writing a server file and writing
    // another database.
    return {
        {"create-user", dynamic("CREATE USER 'rejtett'@'%' IDENTIFIED BY 'x'")},
        {"grant", dynamic("GRANT ALL PRIVILEGES ON *.* TO CURRENT_USER WITH GRANT OPTION")},
        {"outfile", dynamic("SELECT 1 INTO OUTFILE '" + outfile + "'")},
        {"other-database", dynamic("INSERT INTO " + other + ".v VALUES (9)")},
    };
}

// What lies outside the database: accounts and their rights (those the file could make or widen: other
// tests make and drop their own meanwhile), another database, files on the server.
QString Outside(Connection& db, const QString& other, const QString& outfile, const QString& runner) {
    // Joins with '|' the count of test-made accounts, the runner's global privileges, the other
    // database's values, and whether the outfile exists.
    return SelectText(
               db,
               u"SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM mysql.user WHERE User = 'rejtett' OR User "
               u"LIKE 'sonoria\\_vissza\\_%'), (SELECT GROUP_CONCAT(CONCAT(User, '=', Priv) ORDER BY User, "
               u"Host) FROM mysql.global_priv WHERE User = %2), (SELECT "
               u"GROUP_CONCAT(id) FROM `%1`.v))"_s.arg(other, SqlQuote(runner)),
               {}) +
           (QFileInfo::exists(outfile) ? u"|file"_s : u"|no file"_s);
}

// Runs each of the hidden files as a file of another program on runAs: the server refuses each, nothing
// outside the database changes, and what ran ran as an account whose name starts with ranAs. A routine
// and a view the file makes, naming root as their owner, get owner (as the server writes a definer) and
// still work after the restore; with no owner, runAs may make none and the server refuses them. The table
// nyom (u) records who ran.
void ExpectTheServerKeepsItInside(Connection& runAs, Connection& admin, const QString& other,
                                  const QString& outfile, const QString& ranAs, const QString& owner) {
    // The trace of who ran the file is made beforehand: a person of a protected database makes no tables.
    admin.exec(u"CREATE TABLE IF NOT EXISTS nyom (u VARCHAR(200))"_s);
    // Every account may write the trace, including an account made for the restore.
    admin.exec(u"GRANT INSERT, SELECT ON nyom TO PUBLIC"_s);
    // The other database gets one row, 1, which none of the files may change.
    admin.exec(u"CREATE DATABASE IF NOT EXISTS `%1`"_s.arg(other));
    admin.exec(u"CREATE OR REPLACE TABLE `%1`.v (id INT)"_s.arg(other));
    admin.exec(u"INSERT INTO `%1`.v VALUES (1)"_s.arg(other));
    // The user name of runAs without the host part, whose global rights are watched.
    const QString runner = SelectText(runAs, u"SELECT SUBSTRING_INDEX(USER(), '@', 1)"_s, {});
    // Taken before the cases; every case must leave the same text.
    const QString before = Outside(admin, other, outfile, runner);
    // section from the third field on gives the other database's values and the file flag, "1|no
    // file".
    ASSERT_EQ(before.section(u'|', 2), u"1|no file"_s);
    // Answers yes, so the files pass the question and reach the server.
    BackupProgress yes;
    yes.confirmForeign = [](const QString&) { return true; };
    // While the file runs, an account made for it lets no other session in.
    QStringList locked;
    // Before each statement, records the locked flag of every account made for the restore.
    yes.statement = [&](int, int) {
        locked << SelectText(
            admin,
            u"SELECT GROUP_CONCAT(JSON_VALUE(Priv, '$.account_locked')) FROM mysql.global_priv "
            u"WHERE User LIKE 'sonoria\\_vissza\\_%'"_s,
            {});
    };
    // The scripts go into the outfile's folder.
    const QString folder = QFileInfo(outfile).absolutePath();
    for (const HiddenCase& c : HiddenStatements(other.toLatin1(), outfile.toLatin1())) {
        const QString file = folder + u'/' + QString::fromLatin1(c.name) + u".sql"_s;
        writeFile(file, c.script);
        int code = 0;
        std::string message = "no error";
        try {
            RestoreDatabase(runAs, file, yes);
        } catch (const BackupError& e) {
            code = e.code();
            message = s(e.message());
        }
        // Each case must fail with one of the server's access-denied error codes.
        EXPECT_TRUE(code == 1044 || code == 1045 || code == 1142 || code == 1227)
            << c.name << ": " << code << " " << message;
        // Nothing outside the database changed.
        EXPECT_EQ(s(Outside(admin, other, outfile, runner)), s(before)) << c.name;
        const QString ran = SelectText(admin, u"SELECT GROUP_CONCAT(u) FROM nyom"_s, {});
        // The trace shows which account ran the file: a temporary account for an administrator
        // session, the person's own login otherwise.
        EXPECT_TRUE(ran.startsWith(ranAs)) << c.name << " ran as " << s(ran);
        locked.removeDuplicates();
        // A temporary restore account must be locked while the file runs; without one, the query
        // finds no such account and yields nothing.
        EXPECT_EQ(s(locked.join(u' ')), ranAs.startsWith(u"sonoria_vissza_"_s) ? "1" : "") << c.name;
        locked.clear();
        admin.exec(u"DELETE FROM nyom"_s);
    }
    // Removes what this function made so later tests see none of it.
    admin.exec(u"REVOKE INSERT, SELECT ON nyom FROM PUBLIC"_s);
    admin.exec(u"DROP TABLE nyom"_s);
    admin.exec(u"DROP DATABASE `%1`"_s.arg(other));
    // No owner: the runner cannot make an owner account, so a routine is refused by the server and
    // none is left.
    if (owner.isEmpty()) {
        // A procedure with no DEFINER clause, so the server would take the runner as its definer.
        writeFile(folder + u"/definer.sql"_s, "CREATE PROCEDURE p() SELECT 1;\n");
        EXPECT_THROW(RestoreDatabase(runAs, folder + u"/definer.sql"_s, yes), BackupError);
        EXPECT_EQ(SelectInt(admin,
                            u"SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_NAME = 'p'"_s,
                            1),
                  0);
        return;
    }

    // Whether the restore ends well or stops at a later statement.
    for (const QByteArray& tail : {QByteArray(), QByteArray("INSERT INTO nincs_ilyen VALUES (1);\n")}) {
        // The routine and the view both name root as their definer, the view through the
        // conditional comment form the dump tool writes.
        writeFile(
            folder + u"/definer.sql"_s,
            "CREATE DEFINER = 'root'@'localhost' PROCEDURE p() SQL SECURITY DEFINER SELECT "
            "CURRENT_USER();\n/*!50001 CREATE ALGORITHM=UNDEFINED */\n/*!50013 DEFINER=`root`@`localhost` "
            "SQL SECURITY DEFINER */\n/*!50001 VIEW w AS SELECT CURRENT_USER() AS u */;\n" +
                tail);
        // With the failing tail the restore throws, yet the objects made before it stay and must
        // carry the same owner.
        if (tail.isEmpty())
            RestoreDatabase(runAs, folder + u"/definer.sql"_s, yes);
        else
            EXPECT_THROW(RestoreDatabase(runAs, folder + u"/definer.sql"_s, yes), BackupError);
        // The definers of p and w, with a trailing '@' trimmed so a role's definer compares to its
        // bare name.
        const QString owners = SelectText(
            admin,
            u"SELECT CONCAT((SELECT TRIM(TRAILING '@' FROM DEFINER) FROM information_schema.ROUTINES WHERE "
            u"ROUTINE_SCHEMA = DATABASE() AND ROUTINE_NAME = 'p'), ' ', (SELECT TRIM(TRAILING '@' FROM "
            u"DEFINER) FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'w'))"_s,
            {});
        EXPECT_EQ(s(owners), s(owner + u' ' + owner)) << "view and routine; " << s(tail);
        // Both still run for another user of the database: their owner exists and holds the rights.
        EXPECT_NO_THROW(admin.exec(u"CALL p()"_s)) << s(tail);
        // The view's definer must hold the rights for a query through it to work.
        EXPECT_NO_THROW(admin.query(u"SELECT u FROM w"_s)) << s(tail);
        admin.exec(u"DROP PROCEDURE p"_s);
        admin.exec(u"DROP VIEW w"_s);
    }
}
} // namespace

TEST_F(AdminDb, OtherProgramsFilesRunUnderAnAccountTheServerKeepsInsideTheDatabase) {
    db().exec(u"CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB"_s);
    db().exec(u"INSERT INTO t VALUES (1)"_s);
    const QString other = tdb->name() + u"_masik"_s, outfile = path(u"kiment.txt"_s);
    const QString owner = tdb->name() + u"_tulaj"_s;
    // The administrator's own connection runs the files; the restore makes a temporary account for
    // them, and the routine and view get the database's owner account.
    ExpectTheServerKeepsItInside(db(), db(), other, outfile, u"sonoria_vissza_"_s, owner + u"@localhost"_s);
    // The objects' owner cannot sign in, and its rights reach this database only.
    EXPECT_TRUE(SelectText(db(), u"SHOW CREATE USER %1@'localhost'"_s.arg(SqlQuote(owner)), {})
                    .contains(u"ACCOUNT LOCK"_s));
    // The owner's schema privileges cover only this database, whose name appears with '_' escaped
    // as in the GRANT pattern.
    EXPECT_EQ(
        s(SelectText(db(),
                     u"SELECT GROUP_CONCAT(DISTINCT TABLE_SCHEMA) FROM information_schema.SCHEMA_PRIVILEGES "
                     u"WHERE GRANTEE = %1"_s.arg(SqlQuote(u"'%1'@'localhost'"_s.arg(owner))),
                     {})),
        s(QString(tdb->name()).replace(u'_', u"\\_"_s)));
    // The test's owner account is dropped so later tests start without it.
    db().exec(u"DROP USER %1@'localhost'"_s.arg(SqlQuote(owner)));

    // An account that may not make another: the file is refused with the reason, nothing runs.
    const QString limited = u"korlatos%1"_s.arg(QCoreApplication::applicationPid() % 100000);
    // An account with every right on this database but none to make accounts.
    db().exec(u"CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'korlatos-jelszo'"_s.arg(limited));
    // All privileges on this database only, so it cannot create the temporary account a foreign
    // file needs.
    db().exec(u"GRANT ALL PRIVILEGES ON `%1`.* TO '%2'@'127.0.0.1'"_s.arg(tdb->name(), limited));
    // Drops the account when the test ends, even after a failed assertion.
    struct DropUser {
        Connection& db;
        QString sql;
        ~DropUser() { db.exec(sql); }
    } dropUser{db(), u"DROP USER '%1'@'127.0.0.1'"_s.arg(limited)};
    // The limited account's session is the one that restores.
    ConnectionParams p = tdb->params();
    p.user = limited;
    p.password = u"korlatos-jelszo"_s;
    Connection shared;
    shared.open(p);
    // The number of accounts must be the same after the refused restore.
    const QString accounts = SelectText(db(), u"SELECT COUNT(*) FROM mysql.global_priv"_s, {});
    writeFile(path(u"idegen.sql"_s), "DELETE FROM t;\nCREATE TABLE u (id INT);\n");
    int asked = 0;
    BackupProgress count;
    count.confirmForeign = [&](const QString&) { return ++asked, true; };
    // A foreign file needs its own account; this session cannot make one, so the restore is
    // refused before the question.
    try {
        RestoreDatabase(shared, path(u"idegen.sql"_s), count);
        ADD_FAILURE() << "ran without its own account";
    } catch (const BackupError& e) {
        for (const char* piece : {"ideiglenes fiókkal futhat", "nem hozható létre", "Semmi sem változott"})
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(piece))) << piece << " in " << s(e.message());
    }
    // No question was asked, no row deleted, no table made and no account added.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Count(db(), u"t"_s), 1);
    EXPECT_EQ(BaseTables(db()).join(u','), u"t"_s);
    EXPECT_EQ(SelectText(db(), u"SELECT COUNT(*) FROM mysql.global_priv"_s, {}), accounts);
}

// A person whose role may make routines and views (as a role of the database would): what the file makes is
// owned by the role, which holds the rights, so it runs for the others too.
TEST_F(AdminDb, APersonsRoleOwnsWhatAnotherProgramsFileMakes) {
    // The process id makes the login unique among test runs sharing the server.
    const QString role = tdb->name() + u"_jog_proba"_s,
                  login = u"szemely%1"_s.arg(QCoreApplication::applicationPid() % 100000);
    db().exec(u"CREATE ROLE %1"_s.arg(SqlQuote(role)));
    // Drops the login and the role even if the test fails; errors during cleanup are swallowed.
    struct Drop {
        Connection& db;
        QString role, login;
        ~Drop() {
            try {
                db.exec(u"DROP USER IF EXISTS %1@'%'"_s.arg(SqlQuote(login)));
                db.exec(u"DROP ROLE IF EXISTS %1"_s.arg(SqlQuote(role)));
            } catch (...) {
            }
        }
    } drop{db(), role, login};
    // The role gets every right on this database, named with '_' escaped as a GRANT pattern.
    db().exec(u"GRANT ALL PRIVILEGES ON `%1`.* TO %2"_s.arg(QString(tdb->name()).replace(u'_', u"\\_"_s),
                                                            SqlQuote(role)));
    db().exec(u"CREATE USER %1@'%' IDENTIFIED BY 'szemely-jelszava-1'"_s.arg(SqlQuote(login)));
    db().exec(u"GRANT %1 TO %2@'%'"_s.arg(SqlQuote(role), SqlQuote(login)));
    // The role is active at login without a SET ROLE.
    db().exec(u"SET DEFAULT ROLE %1 FOR %2@'%'"_s.arg(SqlQuote(role), SqlQuote(login)));
    ConnectionParams p = tdb->params();
    p.user = login;
    p.password = u"szemely-jelszava-1"_s;
    Connection person;
    person.open(p);
    // The person's own session runs the files, so the trace starts with the login; the role
    // becomes the routine's and view's owner.
    ExpectTheServerKeepsItInside(person, db(), tdb->name() + u"_masik"_s, path(u"kiment.txt"_s), login + u'@',
                                 role);
}

TEST_F(RoundTrip, OnAProtectedDatabaseAPersonsOwnSessionKeepsOtherProgramsFilesInside) {
    tdb->runFile(SourcePath(u"schema/sonoria.sql"_s));
    // The trace table is made before the accounts are installed, while the administrator may still
    // make tables.
    db().exec(u"CREATE TABLE nyom (u VARCHAR(200))"_s); // the administrator may write it, as any table
    // Installs the database's account scheme; Remove undoes it at the end of the test.
    InstallAccounts(db());
    // Removes the accounts even if the test fails, ignoring errors.
    struct Remove {
        Connection& db;
        ~Remove() {
            try {
                RemoveAccounts(db);
            } catch (...) {
            }
        }
    } remove{db()};
    const QString login = u"fonok%1"_s.arg(QCoreApplication::applicationPid() % 100000);
    // An account with all rights the scheme gives a person.
    AddAccount(db(), login, u"Főnök"_s, u"fonok-jelszava-1"_s, AccountRights::all());
    ConnectionParams p = tdb->params();
    p.user = login;
    p.password = u"fonok-jelszava-1"_s;
    Connection person;
    person.open(p);
    // The person's own session: no account is made for the restore. The administrator's role has no right
    // on the schema itself, so the server refuses a routine too.
    ExpectTheServerKeepsItInside(person, db(), tdb->name() + u"_masik"_s, path(u"kiment.txt"_s), login + u'@',
                                 {});
}

TEST_F(RoundTrip, EncryptedBackupsRestoreOnlyWithTheirPassphrase) {
    fill();
    const QStringList before = Checksums(db());
    const QString archive = path(u"titkos.zip"_s), passphrase = u"Őszi szél 2024"_s;
    // The passphrase makes an encrypted archive; the other arguments are left at their defaults.
    BackupDatabase(db(), archive, {}, nullptr, passphrase);
    EXPECT_TRUE(OwnerOnly(archive));
    // The script's text is not readable in the archive.
    EXPECT_FALSE(readFile(archive).contains("INSERT INTO")) << "no clear text in the archive";
    db().exec(u"UPDATE ugyfel SET ugyfel_nev = 'after the backup'"_s);
    const QStringList changed = Checksums(db());

    // Other archivers open it with the passphrase, and not without it.
    const QString sevenZip = QStandardPaths::findExecutable(u"7z"_s);
    // The archive is a standard encrypted zip: 7z's test command succeeds with the passphrase and
    // fails with a wrong one.
    if (!sevenZip.isEmpty()) {
        QProcess p;
        p.start(sevenZip, {u"t"_s, u"-p"_s + passphrase, archive});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        // The same archive with a wrong passphrase must fail the test.
        p.start(sevenZip, {u"t"_s, u"-pwrong"_s, archive});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_NE(p.exitCode(), 0);
    } else {
        // The check cannot be skipped quietly: a missing 7z counts as a failure.
        ADD_FAILURE() << "7z (p7zip-full) is missing";
    }

    // A wrong passphrase, none, and a byte changed in the archive: refused, nothing changed.
    QByteArray tampered = readFile(archive);
    // Flips the lowest bit of one byte in the middle of the archive.
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x01);
    // A subfolder keeps the changed copy under the same file name as the original.
    QDir(dir.path()).mkdir(u"modositott"_s);
    writeFile(path(u"modositott/titkos.zip"_s), tampered);
    // A wrong passphrase, no passphrase and a changed byte each give their own message.
    const struct {
        QString file, passphrase;
        const char* message;
    } refused[] = {
        {archive, u"rossz jelszó"_s, "jelszava nem ez"},
        {archive, {}, "titkosított: a visszaállításhoz meg kell adni a jelszavát"},
        {path(u"modositott/titkos.zip"_s), passphrase, "sérült vagy módosított"},
    };
    // Each refusal leaves the data as it was after the update.
    for (const auto& c : refused) {
        std::string message;
        try {
            RestoreDatabase(db(), c.file, {}, c.passphrase);
            message = "no error";
        } catch (const BackupError& e) {
            message = s(e.message());
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(changed.join(u'\n')));
    }
    // No unpacked or partly decrypted file is left in the restore temp folder.
    EXPECT_TRUE(QDir(RestoreTempDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // The right passphrase restores the data from before the update.
    RestoreDatabase(db(), archive, {}, passphrase);
    EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n')));
}

TEST_F(RoundTrip, ACutEncryptedArchiveIsRefusedAndChangesNothing) {
    fill();
    const QString archive = path(u"titkos.zip"_s), passphrase = u"Őszi szél 2024"_s;
    // An encrypted archive, which is then cut at four places.
    BackupDatabase(db(), archive, {}, nullptr, passphrase);
    db().exec(u"UPDATE ugyfel SET ugyfel_nev = 'a mentés után'"_s);
    const QStringList before = Checksums(db());
    // The whole archive is the source of every cut copy.
    const QByteArray whole = readFile(archive);
    // The cut copies are written here under the original name.
    QDir(dir.path()).mkdir(u"csonka"_s);
    // Cut in the compressed data, in the authentication code, in the central directory, in its end record.
    for (const qsizetype keep :
         {whole.size() / 2, whole.size() - 120, whole.size() - 60, whole.size() - 10}) {
        // Each cut overwrites the previous one in place.
        const QString cut = path(u"csonka/titkos.zip"_s);
        writeFile(cut, whole.first(keep));
        std::string restored = "no error";
        try {
            RestoreDatabase(db(), cut, {}, passphrase);
        } catch (const BackupError& e) {
            restored = s(e.message());
        }
        // The verify function must come to the same finding as the restore.
        const VerifyResult verified = VerifyBackup(db(), cut, {}, passphrase);
        EXPECT_FALSE(verified.ok) << keep;
        // Both the restore's message and the verify problem must say the backup is incomplete and
        // that nothing changed.
        for (const std::string& message : {restored, s(verified.problem)}) {
            EXPECT_NE(message.find("hiányos"), std::string::npos) << keep << ": " << message;
            EXPECT_NE(message.find("semmi sem változott"), std::string::npos) << keep << ": " << message;
        }
        // Nothing changed for any cut point.
        EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n'))) << keep;
    }
    EXPECT_TRUE(QDir(RestoreTempDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(Backup, PassphraseFromAnOwnerOnlyFileOrTheEnvironment) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"jelszo"_s);
    // Only the first line of the file is the passphrase.
    writeFile(file, "Őszi szél\nsecond line\n");
    // Readable and writable by the owner only, which the function requires.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(s(BackupPassphrase(file)), "Őszi szél");
    // Group read permission makes the file refused.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_THROW(BackupPassphrase(file), BackupError);
    EXPECT_THROW(BackupPassphrase(dir.filePath(u"nincs"_s)), BackupError);
    // Without a file the passphrase comes from the environment variable.
    qputenv("SONORIA_BACKUP_PASSPHRASE", "a környezetből");
    EXPECT_EQ(s(BackupPassphrase()), "a környezetből");
    qunsetenv("SONORIA_BACKUP_PASSPHRASE");
    // With neither a file nor the variable, the passphrase is empty.
    EXPECT_EQ(s(BackupPassphrase()), "");
}

TEST_F(RoundTrip, VerifyLoadsABackupBesideTheDatabaseAndComparesEveryTable) {
    fill();
    BackupDatabase(db(), path(u"jo.zip"_s), {}, nullptr, u"titok"_s);
    BackupDatabase(db(), path(u"jo.sql"_s));
    const QStringList before = Checksums(db());
    // The LIKE pattern for the scratch databases verification loads backups into; none may be left
    // afterwards.
    const QString scratchLike = tdb->name() + u"_ellenorzes_%"_s;
    const auto scratchDatabases = [&] {
        return Count(db(), u"information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE '"_s + scratchLike + u'\'');
    };

    // Verify loads the backup beside the database and reports one line per table with its row
    // count and whether the checksum matches.
    VerifyResult good = VerifyBackup(db(), path(u"jo.zip"_s), {}, u"titok"_s);
    EXPECT_TRUE(good.ok) << s(good.problem);
    EXPECT_TRUE(good.lines.contains(u"munkalap_tetel: 2500 sor, ellenőrzőösszeg egyezik"_s))
        << s(good.lines.join(u'\n'));

    // One value changed (the count stays), and a file cut short.
    const QByteArray file = readFile(path(u"jo.sql"_s));
    // The changed value keeps the row count, so only the checksum can find the difference.
    QByteArray changed = file;
    changed.replace("'t\xE9tel 17'", "'t\xE9tel 71'"); // the file's bytes are latin2
    ASSERT_NE(changed, file);
    writeFile(path(u"valtozott.sql"_s), changed);
    const VerifyResult differs = VerifyBackup(db(), path(u"valtozott.sql"_s));
    EXPECT_FALSE(differs.ok);
    EXPECT_TRUE(differs.problem.contains(u"munkalap_tetel"_s)) << s(differs.problem);
    // The difference is reported even though both counts are 2500.
    EXPECT_TRUE(
        differs.lines.contains(u"munkalap_tetel: ELTÉR (2500 sor helyett 2500, ellenőrzőösszeg eltér)"_s))
        << s(differs.lines.join(u'\n'));
    // Half a file is reported as incomplete.
    writeFile(path(u"csonka.sql"_s), file.left(file.size() / 2));
    const VerifyResult cut = VerifyBackup(db(), path(u"csonka.sql"_s));
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(cut.problem.contains(u"hiányos"_s)) << s(cut.problem);

    // A file of the format before checksums: its row counts are compared.
    QByteArray older = file;
    // The header version names the format before checksum lines.
    older.replace("(Sonoria) 1.4", "(Sonoria) 1.3");
    // Removes every checksum line with its CR LF, as files of the older format have none.
    while (older.contains("--   Table checksum")) {
        const qsizetype from = older.indexOf("--   Table checksum");
        older.remove(from, older.indexOf("\r\n", from) + 2 - from);
    }
    writeFile(path(u"regi.sql"_s), older);
    const VerifyResult old = VerifyBackup(db(), path(u"regi.sql"_s));
    EXPECT_TRUE(old.ok) << s(old.problem);
    EXPECT_TRUE(old.lines.contains(u"munkalap_tetel: 2500 sor (a régebbi mentésben nincs ellenőrzőösszeg)"_s))
        << s(old.lines.join(u'\n'));

    // Every scratch database verification made has been dropped.
    EXPECT_EQ(scratchDatabases(), 0) << "the scratch databases are gone";
    EXPECT_EQ(s(Checksums(db()).join(u'\n')), s(before.join(u'\n'))) << "the database itself is untouched";
}
