/*
 * Writes a database's tables as a latin2 SQL script with CR LF line ends, and builds and reads the
 * per-table digest lines. DumpToFile opens a Writer, which is either a buffered save file or the
 * caller's device, and writes the header and session settings. For each table in TableList it then
 * either shares one consistent snapshot or takes a READ lock, and calls dumpTable, which emits the
 * structure section, the data section or both. The data section streams rows, renders each value
 * by its column kind, groups rows into extended INSERTs under a byte limit, and ends with a digest
 * line built from RowHash. The Writer's commit comes last, and only then does the target file
 * replace what was there.
 */
#include "MySQLDump.h"

#include "ReconnectGuard.h"

#include "core/Codec.h"
#include "core/PrivateFile.h"
#include "core/SqlText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// Every line the writer ends gets these two bytes, whatever the platform.
const QByteArray CrLf = "\r\n";

// Every text that goes into the file passes through EncodeOrThrow here, so the file's bytes match
// the SET NAMES latin2 line written at its top.
QByteArray latin2(const QString& text) {
    return EncodeOrThrow(Codec::latin2(), text);
}

// How a column's values are written: Bare as the server's text, Quoted between single quotes,
// Escaped between single quotes with AppendEscapedSql's escapes.
enum class ValueKind { Bare, Quoted, Escaped };

// The flag test comes first, so a column carrying it is escaped whatever its type. Numeric types
// go bare, and date and time types are quoted without escaping. Every other type, strings
// included, is escaped.
ValueKind kindOf(const Column& c) {
    if (c.flags & 16 /* BLOB_FLAG */) return ValueKind::Escaped;
    switch (c.type) {
    case ColumnType::Integer:
    case ColumnType::BigInt:
    case ColumnType::Double:
    case ColumnType::Decimal:
        return ValueKind::Bare;
    case ColumnType::Date:
    case ColumnType::Time:
    case ColumnType::DateTime:
        return ValueKind::Quoted;
    default:
        return ValueKind::Escaped;
    }
}

// Formats the time with the Hungarian short date and long time. When that text holds a character
// latin2 cannot encode, the fixed pattern yyyy.MM.dd HH:mm:ss is used instead, so the header's
// latin2() call always has encodable text.
QString headerTime(const QDateTime& t) {
    const QLocale hu(QLocale::Hungarian, QLocale::Hungary);
    const QString text =
        hu.toString(t.date(), QLocale::ShortFormat) + u' ' + hu.toString(t.time(), QLocale::LongFormat);
    return Codec::latin2().canEncode(text) ? text : t.toString(u"yyyy.MM.dd HH:mm:ss"_s);
}
} // namespace

// Copies each run of plain bytes in one append and writes a two-byte escape for each marked byte.
// For example the bytes a, LF, b become a, backslash, n, b. An empty value appends nothing.
void AppendEscapedSql(QByteArray& out, QByteArrayView value) {
    // The escape letter of each byte that takes a backslash, 0 for the bytes written as they are.
    static constexpr auto Escapes = [] {
        // Value-initialised, so all 256 entries start at 0, meaning no escape.
        std::array<char, 256> e{};
        // The zero byte maps to the character '0', which is non-zero as a char, so the table test
        // below treats it as a byte to escape.
        e[0] = '0';
        e['\t'] = 't';
        e['\n'] = 'n';
        e['\r'] = 'r';
        e['"'] = '"';
        e['\''] = '\'';
        e['\\'] = '\\';
        return e;
    }();
    const char* p = value.data();
    const char* const end = p + value.size();
    while (p < end) {
        const char* run = p;
        // The cast to unsigned char keeps bytes above 127 from indexing the table with a negative
        // value.
        while (p < end && !Escapes[static_cast<unsigned char>(*p)])
            ++p;
        out.append(run, p - run);
        if (p == end) break;
        const char escaped[2] = {'\\', Escapes[static_cast<unsigned char>(*p)]};
        out.append(escaped, 2);
        ++p;
    }
}

// The target file, written through a buffer under a temporary name and put in place by commit(); or
// the caller's device, which the caller finishes.
class TmySQLDump::Writer {
public:
    // With a device given, every write goes there and the writer neither opens nor commits
    // anything. Otherwise a QSaveFile on path is opened through OpenPrivate. In append mode the
    // existing file's bytes are copied in first, in 1 MiB reads, because the save file starts
    // empty and replaces the target on commit.
    Writer(QIODevice* device, const QString& path, bool append) : m_path(path) {
        // Room for a full buffer plus 64 KiB, so a write that crosses BufferSize by up to that
        // much does not reallocate before the flush.
        m_buffer.reserve(BufferSize + (1 << 16));
        if (device) {
            m_out = device;
            return;
        }
        m_file.emplace(path);
        m_out = &*m_file;
        // errno is cleared so that the code passed on with the rethrown FileError is one set
        // during OpenPrivate, not a stale value.
        errno = 0;
        try {
            OpenPrivate(*m_file);
        } catch (const FileError& e) {
            throw FileError(e.message(), errno);
        }
        if (append && QFileInfo::exists(path)) {
            QFile old(path);
            if (!old.open(QIODevice::ReadOnly))
                throw FileError(u"A(z) „%1” fájl nem olvasható: %2"_s.arg(path, old.errorString()));
            while (!old.atEnd()) {
                const QByteArray chunk = old.read(1 << 20);
                // Only an empty chunk with an error set counts as a read failure.
                if (chunk.isEmpty() && old.error() != QFileDevice::NoError)
                    throw FileError(u"A(z) „%1” fájl nem olvasható: %2"_s.arg(path, old.errorString()));
                write(chunk);
            }
        }
    }
    void write(QByteArrayView bytes) {
        m_buffer.append(bytes);
        // Bytes accumulate until the buffer reaches BufferSize (256 KiB), then go out in one
        // device write.
        if (m_buffer.size() >= BufferSize) flush();
    }
    // Appends the bytes and CR LF; called with no argument it writes an empty line.
    void line(QByteArrayView bytes = {}) {
        m_buffer.append(bytes);
        m_buffer.append(CrLf);
        if (m_buffer.size() >= BufferSize) flush();
    }
    void flush() {
        if (m_buffer.isEmpty()) return;
        errno = 0;
        // A short write counts as a failure: failed() throws with the device's message and errno.
        if (m_out->write(m_buffer) != m_buffer.size()) failed();
        m_buffer.resize(0); // keeps its memory for the next round
    }
    // Flushes the remainder. For the writer's own file, QSaveFile::commit then puts the temporary
    // file in place; a caller's device is left for the caller to finish.
    void commit() {
        flush();
        errno = 0;
        if (m_file && !m_file->commit()) failed();
    }

private:
    // The system's reason (a full disk: ENOSPC) goes with the error as its code.
    [[noreturn]] void failed() {
        // errno is saved before any further call can overwrite it.
        const int reason = errno;
        QString text = m_out->errorString();
        // The system's text replaces the device's only when the device gives none or only its
        // generic text.
        if (reason != 0 && (text.isEmpty() || text == u"Unknown error"_s))
            text = QString::fromLocal8Bit(std::strerror(reason));
        throw FileError(u"A(z) „%1” fájl nem írható: %2"_s.arg(m_path, text), reason);
    }

    static constexpr qsizetype BufferSize = 1 << 18;
    QString m_path;
    // Set only when the writer owns the file; its presence decides whether commit() puts anything
    // in place.
    std::optional<QSaveFile> m_file;
    QIODevice* m_out = nullptr;
    QByteArray m_buffer;
};

// Mixing each length before the bytes keeps column boundaries apart. The values "ab","c" and
// "a","bc" hash differently, and a null (length -1) differs from an empty value (length 0). The
// length is hashed as its in-memory bytes, so the result follows the machine's byte order.
quint64 RowHash(const StreamingResult& row) {
    // FNV-1a over each value's length and bytes (a null value has a length of its own)
    quint64 h = 14695981039346656037ull;
    const auto mix = [&](const char* p, qsizetype n) {
        for (qsizetype i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 1099511628211ull;
        }
    };
    for (int c = 0; c < row.columnCount(); ++c) {
        const qint64 length = row.isNull(c) ? -1 : row.rawBytes(c).size();
        mix(reinterpret_cast<const char*>(&length), sizeof length);
        // Only a positive length has bytes to mix; null and empty values stop after the length.
        if (length > 0) mix(row.rawBytes(c).data(), length);
    }
    return h;
}

// Reads every row and builds the same digest as dataSection, so a table loaded back from a dump
// can be compared with the line written for it. Adding the hashes makes the sum independent of row
// order, and the sum wraps modulo 2^64.
TableDigest DigestTable(Connection& db, const QString& table) {
    TableDigest d;
    StreamingResult rows = db.stream(u"SELECT * FROM "_s + QuotedName(table));
    while (rows.next()) {
        ++d.rows;
        d.sum += RowHash(rows);
    }
    return d;
}

// For example, table t with 3 rows and sum 255 gives: Table checksum for table "t": rows 3, sum
// ff. The sum is lower-case hex with no prefix.
QByteArray DigestLine(const QByteArray& table, const TableDigest& digest) {
    return "  Table checksum for table \"" + table + "\": rows " + QByteArray::number(digest.rows) +
           ", sum " + QByteArray::number(digest.sum, 16);
}

// The table name is the text between the head and the last "\": rows ", so a name that itself
// holds that text still parses. What follows must be exactly two comma-separated parts, a decimal
// row count and "sum " with a hex number, or the line is rejected.
std::optional<std::pair<QByteArray, TableDigest>> ParseDigestLine(QByteArrayView comment) {
    static constexpr QByteArrayView head = "  Table checksum for table \"";
    static constexpr QByteArrayView middle = "\": rows ";
    const qsizetype at = comment.indexOf(head);
    if (at < 0) return std::nullopt;
    const qsizetype mid = comment.lastIndexOf(middle);
    // A middle found before the end of the head means this is not a digest line.
    if (mid < at + head.size()) return std::nullopt;
    const QList<QByteArray> numbers = comment.sliced(mid + middle.size()).toByteArray().trimmed().split(',');
    if (numbers.size() != 2 || !numbers[1].trimmed().startsWith("sum ")) return std::nullopt;
    bool rowsOk = false, sumOk = false;
    TableDigest d;
    d.rows = numbers[0].trimmed().toLongLong(&rowsOk);
    d.sum = numbers[1].trimmed().mid(4).toULongLong(&sumOk, 16);
    if (!rowsOk || !sumOk) return std::nullopt;
    return std::pair{comment.sliced(at + head.size(), mid - at - head.size()).toByteArray(), d};
}

QByteArray TmySQLDump::quoteName(const QString& name) const {
    QByteArray n = latin2(name);
    // Backticks inside the name are doubled, so a`b becomes `a``b`. A server whose version number
    // is below 32307 gets the bare name.
    if (Database && Database->serverVersionNumber() >= 32307) return '`' + n.replace('`', "``") + '`';
    return n;
}

void TmySQLDump::pumpEvents() {
    // Does nothing with ProcessEvents off or without an application object.
    if (ProcessEvents && QCoreApplication::instance()) QCoreApplication::processEvents();
}

void TmySQLDump::checkStop() {
    if (m_stop) throw EmySQLDumpError(u"A mentés megszakítva; a fájl nem készült el."_s);
}

// An empty TableList answers false. A table missing from information_schema gets an empty engine,
// which also gives false, so the dump falls back to locking the tables one by one.
bool TmySQLDump::allInnoDb() {
    if (TableList.isEmpty()) return false;
    const ResultSet rs = Database->query(
        u"SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"_s);
    QHash<QString, QString> engines;
    for (qsizetype r = 0; r < rs.rowCount(); ++r)
        engines.insert(rs.value(r, 0).text(), rs.value(r, 1).text());
    for (const QString& t : TableList)
        if (engines.value(t).compare(u"InnoDB"_s, Qt::CaseInsensitive) != 0) return false;
    return true;
}

bool TmySQLDump::DumpToFile() {
    if (!Database) throw EmySQLDumpError(u"(%1) property Database is not set!"_s.arg(Name));
    // Both flags are reset each run, so a Stop() left over from an earlier dump does not abort
    // this one and usedSnapshot reports only this run.
    m_stop = false;
    m_snapshot = false;
    if (!Database->isOpen()) Database->open(Database->params());
    const QString database = Database->params().database;
    // An empty SQLFile takes the database name plus .sql, so a database named db gives db.sql.
    const QString path = SQLFile.isEmpty() ? database + u".sql"_s : SQLFile;
    // The writer opens before any table is read, so a target that cannot be written fails before
    // anything is locked. With RewriteFile off, the old content stays ahead of the new dump.
    Writer out(Output, path, !RewriteFile);
    const QByteArray delimiter = latin2(Delimiter);
    const QByteArray comment = latin2(LineComment);

    if (IncludeHeader) {
        out.line(comment + latin2(u"  MySQL Database Dump (Sonoria) %1"_s.arg(DumpFormatVersion)));
        out.line(comment + latin2(u"  Host: %1    Database: %2"_s.arg(Database->params().host, database)));
        out.line(comment + latin2(u"  Server version %1"_s.arg(Database->serverVersion())));
        out.line(comment);
        const QDateTime when = DumpTime.isValid() ? DumpTime : QDateTime::currentDateTime();
        out.line(comment + latin2(u"  Dump database %1 on %2"_s.arg(database, headerTime(when))));
        out.line(comment);
        out.line();
    }
    // The file's bytes are latin2: a client that starts in another character set (the mariadb client
    // starts in utf8mb4) switches to it before the first text.
    out.line("/*!40101 SET NAMES latin2 COLLATE latin2_hungarian_ci */" + delimiter);
    // Rows that a server with a lax SQL mode accepted (a zero date, a zero in an auto-increment key) load
    // on a strict one too.
    out.line("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='" + latin2(DumpSqlMode) + "' */" + delimiter);
    out.line();
    if (UseCreateDb) {
        out.line("CREATE DATABASE /*!32312 IF NOT EXISTS*/ " + quoteName(database) + delimiter);
        out.line("USE " + quoteName(database) + delimiter);
        out.line();
    }

    // Locks and snapshots belong to the session: a silent reconnect in the middle would lose them.
    ReconnectGuard guard(*Database, u"A kapcsolat a kiszolgálóval megszakadt a mentés közben."_s);
    // With InnoDB tables only, one consistent snapshot covers all of them and nobody is locked out.
    m_snapshot = allInnoDb();
    // The transaction starts before the first table is read, so every table's structure and rows
    // come from the same moment.
    if (m_snapshot) {
        Database->exec(u"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"_s);
        Database->exec(u"START TRANSACTION WITH CONSISTENT SNAPSHOT"_s);
    }
    try {
        const qsizetype count = TableList.size();
        for (qsizetype i = 0; i < count; ++i) {
            const QString& table = TableList[i];
            // Without a snapshot, each table is locked for reading only while it is dumped, so
            // each table is consistent in itself but not with the others.
            if (!m_snapshot)
                Database->exec(u"LOCK TABLES %1 READ"_s.arg(Codec::latin2().decode(quoteName(table))));
            try {
                // This is the percentage of tables begun: with 4 tables the calls get 25, 50, 75
                // and 100, the last one before the last table is written.
                if (OnProcess) OnProcess(*this, table, static_cast<int>((i + 1) * 100 / count));
                pumpEvents();
                checkStop();
                dumpTable(out, table);
            } catch (...) {
                if (!m_snapshot) {
                    try {
                        Database->exec(u"UNLOCK TABLES"_s);
                    } catch (const DbError&) {
                    }
                }
                throw;
            }
            if (!m_snapshot) Database->exec(u"UNLOCK TABLES"_s);
        }
    } catch (...) {
        // The snapshot transaction only read, so rolling it back undoes nothing; it just keeps the
        // session from staying in the transaction after a failure.
        if (m_snapshot) {
            try {
                Database->exec(u"ROLLBACK"_s);
            } catch (const DbError&) {
            }
        }
        throw;
    }
    // COMMIT ends the read-only transaction before the trailer lines are written.
    if (m_snapshot) Database->exec(u"COMMIT"_s);
    out.line("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */" + delimiter);
    out.line();
    // The last line: a file that lacks it was cut short.
    out.line(comment + latin2(DumpClosingText));
    // Only here does the file replace the target; an exception anywhere above leaves the writer
    // uncommitted.
    out.commit();
    return true;
}

// dAll writes the structure first, so CREATE TABLE comes before the DELETE and INSERTs that need
// the table.
void TmySQLDump::dumpTable(Writer& out, const QString& table) {
    if (DumpOption == TDumpOption::dStructure || DumpOption == TDumpOption::dAll)
        structureSection(out, table);
    if (DumpOption == TDumpOption::dData || DumpOption == TDumpOption::dAll) dataSection(out, table);
}

void TmySQLDump::structureSection(Writer& out, const QString& table) {
    const QByteArray quoted = quoteName(table);
    // The name goes into the query decoded from the same latin2 bytes the file uses.
    const ResultSet rs = Database->query(u"SHOW CREATE TABLE "_s + Codec::latin2().decode(quoted));
    // The create statement is expected in column 1 of the first row; a smaller result is an error
    // rather than an empty section.
    if (rs.rowCount() < 1 || rs.columnCount() < 2)
        throw EmySQLDumpError(u"A(z) %1 tábla szerkezete nem olvasható."_s.arg(table));
    const QByteArray comment = latin2(LineComment), delimiter = latin2(Delimiter);
    out.line(comment);
    out.line(comment + "  Table structure for table \"" + latin2(table) + '"');
    out.line(comment);
    if (DropObject) {
        out.line("DROP TABLE IF EXISTS " + quoted + delimiter);
        out.line();
    }
    // The server's create statement is copied as raw bytes, not re-encoded.
    out.write(rs.rawBytes(0, 1));
    out.line(delimiter);
    out.line();
}

void TmySQLDump::dataSection(Writer& out, const QString& table) {
    const QByteArray quoted = quoteName(table);
    const QString quotedText = Codec::latin2().decode(quoted);
    const QByteArray comment = latin2(LineComment), delimiter = latin2(Delimiter);
    // The count drives only the progress steps and the comment. The rows written are those the
    // stream then returns, and the digest counts those.
    const qint64 rowCount =
        Database->query(u"SELECT Count(*) FROM %1%2"_s.arg(quotedText, Delimiter)).value(0, 0).toInt64();
    // A Limit of 0 or below falls back to 1024 rows per step.
    const qint64 limit = Limit > 0 ? Limit : 1024;
    // The number of steps to report: 2500 rows at 1024 gives 3, and 2048 rows also gives 3, the
    // third reported after the loop at 100 percent.
    const qint64 pages = rowCount / limit + 1;

    if (DisableKeys) out.line("/*!40000 ALTER TABLE " + quoted + " DISABLE KEYS */" + delimiter);
    out.line(comment);
    out.line(comment + "  Table data for table \"" + latin2(table) + "\". Record count - " +
             QByteArray::number(rowCount) + ' ');
    out.line(comment);
    if (AddLocks) out.line("LOCK TABLES " + quoted + " WRITE" + delimiter);
    // Also for a table without rows, so that running the file leaves every table as it was dumped.
    out.line("DELETE FROM " + quoted + delimiter);

    TableDigest digest;
    // An empty table gets no SELECT; its digest line shows rows 0 and sum 0.
    if (rowCount > 0) {
        StreamingResult rows = Database->stream(u"SELECT * FROM "_s + quotedText);
        const int columns = rows.columnCount();
        std::vector<ValueKind> kinds;
        // Every statement starts with the same head: REPLACE or INSERT, the table, the column list
        // when CompleteInsert is set, then VALUES.
        QByteArray head = UseReplaceStmt ? "REPLACE INTO " : "INSERT INTO ";
        head += quoted;
        if (CompleteInsert) {
            head += '(';
            for (int c = 0; c < columns; ++c) {
                if (c) head += ", ";
                head += quoteName(rows.columns()[c].name);
            }
            head += ')';
        }
        head += " VALUES";
        for (int c = 0; c < columns; ++c)
            kinds.push_back(kindOf(rows.columns()[c]));

        // An ExtInsertsCount of 0 or below means one row per extended statement.
        const int perStatement = ExtInsertsCount > 0 ? ExtInsertsCount : 1;
        QByteArray row;
        qint64 written = 0, pagesReported = 0;
        int inStatement = 0;
        qsizetype statementBytes = 0;
        const auto report = [&] {
            ++pagesReported;
            if (OnDataProcess) OnDataProcess(*this, static_cast<int>(written * 100 / rowCount));
            pumpEvents();
            checkStop();
        };
        while (rows.next()) {
            // The digest is taken from the values as delivered, before any quoting, matching
            // DigestTable's reading of the loaded table.
            digest.sum += RowHash(rows);
            ++digest.rows;
            row.resize(0); // keeps its memory for the next row
            row += '(';
            for (int c = 0; c < columns; ++c) {
                if (c) row += ',';
                if (rows.isNull(c)) {
                    row += "NULL";
                    continue;
                }
                const QByteArrayView v = rows.rawBytes(c);
                switch (kinds[c]) {
                case ValueKind::Bare:
                    row += v;
                    break;
                case ValueKind::Quoted:
                    row += '\'';
                    row += v;
                    row += '\'';
                    break;
                case ValueKind::Escaped:
                    row += '\'';
                    AppendEscapedSql(row, v);
                    row += '\'';
                    break;
                }
            }
            row += ')';
            if (ExtInsert) {
                // A statement is closed before this row when it already holds perStatement rows,
                // or when the row would push it past MaxStatementBytes; the 3 covers the comma and
                // CR LF. The inStatement > 0 test lets a single row larger than the limit still
                // form a statement of its own.
                if (inStatement > 0 &&
                    (inStatement >= perStatement ||
                     statementBytes + 3 + row.size() + delimiter.size() > MaxStatementBytes)) {
                    out.line(delimiter);
                    inStatement = 0;
                }
                if (inStatement == 0) {
                    out.write(head);
                    statementBytes = head.size();
                } else {
                    out.write(",");
                    ++statementBytes;
                }
                out.write(CrLf);
                out.write(row);
                // Counts the CR LF and the row; the comma was counted above.
                statementBytes += 2 + row.size();
                ++inStatement;
            } else {
                out.write(head);
                out.write(" ");
                out.write(row);
                out.line(delimiter);
            }
            ++written;
            // Reports progress every limit rows; a stop request is noticed here, in the middle of
            // a table.
            if (written % limit == 0) report();
        }
        // Closes the last extended statement, which the loop leaves open.
        if (ExtInsert && inStatement > 0) out.line(delimiter);
        // Tops the reports up to pages, so the final call reports 100 when the counted rows all
        // arrived.
        while (pagesReported < pages)
            report();
    }
    // What a verification compares the loaded rows with.
    out.line(comment + DigestLine(latin2(table), digest));
    out.line();
    if (DisableKeys) out.line("/*!40000 ALTER TABLE " + quoted + " ENABLE KEYS */" + delimiter);
    out.line();
    // The write lock taken at the top of the section is released after the keys are enabled again.
    if (AddLocks) out.line("UNLOCK TABLES" + delimiter);
    out.line();
}
