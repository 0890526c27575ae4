/*
 * Writes a connection profile under section "Adatbazis", moving its password into the keyring when
 * one runs. The encoded text and the options are written only after the keyring step has
 * succeeded.
 */
#include "StoredProfile.h"

bool WriteProfile(IniFile& ini, int n, ConnectionProfile profile, ProfileOptions options) {
    EncodeProfile(profile.text()); // refuses what the file cannot carry before the keyring is touched
    // Cleared first, so a profile saved without a password, or with it in the file, never claims
    // one in the keyring.
    options.passwordInKeyring = false;
    bool offTheFile = true;
    if (profile.user.isEmpty()) {
        profile.password.clear();
    } else if (!profile.password.isEmpty()) {
        if (KeyringRuns()) {
            StoreSecret(ProfileSecretKey(SecretKind::DatabasePassword, profile),
                        ProfileSecretLabel(SecretKind::DatabasePassword, profile), profile.password);
            profile.password.clear();
            options.passwordInKeyring = true;
        } else {
            offTheFile = false;
        }
    }
    const QString section = QStringLiteral("Adatbazis");
    ini.writeBytes(section, QStringLiteral("ConStr%1").arg(n), EncodeProfile(profile.text()));
    options.write(ini, n);
    return offTheFile;
}
