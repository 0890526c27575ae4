// sonoria-cli audit: the record of who saw and who changed what.
#include "CliCommon.h"

#include "data/Audit.h"

using namespace Qt::StringLiterals;

namespace {

// "2026-03-01" or "2026-03-01 14:30"; the end of a period given as a day takes the whole day.
QDateTime dateOption(const QString& option, const QString& value, bool end) {
    // Full timestamps are tried first, with and without seconds; a day with end set becomes
    // midnight at the start of the following day, while a given time is never shifted.
    const QString v = value.trimmed();
    for (const QString& format : {u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy-MM-dd HH:mm"_s})
        if (const QDateTime t = QDateTime::fromString(v, format); t.isValid()) return t;
    for (const QString& format : {u"yyyy-MM-dd"_s, u"yyyy.MM.dd"_s})
        if (const QDate d = QDate::fromString(v, format); d.isValid())
            return QDateTime(end ? d.addDays(1) : d, QTime(0, 0));
    // The message quotes the value as given, before trimming.
    throw UsageError(
        u"A(z) %1 értéke („%2”) nem dátum; így adja meg: 2026-03-01 vagy 2026-03-01 14:30."_s.arg(option,
                                                                                                  value));
}

int positiveOption(const QString& option, const QString& value) {
    bool ok = false;
    // toInt fails on trailing letters; zero and negatives are refused too, so a key of 0 never
    // reaches a filter.
    const int n = value.trimmed().toInt(&ok);
    if (!ok || n <= 0)
        throw UsageError(u"A(z) %1 értéke („%2”) nem pozitív egész szám."_s.arg(option, value));
    return n;
}

// Validates only: each option is parsed again in RunAudit, so both places must accept the same
// forms.
void checkAudit(const CliContext& c) {
    static const QStringList commands = {u"verify"_s, u"list"_s, u"history"_s, u"repair"_s};
    // Exactly one word, and it must be one of the four commands; extra words are refused.
    if (c.args.size() != 1 || !commands.contains(c.args.first()))
        throw UsageError(u"Adja meg, mit tegyen: verify, list, history vagy repair."_s);
    const QString what = c.args.first();
    const QStringList listOptions = {u"--patient"_s, u"--person"_s, u"--from"_s, u"--to"_s, u"--kind"_s};
    for (const QString& o : listOptions)
        if (c.has(o) && what != u"list"_s)
            throw UsageError(u"A(z) %1 kapcsoló csak az audit list mellett adható meg."_s.arg(o));
    // Comparing two booleans catches both cases: history without --exam, and --exam on any other
    // command.
    if (c.has(u"--exam"_s) != (what == u"history"_s))
        throw UsageError(what == u"history"_s
                             ? u"Az audit history-hoz kell a vizsgálat kulcsa: --exam KULCS."_s
                             : u"Az --exam kapcsoló csak az audit history mellett adható meg."_s);
    if (c.has(u"--patient"_s)) positiveOption(u"--patient"_s, c.option(u"--patient"_s));
    if (c.has(u"--exam"_s)) positiveOption(u"--exam"_s, c.option(u"--exam"_s));
    if (c.has(u"--from"_s)) dateOption(u"--from"_s, c.option(u"--from"_s), false);
    if (c.has(u"--to"_s)) dateOption(u"--to"_s, c.option(u"--to"_s), true);
    // The kind must match an entry of AuditKinds exactly, since the comparison is case-sensitive.
    if (c.has(u"--kind"_s) && !AuditKinds().contains(c.option(u"--kind"_s)))
        throw UsageError(
            u"Ismeretlen fajta: %1 (lehet: %2)."_s.arg(c.option(u"--kind"_s), AuditKinds().join(u", "_s)));
}

QString line(const AuditEntry& e) {
    QStringList parts = {e.time.toString(u"yyyy-MM-dd HH:mm:ss"_s), e.login(),
                         e.workstation.isEmpty() ? u"-"_s : e.workstation, AuditKindName(e.kind)};
    QString what = e.table;
    if (!e.key.isEmpty()) what += u' ' + e.key;
    parts << (what.isEmpty() ? u"-"_s : what);
    parts << (e.patient > 0 ? u"páciens %1"_s.arg(e.patient) : u"-"_s);
    parts << (e.exam > 0 ? u"vizsgálat %1"_s.arg(e.exam) : u"-"_s);
    if (!e.text.isEmpty()) parts << e.text;
    return parts.join(u'\t');
}

int RunAudit(CliContext& c) {
    Connection& db = *c.db;
    QTextStream out(stdout);
    const QString what = c.args.first();
    if (what == u"verify"_s) {
        const AuditCheck check = VerifyAudit(db);
        if (!check.ok) {
            // A broken chain exits with 1, as the usage text promises.
            out << "HIBA: " << check.problem << Qt::endl;
            return 1;
        }
        out << "A napló ép: " << check.records << " bejegyzés, minden lánc hiánytalan." << Qt::endl;
        return 0;
    }
    if (what == u"repair"_s) {
        ReinstallAuditObjects(db);
        // The repair is itself written to the log as an entry naming the audit view.
        RecordAccess(db, {QString::fromUtf16(AuditLogView),
                          u"naplo"_s,
                          {},
                          0,
                          0,
                          u"A napló triggerei és eljárása újra létrehozva."_s});
        out << "A napló triggerei és eljárása a helyükön vannak." << Qt::endl;
        return 0;
    }
    // Checked only after verify and repair, so neither of them is stopped by this test.
    if (!HasAudit(db))
        throw DbError(u"Az adatbázisban nincs napló; futtassa a sonoria-cli upgrade-database parancsot."_s);
    if (what == u"list"_s) {
        AuditFilter f;
        // --patient has already been checked positive, so toInt cannot fail here; absent --person
        // and --kind leave empty strings in the filter.
        if (c.has(u"--patient"_s)) f.patient = c.option(u"--patient"_s).trimmed().toInt();
        f.login = c.option(u"--person"_s);
        f.kind = c.option(u"--kind"_s);
        if (c.has(u"--from"_s)) f.from = dateOption(u"--from"_s, c.option(u"--from"_s), false);
        if (c.has(u"--to"_s)) f.to = dateOption(u"--to"_s, c.option(u"--to"_s), true);
        // Entries print in the order ListAudit returns them.
        for (const AuditEntry& e : ListAudit(db, f))
            out << line(e) << '\n';
        out << Qt::flush;
        return 0;
    }
    // history
    out << ExamHistoryText(db, c.option(u"--exam"_s).trimmed().toInt()) << Qt::flush;
    return 0;
}

// A namespace-scope object, so it is built during static initialization; the option table lists
// every option any subcommand takes, and checkAudit narrows them per subcommand.
CliRegistration reg(
    {u"audit"_s,
     u"audit verify | audit list [--patient KULCS] [--person KÓD] [--from DÁTUM] [--to DÁTUM] [--kind FAJTA] "
     u"|\n"
     u"       audit history --exam KULCS | audit repair\n"
     u"                                  a napló: verify végigjárja a láncot és megnevezi az első hibás\n"
     u"                                  bejegyzést (kilépési kód 1), list soronként egy bejegyzés, a "
     u"legújabb elöl\n"
     u"                                  (idő, felhasználó, gép, fajta, tábla és kulcs, páciens, vizsgálat, "
     u"leírás),\n"
     u"                                  history a vizsgálat minden korábbi szövege és mérése, ki és mikor "
     u"írta;\n"
     u"                                  repair visszateszi a triggereket (pl. visszatöltés után).\n"
     u"                                  (pl. sonoria-cli audit list --patient 12 --from 2026-03-01 --host "
     u"db "
     u"--user admin --database sonoria)"_s,
     CliTarget::Database,
     {{u"--patient"_s, u"KULCS"_s},
      {u"--person"_s, u"KÓD"_s},
      {u"--from"_s, u"DÁTUM"_s},
      {u"--to"_s, u"DÁTUM"_s},
      {u"--kind"_s, u"FAJTA"_s},
      {u"--exam"_s, u"KULCS"_s}},
     &RunAudit,
     &checkAudit});

} // namespace
