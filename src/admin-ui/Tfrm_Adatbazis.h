#pragma once

#include "admin/BackupRestore.h"
#include "db/Connection.h"
#include "ui/SonoriaDialog.h"

#include <QList>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;
class QWidget;

// One connection profile as the profiles window keeps it.
struct ProfileRow {
    QString adatbazisnev; // display name
    QString adatbazis;    // database
    QString kiszolgalo;   // host
    int port = 3306;
    QString felhasznalo;
    QString jelszo;
    QString verzio;           // read by the test, stored nowhere
    ProfileOptions options;   // compression, TLS, further servers: stored beside the profile
    QString backupPassphrase; // of encrypted backups, kept in the keyring only
    // The password is in the keyring, which could not be read when the window opened: it stays there.
    bool passwordUnread = false;
    QString profileText() const; // database;host;port;user;password;name; (each field followed by ";")
    ConnectionProfile profile() const;
};

// "Tárhelyek": the connection profiles of the configuration file, written back when it closes.
class Tfrm_Adatbazis : public SonoriaDialog {
public:
    explicit Tfrm_Adatbazis(QWidget* parent = nullptr);

    QTableWidget* grid = nullptr;
    QLineEdit* eMysqlDump = nullptr;
    QWidget* pnlTeljes = nullptr; // the full-backup panel, hidden at first
    QAction *aUj, *aSzerkeszt, *aTorol, *aTeszt, *aBezar;
    QAction *aBackup, *aRestore, *aMySQLDump, *aTeljesMentes, *aEllenorzes;

    QList<ProfileRow>& rows() { return m_rows; }
    int currentIndex() const; // the selected row of the list, -1 when none
    void sortBy(int column);
    void refresh(int select = 0);

    void aUjExecute();
    void aSzerkesztExecute();
    void aTorolExecute();
    void aTesztExecute();
    // The selected profile's database, backed up to file / restored from file (.sql or .zip).
    void backupTo(const QString& file);
    void restoreFrom(const QString& file);
    // Loads the backup into a scratch database beside the selected profile's and says whether every table
    // came back as it was written.
    void verifyFile(const QString& file);
    void runServerDump(const QString& file);
    QProgressBar* progress = nullptr;
    QLabel* notice =
        nullptr; // what the selected profile's user should know: unencrypted, password kept where

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Writes the profiles and the dump tool's path first; stays open when they cannot be written.
    void done(int result) override;

private:
    void load();
    void save();
    ConnectionParams selectedParams() const;
    bool openSelected(Connection& c); // false (with "Hiba: " shown) when the profile does not connect
    void showNotice();
    // The selected profile's backup passphrase: the environment's, else the keyring's, else asked when the
    // profile's backups are encrypted (twice when writing). Empty: none; nullopt: the user cancelled.
    std::optional<QString> backupPassphrase(bool writing);
    // Runs a backup or restore with the progress bar shown and the window taking no second command.
    void withProgress(const std::function<void(const BackupProgress&)>& work);
    QList<ProfileRow> m_rows;
    bool m_keyringRuns = false;
    QString m_keyringWhy;           // why no keyring answers
    QList<SecretKey> m_keptSecrets; // what the keyring holds for the profiles as last written
    bool m_saveFailed = false;      // the last close could not write the profiles
};

// The edit dialog of one profile ("Tárhely"); true when closed with OK (the row is then changed).
// keyringRuns: where its password and backup passphrase can be kept.
bool EditProfile(QWidget* parent, ProfileRow& row, bool keyringRuns = false);

// What the user of a connection should know about its encryption (empty when it is encrypted): the same
// settings the program connects with.
QString UnencryptedNotice(const ConnectionParams& params);

void ShowConnectionProfiles(QWidget* parent);
