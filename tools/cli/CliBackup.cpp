// backup FILE, restore FILE, verify FILE: the profiles window's backup and restore, on the same engines,
// and the proof that a backup restores.
#include "CliCommon.h"

#include "admin/BackupRestore.h"
#include "core/Config.h"
#include "core/Keyring.h"

#include <QElapsedTimer>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
void checkFileArgument(const CliContext& c) {
    if (c.args.size() != 1) throw UsageError(u"Egy fájlt kell megadni."_s);
    // The extension is lower-cased, so .SQL and .Zip are accepted too.
    const QString suffix = QFileInfo(c.args[0]).suffix().toLower();
    if (suffix != u"sql"_s && suffix != u"zip"_s)
        throw UsageError(u"A fájl neve .sql vagy .zip végű legyen: %1"_s.arg(c.args[0]));
}

// The passphrase of the backups of the profile the command connects through, when its backups are encrypted:
// the one kept in the desktop's keyring (the profiles window puts it there).
struct KeptPassphrase {
    bool wanted = false; // the profile's backups are encrypted
    QString passphrase;
    QString problem; // why there is none
};

KeptPassphrase profilePassphrase(const CliContext& c) {
    KeptPassphrase k;
    // Without --profile nothing is wanted, so commands given a host and user directly never look
    // in the keyring.
    if (c.profile.isEmpty()) return k;
    k.wanted = ProfileOptions::read(Config(), c.profile.toInt()).backupEncrypted;
    if (!k.wanted) return k;
    // The saved connection string is decoded and parsed to build the keyring key for this
    // profile's backup passphrase.
    const ConnectionProfile profile =
        ConnectionProfile::parse(DecodeProfile(Config().readBytes(u"Adatbazis"_s, u"ConStr"_s + c.profile)));
    try {
        if (const std::optional<QString> kept =
                LookupSecret(ProfileSecretKey(SecretKind::BackupPassphrase, profile)))
            k.passphrase = *kept;
        else
            k.problem =
                u"A gép kulcstartójában nincs meg a(z) %1. kapcsolat mentéseinek jelszava."_s.arg(c.profile);
    } catch (const KeyringError& e) {
        // A keyring failure is kept as problem text instead of being thrown, so the caller can add
        // it to its own message.
        k.problem = e.message();
    }
    return k;
}

// --passphrase-file, else SONORIA_BACKUP_PASSPHRASE, else the profile's kept one.
QString passphraseFor(const CliContext& c) {
    const QString given = BackupPassphrase(c.option(u"--passphrase-file"_s));
    // A passphrase from the file or the environment wins; otherwise the keyring's is used, and its
    // problem text is dropped here, leaving an empty string when there is none.
    return given.isEmpty() ? profilePassphrase(c).passphrase : given;
}

// One progress line on the terminal, rewritten in place at most a few times a second.
class ProgressLine {
public:
    explicit ProgressLine(CliContext& c) : m_c(c) { m_timer.start(); }
    void show(const QString& text, bool force = false) {
        // Without progress output nothing is written; otherwise an update is skipped if the last
        // one came under 200 ms ago, unless it is forced.
        if (!m_c.progress || (!force && m_shown && m_timer.elapsed() < 200)) return;
        m_timer.restart();
        m_shown = true;
        // \r returns to the start of the line, and padding to the widest text so far covers a
        // longer earlier line: a 20-character text after a 30-character one gets 10 spaces.
        m_c.err << '\r' << text.leftJustified(m_width) << Qt::flush;
        m_width = std::max(m_width, static_cast<int>(text.size()));
    }
    void end() {
        // Blanks the widest line and returns to its start, so the next message begins on a clean
        // line.
        if (m_c.progress && m_shown) m_c.err << '\r' << QString(m_width, u' ') << '\r' << Qt::flush;
        m_shown = false;
    }

private:
    CliContext& m_c;
    QElapsedTimer m_timer;
    bool m_shown = false;
    int m_width = 0;
};

int RunBackup(CliContext& c) {
    ProgressLine line(c);
    BackupProgress progress;
    progress.table = [&](const QString& table, int percent) {
        // Table updates are forced, so every table's percent is written however fast they arrive.
        line.show(u"Mentés: %1% (%2)"_s.arg(percent).arg(table), true);
    };
    progress.stage = [&](const QString& stage) { line.show(stage + u"…"_s, true); };
    try {
        QString passphrase;
        // Read even without --encrypt, because the profile's own setting can require encryption.
        const KeptPassphrase kept = profilePassphrase(c);
        // The profile's setting encrypts as --encrypt does; it is never left for a clear-text file.
        if (c.has(u"--encrypt"_s) || kept.wanted) {
            passphrase = BackupPassphrase(c.option(u"--passphrase-file"_s));
            // The file or environment passphrase takes precedence over the keyring's.
            if (passphrase.isEmpty()) passphrase = kept.passphrase;
            if (passphrase.isEmpty())
                throw BackupError(
                    u"A titkosított mentéshez jelszó kell: adja meg a --passphrase-file kapcsolóval "
                    u"(a tulajdonosa által olvasható fájl első sora), a SONORIA_BACKUP_PASSPHRASE "
                    u"környezeti változóban, vagy a kapcsolat mentési jelszavaként a Tárhelyek ablakban "
                    u"(a gép kulcstartójában)."_s +
                    (kept.problem.isEmpty() ? QString() : u"\n"_s + kept.problem));
        }
        // An empty passphrase here means neither --encrypt nor the profile asked for encryption.
        BackupDatabase(*c.db, c.args[0], progress, nullptr, passphrase);
    } catch (const BackupError& e) {
        // The progress line is wiped first, so the error does not mix with its leftover text.
        line.end();
        c.err << "Hiba: " << e.message() << Qt::endl;
        return 1;
    }
    line.end();
    if (c.progress) c.err << "A mentés elkészült: " << c.args[0] << Qt::endl;
    return 0;
}

int RunRestore(CliContext& c) {
    ProgressLine line(c);
    BackupProgress progress;
    progress.statement = [&](int no, int maximum) {
        // A maximum of 0 means the total is unknown, so only the statement number is shown; these
        // updates are throttled, not forced.
        line.show(maximum > 0 ? u"Visszaállítás: %1 / %2 utasítás"_s.arg(no).arg(maximum)
                              : u"Visszaállítás: %1. utasítás"_s.arg(no));
    };
    progress.stage = [&](const QString& stage) { line.show(stage + u"…"_s, true); };
    // A file of another program runs only when the command line agrees to it beforehand.
    progress.confirmForeign = [&](const QString& question) {
        if (c.has(u"--foreign"_s)) return true;
        line.end();
        QString text = question;
        // Removes as many characters from the end of the question as "Folytatja?" has, then tells
        // the user to add --foreign instead.
        text.chop(QStringLiteral("Folytatja?").size());
        c.err << text << "A futtatásához adja meg a --foreign kapcsolót." << Qt::endl;
        return false;
    };
    try {
        RestoreDatabase(*c.db, c.args[0], progress, passphraseFor(c));
    } catch (const BackupError& e) {
        line.end();
        c.err << "Hiba: " << e.message() << Qt::endl;
        return 1;
    }
    line.end();
    if (c.progress) c.err << "A visszaállítás kész: " << c.args[0] << Qt::endl;
    return 0;
}

int RunVerify(CliContext& c) {
    ProgressLine line(c);
    BackupProgress progress;
    progress.statement = [&](int no, int maximum) {
        line.show(maximum > 0 ? u"Ellenőrzés: %1 / %2 utasítás"_s.arg(no).arg(maximum)
                              : u"Ellenőrzés: %1. utasítás"_s.arg(no));
    };
    // Declared outside the try so the result outlives it; a mismatch is a result, not an
    // exception.
    VerifyResult result;
    try {
        result = VerifyBackup(*c.db, c.args[0], progress, passphraseFor(c));
    } catch (const BackupError& e) {
        line.end();
        c.err << "Hiba: " << e.message() << Qt::endl;
        return 1;
    }
    line.end();
    QTextStream out(stdout);
    // The comparison lines go to stdout before the verdict, so a failed verify still shows them,
    // with the problem on stderr.
    for (const QString& l : result.lines)
        out << l << Qt::endl;
    if (!result.ok) {
        c.err << "Hiba: " << result.problem << Qt::endl;
        return 1;
    }
    out << "A mentés ép: minden tábla egyezik." << Qt::endl;
    return 0;
}

// Built during static initialization like the other registrations; --encrypt and --foreign are
// listed with an empty value name, since they take no value.
CliRegistration backupCommand(
    {u"backup"_s,
     u"backup FÁJL                     adatmentés .sql vagy .zip fájlba, ugyanazzal az "
     u"íróval, mint a Tárhelyek ablak\n"
     u"                                  (pl. sonoria-cli backup --profile 1 "
     u"sonoria-2024-03-05.zip);\n"
     u"                                  --encrypt: AES-256 titkosítású .zip, jelszó a "
     u"--passphrase-file fájlból\n"
     u"                                  vagy a SONORIA_BACKUP_PASSPHRASE változóból, vagy a "
     u"--profile kapcsolatéból a kulcstartóban\n"
     u"                                  (ha a kapcsolat mentései titkosítottak, --encrypt nélkül "
     u"is titkosít)"_s,
     CliTarget::Database,
     {{u"--encrypt"_s, {}}, {u"--passphrase-file"_s, u"FÁJL"_s}},
     &RunBackup,
     &checkFileArgument});
// Only restore accepts --foreign, which confirmForeign checks.
CliRegistration
    restoreCommand({u"restore"_s,
                    u"restore FÁJL                    a backup által írt .sql vagy .zip, vagy a "
                    u"kiszolgáló mentőprogramjának SQL fájlja\n"
                    u"                                  betöltése (pl. sonoria-cli restore --host db "
                    u"--user admin --database sonoria mentes.sql);\n"
                    u"                                  más program fájlja csak --foreign kapcsolóval fut"_s,
                    CliTarget::Database,
                    {{u"--foreign"_s, {}}, {u"--passphrase-file"_s, u"FÁJL"_s}},
                    &RunRestore,
                    &checkFileArgument});
// Verify takes only the passphrase option and shows no stage messages.
CliRegistration verifyCommand(
    {u"verify"_s,
     u"verify FÁJL                     a mentés betöltése egy ideiglenes adatbázisba a kiszolgálón, "
     u"táblánként a sorok\n"
     u"                                  és az ellenőrzőösszeg összevetése; 0: ép, 1: eltér (pl. "
     u"sonoria-cli verify\n"
     u"                                  --profile 1 sonoria-2024-03-05.zip)"_s,
     CliTarget::Database,
     {{u"--passphrase-file"_s, u"FÁJL"_s}},
     &RunVerify,
     &checkFileArgument});
} // namespace
