#pragma once

#include "Config.h"

// Writes profile N (ConStrN and its settings). A password goes to the desktop's keyring where one runs, and
// the file then holds none; without a keyring it stays in the file, as older versions keep it. A profile
// without a user (each person signs in) keeps no password at all. Throws FormatError for what the file cannot
// carry (before anything is written), KeyringError when a running keyring refuses (the file untouched).
// Returns false when a password went into the file for want of a keyring.
bool WriteProfile(IniFile& ini, int n, ConnectionProfile profile, ProfileOptions options);
