#pragma once

#include "db/Connection.h"

#include <QList>
#include <QString>

// Server accounts, one per person of table felhasznalo. In a database set up for them (a "protected"
// database) the server decides what a person may do: each account's default role is made of the
// database's building-block roles below, and felhasznalo keeps only the names and a copy of the flags
// for the windows. No password is stored by the program anywhere.
//
// Building blocks, each named "<database>_<suffix>":
//   read    SELECT on every table and view but the record of access (naplo, naplo_lanc)
//   ins     new patients, examinations and line items
//   edit    changes to patients, examinations and line items (not their deleted / cancelled marks)
//   del     deleting line items and examinations, marking patients deleted and examinations cancelled
//   master  items, snippets and postal codes
//   admin   reading everything, the procedures, and writing every table but the record (users, settings,
//           the console's writes, restore); no right on the schema, the triggers or the record
//   backup  reading for the nightly backup
// A person's role is "<database>_jog_" and five letters or dashes (a m i e d), created when first needed.
// Accounts are made, changed and removed by procedures of the database that run as a locked account
// "<database>_fiokok"@localhost; an administrator may call them, nobody may log in as that account.

struct AccountRights {
    bool admin = false;      // rendszergazda
    bool master = false;     // torzsszerkeszt
    bool ins = true;         // canins
    bool edit = true;        // canedit
    bool del = true;         // candel
    QString letters() const; // "amied" with a dash for each right missing
    static AccountRights fromLetters(const QString& letters);
    static AccountRights all() { return {true, true, true, true, true}; }
    bool operator==(const AccountRights&) const = default;
};

struct AccountInfo {
    QString login;
    QString name;
    AccountRights rights;
    bool backup = false;     // the nightly backup's account: reads only, no felhasznalo row
    bool hasAccount = false; // a felhasznalo row without an account is left from before protecting
    bool locked = false;     // locked by an administrator or blocked after too many wrong passwords
    bool mustChangePassword = false;
};

// The shortest and the longest password a person may choose.
constexpr int MinPasswordLength = 12;
constexpr int MaxPasswordLength = 64;

// Empty when the password may be used; otherwise the Hungarian reason.
QString NewPasswordProblem(const QString& password);

// The role of a database with the given suffix ("read", "admin", "jog_a-ied").
QString RoleName(const QString& database, const QString& suffix);
// The locked account the database's own views and procedures run as ('db_sema'@'localhost').
QString SchemaDefiner(const QString& database);
QString KeeperAccount(const QString& database); // 'db_fiokok'@'localhost' as it stands in SQL

// True when the connection's database was set up for server accounts. Any account may ask.
bool IsProtectedDatabase(Connection& db);

// Sets up the roles, the keeper account and the account procedures in the connection's database.
// The connection is a server administrator's (CREATE USER, GRANT OPTION, SET USER on the server).
void InstallAccounts(Connection& server);

// Removes every account of the database's people, its roles and its keeper (and the procedures):
// what InstallAccounts and the account procedures made. The felhasznalo rows stay.
void RemoveAccounts(Connection& server);

// Whether every view and routine of the database runs as one of the database's own accounts (a database
// protected by an earlier version has them as whoever made it); false sends InstallAccounts to mend it.
bool SchemaObjectsOwned(Connection& server);

// Through the account procedures: an administrator's connection (or a server administrator's).
void AddAccount(Connection& db, const QString& login, const QString& name, const QString& password,
                const AccountRights& rights);
// An account that may only read the database, for the nightly backup (no felhasznalo row).
void AddBackupAccount(Connection& db, const QString& login, const QString& password);
void ChangeAccount(Connection& db, const QString& login, const QString& name, const AccountRights& rights);
void SetAccountPassword(Connection& db, const QString& login, const QString& password);
void UnlockAccount(Connection& db, const QString& login);
void RemoveAccount(Connection& db, const QString& login);
QList<AccountInfo> ListAccounts(Connection& db);

// Changes the password of the connection's own account (also while the server asks for a new one).
void ChangeOwnPassword(Connection& db, const QString& password);

// When the server demands a new password at sign-in (error 1862): sets it in a session that may do
// nothing else. The caller then connects with the new password.
void ChangeExpiredPassword(const ConnectionParams& params, const QString& password);
constexpr int ErMustChangePasswordLogin = 1862;
constexpr int ErMustChangePassword = 1820;

// True when the server lets the session do nothing until its password is changed (ChangeOwnPassword).
bool PasswordChangeDemanded(Connection& db);
constexpr int ErUserBlocked = 4150;   // too many wrong passwords
constexpr int ErAccountLocked = 4151; // locked by an administrator

// The rights of the connection's session, as its active roles carry them.
AccountRights SessionRights(Connection& db);

// Turns a database of the old form into a protected one: an account for each felhasznalo row with its
// present password, to be changed at the first sign-in (a row without a password gets a locked
// account, to be given one by an administrator), the passwords removed from the table, and the login
// asked at start. Either all of it happens or nothing. Returns the logins of the locked accounts.
QStringList ProtectDatabase(Connection& server);

// The accounts other than persons that hold rights on the database itself (shared logins of the old
// form), as 'user'@'host'.
QStringList SharedAccounts(Connection& server);
