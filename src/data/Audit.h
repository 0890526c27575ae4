#pragma once

#include "data/SchemaSteps.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Connection;

// The record of who saw and who changed what (table naplo). The database writes it itself: triggers
// record every insert, change and delete of patients, examinations, line items, master data, users and
// settings (with the values before and after for patients and examinations), and the procedure
// sp_naplo records what a person read, printed, exported, mailed, saved or loaded. Nobody writes the
// table directly: a person may call the procedure, and triggers on naplo refuse every change and
// deletion of a record.
//
// Each record carries a SHA-256 hash over its own fields and the hash of the record before it, so a
// changed, removed or inserted record breaks the chain. Every server writes a chain of its own
// (named after the cluster node, empty on a single server), so nodes of a cluster that take writes at
// the same time never wait for each other; the chain's head (naplo_lanc) holds its last number and
// hash, so a removed last record is noticed too.

SchemaStep AuditSchemaStep();
// The routines that came later: an examination's own changes for everyone who reads examinations,
// and the count of the record's triggers.
SchemaStep AuditRoutinesSchemaStep();

// In a protected database the triggers and procedures run as a locked account of their own,
// "<database>_naplo"@localhost, that has only the rights they need and that nobody signs in as or
// removes with a person; so they keep working whoever applied them, and no person's role needs the
// right to write the record or to change its triggers.
QString AuditDefiner(const QString& database);
// Makes that account and gives it its rights (a server administrator's connection).
void InstallAuditDefiner(Connection& server);

// Puts back the triggers and procedures of the record (a restore may drop the tables they belong to):
// in a protected database as the account above (made if missing), else as the caller. Needs a server
// administrator, or in an unprotected database the rights of the one who applied the schema steps.
void ReinstallAuditObjects(Connection& db);
// The same, always as the caller (when the database stops being protected).
void ReinstallAuditObjectsAsCaller(Connection& db);

// How many of the record's triggers there should be, and how many are in place (also for an account
// that may not see triggers).
int AuditTriggerCount();
int AuditTriggersInPlace(Connection& db);

// True when the database has the record (the schema step was applied).
bool HasAudit(Connection& db);

// The kinds of records: changes, written by the triggers...
inline constexpr const char16_t* AuditInsert = u"uj";
inline constexpr const char16_t* AuditUpdate = u"modositas";
inline constexpr const char16_t* AuditDelete = u"torles";
// ...and what the program reports through the procedure.
inline constexpr const char16_t* AuditOpen = u"megnyitas";       // a patient or an examination opened
inline constexpr const char16_t* AuditHistory = u"tortenet";     // an examination's earlier versions shown
inline constexpr const char16_t* AuditPrint = u"nyomtatas";      // a sheet or list printed
inline constexpr const char16_t* AuditPreview = u"elonezet";     // a sheet or list previewed
inline constexpr const char16_t* AuditExport = u"export";        // data written to a file
inline constexpr const char16_t* AuditMail = u"level";           // data handed to the mail program
inline constexpr const char16_t* AuditBackup = u"mentes";        // a backup made
inline constexpr const char16_t* AuditRestore = u"visszatoltes"; // a backup loaded
inline constexpr const char16_t* AuditLogView = u"naplo";        // the record itself read or exported
inline constexpr const char16_t* AuditQuery = u"lekerdezes";     // a query of the SQL console run

// The Hungarian name of a kind, for lists and windows.
QString AuditKindName(const QString& kind);
QStringList AuditKinds();

// One read worth recording: what was done, to which table and key, of which patient and examination
// (0 when none), with a short description (a file name, a list's title).
struct AuditAccess {
    QString kind;
    QString table;
    QString key;
    int patient = 0;
    int exam = 0;
    QString text;
};

// Records a read through the procedure. Does nothing on a database without the record.
void RecordAccess(Connection& db, const AuditAccess& access);

struct AuditEntry {
    qint64 id = 0;
    QString chain;
    qint64 number = 0;
    QDateTime time;
    QString account; // the server account of the session, as user@host
    QString workstation;
    QString kind;
    QString table;
    QString key;
    int patient = 0;
    int exam = 0;
    QString before; // JSON of the row before a change (patients, examinations, line items, settings)
    QString after;
    QString text;
    QString login() const; // the account without its host
};

struct AuditFilter {
    int patient = 0;
    int exam = 0;
    QString login;
    QString kind;
    QDateTime from; // inclusive
    QDateTime to;   // exclusive
    int limit = 0;  // 0: all
};

// Newest first.
QList<AuditEntry> ListAudit(Connection& db, const AuditFilter& filter);

// The versions an examination had, oldest first: each change's values before it, with who and when
// they were replaced, and finally the values it has now.
QList<AuditEntry> ExamHistory(Connection& db, int exam);

// The history as text: each version's texts and measurements with who made it and when (also records
// that it was read).
QString ExamHistoryText(Connection& db, int exam);

// The last change of an examination: who and when, empty when none is recorded.
std::optional<AuditEntry> LastChange(Connection& db, const QString& table, int key);
// "Módosítva: Dr. Kiss Anna, 2026.03.01 14:30" from the last change, with the person's name when the
// database knows it; empty when no change is recorded.
QString LastChangeText(Connection& db, const QString& table, int key);

struct AuditCheck {
    bool ok = true;
    qint64 records = 0;
    qint64 firstBad = 0; // id of the first record that fails, 0 when the fault is not one record's
    QString problem;     // Hungarian
};

// Walks every chain and checks each record's hash, number and link to the one before, and each
// chain's head; then that the triggers guarding the record are in place.
AuditCheck VerifyAudit(Connection& db);
