#pragma once

#include "db/Connection.h"

#include <QString>

class QWidget;

// The login dialog "Belépés azonosítás" over the users of table felhasznalo. True when a user logged
// in; the user name and the rights of the settings record are then set from his row. False when the
// user gave up: the caller ends the program.
bool RunLogin(Connection& db, QWidget* parent = nullptr);

// Checks a user name and password against the rows of felhasznalo, exactly (letter case included).
// On success fills the session fields of the settings record and returns true; otherwise shows
// "Érvénytelen felhasználó, vagy jelszó" and returns false.
bool CheckCredentials(const ResultSet& users, const QString& user, const QString& password);

// Stores a new password for a user; refuses with a message a text that the column cannot hold.
// True when stored.
bool StoreNewPassword(Connection& db, const QString& user, const QString& password);

// Sign-in to a database of personal server accounts: the dialog "Belépés azonosítás" asks the login
// name and password and connects db as that person (params: the profile's connection, its user and
// password left out). A password the server demands to be changed is changed first. False when the
// user gave up. The new-password button changes the person's own server password.
bool RunSignIn(Connection& db, const ConnectionParams& params, QWidget* parent = nullptr);

// Asks a new password twice (masked) and checks it; false when the user gave up.
bool AskNewPassword(QString& password, QWidget* parent = nullptr);

// The message for a refused sign-in of login.
QString SignInFailureText(const DbError& error, const QString& login);

// The lock of a workstation left alone: covers the screen and asks the same person's password (checked by
// the server). True when unlocked; false when the person chose to sign out instead.
bool RunUnlock(const ConnectionParams& session, const QString& personName, QWidget* parent = nullptr);
