#pragma once

#include "MySQLBatchExecute.h"
#include "MySQLDump.h"

#include "core/Errors.h"
#include "db/Connection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// A backup or restore that did not complete, with a message fit to show (Hungarian, the server's or the
// tool's own text included).
class BackupError : public SonoriaError {
public:
    using SonoriaError::SonoriaError;
};

// "sonoria-2024-03-05-14-07-09.sql" for the database sonoria at 5 March 2024, 14:07:09.
QString ProposedBackupName(const QString& database, const QDateTime& now = QDateTime::currentDateTime());

// The data-only settings of the profiles window's writer.
void SetupBackupWriter(TmySQLDump& dump);
// The database's base tables (views left out) in the order the server lists them.
QStringList BaseTables(Connection& db);

// The question asked before a restore overwrites the profile's database.
QString RestoreQuestion(const QString& host, const QString& database);

// What a window or the command-line tool shows while a backup or restore runs.
struct BackupProgress {
    std::function<void(const QString& table, int percent)> table; // backup: before each table
    std::function<void(int statementNo, int maximum)> statement;  // restore: after each statement
    std::function<void(const QString& what)> stage;               // "archiving", "extracting"
    // Restore: asked, with a question that says what the file will do, before a file that is not one of
    // this program's backups runs; false ends the restore with nothing changed. Unset: it runs.
    std::function<bool(const QString& question)> confirmForeign;
    // Restore: each line comment between statements, as the run reaches it.
    std::function<void(QByteArrayView comment)> comment;
};

// Backs up the connection's database into file (.sql, or .zip holding one .sql of the same bare name;
// with a passphrase the .zip's entry is AES-256 encrypted). Nothing that looks complete is left behind
// when it fails. Throws BackupError.
void BackupDatabase(Connection& db, const QString& file, const BackupProgress& progress = {},
                    TmySQLDump* writer = nullptr, const QString& passphrase = {});

// Runs a .sql file, or the .sql of the same bare name inside a .zip, on the connection, reading it in
// pieces. A data-only script runs in one transaction. Refused before anything runs: a script with nothing
// to run, one that cannot be cut into statements, one that names more than one database or a table of
// another database ("other.verzio"), one whose bytes are UTF-8 while it names another character set, and
// a file of the writer that lacks its closing line. A file whose bytes are UTF-8 and that names no
// character set runs over a connection switched to UTF-8. Statements that select, create or drop another
// database than the connection's are passed over, so the file loads into the connection's database. A file of
// the writer whose tables received other numbers of rows than it announces is rolled back. Archives are
// unpacked into a private folder that goes when the restore ends. Throws BackupError.
// An encrypted archive needs its passphrase; a wrong one, or an archive changed since it was written,
// is refused before anything runs.
// A file of another program runs in a session the server keeps inside the database: a person's own on a
// protected database, otherwise that of an account made for this restore alone (rights on the database
// only, a random password never written anywhere, removed when the restore ends). The routines, views,
// triggers and events it makes run as the person's role, or as the database's owner account (locked,
// rights on the database only); refused when such an account cannot be made.
void RestoreDatabase(Connection& db, const QString& file, const BackupProgress& progress = {},
                     const QString& passphrase = {});

// The folder where archives are unpacked for a restore: ConfigDirectory followed by "/Temp".
QString RestoreTempDirectory();

// Packs one file into a new ZIP archive as one deflated entry (highest level) named entryName.
// The archive appears only when it is complete. Throws BackupError with the library's text.
void ZipSingleFile(const QString& archive, const QString& file, const QString& entryName);
// Extracts the one entry of that name (the script of a backup) into folder and returns its path; the
// other entries are not touched. Refused before anything is written: an archive without that entry, and
// an entry that would not fit in the folder's free space. Throws BackupError.
QString UnzipEntry(const QString& archive, const QString& entryName, const QString& folder,
                   const QString& passphrase = {});

// The passphrase of encrypted backups from where an unattended run finds it: the file named (which must
// be the owner's alone; its first line), else the environment's SONORIA_BACKUP_PASSPHRASE; empty when
// neither gives one. Throws BackupError for a file that cannot be read or that others can read.
QString BackupPassphrase(const QString& passphraseFile = {});

// The full backup with the server's own dump tool.
struct ServerDumpResult {
    bool ok = false;
    int exitCode = -1;
    QString errorText; // the tool's own error output (or why it could not run)
};
// The tool's arguments: never the password, which goes to the child through its environment.
QStringList ServerDumpArguments(const ConnectionParams& params, const QString& resultFile);
// Runs the tool as a child process (no shell) and waits for it; the result file appears only when the
// tool succeeded. While it waits, pending events of the application run (the window stays responsive).
ServerDumpResult RunServerDump(const QString& toolPath, const ConnectionParams& params, const QString& file);

// The proof that a backup restores: it is loaded into a scratch database beside the connection's (with
// the same tables, empty), each table's rows and checksum are compared with what the file announces, and
// the scratch database is dropped again. ok is false when a table differs or the file does not load;
// lines say per table what was found (Hungarian). Throws BackupError when the check itself cannot run.
struct VerifyResult {
    bool ok = false;
    QStringList lines;
    QString problem; // why not ok
};
VerifyResult VerifyBackup(Connection& db, const QString& file, const BackupProgress& progress = {},
                          const QString& passphrase = {});
