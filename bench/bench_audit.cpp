// The record of changes and reads: saving an examination with the record's triggers beside the same
// save in a database without them, once as the user waits for it (the examination window, headless: a
// box changed, OK pressed by key, until the window has closed and the main window's examination list
// shows the row again) and once as its statements alone (at the test server's flushing and at the
// server's default, durable one); the patient list's start in both, and a patient's records among a
// busy year's (200 000) through the program beside the mariadb client running the same statement.
#include "BenchCommon.h"

#include "core/Config.h"
#include "exams/ExamRoutines.h"
#include "exams/Tfrm_Munkalap.h"
#include "ui/Application.h"
#include "ui/BrowseList.h"

#include "data/Audit.h"
#include "data/Examinations.h"
#include "data/Patients.h"
#include "data/SchemaSteps.h"
#include "db/QueryHelpers.h"
#include "db/RowEditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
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

// One examination saved as the examination window saves it: the row read into the editor, the boxes
// the user changed written as one UPDATE of those columns, then the examination marked finished.
void saveExamination(Connection& db, int exam, int round) {
    RowEditor row(db, u"munkalap"_s, u"munkalap"_s);
    if (!row.load(exam)) throw std::runtime_error("the examination is missing");
    for (int i = 1; i <= 20; ++i)
        row.setText(u"m%1"_s.arg(i, 2, 10, QChar(u'0')), QString::number(round + i));
    row.setText(u"szoveg"_s, u"Lelet szövege, %1. változat"_s.arg(round));
    row.setText(u"velemeny"_s, u"Vélemény %1"_s.arg(round));
    row.post();
    FinishExamination(db, exam);
}

// The patient list as the main window starts it: its first part and the count beside it.
void startPatientList(Connection& db) {
    QString sql = PatientListLines().join(u'\n');
    sql.chop(1);
    db.query(sql + u" LIMIT 64;"_s);
    db.query(u"SELECT COUNT(*) FROM ("_s + sql + u") x;"_s);
}

// A key pressed and let go on a widget, as the keyboard sends it.
void key(QWidget* target, int code, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// One save as the user waits for it, in seconds: the examination opened from the list (not timed), a
// letter typed at the end of the complaint, Tab along the window's focus chain to OK and Space on it;
// timed from that key until the window has closed (the row saved and the examination finished) and
// the examination list, read again as the main window reads it after the window, shows its rows.
struct WindowSave {
    double closed = 0; // seconds from OK until the window has closed
    double listed = 0; // ... and until the list shows its rows again
};

WindowSave saveInWindow(Connection& db, BrowseList& list, int exam, int round) {
    QElapsedTimer clock;
    bool pressed = false;
    QTimer::singleShot(0, [&] {
        QWidget* w = nullptr;
        while (!(w = QApplication::activeModalWidget()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        auto* window = static_cast<Tfrm_Munkalap*>(w);
        window->activateWindow();
        QCoreApplication::processEvents();
        window->ePanasz->setFocus(Qt::TabFocusReason);
        key(window->ePanasz, Qt::Key_End);
        key(window->ePanasz, Qt::Key_A + round % 26, QString(QChar(u'a' + round % 26)));
        for (int i = 0; i < 80 && window->focusWidget() != window->btnOK; ++i)
            key(window->focusWidget(), Qt::Key_Tab);
        if (window->focusWidget() != window->btnOK) {
            std::fprintf(stderr, "bench_audit: the focus chain does not reach OK\n");
            window->btnMegsem->click();
            return;
        }
        pressed = true;
        clock.start();
        key(window->btnOK, Qt::Key_Space, u" "_s);
    });
    if (OpenExamination(nullptr, db, {}, exam, -1, 1) != exam || !pressed)
        throw std::runtime_error("the examination window did not save");
    WindowSave times;
    times.closed = clock.nsecsElapsed() / 1e9;
    list.reread();
    while (list.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    times.listed = clock.nsecsElapsed() / 1e9;
    return times;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The headless platform says so about every window it shows; nothing else is kept from the output.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.contains(u"propagateSizeHints"_s)) previous(type, context, text);
    });
    SonoriaApplication app(argc, argv);
    InstallHungarian(app);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!BenchServerGiven()) return 1;
    // The window keeps its place in a configuration file of its own here.
    QTemporaryDir configDir;
    QFile(configDir.filePath(u"Sonoria.ini"_s)).open(QIODevice::WriteOnly);
    SetConfigLocation(configDir.path());
    try {
        Scratch plain(u"bench_naplo_nelkul"_s), audited(u"bench_naplo"_s);
        Connection a, b;
        a.open(BenchParams(plain.name));
        b.open(BenchParams(audited.name));
        ApplySchemaSteps(a);
        // The same database, only the record missing: its triggers, routines and tables.
        for (const char* t : {"ugyfel", "munkalap", "munkalap_tetel", "tetel", "szotar", "irsz",
                              "felhasznalo", "beallit", "tulajdonos"})
            for (const char* k : {"uj", "modositas", "torles"})
                a.exec(u"DROP TRIGGER IF EXISTS tr_naplo_%1_%2;"_s.arg(QLatin1StringView(t),
                                                                       QLatin1StringView(k)));
        for (const char* r :
             {"PROCEDURE sp_naplo", "PROCEDURE sp_naplo_munkalap", "FUNCTION fn_naplo_triggerek"})
            a.exec(u"DROP %1;"_s.arg(QLatin1StringView(r)));
        a.exec(u"DROP TABLE naplo, naplo_lanc;"_s);
        ApplySchemaSteps(b);
        for (Connection* c : {&a, &b}) {
            c->exec(
                u"INSERT INTO ugyfel (ugyfel_nev) SELECT CONCAT('Mérő Márton ', seq) FROM seq_1_to_2000;"_s);
            c->exec(u"CALL sp_ujmunkalap(1, 1);"_s);
        }
        {
            // The examination list of the main window, open on each database as it is beside the window.
            QTableView gridA, gridB;
            const QStringList examList = {u"SELECT * FROM vw_munkalap"_s, u"WHERE munkalap > 0"_s,
                                          u"ORDER BY 1;"_s};
            BrowseList listA(a, &gridA, examList), listB(b, &gridB, examList);
            for (BrowseList* l : {&listA, &listB}) {
                l->setKeyColumn(u"munkalap"_s);
                l->open();
                while (l->isLoading())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
            }
            // Taking turns, so that a load from elsewhere on the machine hits both alike.
            constexpr int Rounds = 60;
            std::vector<double> recordedClosed, withoutClosed, recordedListed, withoutListed;
            for (int i = 0; i < Rounds; ++i) {
                const WindowSave r = saveInWindow(b, listB, 1, i), w = saveInWindow(a, listA, 1, i);
                recordedClosed.push_back(r.closed);
                recordedListed.push_back(r.listed);
                withoutClosed.push_back(w.closed);
                withoutListed.push_back(w.listed);
            }
            PrintFigure(
                u"saving an examination in its window, OK by key until the window has closed, recorded "
                u"(median of %1), peer: the same without the record"_s.arg(Rounds),
                median(recordedClosed) * 1000, median(withoutClosed) * 1000, u"ms"_s);
            PrintFigure(u"saving an examination in its window, OK by key until closed and listed again, "
                        u"recorded (median of %1), peer: the same without the record"_s.arg(Rounds),
                        median(recordedListed) * 1000, median(withoutListed) * 1000, u"ms"_s);
            const QString typed = SelectText(b, u"SELECT panaszok FROM munkalap WHERE munkalap = 1;"_s, {});
            if (typed.size() != Rounds ||
                SelectInt(b, u"SELECT statusz FROM munkalap WHERE munkalap = 1;"_s, 0) != 1)
                throw std::runtime_error("the window did not save what was typed");
        }
        constexpr int Saves = 200;
        int round = 0;
        const auto saves = [&](Connection& db) {
            return [&] {
                for (int i = 0; i < Saves; ++i)
                    saveExamination(db, 1, ++round);
            };
        };
        // As the test server runs (the log written at each commit, flushed to disk once a second), then
        // as MariaDB runs by default and a practice's server should: flushed to disk at every commit.
        const int flush = SelectInt(a, u"SELECT @@GLOBAL.innodb_flush_log_at_trx_commit;"_s, 1);
        for (const int setting : {flush, 1}) {
            a.exec(u"SET GLOBAL innodb_flush_log_at_trx_commit = %1;"_s.arg(setting));
            const std::vector<double> save = BestOfEach(5, {saves(b), saves(a)});
            PrintFigure(u"saving an examination as the window does, recorded (%1 saves, "
                        u"innodb_flush_log_at_trx_commit=%2), peer: the same without the record"_s.arg(Saves)
                            .arg(setting),
                        save[0], save[1], u"s"_s);
        }
        a.exec(u"SET GLOBAL innodb_flush_log_at_trx_commit = %1;"_s.arg(flush));
        const std::vector<double> start =
            BestOfEach(20, {[&] { startPatientList(b); }, [&] { startPatientList(a); }});
        PrintFigure(
            u"the patient list's start (2 000 patients), recorded, peer: the same without the record"_s,
            start[0] * 1000, start[1] * 1000, u"ms"_s);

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
