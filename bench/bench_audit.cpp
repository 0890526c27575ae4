// The record of changes and reads: saving an examination with the record's triggers beside the same
// save in a database without them, and a patient's records among a busy year's (200 000) through the
// program beside the mariadb client running the same statement.
#include "BenchCommon.h"

#include "data/Audit.h"
#include "data/SchemaSteps.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Scratch {
    QString name;
    explicit Scratch(const QString& prefix) : name(CreateScratchDatabase(prefix)) {}
    ~Scratch() {
        try {
            Connection admin;
            admin.open(BenchParams(QString()));
            admin.exec(u"DROP DATABASE IF EXISTS %1;"_s.arg(name));
        } catch (...) {
        }
    }
};

// One examination saved again and again, as the examination window saves it: one row, all its boxes.
void saveExamination(Connection& db, int exam, int round) {
    QStringList sets;
    for (int i = 1; i <= 20; ++i)
        sets << u"m%1 = '%2'"_s.arg(i, 2, 10, QChar(u'0')).arg(round + i);
    sets << u"szoveg = 'Lelet szövege, %1. változat'"_s.arg(round)
         << u"velemeny = 'Vélemény %1'"_s.arg(round);
    db.exec(u"UPDATE munkalap SET %1 WHERE munkalap = %2;"_s.arg(sets.join(u", "_s)).arg(exam));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (!BenchServerGiven()) return 1;
    try {
        Scratch plain(u"bench_naplo_nelkul"_s), audited(u"bench_naplo"_s);
        Connection a, b;
        a.open(BenchParams(plain.name));
        b.open(BenchParams(audited.name));
        ApplySchemaSteps(a);
        a.exec(u"DROP TABLE naplo;"_s); // the same database, only the record's triggers and table missing
        for (const char* t : {"ugyfel", "munkalap", "munkalap_tetel", "tetel", "szotar", "irsz",
                              "felhasznalo", "beallit", "tulajdonos"})
            for (const char* k : {"uj", "modositas", "torles"})
                a.exec(u"DROP TRIGGER IF EXISTS tr_naplo_%1_%2;"_s.arg(QLatin1StringView(t),
                                                                       QLatin1StringView(k)));
        ApplySchemaSteps(b);
        for (Connection* c : {&a, &b}) {
            c->exec(u"INSERT INTO ugyfel (ugyfel_nev) VALUES ('Mérő Márton');"_s);
            c->exec(u"CALL sp_ujmunkalap(1, 1);"_s);
        }
        constexpr int Saves = 200;
        int round = 0;
        const std::vector<double> save = BestOfEach(5, {[&] {
                                                            for (int i = 0; i < Saves; ++i)
                                                                saveExamination(b, 1, ++round);
                                                        },
                                                        [&] {
                                                            for (int i = 0; i < Saves; ++i)
                                                                saveExamination(a, 1, ++round);
                                                        }});
        PrintFigure(
            u"saving an examination, recorded (%1 saves), peer: the same database without the record"_s.arg(
                Saves),
            save[0], save[1], u"s"_s);

        // A busy year: 200 000 records of 2 000 patients.
        b.exec(u"INSERT INTO naplo (fajta, tabla, kulcs, ugyfel, leiras) SELECT 'megnyitas', 'ugyfel', "
               u"seq % 2000 + 1, seq % 2000 + 1, 'próba' FROM seq_1_to_200000;"_s);
        AuditFilter filter;
        filter.patient = 777;
        qsizetype rows = 0;
        const QString sql = u"SELECT naplo, ido, fiok, gep, fajta, tabla, kulcs, ugyfel, munkalap, regi, uj, "
                            u"leiras FROM naplo WHERE ugyfel = 777 ORDER BY ido DESC, naplo DESC"_s;
        const std::vector<double> list =
            BestOfEach(5, {[&] { rows = ListAudit(b, filter).size(); },
                           [&] {
                               RunClient(BenchParams(audited.name), {u"-e"_s, sql});
                           }});
        PrintFigure(u"audit list --patient among 200 000 records (%1 rows), peer: mariadb -e"_s.arg(rows),
                    list[0] * 1000, list[1] * 1000, u"ms"_s);
        const AuditCheck check = VerifyAudit(b);
        if (!check.ok) throw std::runtime_error(check.problem.toStdString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_audit: %s\n", e.what());
        return 1;
    }
    return 0;
}
