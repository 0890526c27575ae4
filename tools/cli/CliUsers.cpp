// sonoria-cli user and protect: the people's server accounts of a protected database.
#include "CliCommon.h"

#include "core/Config.h"
#include "data/Accounts.h"

using namespace Qt::StringLiterals;

namespace {

// These switches are accepted only with "user add". checkUser also uses them to reject right
// switches next to --backup.
const QStringList RightSwitches = {u"--admin"_s,   u"--master-data"_s, u"--no-insert"_s,
                                   u"--no-edit"_s, u"--no-delete"_s,   u"--backup"_s};

// Granted rights are listed in a fixed order. A record with all five flags false prints the
// read-only text instead of an empty list.
QString rightsText(const AccountRights& r) {
    QStringList words;
    if (r.admin) words << u"rendszergazda"_s;
    if (r.master) words << u"törzsadat"_s;
    if (r.ins) words << u"felvitel"_s;
    if (r.edit) words << u"módosítás"_s;
    if (r.del) words << u"törlés"_s;
    return words.isEmpty() ? u"csak olvasás"_s : words.join(u", "_s);
}

// main calls this before it builds connection parameters. A malformed command is therefore
// rejected without asking for a password or contacting the server. The arity table gives how many
// words follow each subcommand. For example, "add orvos" has size 2, minus 1 is 1, which matches;
// "list x" has 1 against 0 and fails.
void checkUser(const CliContext& c) {
    static const QHash<QString, int> arity = {
        {u"add"_s, 1}, {u"passwd"_s, 1}, {u"unlock"_s, 1}, {u"remove"_s, 1}, {u"list"_s, 0}};
    if (c.args.isEmpty() || !arity.contains(c.args.first()))
        throw UsageError(u"Adja meg, mit tegyen: add, passwd, unlock, remove vagy list."_s);
    const QString what = c.args.first();
    if (c.args.size() - 1 != arity.value(what))
        throw UsageError(arity.value(what) == 0
                             ? u"A user list nem vár argumentumot."_s
                             : u"A user %1 után a felhasználó kódja következik, más nem."_s.arg(what));
    // Every subcommand except add refuses the right switches and --name, rather than silently
    // ignoring them.
    if (what != u"add"_s) {
        for (const QString& o : RightSwitches + QStringList{u"--name"_s})
            if (c.has(o)) throw UsageError(u"A(z) %1 kapcsoló csak a user add mellett adható meg."_s.arg(o));
    } else if (c.has(u"--backup"_s)) {
        for (const QString& o : RightSwitches + QStringList{u"--name"_s})
            if (o != u"--backup"_s && c.has(o))
                throw UsageError(
                    u"A --backup mellett nem adható meg: %1 (a mentés fiókja csak olvas)."_s.arg(o));
    } else if (!c.has(u"--name"_s)) {
        throw UsageError(u"A user add-hoz kell a felhasználó neve: --name NÉV."_s);
    }
}

// main has already opened c.db, because the command's target is Database. An unprotected database
// is refused before any subcommand runs.
int RunUser(CliContext& c) {
    Connection& db = *c.db;
    if (!IsProtectedDatabase(db))
        throw DbError(u"A(z) %1 adatbázis még nem személyes fiókokkal védett; előbb futtassa a sonoria-cli "
                      u"protect parancsot."_s.arg(c.params.database));
    QTextStream out(stdout);
    const QString what = c.args.first();
    // "list" has no second word, so value(1) gives an empty login that is never used.
    const QString login = c.args.value(1);
    if (what == u"list"_s) {
        for (const AccountInfo& a : ListAccounts(db)) {
            QString state;
            // The states are checked in priority order. An account that is locked and must also
            // change its password shows only as locked.
            if (!a.hasAccount)
                state = u"nincs fiókja"_s;
            else if (a.locked)
                state = u"zárolva"_s;
            else if (a.mustChangePassword)
                state = u"jelszót kell cserélnie"_s;
            else
                state = u"aktív"_s;
            // Backup accounts show a fixed label. A person without a server account shows no
            // rights at all.
            const QString rights = a.backup       ? u"mentés (csak olvasás)"_s
                                   : a.hasAccount ? rightsText(a.rights)
                                                  : QString();
            // leftJustified pads to 20 characters but does not cut longer values, so long logins
            // or names shift the later columns.
            out << a.login.leftJustified(20) << ' ' << a.name.leftJustified(20) << ' ' << rights << " ("
                << state << ")\n";
        }
        // The rows end with '\n' rather than Qt::endl, so a single flush is needed here.
        out << Qt::flush;
        return 0;
    }
    // This branch must come before the plain add branch, because both match "add".
    if (what == u"add"_s && c.has(u"--backup"_s)) {
        // The new password is obtained before the account is created, so the account is created
        // only after a password has been obtained.
        const QString password = NewPassword(c.err);
        AddBackupAccount(db, login, password);
        out << "A(z) " << login << " mentési fiók elkészült: csak olvashatja az adatbázist." << Qt::endl;
    } else if (what == u"add"_s) {
        // The values are positional: admin, master, ins, edit, del. Insert, edit and delete
        // default to on, and admin and master to off. For example, "--admin --no-delete" gives
        // admin, no master data, insert, edit, and no delete.
        const AccountRights rights{c.has(u"--admin"_s), c.has(u"--master-data"_s), !c.has(u"--no-insert"_s),
                                   !c.has(u"--no-edit"_s), !c.has(u"--no-delete"_s)};
        const QString password = NewPassword(c.err);
        AddAccount(db, login, c.option(u"--name"_s), password, rights);
        out << "A(z) " << login << " felhasználó elkészült (" << rightsText(rights) << ")." << Qt::endl;
    } else if (what == u"passwd"_s) {
        const QString password = NewPassword(c.err);
        SetAccountPassword(db, login, password);
        out << "A(z) " << login << " jelszava megváltozott." << Qt::endl;
    } else if (what == u"unlock"_s) {
        UnlockAccount(db, login);
        out << "A(z) " << login << " fiókja újra használható." << Qt::endl;
    } else if (what == u"remove"_s) {
        RemoveAccount(db, login);
        out << "A(z) " << login << " felhasználó és fiókja törölve." << Qt::endl;
    }
    return 0;
}

// protect takes no positional arguments; the database comes from the connection options.
void checkProtect(const CliContext& c) {
    if (!c.args.isEmpty()) throw UsageError(u"Fölösleges argumentum: %1"_s.arg(c.args.first()));
}

// ProtectDatabase returns the logins it had to lock because they had no password. They are
// reported after the general notice, with the command that sets their password.
int RunProtect(CliContext& c) {
    Connection& db = *c.db;
    const QStringList locked = ProtectDatabase(db);
    QTextStream out(stdout);
    out << "A(z) " << c.params.database
        << " adatbázis mostantól személyes fiókokkal védett. Mindenki a saját kódjával és eddigi jelszavával "
           "lép be először, és akkor új jelszót kell választania (12-64 karakter).\n";
    if (!locked.isEmpty())
        out << "Jelszó nélküli, ezért zárolt fiókok (jelszót a rendszergazda ad: sonoria-cli user passwd "
               "KÓD): "
            << locked.join(u", "_s) << '\n';
    // The shared accounts are queried after the conversion, so the list shows what still reaches
    // the already protected database.
    const QStringList shared = SharedAccounts(db);
    if (!shared.isEmpty())
        out << "Közös fiókok, amelyek még elérik az adatbázist: " << shared.join(u", "_s)
            << ". Azokon a munkaállomásokon, amelyek profilja ilyen fiókot és jelszót tárol, a Tárhelyek "
               "ablakban törölje a profilból a felhasználót és a jelszót, majd vonja vissza a fiók jogait.\n";
    out << "A régebbi programok ezután nem tudnak belépni ebbe az adatbázisba." << Qt::endl;
    return 0;
}

// Options registered with an empty value name are flags and take no value. checkUser is passed as
// the check that main runs before connecting.
CliRegistration userReg(
    {u"user"_s,
     u"user add KÓD --name NÉV [--admin] [--master-data] [--no-insert] [--no-edit] [--no-delete] |\n"
     u"       user add KÓD --backup | user passwd KÓD | user unlock KÓD | user remove KÓD | user list\n"
     u"                                  a védett adatbázis felhasználói és kiszolgálói fiókjaik: új "
     u"felhasználó\n"
     u"                                  (jogai: --admin rendszergazda, --master-data törzsadat-szerkesztés, "
     u"a\n"
     u"                                  --no-... kapcsolók elveszik a felvitelt, a módosítást, a törlést; "
     u"--backup:\n"
     u"                                  csak olvasó fiók az éjszakai mentéshez), új jelszó, a zárolt fiók\n"
     u"                                  feloldása, törlés, lista. Az új jelszót a SONORIA_NEW_PASSWORD "
     u"adja,\n"
     u"                                  különben a program kétszer kéri a terminálon; argumentumként soha.\n"
     u"                                  (pl. sonoria-cli user add orvos --name \"Dr. Kiss\" --host db "
     u"--user admin\n"
     u"                                  --database sonoria)"_s,
     CliTarget::Database,
     {{u"--name"_s, u"NÉV"_s},
      {u"--admin"_s, {}},
      {u"--master-data"_s, {}},
      {u"--no-insert"_s, {}},
      {u"--no-edit"_s, {}},
      {u"--no-delete"_s, {}},
      {u"--backup"_s, {}}},
     &RunUser,
     &checkUser});

// protect has no options of its own; its only option words are the connection options main adds
// for CliTarget::Database.
CliRegistration protectReg(
    {u"protect"_s,
     u"protect                           a régi formájú adatbázist személyes kiszolgálói fiókokra állítja "
     u"át: a "
     u"felhasznalo\n"
     u"                                  tábla minden sora fiókot kap a mostani jelszavával (első belépéskor "
     u"cserélni kell),\n"
     u"                                  a táblából a jelszavak törlődnek. Kiszolgáló-rendszergazdaként kell "
     u"futtatni.\n"
     u"                                  (pl. sonoria-cli protect --host db --user root --database sonoria)"_s,
     CliTarget::Database,
     {},
     &RunProtect,
     &checkProtect});

} // namespace
