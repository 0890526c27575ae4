#pragma once

#include "Errors.h"

#include <QString>

#include <optional>

// The desktop's keyring (a Secret Service on the session bus: GNOME Keyring, KWallet, KeePassXC). A secret
// of a profile is kept there under the profile's server, port, user and database, never in a file of ours.

// The keyring does not answer, or refused (locked and not unlocked, no collection to keep secrets in).
class KeyringError : public SonoriaError {
public:
    using SonoriaError::SonoriaError;
};

enum class SecretKind {
    DatabasePassword, // the password of a profile's shared database account
    BackupPassphrase, // the passphrase of the profile's encrypted backups
};

struct SecretKey {
    SecretKind kind = SecretKind::DatabasePassword;
    QString host;
    unsigned port = 3306;
    QString user;
    QString database;
    bool operator==(const SecretKey&) const = default;
};

// Whether a Secret Service answers on the session bus; why not in *why (Hungarian) when it does not.
bool KeyringRuns(QString* why = nullptr);

// Each throws KeyringError with the keyring's own words after ours. label is what the keyring's own
// manager shows for the secret.
void StoreSecret(const SecretKey& key, const QString& label, const QString& secret);
std::optional<QString> LookupSecret(const SecretKey& key);
void RemoveSecret(const SecretKey& key); // nothing kept under the key is no fault
