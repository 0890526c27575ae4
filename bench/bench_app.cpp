// Main window benchmark over the patients and examinations of the database (offscreen): start to the
// first painted screen of patients, one search keystroke to the first painted screen of its result,
// switching to the examinations tab, the program's resident memory with the patient list open, and the
// longest time the window does not answer while the server takes 5 s over the list's statement. Each
// beside the server's own client (mariadb --batch --compress, its output thrown away) running the same
// statement, whole or limited to the first screen, in the same run; the rows are named by the size of
// the tables (100k patients, 300k examinations, ...).
//
// Connection: SONORIA_TEST_HOST, _PORT, _USER, _PASSWORD; the database SONORIA_TEST_DATABASE. Without
// a database a scratch one is made with the schema and generated rows, dropped at the end.
// Output: name<TAB>ours<TAB>peer<TAB>unit lines on standard output.
#include "BenchCommon.h"
#include "app/Tfrm_Main.h"
#include "core/Codec.h"
#include "core/Config.h"
#include "db/QueryHelpers.h"
#include "ui/Application.h"
#include "ui/BrowseList.h"

#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
using Clock = std::chrono::steady_clock;

struct Measure {
    double ms = 0;
    double peakMiB = 0;
};

// The server's client running one SELECT: wall time and peak resident memory. The statement goes in the
// connection's code page (latin2), as the program sends it, so that its search finds the same rows.
Measure peer(const ConnectionParams& p, const QString& select, const QString& output = {}) {
    std::vector<QByteArray> argv = ClientArguments(p);
    for (const char* option : {"--batch", "--compress", "--default-character-set=latin2"})
        argv.push_back(option);
    argv.push_back(p.database.toUtf8());
    argv.push_back("-e");
    argv.push_back(EncodeOrThrow(Codec::latin2(), select));
    const ChildRun run = RunChild(argv, p.password, {}, output);
    return {run.seconds * 1000, run.peakRssMiB};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double residentMiB() {
    QFile f(u"/proc/self/status"_s);
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Lets the window lay itself out and paint what changed.
void paint(QWidget* w) {
    QCoreApplication::processEvents();
    w->repaint();
    QCoreApplication::processEvents();
}

// Runs the event loop until the list has its first screen in (and the cursor placed), then paints.
void paintFirstScreen(QWidget* w, BrowseList* list) {
    while (list->isLoading() || list->model()->rowCount() == 0) {
        if (!list->isLoading() && list->model()->rowCount() == 0) break; // an empty result
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    paint(w);
}

// Waits until the list is counted, so that the next measure starts on a quiet window.
void settle(BrowseList* list) {
    while (list->isLoading() || (list->isOpen() && !list->countKnown()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
}

QString scale(qint64 n) {
    if (n >= 1000000 && n % 1000000 == 0) return QString::number(n / 1000000) + u'm';
    if (n >= 1000) return QString::number(n / 1000) + u'k';
    return QString::number(n);
}

QString makeDatabase() {
    const QString name = CreateScratchDatabase(u"bench_app"_s);
    Connection db;
    db.open(BenchParams(name));
    db.exec(u"INSERT INTO ugyfel (ugyfel_nev, taj, telefon, emil, cim_irsz, cim_varos, cim_cim, dat_utolso, "
            u"dat_figyelmeztet, szuldatum) "
            u"SELECT CONCAT('Páciens Árvíztűrő ', seq), LPAD(seq, 9, '0'), CONCAT('+36 1 ', seq), "
            u"CONCAT('p', seq, '@example.org'), '6720', 'Szeged', CONCAT('Fő utca ', seq MOD 200), "
            u"DATE_ADD('2020-01-01', INTERVAL seq MOD 2500 DAY), "
            u"IF(seq MOD 7 = 0, DATE_ADD(CURDATE(), INTERVAL CAST(seq MOD 30 AS SIGNED) - 15 DAY), NULL), "
            u"'1970.01.01' "
            u"FROM seq_1_to_100000;"_s);
    db.exec(u"INSERT INTO munkalap (ev, sorszam, mlaptipus, cim, ugyfel, datum, statusz, panaszok, ar_ossz, "
            u"storno) "
            u"SELECT 2020 + seq MOD 7, seq, 1 + seq MOD 4, 'Ultrahang vizsgálat', 1 + seq MOD 100000, "
            u"DATE_ADD(CONCAT(2020 + seq MOD 7, '-01-01'), INTERVAL seq MOD 360 DAY), 1, "
            u"CONCAT('Panasz ', seq), 18000, 'N' FROM seq_1_to_300000;"_s);
    return name;
}
} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SonoriaApplication app(argc, argv);
    InstallHungarian(app);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!BenchServerGiven()) return 2;
    QString database = qEnvironmentVariable("SONORIA_TEST_DATABASE");
    const bool scratch = database.isEmpty();
    if (scratch) database = makeDatabase();
    const ConnectionParams p = BenchParams(database);
    qint64 patients = 0, exams = 0;
    {
        Connection db;
        db.open(p);
        patients = SelectText(db, u"SELECT COUNT(*) FROM ugyfel;"_s, u"0"_s).toLongLong();
        exams = SelectText(db, u"SELECT COUNT(*) FROM munkalap;"_s, u"0"_s).toLongLong();
    }

    QTemporaryDir dir;
    QFile ini(dir.filePath(u"Sonoria.ini"_s));
    ini.open(QIODevice::WriteOnly);
    ini.close();
    SetConfigLocation(dir.path());
    Config().writeBytes(
        u"Adatbazis"_s, u"ConStr1"_s,
        EncodeProfile(
            QStringList{p.database, p.host, QString::number(p.port), p.user, p.password, u"Bench"_s}.join(
                u';')));

    // One keystroke more narrows the list; accented letters, so the peer's search shows its code page.
    const QString first = scratch ? u"Árvíztűrő 1"_s : u"Kovács"_s;
    const QString search = scratch ? u"Árvíztűrő 12"_s : u"Kovács É"_s;
    std::vector<double> start, keystroke, tab;
    double memory = 0, freeze = 0;
    QString patientSql, patientFirstSql, searchSql, examSql;
    qsizetype searchRows = 0;
    for (int run = 0; run < 3; ++run) {
        auto t0 = Clock::now();
        auto w = std::make_unique<Tfrm_Main>();
        w->show();
        paintFirstScreen(w.get(), w->QryU);
        start.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        settle(w->QryU);
        patientSql = w->QryU->sql();
        patientFirstSql = w->QryU->firstPartSql();
        memory = std::max(memory, residentMiB());

        w->Edit1->setText(first);
        paintFirstScreen(w.get(), w->QryU);
        settle(w->QryU);
        t0 = Clock::now();
        w->Edit1->setText(search);
        paintFirstScreen(w.get(), w->QryU);
        keystroke.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        settle(w->QryU);
        searchSql = w->QryU->sql();
        searchRows = w->QryU->rowCount();
        w->Edit1->clear();
        paintFirstScreen(w.get(), w->QryU);
        settle(w->QryU);

        t0 = Clock::now();
        w->TabControl1->setCurrentIndex(1);
        paintFirstScreen(w.get(), w->QryMLap);
        tab.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        settle(w->QryMLap);
        examSql = w->QryMLap->sql();

        if (run == 0) {
            // The server takes 5 s over the list's statement (another session keeps a table of it
            // locked for 5 s): the longest gap between the ticks of a 10 ms timer of the window,
            // from the request until its first rows are in.
            w->TabControl1->setCurrentIndex(0);
            settle(w->QryU);
            QTimer tick;
            auto last = Clock::now();
            double longest = 0;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const auto now = Clock::now();
                longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
            });
            Connection locker;
            locker.open(p);
            locker.exec(u"LOCK TABLES munkalap WRITE;"_s);
            QTimer::singleShot(5000, [&locker] { locker.exec(u"UNLOCK TABLES;"_s); });
            tick.start(10);
            last = Clock::now();
            w->aFrissit->trigger();
            while (w->QryU->isLoading())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            tick.stop();
            freeze = longest;
            settle(w->QryU);
        }
        w->close();
    }
    // The peer's search finds the rows the window found (a header line, then one line per row).
    {
        QTemporaryFile found;
        found.open();
        peer(p, searchSql, found.fileName());
        const qsizetype lines = found.readAll().count('\n');
        if (searchRows == 0 || lines != searchRows + 1) {
            fprintf(stderr, "the client's search found %lld rows, the window %lld\n",
                    static_cast<long long>(lines - 1), static_cast<long long>(searchRows));
            return 1;
        }
    }
    std::vector<double> peerFloor, peerFull, peerSearch, peerTab, peerMemory;
    for (int run = 0; run < 3; ++run) {
        peerFloor.push_back(peer(p, patientFirstSql).ms);
        const Measure m = peer(p, patientSql);
        peerFull.push_back(m.ms);
        peerMemory.push_back(m.peakMiB);
        peerSearch.push_back(peer(p, searchSql).ms);
        peerTab.push_back(peer(p, examSql).ms);
    }
    const QString ps = scale(patients), es = scale(exams);
    printf("main_first_screen_%s_vs_floor\t%.1f\t%.1f\tms\n", qPrintable(ps), median(start),
           median(peerFloor));
    printf("main_first_screen_%s_vs_full\t%.1f\t%.1f\tms\n", qPrintable(ps), median(start), median(peerFull));
    printf("main_search_keystroke_%s\t%.1f\t%.1f\tms\n", qPrintable(ps), median(keystroke),
           median(peerSearch));
    printf("main_tab_to_examinations_%s\t%.1f\t%.1f\tms\n", qPrintable(es), median(tab), median(peerTab));
    printf("main_resident_memory_%s\t%.1f\t%.1f\tMiB\n", qPrintable(ps), memory, median(peerMemory));
    printf("main_freeze_ms\t%.1f\t%.1f\tms\n", freeze, 100.0);
    fflush(stdout);
    if (scratch) {
        Connection admin;
        admin.open(BenchParams({}));
        admin.exec(u"DROP DATABASE %1;"_s.arg(database));
    }
    return 0;
}
