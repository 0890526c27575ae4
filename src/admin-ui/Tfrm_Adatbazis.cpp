/*
 * Keeps the list of database connection profiles that the configuration file's Adatbazis section
 * holds, lets the user add, edit, delete and test them, and runs backup, restore, backup check and
 * a server dump on the selected profile. load reads ConStr1 to ConStr100 with their options into
 * m_rows, taking passwords and backup passphrases from the keyring where the options say so. The
 * grid is rebuilt from m_rows by refresh after each change. Closing goes through done, which calls
 * save: secrets go to the keyring, the file is rewritten, and keyring entries no longer used are
 * removed. m_keptSecrets records the keys read or stored, so save removes only those.
 */
#include "Tfrm_Adatbazis.h"

#include "admin/BackupRestore.h"
#include "core/Config.h"
#include "core/Errors.h"
#include "core/Keyring.h"
#include "core/TextRoutines.h"
#include "db/QueryHelpers.h"
#include "ui/BrowseList.h"
#include "ui/BusyGuard.h"
#include "ui/Conventions.h"
#include "ui/LengthLimit.h"
#include "ui/Messages.h"
#include "ui/ProfileOptionsFields.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// The configuration section that holds the ConStr keys and, through ProfileOptions, each profile's
// options.
const QString Section = u"Adatbazis"_s;
// Heading order matches the column numbers in cell and the six width shares in resizeEvent.
const QStringList Titles{u"Megjelenített név"_s, u"Adatbázis / tárhely"_s,
                         u"Kiszolgáló"_s,        u"Port"_s,
                         u"Felhasználó"_s,       u"Verzió"_s};

// Column 3 is the port turned into text, and every column from 5 up gives the version, so the six
// titles map to the six fields.
QString cell(const ProfileRow& r, int column) {
    switch (column) {
    case 0:
        return r.adatbazisnev;
    case 1:
        return r.adatbazis;
    case 2:
        return r.kiszolgalo;
    case 3:
        return QString::number(r.port);
    case 4:
        return r.felhasznalo;
    default:
        return r.verzio;
    }
}

// Adding the action to the owner is what makes its shortcut work, even for actions shown only in
// the backup menu; the window context lets the key work anywhere in that window.
QAction* makeAction(QWidget* owner, const QString& caption, const QKeySequence& key = {}) {
    auto* a = new QAction(caption, owner);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(a);
    return a;
}
} // namespace

QString ProfileRow::profileText() const {
    return QStringList{adatbazis, kiszolgalo, QString::number(port), felhasznalo, jelszo, adatbazisnev, {}}
        .join(u';');
}

// The profile is parsed from the same text that gets stored, so the keyring keys, the test and the
// notes all use what the file will hold.
ConnectionProfile ProfileRow::profile() const {
    return ConnectionProfile::parse(profileText());
}

// There are four outcomes. Verified TLS gives an empty string, which means no note. TLS without
// verification gives an interception warning, which is not shown in red because it does not start
// with "Figyelem". Without TLS, a red warning names the first non-loopback server. If every
// address is loopback, a plain note says the data stays on this machine.
QString UnencryptedNotice(const ConnectionParams& p) {
    if (p.tls.enabled)
        return p.tls.verify
                   ? QString()
                   : u"A kapcsolat titkosított, de a program nem ellenőrzi a kiszolgáló tanúsítványát: "
                     u"egy közbeékelődő gép elolvashatja az adatokat."_s;
    for (const ServerAddress& a : p.servers())
        if (!IsLoopbackHost(a.host))
            return u"Figyelem: a kapcsolat titkosítatlan! A jelszó és a betegek adatai olvashatóan mennek át "
                   u"a "
                   u"hálózaton a(z) %1 kiszolgálóig. Kapcsolja be a titkosított kapcsolatot (TLS)."_s.arg(
                       a.text());
    return u"A kapcsolat titkosítatlan (TLS nélkül); a kiszolgáló ezen a gépen van, az adatok nem mennek át "
           u"a "
           u"hálózaton."_s;
}

namespace {
// A note that warns ("Figyelem: …") stands out in red.
void SetNote(QLabel* label, const QString& text) {
    // Empty text hides the label, so the notes take no room when nothing applies.
    label->setText(text);
    label->setStyleSheet(text.startsWith(u"Figyelem"_s) ? u"color: #a00000;"_s : QString());
    label->setVisible(!text.isEmpty());
}

// What the stored profile cannot carry is refused while the editor is open: a ";" would shift the
// fields after it, and a letter the stored form lacks would lose every profile when the window closes.
void CheckProfile(const ProfileRow& r) {
    for (const QString& field : {r.adatbazisnev, r.adatbazis, r.kiszolgalo, r.felhasznalo, r.jelszo})
        if (field.contains(u';'))
            throw FormatError(u"A kapcsolat adataiban nem szerepelhet „;” karakter: ez választja el őket "
                              u"a beállítófájlban."_s);
    // The port editor's validator accepts 0, so this is where 0 is refused.
    if (r.port < 1 || r.port > 65535) throw FormatError(u"A port 1 és 65535 közötti egész szám legyen."_s);
    // The encoded result is thrown away; the call only raises its error now, while the editor is
    // open, instead of in save.
    EncodeProfile(r.profileText());
}
} // namespace

// Builds the actions, the toolbar, the hidden full-backup panel, the grid, the notice and the
// progress bar, and wires their handlers. load comes last, so the grid and eMysqlDump already
// exist when the rows and the dump path arrive.
Tfrm_Adatbazis::Tfrm_Adatbazis(QWidget* parent)
    : SonoriaDialog(u"frm_Adatbazis"_s, Placement::Bounds, parent) {
    setWindowTitle(u"Tárhelyek"_s);
    setSizeGripEnabled(true);
    resize(720, 380);

    aUj = makeAction(this, u"Új"_s, Qt::Key_Insert);
    aSzerkeszt = makeAction(this, u"Szerkeszt"_s, Qt::Key_F2);
    aTorol = makeAction(this, u"Töröl"_s, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    aTeszt = makeAction(this, u"Teszt"_s, QKeySequence(Qt::CTRL | Qt::Key_T));
    aBezar = makeAction(this, u"Bezár"_s);
    aBackup = makeAction(this, u"Biztonsági mentés készítés"_s, Qt::Key_F3);
    aRestore = makeAction(this, u"Visszaállítás mentésből"_s, Qt::Key_F4);
    aMySQLDump = makeAction(this, u"Teljes biztonsági mentés készítés"_s, Qt::Key_F6);
    // Made without makeAction, so it has no shortcut and is not added to the window; it is
    // triggered only through the panel's button.
    aTeljesMentes = new QAction(u"Teljes mentés futtatása"_s, this);
    aEllenorzes = makeAction(this, u"Ellenőrzés"_s, Qt::Key_F7);
    connect(aUj, &QAction::triggered, this, [this] { RunGuarded([this] { aUjExecute(); }); });
    connect(aSzerkeszt, &QAction::triggered, this, [this] { RunGuarded([this] { aSzerkesztExecute(); }); });
    connect(aTorol, &QAction::triggered, this, [this] { RunGuarded([this] { aTorolExecute(); }); });
    connect(aTeszt, &QAction::triggered, this, [this] { RunGuarded([this] { aTesztExecute(); }); });
    // reject ends in done, so closing with Bezár or Esc also saves the profiles.
    connect(aBezar, &QAction::triggered, this, &QDialog::reject);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({aUj, aSzerkeszt, aTorol});
    bar->addSeparator();
    bar->addAction(aTeszt);
    bar->addSeparator();
    auto* backupMenu = new QMenu(this);
    backupMenu->addActions({aBackup, aRestore, aEllenorzes, aMySQLDump});
    auto* backupButton = new QToolButton(this);
    backupButton->setText(u"Mentés"_s);
    backupButton->setMenu(backupMenu);
    backupButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(backupButton);
    bar->addSeparator();
    bar->addAction(aBezar);

    // The full-backup panel across the top.
    pnlTeljes = new QWidget(this);
    auto* heading = new QLabel(u"<b>Biztonsági mentés készítés</b>"_s, pnlTeljes);
    auto* closePanel = new QToolButton(pnlTeljes);
    closePanel->setText(u"×"_s);
    connect(closePanel, &QToolButton::clicked, pnlTeljes, &QWidget::hide);
    eMysqlDump = new QLineEdit(pnlTeljes);
    EnterColouring(eMysqlDump);
    auto* browse = new QToolButton(pnlTeljes);
    browse->setText(u"…"_s);
    browse->setObjectName(u"browseDump"_s);
    auto* run = new QPushButton(aTeljesMentes->text(), pnlTeljes);
    connect(run, &QPushButton::clicked, aTeljesMentes, &QAction::trigger);
    auto* panelLayout = new QVBoxLayout(pnlTeljes);
    auto* top = new QHBoxLayout;
    top->addWidget(heading, 1);
    top->addWidget(closePanel);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(eMysqlDump, 1);
    pathRow->addWidget(browse);
    pathRow->addWidget(run);
    panelLayout->addLayout(top);
    panelLayout->addWidget(new QLabel(u"MySQLDump.exe program helye"_s, pnlTeljes));
    panelLayout->addLayout(pathRow);
    pnlTeljes->hide();
    // The menu entry only shows or hides the panel; the dump itself runs from the panel's button.
    connect(aMySQLDump, &QAction::triggered, pnlTeljes,
            [this] { pnlTeljes->setVisible(!pnlTeljes->isVisible()); });

    grid = new QTableWidget(0, Titles.size(), this);
    grid->setHorizontalHeaderLabels(Titles);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *sep1 = new QAction(this), *sep2 = new QAction(this);
    sep1->setSeparator(true);
    sep2->setSeparator(true);
    grid->addActions({aUj, aSzerkeszt, aTorol, sep1, aTeszt, sep2, aBezar});
    connect(grid, &QTableWidget::cellDoubleClicked, this,
            [this] { RunGuarded([this] { aSzerkesztExecute(); }); });
    // A header click re-sorts m_rows itself, not only the view, so the row order is also the order
    // save writes.
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &Tfrm_Adatbazis::sortBy);

    progress = new QProgressBar(this);
    progress->setVisible(false);
    notice = new QLabel(this);
    notice->setObjectName(u"notice"_s);
    notice->setWordWrap(true);
    notice->setVisible(false);
    // Each change of the selected row recomputes the notes for that profile.
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { showNotice(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(pnlTeljes);
    layout->addWidget(grid, 1);
    layout->addWidget(notice);
    layout->addWidget(progress);

    const QString sqlFilter = u"SQL file (*.sql);;Tömörített SQL file (*.zip)"_s;
    connect(aBackup, &QAction::triggered, this, [this, sqlFilter] {
        const int i = currentIndex();
        if (i < 0) return;
        // An encrypted backup is a .zip file.
        const bool zip = m_rows[i].options.backupEncrypted;
        QString name = ProposedBackupName(m_rows[i].adatbazis);
        // Replaces the last three characters with "zip", so a proposed "x.sql" becomes "x.zip".
        if (zip) name = name.chopped(3) + u"zip"_s;
        QFileDialog dialog(this, u"Biztonsági mentés készítés"_s, name,
                           zip ? u"Titkosított, tömörített SQL file (*.zip)"_s : sqlFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(zip ? u"zip"_s : u"sql"_s);
        if (dialog.exec() == QDialog::Accepted)
            RunGuarded([&] { backupTo(dialog.selectedFiles().value(0)); });
    });
    connect(aRestore, &QAction::triggered, this, [this, sqlFilter] {
        // Restore and check need a selected profile before a file is chosen, because both connect
        // through that profile.
        if (currentIndex() < 0) return;
        QFileDialog dialog(this, u"Adatbázis visszaállítás"_s, {}, sqlFilter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(u"sql"_s);
        if (dialog.exec() == QDialog::Accepted)
            RunGuarded([&] { restoreFrom(dialog.selectedFiles().value(0)); });
    });
    connect(aEllenorzes, &QAction::triggered, this, [this, sqlFilter] {
        if (currentIndex() < 0) return;
        QFileDialog dialog(this, u"Mentés ellenőrzése"_s, {}, sqlFilter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(u"sql"_s);
        if (dialog.exec() == QDialog::Accepted)
            RunGuarded([&] { verifyFile(dialog.selectedFiles().value(0)); });
    });
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, u"MySQLDump.exe program helye"_s, eMysqlDump->text(),
                                         u"mysqldump, mariadb-dump (mysqldump mariadb-dump mysqldump.exe)"_s);
        if (!path.isEmpty()) eMysqlDump->setText(path);
    });
    connect(aTeljesMentes, &QAction::triggered, this, [this] {
        const int i = currentIndex();
        if (i < 0) return;
        // The server dump always writes a plain .sql file, whatever the profile's backup
        // encryption is.
        QFileDialog dialog(this, u"Teljes biztonsági mentés készítés"_s,
                           ProposedBackupName(m_rows[i].adatbazis), u"SQL file (*.sql)"_s);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(u"sql"_s);
        if (dialog.exec() == QDialog::Accepted)
            RunGuarded([&] { runServerDump(dialog.selectedFiles().value(0)); });
    });

    setFontSize(9);
    load();
}

// An empty decoded text skips that slot, so gaps in the numbering close up. Profiles stored as
// ConStr1 and ConStr3 become rows 0 and 1, and save then writes them back as ConStr1 and ConStr2.
void Tfrm_Adatbazis::load() {
    // Asked once per load; the answer gates every keyring call here, in save, in showNotice and in
    // the editor.
    m_keyringRuns = KeyringRuns(&m_keyringWhy);
    for (int n = 1; n <= 100; ++n) {
        const QString text = DecodeProfile(Config().readBytes(Section, u"ConStr%1"_s.arg(n)));
        if (text.isEmpty()) continue;
        ProfileRow r;
        r.adatbazis = SeparatedPiece(u";", text, 1);
        r.kiszolgalo = SeparatedPiece(u";", text, 2);
        r.port = TextToInt(SeparatedPiece(u";", text, 3));
        r.felhasznalo = SeparatedPiece(u";", text, 4);
        r.jelszo = SeparatedPiece(u";", text, 5);
        r.adatbazisnev = SeparatedPiece(u";", text, 6);
        r.options = ProfileOptions::read(Config(), n);
        // What the keyring keeps for the profile. Only a secret read here may later be removed from it.
        const ConnectionProfile profile = r.profile();
        // passwordUnread stays true unless a lookup returns without error, found or not. A missing
        // or failing keyring therefore leaves it set, so save keeps the keyring flag and the
        // notice says the password stays there.
        if (r.options.passwordInKeyring && r.jelszo.isEmpty()) {
            r.passwordUnread = true;
            if (m_keyringRuns) try {
                    const SecretKey key = ProfileSecretKey(SecretKind::DatabasePassword, profile);
                    const std::optional<QString> kept = LookupSecret(key);
                    r.passwordUnread = false;
                    if (kept) {
                        r.jelszo = *kept;
                        m_keptSecrets << key;
                    }
                } catch (const KeyringError&) {
                }
        }
        // Any keyring error leaves the passphrase empty; backupPassphrase() then asks the user for
        // it at backup or restore time.
        if (r.options.backupEncrypted && m_keyringRuns) try {
                const SecretKey key = ProfileSecretKey(SecretKind::BackupPassphrase, profile);
                if (const std::optional<QString> kept = LookupSecret(key)) {
                    r.backupPassphrase = *kept;
                    m_keptSecrets << key;
                }
            } catch (const KeyringError&) {
            }
        m_rows << r;
    }
    eMysqlDump->setText(IniReadText(u"frm_Adatbazis"_s, u"MysqlDump"_s, {}));
    // Sorting by display name also runs refresh, which fills the grid and selects the first row.
    sortBy(0);
}

void Tfrm_Adatbazis::save() {
    IniWriteText(u"frm_Adatbazis"_s, u"MysqlDump"_s, eMysqlDump->text());
    // Encode every profile first, so a profile that cannot be stored loses nothing of the file. Secrets go
    // to the keyring before the file changes: a keyring that refuses leaves the file as it was.
    QList<QByteArray> encoded;
    QList<ProfileOptions> options;
    QList<SecretKey> kept;
    for (const ProfileRow& r : m_rows) {
        // stored is what goes into the file, while r keeps the password, so the open window's row
        // is unchanged.
        ProfileRow stored = r;
        const ConnectionProfile profile = r.profile();
        // The flag is cleared and set again only by the branches below. A typed password with a
        // keyring moves to the keyring. An empty password whose keyring read failed keeps the
        // flag. Otherwise the flag stays false.
        stored.options.passwordInKeyring = false;
        if (r.felhasznalo.isEmpty()) {
            stored.jelszo.clear(); // each person signs in himself: the profile holds no password
        } else if (!r.jelszo.isEmpty() && m_keyringRuns) {
            const SecretKey key = ProfileSecretKey(SecretKind::DatabasePassword, profile);
            StoreSecret(key, ProfileSecretLabel(SecretKind::DatabasePassword, profile), r.jelszo);
            kept << key;
            stored.jelszo.clear();
            stored.options.passwordInKeyring = true;
        } else if (r.jelszo.isEmpty() && r.passwordUnread) {
            stored.options.passwordInKeyring = true; // still in the keyring, untouched
        }
        // Without a keyring the password stays in the file as older versions keep it (the window warns).
        if (r.options.backupEncrypted && !r.backupPassphrase.isEmpty() && m_keyringRuns) {
            const SecretKey key = ProfileSecretKey(SecretKind::BackupPassphrase, profile);
            StoreSecret(key, ProfileSecretLabel(SecretKind::BackupPassphrase, profile), r.backupPassphrase);
            kept << key;
        }
        // EncodeProfile can throw here as well; for edited rows CheckProfile has already tried the
        // same encoding.
        encoded << EncodeProfile(stored.profileText());
        options << stored.options;
    }
    QStringList keys;
    // Every key of slots 1 to 100 is removed before writing, so a shorter list leaves no old
    // profile in the higher slots.
    for (int n = 1; n <= 100; ++n)
        keys << u"ConStr%1"_s.arg(n) << ProfileOptions::keys(n);
    Config().removeKeys(Section, keys);
    // Slots are numbered from 1 in the grid's current order, including any sorting.
    for (int i = 0; i < encoded.size(); ++i) {
        Config().writeBytes(Section, u"ConStr%1"_s.arg(i + 1), encoded[i]);
        options[i].write(Config(), i + 1);
    }
    // The secrets of profiles removed or moved to another server, user or database go from the keyring too.
    for (const SecretKey& old : std::as_const(m_keptSecrets))
        if (!kept.contains(old)) try {
                RemoveSecret(old);
            } catch (const KeyringError&) {
                // A secret that stays behind in the keyring is no loss of data; the file is written.
            }
    // From now on m_keptSecrets holds exactly the keys of this save, so the next save compares
    // against them.
    m_keptSecrets = kept;
}

void Tfrm_Adatbazis::done(int result) {
    // The profiles are written before the window goes: a file that cannot be written keeps the window open
    // with every change, so nothing typed is lost without a word. Asked again, the user may leave without
    // them.
    try {
        save();
    } catch (const SonoriaError& e) {
        const QString text = u"A tárhelyek nem menthetők a beállítófájlba:\n"_s + e.message();
        // On the first failure the error is shown and the window stays open. Once m_saveFailed is
        // set, a later failing close asks instead whether to discard the changes.
        if (!m_saveFailed) {
            m_saveFailed = true;
            ErrorBox(text + u"\n\nAz ablak nyitva marad a változásokkal."_s, this);
            return;
        }
        if (!ConfirmBox(text + u"\n\nBezárja az ablakot a változások elvetésével?"_s, u"Megerősítés"_s, this))
            return;
    }
    SonoriaDialog::done(result);
}

// Gives -1 when nothing is selected or the row lies outside m_rows; each action treats -1 as no
// selection and does nothing.
int Tfrm_Adatbazis::currentIndex() const {
    const int row = grid->currentRow();
    return row >= 0 && row < m_rows.size() ? row : -1;
}

// Every item is rebuilt from m_rows. select is clamped: with three rows, deleting index 2 calls
// refresh(2), which selects row 1. With no rows nothing is selected and the notice is cleared.
void Tfrm_Adatbazis::refresh(int select) {
    grid->setRowCount(static_cast<int>(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r)
        for (int c = 0; c < Titles.size(); ++c) {
            auto* item = new QTableWidgetItem(cell(m_rows[r], c));
            // Column 0 is highlighted by default; sortBy repaints afterwards so that the sort
            // column is highlighted instead.
            if (c == 0) item->setBackground(HighlightColour);
            if (c == 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, c, item);
        }
    if (!m_rows.isEmpty()) grid->selectRow(std::clamp(select, 0, static_cast<int>(m_rows.size()) - 1));
    showNotice();
}

// Collects up to four lines for the selected profile: the TLS state, a password kept in the file,
// a keyring that could not be read, and an encrypted backup whose passphrase is not stored.
void Tfrm_Adatbazis::showNotice() {
    const int i = currentIndex();
    QStringList lines;
    if (i >= 0) {
        const ProfileRow& r = m_rows[i];
        try {
            ProfileOptions o = r.options;
            o.passwordInKeyring = false; // the notice needs no password
            lines << UnencryptedNotice(ConnectionParams::fromProfile(r.profile(), o));
        } catch (const SonoriaError&) {
            // a port that is no number: the test of the profile says so
        }
        // A password is kept in the file only when there is a user, a password and no keyring,
        // which matches save.
        if (!r.felhasznalo.isEmpty() && !r.jelszo.isEmpty() && !m_keyringRuns)
            lines
                << u"Figyelem: ezen a gépen nem fut kulcstartó, ezért a kapcsolat jelszava a beállítófájlban "
                   u"marad (kódolva, csak a felhasználó olvashatja)."_s;
        if (r.passwordUnread)
            lines
                << u"A kapcsolat jelszava a gép kulcstartójában van, de az most nem olvasható; ott marad."_s;
        if (r.options.backupEncrypted && r.backupPassphrase.isEmpty())
            lines << u"A mentések titkosítottak, a jelszavukat a program nem tárolja: mentéskor és "
                     u"visszaállításkor kéri."_s;
    }
    // UnencryptedNotice gives an empty line for verified TLS; dropping empty lines keeps blank
    // lines out of the join.
    lines.removeAll(QString());
    // The warnings first, so that the colour of the first line tells.
    std::stable_partition(lines.begin(), lines.end(),
                          [](const QString& l) { return l.startsWith(u"Figyelem"_s); });
    SetNote(notice, lines.join(u'\n'));
}

// The port sorts numerically, so 10 comes after 2. The other columns compare with one Hungarian
// collator that is built once. stable_sort keeps the earlier order of equal keys. The cells of the
// sort column are then highlighted.
void Tfrm_Adatbazis::sortBy(int column) {
    std::stable_sort(m_rows.begin(), m_rows.end(), [column](const ProfileRow& a, const ProfileRow& b) {
        if (column == 3) return a.port < b.port;
        static const QCollator hungarian(QLocale(QLocale::Hungarian, QLocale::Hungary));
        return hungarian.compare(cell(a, column), cell(b, column)) < 0;
    });
    refresh(0);
    // This has to follow refresh(0), because refresh replaces every item and would drop the
    // highlight.
    for (int c = 0; c < Titles.size(); ++c)
        for (int r = 0; r < grid->rowCount(); ++r)
            grid->item(r, c)->setBackground(c == column ? QBrush(HighlightColour) : QBrush());
}

void Tfrm_Adatbazis::resizeEvent(QResizeEvent* event) {
    SonoriaDialog::resizeEvent(event);
    // The six shares add up to 1.0, one per column; 44 and truncation are passed as they stand.
    ApplyWidthShares(grid, {0.30, 0.15, 0.15, 0.10, 0.15, 0.15}, 44, WidthRounding::Truncate);
}

void Tfrm_Adatbazis::aUjExecute() {
    ProfileRow r;
    if (!EditProfile(this, r, m_keyringRuns)) return;
    // The new row is appended and selected; it is not sorted into place until the next header
    // click.
    m_rows << r;
    refresh(static_cast<int>(m_rows.size()) - 1);
}

void Tfrm_Adatbazis::aSzerkesztExecute() {
    const int i = currentIndex();
    if (i < 0) return;
    // The editor works on a copy, so m_rows changes only if OK passes every check.
    ProfileRow r = m_rows[i];
    if (!EditProfile(this, r, m_keyringRuns)) return;
    m_rows[i] = r;
    refresh(i);
}

void Tfrm_Adatbazis::aTorolExecute() {
    const int i = currentIndex();
    if (i < 0 || !ConfirmBox(u"Valóban töröljem az adatbázist a listából?"_s, u"Megerősítés"_s, this)) return;
    m_rows.removeAt(i);
    refresh(i);
}

// The same settings the program connects with: an older profile of a server off this machine talks TLS.
ConnectionParams Tfrm_Adatbazis::selectedParams() const {
    // Requires a selected row; every caller checks currentIndex() first, since -1 would index
    // outside m_rows.
    const ProfileRow& r = m_rows[currentIndex()];
    return ConnectionParams::fromProfile(r.profile(), r.options);
}

// The value BackupPassphrase() returns comes first, then the profile's stored passphrase. An
// unencrypted profile gets an empty string. Only an encrypted profile with neither value asks the
// user: once for reading, twice for writing. Cancel gives nullopt, and the callers then stop; a
// mismatch or an empty entry throws.
std::optional<QString> Tfrm_Adatbazis::backupPassphrase(bool writing) {
    const ProfileRow& r = m_rows[currentIndex()];
    QString passphrase = BackupPassphrase();
    if (passphrase.isEmpty()) passphrase = r.backupPassphrase;
    if (!passphrase.isEmpty() || !r.options.backupEncrypted) return passphrase;
    bool ok = false;
    passphrase = QInputDialog::getText(this, u"Titkosított mentés"_s, u"A mentés jelszava:"_s,
                                       QLineEdit::Password, {}, &ok);
    if (!ok) return std::nullopt;
    if (writing) {
        const QString again = QInputDialog::getText(this, u"Titkosított mentés"_s, u"A jelszó még egyszer:"_s,
                                                    QLineEdit::Password, {}, &ok);
        if (!ok) return std::nullopt;
        if (again != passphrase) throw FormatError(u"A két jelszó nem egyezik; a mentés nem készült el."_s);
    }
    if (passphrase.isEmpty()) throw FormatError(u"A titkosított mentéshez jelszó kell."_s);
    return passphrase;
}

// A failed connection becomes a message box and false, so callers simply return.
bool Tfrm_Adatbazis::openSelected(Connection& c) {
    try {
        c.open(selectedParams());
        return true;
    } catch (const SonoriaError& e) {
        ErrorBox(u"Hiba: "_s + e.message(), this);
        return false;
    }
}

// The bar starts as 0 to 100 for table percentages, and statement events switch the maximum to the
// statement count. Hide's destructor resets and hides the bar even when work throws. Each event
// calls BusyGuard::pump between steps.
void Tfrm_Adatbazis::withProgress(const std::function<void(const BackupProgress&)>& work) {
    BusyGuard busy(this);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setVisible(true);
    struct Hide {
        QProgressBar* bar;
        ~Hide() {
            bar->setValue(0);
            bar->setVisible(false);
        }
    } hide{progress};
    BackupProgress events;
    events.table = [this](const QString&, int percent) {
        progress->setValue(percent);
        BusyGuard::pump();
    };
    events.statement = [this](int statementNo, int maximum) {
        // With a zero maximum the range would be 0 to 0, which QProgressBar shows as a busy
        // indicator rather than a value.
        progress->setMaximum(std::max(1, maximum));
        progress->setValue(statementNo);
        BusyGuard::pump();
    };
    events.stage = [](const QString&) { BusyGuard::pump(); };
    work(events);
}

void Tfrm_Adatbazis::backupTo(const QString& file) {
    if (currentIndex() < 0) return;
    // The passphrase is asked for before connecting, twice because this writes; a cancelled prompt
    // leaves without opening a connection.
    const std::optional<QString> passphrase = backupPassphrase(true);
    Connection db;
    if (!passphrase || !openSelected(db)) return;
    // No message follows a backup that succeeded.
    withProgress(
        [&](const BackupProgress& events) { BackupDatabase(db, file, events, nullptr, *passphrase); });
}

void Tfrm_Adatbazis::restoreFrom(const QString& file) {
    const int i = currentIndex();
    // The restore question comes before the passphrase and the connection, so answering no leaves
    // everything untouched.
    if (i < 0 ||
        !ConfirmBox(RestoreQuestion(m_rows[i].kiszolgalo, m_rows[i].adatbazis), u"Megerősítés"_s, this))
        return;
    const std::optional<QString> passphrase = backupPassphrase(false);
    Connection db;
    if (!passphrase || !openSelected(db)) return;
    withProgress([&](const BackupProgress& events) {
        // Only restore adds confirmForeign to the shared events, so only a restore asks about a
        // file made by another program.
        BackupProgress restoreEvents = events;
        // A file of another program says what it will do, and runs only when the user agrees.
        restoreEvents.confirmForeign = [this](const QString& question) {
            return ConfirmBox(question, u"Megerősítés"_s, this);
        };
        RestoreDatabase(db, file, restoreEvents, *passphrase);
    });
}

void Tfrm_Adatbazis::verifyFile(const QString& file) {
    if (currentIndex() < 0) return;
    const std::optional<QString> passphrase = backupPassphrase(false);
    Connection db;
    if (!passphrase || !openSelected(db)) return;
    VerifyResult result;
    withProgress([&](const BackupProgress& events) { result = VerifyBackup(db, file, events, *passphrase); });
    const QString details = result.lines.join(u"\n"_s);
    // The result lines are shown either way; after a failure they follow the problem only when
    // there are any.
    if (result.ok)
        InfoBox(u"A mentés ép: minden tábla úgy töltődött vissza, ahogy a mentésbe került.\n\n"_s + details,
                this);
    else
        ErrorBox(result.problem + (details.isEmpty() ? QString() : u"\n\n"_s + details), this);
}

// There is no progress bar here, and BusyGuard covers only the dump, so the message box comes
// after the guard has ended.
void Tfrm_Adatbazis::runServerDump(const QString& file) {
    if (currentIndex() < 0) return;
    ServerDumpResult result;
    {
        BusyGuard busy(this);
        result = RunServerDump(eMysqlDump->text(), selectedParams(), file);
    }
    if (result.ok)
        InfoBox(u"A teljes mentés elkészült: "_s + file, this);
    else
        ErrorBox(u"A teljes mentés nem sikerült.\n"_s + result.errorText, this);
}

void Tfrm_Adatbazis::aTesztExecute() {
    const int i = currentIndex();
    if (i < 0) return;
    Connection test;
    if (!openSelected(test)) return;
    // A database without the version table reaches the general error report from here.
    const QString version = SelectText(test, u"SELECT MAX(verzio) FROM verzio;"_s, {});
    // verzio is not part of profileText, so the version shown in column 5 lasts only until the
    // window closes.
    if (!version.isEmpty()) m_rows[i].verzio = version;
    test.close();
    refresh(i);
    InfoBox(u"Kapcsolat vizsgálata sikeres"_s, this);
}

// The boxes are copied into edited only when OK passes every check; row changes only when the
// dialog is accepted, and the function then returns true.
bool EditProfile(QWidget* parent, ProfileRow& row, bool keyringRuns) {
    SonoriaDialog dialog(u"frm_Adatbazis_Szerkeszt"_s, SonoriaDialog::Placement::Position, parent);
    dialog.setWindowTitle(u"Tárhely"_s);
    auto* name = new QLineEdit(row.adatbazisnev, &dialog);
    auto* database = new QLineEdit(row.adatbazis, &dialog);
    auto* host = new QLineEdit(row.kiszolgalo, &dialog);
    auto* port = new QLineEdit(QString::number(row.port), &dialog);
    auto* user = new QLineEdit(row.felhasznalo, &dialog);
    auto* password = new QLineEdit(row.jelszo, &dialog);
    for (QLineEdit* e : {name, database, host, user, password})
        SetLengthLimit(e, 50);
    // The validator admits 0 to 65535; CheckProfile then refuses 0 when OK is pressed.
    port->setValidator(new QIntValidator(0, 65535, port));
    password->setEchoMode(QLineEdit::Password);
    auto* show = new QToolButton(&dialog);
    show->setText(u"Mutat"_s);
    show->setToolTip(u"Jelszó mutatása"_s);
    show->setFocusPolicy(Qt::NoFocus);
    QObject::connect(show, &QToolButton::clicked, &dialog, [password] {
        password->setEchoMode(password->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                          : QLineEdit::Password);
        password->setFocus();
    });
    // The backup: encrypted .zip files, their passphrase kept in the keyring (twice typed, so that a slip of
    // the finger does not lock the practice out of its backups).
    auto* encrypt = new QCheckBox(u"Titkosítás"_s, &dialog);
    encrypt->setObjectName(u"backupEncrypt"_s);
    encrypt->setToolTip(u"A mentés titkosított (AES-256) .zip fájl; jelszó nélkül nem nyitható meg."_s);
    encrypt->setChecked(row.options.backupEncrypted);
    auto* passphrase = new QLineEdit(row.backupPassphrase, &dialog);
    passphrase->setObjectName(u"backupPassphrase"_s);
    auto* passphrase2 = new QLineEdit(row.backupPassphrase, &dialog);
    passphrase2->setObjectName(u"backupPassphrase2"_s);
    for (QLineEdit* e : {passphrase, passphrase2}) {
        e->setEchoMode(QLineEdit::Password);
        SetLengthLimit(e, 200);
    }
    auto* backupNote = new QLabel(&dialog);
    backupNote->setObjectName(u"backupNote"_s);
    backupNote->setWordWrap(true);
    if (!keyringRuns)
        backupNote->setText(u"Ezen a gépen nem fut kulcstartó: a mentések jelszavát a program nem tárolja, "
                            u"mentéskor és visszaállításkor kéri."_s);
    // Both passphrase boxes are enabled only with a keyring and encryption on; without a keyring
    // the passphrase is asked for at each backup instead.
    const auto enablePassphrase = [=] {
        for (QLineEdit* e : {passphrase, passphrase2})
            e->setEnabled(keyringRuns && encrypt->isChecked());
    };
    enablePassphrase();
    QObject::connect(encrypt, &QCheckBox::toggled, &dialog, enablePassphrase);
    // Where the password goes, and whether the connection is encrypted, as the boxes change.
    auto* passwordNote = new QLabel(&dialog);
    passwordNote->setObjectName(u"passwordNote"_s);
    passwordNote->setWordWrap(true);
    auto* tlsNote = new QLabel(&dialog);
    tlsNote->setObjectName(u"tlsNote"_s);
    tlsNote->setWordWrap(true);
    // edited starts as a copy of row, so fields the form does not show, such as verzio and
    // passwordUnread, survive the edit.
    ProfileRow edited = row;
    // fields is still null when the OK handler is made. It is set before the dialog runs, and the
    // handler reaches it by reference.
    ProfileOptionsFields* fields = nullptr;
    const auto [ok, cancel] = MakeOkCancel(&dialog, false, [&] {
        if (SaveOrTell(&dialog, [&] {
                edited.adatbazisnev = name->text();
                edited.adatbazis = database->text();
                edited.kiszolgalo = host->text();
                edited.port = TextToInt(port->text());
                edited.felhasznalo = user->text();
                edited.jelszo = password->text();
                CheckProfile(edited);
                // A further server that is not host[:port] is told with the focus on its box.
                try {
                    edited.options = fields->options();
                } catch (const FormatError&) {
                    fields->fallbackHosts->setFocus();
                    throw;
                }
                // The keyring flag is carried over from the original row; save decides it again
                // from the password and the keyring.
                edited.options.passwordInKeyring = row.options.passwordInKeyring;
                edited.options.backupEncrypted = encrypt->isChecked();
                // Turning encryption off drops the passphrase, so save stores none for this
                // profile.
                edited.backupPassphrase = encrypt->isChecked() ? passphrase->text() : QString();
                // The two passphrase checks apply only with a keyring, since without one the boxes
                // are disabled and nothing is stored.
                if (encrypt->isChecked() && keyringRuns) {
                    if (passphrase->text() != passphrase2->text()) {
                        passphrase2->setFocus();
                        throw FormatError(u"A mentés két jelszava nem egyezik."_s);
                    }
                    if (passphrase->text().size() < 8) {
                        passphrase->setFocus();
                        throw FormatError(u"A mentés jelszava legalább 8 karakter legyen."_s);
                    }
                }
            }))
            dialog.accept();
    });
    auto* form = new QFormLayout;
    form->addRow(u"Megjelenített név"_s, name);
    form->addRow(u"Adatbázis / tárhely"_s, database);
    form->addRow(u"Kiszolgáló"_s, host);
    form->addRow(u"Port"_s, port);
    form->addRow(u"Felhasználó"_s, user);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password, 1);
    passwordRow->addWidget(show);
    form->addRow(u"Jelszó"_s, passwordRow);
    form->addRow(QString(), passwordNote);
    fields = new ProfileOptionsFields(form, &dialog, row.options);
    fields->followHost(host, false); // the profile's compression is its own
    form->addRow(QString(), tlsNote);
    form->addRow(u"Mentés"_s, encrypt);
    form->addRow(u"Mentés jelszava"_s, passphrase);
    form->addRow(u"Jelszó még egyszer"_s, passphrase2);
    form->addRow(QString(), backupNote);
    backupNote->setVisible(!keyringRuns);
    // Recomputes both notes on every change. A port or further server that cannot be parsed leaves
    // tlsText empty, which hides the TLS note until the input is valid.
    const auto updateNotes = [=] {
        QString where;
        if (!user->text().isEmpty() && !password->text().isEmpty())
            where = keyringRuns
                        ? u"A jelszót a program a gép kulcstartójában tárolja, nem a beállítófájlban."_s
                        : u"Figyelem: ezen a gépen nem fut kulcstartó, ezért a jelszó a beállítófájlba "
                          u"kerül (kódolva, csak a felhasználó olvashatja)."_s;
        SetNote(passwordNote, where);
        QString tlsText;
        try {
            ConnectionProfile p;
            p.host = host->text();
            p.port = port->text();
            tlsText = UnencryptedNotice(ConnectionParams::fromProfile(p, fields->options()));
        } catch (const SonoriaError&) {
            // a port or a further server that is not valid: OK says so
        }
        SetNote(tlsNote, tlsText);
    };
    for (QLineEdit* e : {host, port, user, password, fields->fallbackHosts})
        QObject::connect(e, &QLineEdit::textChanged, &dialog, updateNotes);
    for (QCheckBox* c : {fields->tls, fields->verify})
        QObject::connect(c, &QCheckBox::toggled, &dialog, updateNotes);
    updateNotes();
    // The tab chain continues from the password box through the option fields, the backup boxes
    // and the buttons.
    QList<QWidget*> chain = fields->focusChain();
    chain << encrypt << passphrase << passphrase2 << ok << cancel;
    QWidget* previous = password;
    for (QWidget* w : chain) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addLayout(buttons);
    EnterColouring({name, database, host, port, user, password, passphrase, passphrase2});
    EnterAsTab(&dialog, ok);
    dialog.setFontSize(9);
    // The notes come and go as the boxes change: the dialog takes the size they need.
    for (QLabel* note : {passwordNote, tlsNote, backupNote})
        note->setMinimumWidth(360);
    // A fixed size constraint makes the dialog grow and shrink with the notes as they appear and
    // disappear.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (dialog.exec() != QDialog::Accepted) return false;
    row = edited;
    return true;
}

// A modal window: the profiles are saved as it closes, through done.
void ShowConnectionProfiles(QWidget* parent) {
    Tfrm_Adatbazis window(parent);
    window.exec();
}
