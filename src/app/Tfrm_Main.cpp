/*
 * The program's main window: it picks a connection profile, connects and signs the user in, then
 * shows two browse lists, the patient list and the examination list, with the examination list
 * split by year tabs. The constructor builds the actions first, then the widgets, then runs
 * start-up. Any start-up step can abandon the start. That disables every action but close and
 * leaves a repeating timer to close the window from the event loop. Rights read at start-up enable
 * the gated actions, and for personal accounts an idle timer locks the session; a failed unlock
 * logs out and reruns start-up. Most actions call function members of the shared routines object,
 * each tested before the call, and the search box, tab controls and header clicks rebuild the
 * shown list's filter or order.
 */
#include "Tfrm_Main.h"

#include "MainRoutines.h"
#include "Settings.h"
#include "Startup.h"
#include "core/Config.h"
#include "core/Dates.h"
#include "core/Errors.h"
#include "core/SqlText.h"
#include "core/TextRoutines.h"
#include "data/Accounts.h"
#include "data/Audit.h"
#include "data/Examinations.h"
#include "data/Patients.h"
#include "db/QueryHelpers.h"
#include "export-ui/ExportDialogs.h"
#include "ui/BrowseList.h"
#include "ui/Conventions.h"
#include "ui/Icons.h"
#include "ui/Messages.h"
#include "ui/PrintDialogs.h"
#include "ui/SonoriaDialog.h"
#include "users/Login.h"
#include "users/UserAdmin.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// One routines object for the whole program, built on the first call as a function-local static.
// Every call site in this window tests a member for being set before calling it, so an empty
// member simply makes its action do nothing.
MainRoutines& Routines() {
    static MainRoutines routines;
    return routines;
}

namespace {
// Opened through the desktop's default handler by the help, web and mail actions built in
// buildActions.
const QString HelpAddress = u"https://www.sonoria.hu/sugo"_s;
const QString WebAddress = u"https://www.sonoria.hu"_s;
const QString MailAddress = u"mailto:support@sonoria.hu?subject=Sonoria%20program"_s;

// Columns the search box matches in the patient list, separated by semicolons for LikeFilter.
// Address and date columns are converted to one character set, and the dates are formatted as
// year.month.day, so typed text is matched against them as text.
const QString PatientSearchColumns = u"ugyfel_nev;emil;telefon;szuldatum;CONVERT(irszvaroscim USING latin2);"
                                     u"CONVERT(DATE_FORMAT(dat_utolso,'%Y.%m.%d') USING latin2);"
                                     u"CONVERT(DATE_FORMAT(dat_figyelmeztet,'%Y.%m.%d') USING latin2)"_s;
// The same for the examination list: the sheet number and date are turned into latin2 text so they
// can be matched like the other text columns.
const QString ExamSearchColumns =
    u"CONVERT(munkalap USING latin2);mlaptipus_nev;CONVERT(DATE_FORMAT(datum,'%Y.%m.%d') USING latin2);"
    u"ugyfel_nev;telefon;szoveg;velemeny;panaszok"_s;
// The choices askExaminationType offers, comma separated; the chosen index plus one is the type
// passed to the examination routine.
const QString ExaminationTypes = u"Általános,Pajzsmirigy,Nyaki erek,Alsó végtagi erek"_s;

// One width share per grid column, in the order buildWindow sets the columns: nine for the patient
// grid, seven for the examination grid, each list adding up to 1.0.
const QList<double> PatientShares{0.20, 0.05, 0.10, 0.10, 0.10, 0.20, 0.10, 0.10, 0.05};
const QList<double> ExamShares{0.10, 0.20, 0.10, 0.20, 0.10, 0.20, 0.10};

// Every key, click, wheel turn or mouse move anywhere in the program restarts the idle lock's timer.
class IdleWatch : public QObject {
public:
    // Keeps a reference to the window's idle timer; the filter itself is a child of the window.
    IdleWatch(QTimer& timer, QObject* parent) : QObject(parent), m_timer(timer) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // Only a running timer is restarted. When applyRights or logout has stopped it, input
            // never starts it again. start() without an argument keeps the interval applyRights
            // last gave it.
            if (m_timer.isActive()) m_timer.start();
            break;
        default:
            break;
        }
        // The event is never consumed here; the filter only watches it.
        return QObject::eventFilter(watched, event);
    }

private:
    QTimer& m_timer;
};

// A null value reads as the given fallback. Callers pass -1 where "no row" must be told apart, and
// 0 for the examination keys.
int keyOf(const Value& v, int nullValue) {
    return v.isNull() ? nullValue : v.toInt();
}

// The keys the window's actions name reach them whichever of its widgets has the focus. Before a key
// becomes a shortcut, the widget with the focus may claim it for itself: on Linux a line edit claims the
// keys of its own editing, Ctrl+E (end of line) among them, and the search box has the focus most of the
// time. Pop-up menus and the windows the main window opens keep their own keys.
class WindowKeysFirst : public QObject {
public:
    // Installed on the whole application so that every widget's key events pass through it;
    // parented to the window so it goes away with it.
    explicit WindowKeysFirst(QWidget* window) : QObject(window), m_window(window) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only ShortcutOverride events of widgets inside this window are handled. Pop-up menus and
        // other top-level windows have a different window() and fall through untouched.
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != m_window)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is dropped so that a key pressed on the numeric keypad, Insert for
        // example, matches the same shortcut as the main key.
        const QKeySequence pressed(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(key->key())));
        // Only enabled actions count: a disabled action's key is left to the focused widget, as it
        // would be without this filter.
        for (const QAction* a : m_window->actions())
            if (a->isEnabled() && a->shortcuts().contains(pressed)) {
                // Returning true keeps the focused widget from seeing the override, so it cannot
                // accept the key as its own.
                event->ignore(); // not claimed: the shortcut takes the key
                return true;
            }
        return false;
    }

private:
    QWidget* m_window;
};
} // namespace

Tfrm_Main::Tfrm_Main(QWidget* parent) : QMainWindow(parent) {
    setObjectName(u"Tfrm_Main"_s);
    setWindowTitle(ApplicationTitle());
    // The logo is drawn at 64 pixels for the window icon.
    setWindowIcon(QIcon(LogoPixmap(64)));
    // Files written by the export dialogs and pages handed to the mail program go into the record.
    SetExportRecorder([main = QPointer<Tfrm_Main>(this)](const QString& kind, const QString& file) {
        if (main && main->db().isOpen()) RecordAccess(main->db(), {kind, {}, {}, 0, 0, file});
    });
    // While start-up is abandoned this timer calls close() from the event loop once a second,
    // instead of closing from inside start-up, which runs in the constructor.
    m_closeTimer.setInterval(1000);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        // m_abandoned is tested on each tick: after a later successful start-up, such as one run
        // after logout, a tick left running does nothing.
        if (m_abandoned) close();
    });
    // A single timeout per idle period. lockIdle restarts the timer after a successful unlock, and
    // IdleWatch restarts it on input only while it runs.
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] { lockIdle(); });
    qApp->installEventFilter(new IdleWatch(m_idleTimer, this));
    // The actions must exist before WindowKeysFirst reads them and buildWindow places them;
    // start-up comes last because it applies rights to the actions and opens the lists buildWindow
    // made.
    buildActions();
    new WindowKeysFirst(this);
    buildWindow();
    startUp();
}

void Tfrm_Main::lockIdle() {
    // Returns at once while the lock is already up, for shared accounts, and when there is no open
    // connection to unlock against.
    if (m_lockShown || !Beall.personalAccount || !mySQLDatabase1.isOpen()) return;
    m_lockShown = true;
    // Whatever is open (a half-typed examination too) stays open under the lock, unchanged.
    const bool unlocked = RunUnlock(mySQLDatabase1.params(), Beall.userName, this);
    m_lockShown = false;
    if (unlocked)
        m_idleTimer.start();
    else
        QTimer::singleShot(0, this, [this] { aKijelentkezes->trigger(); });
}

Tfrm_Main::~Tfrm_Main() = default;

// ---- start-up ----

void Tfrm_Main::AbandonStartup() {
    // Sets the flag first: the close timer, showEvent, setVisible and the list handlers all test
    // it.
    m_abandoned = true;
    m_closeTimer.start();
    // The window is about to close; nothing in it works on a database any more.
    for (QAction* a : actions())
        if (a != aBezar) a->setEnabled(false);
}

bool Tfrm_Main::chooseProfile() {
    // The previous choice is cleared so that a rerun after logout starts fresh. With no stored
    // profiles the function returns true with an empty profile, which startUp takes as the cue for
    // the first-connection dialog.
    Beall.profile.clear();
    Beall.profileOptions = {};
    const QList<ProfileEntry> stored = StartupProfiles(Config());
    bool chosen = true;
    if (!stored.isEmpty()) {
        QStringList entries, profiles;
        QList<ProfileOptions> options;
        for (const ProfileEntry& e : stored) {
            entries << e.entry;
            profiles << e.profile;
            options << e.options;
        }
        // Returns an index into the parallel lists built above, or a negative number when the user
        // cancels.
        const int i = ChooseDatabase(entries, profiles, options, u"Sonoria adatbázis választás"_s, this);
        if (i < 0) {
            chosen = false;
        } else {
            Beall.profile = profiles[i];
            Beall.profileOptions = options[i];
        }
    }
    // The bounds are applied when the window first shows (placeForFirstShowing).
    LoadSettings(Config(), Beall, m_initialBounds);
    return chosen;
}

void Tfrm_Main::connectDatabase() {
    // Whatever was open is closed first, so a rerun after logout starts with no connection.
    mySQLDatabase1.close();
    try {
        const ConnectionProfile profile = ConnectionProfile::parse(Beall.profile);
        Beall.profileName = profile.displayName;
        const ConnectionParams params = ConnectionParams::fromProfile(profile, Beall.profileOptions);
        // A profile without a user is a protected database's: each person signs in as himself.
        Beall.personalAccount = profile.user.isEmpty();
        if (!Beall.personalAccount) {
            mySQLDatabase1.open(params);
        } else if (!RunSignIn(mySQLDatabase1, params, this)) {
            AbandonStartup();
            // Interval 0: a declined sign-in closes the window at the next pass of the event loop
            // instead of after a second.
            m_closeTimer.setInterval(0);
        }
    } catch (const SonoriaError& e) {
        ErrorBox(u"Sikertelen kapcsolódás: "_s + e.message());
        AbandonStartup();
    }
}

void Tfrm_Main::ReadSharedSettings() {
    ProfileLabel->setText(u"Sonoria: "_s + Beall.profileName + u"  "_s);
    const ResultSet row =
        mySQLDatabase1.query(u"SELECT vanbelep, figynap FROM beallit ORDER BY beallit LIMIT 1;"_s);
    Beall.loginRequired = row.rowCount() > 0 && row.value(0, 0).text() == u"I"_s;
    Beall.figynap = row.rowCount() > 0 ? row.value(0, 1).toInt() : 0;
}

void Tfrm_Main::startUp() {
    m_abandoned = false;
    // Each later step runs only while the start is not abandoned, so one failure leaves the rest
    // to the close timer.
    if (!chooseProfile()) AbandonStartup();
    if (!m_abandoned && Beall.profile.isEmpty()) {
        bool entered = false;
        // If the dialog throws, entered stays false and the start is abandoned.
        RunGuarded([&] { entered = RunFirstConnectionDialog(this); });
        if (!entered) AbandonStartup();
    }
    if (!m_abandoned) connectDatabase();
    if (m_abandoned) return;
    // A missing table or a failing statement on the way gives start-up up: no half-working window.
    const bool done = RunGuarded([this] {
        const QString owner = SelectText(mySQLDatabase1, u"SELECT tulajdonos FROM tulajdonos LIMIT 1;"_s, {});
        setWindowTitle(u"Sonoria - Leletek: ["_s + owner + u']');
        ReadSharedSettings();

        const QString version = SelectText(mySQLDatabase1, u"SELECT MAX(verzio) FROM verzio;"_s, {});
        // A version mismatch only warns; start-up goes on.
        if (version != ProgramVersion())
            WarningBox(u"Eltérő verziók, hiba lehetséges, frissítse programját, adatbázisát\nadatbázis : "_s +
                           version + u"\nprogram: "_s + ProgramVersion(),
                       this);

        mySQLDatabase1.query(u"SELECT * FROM felhasznalo LIMIT 0;"_s); // the users table must be there
        // Three cases: a personal account takes its rights from the session, a shared account with
        // login required runs the login dialog, and a shared account without it gets every right.
        if (Beall.personalAccount) {
            const AccountRights rights = SessionRights(mySQLDatabase1);
            Beall.rendszergazda = rights.admin;
            Beall.torzsszerkeszt = rights.master;
            Beall.canins = rights.ins;
            Beall.canedit = rights.edit;
            Beall.candel = rights.del;
            // The display name is looked up by the connection's login name, and that login name is
            // the last argument passed.
            Beall.userName =
                SelectText(mySQLDatabase1,
                           u"SELECT felhasznalo_nev FROM felhasznalo WHERE felhasznalo = %1;"_s.arg(
                               SqlQuote(mySQLDatabase1.params().user)),
                           mySQLDatabase1.params().user);
        } else if (Beall.loginRequired) {
            try {
                if (!RunLogin(mySQLDatabase1, this)) {
                    // The user gave up: the program ends at once.
                    AbandonStartup();
                    m_closeTimer.setInterval(0);
                    // This return leaves only the lambda, so done is true and start-up is not
                    // abandoned a second time; the lists stay unopened while the window closes.
                    return;
                }
            } catch (const SonoriaError& e) {
                ErrorBox(u"Ismeretlen hiba, indítsa újra a programot.\n"_s + e.message(), this);
                // After a login error the one-second interval stays, so the window closes on the
                // next tick.
                AbandonStartup();
                return;
            }
        } else {
            Beall.userName = u"rendszergazda"_s;
            Beall.torzsszerkeszt = Beall.rendszergazda = Beall.canins = Beall.canedit = Beall.candel = true;
        }
        // Rights are applied and the year tabs built before the patient list opens. Setting tab 0
        // fires TabControl1Change if another tab was current, as after a logout, and that closes
        // both lists before QryU opens here.
        applyRights();
        prepareLists();
        TabControl1->setCurrentIndex(0);
        QryU->open();
    });
    if (!done) AbandonStartup();
}

void Tfrm_Main::applyRights() {
    // The old form keeps its ways: there only the administrator's windows are refused, when opened.
    const bool personal = Beall.personalAccount;
    // The minutes are turned into milliseconds: 5 minutes gives 5 × 60 × 1000 = 300000.
    if (personal && Beall.zarolasPerc > 0)
        m_idleTimer.start(Beall.zarolasPerc * 60 * 1000);
    else
        m_idleTimer.stop();
    // Logout is shown and enabled only for personal accounts.
    aKijelentkezes->setVisible(personal);
    aKijelentkezes->setEnabled(personal);
    const std::pair<QAction*, bool> gated[] = {{aUj, Beall.canins},
                                               {aMLapNeki, Beall.canins},
                                               {aSzerkeszt, Beall.canedit},
                                               {aMostJart, Beall.canedit},
                                               {aFigyelmeztet, Beall.canedit},
                                               {aTorol, Beall.candel},
                                               {aFelhasznalo, Beall.rendszergazda},
                                               {aSQL, Beall.rendszergazda},
                                               {aNaplo, Beall.rendszergazda},
                                               {aAdatbazis, Beall.rendszergazda},
                                               {aBeallit, Beall.rendszergazda}};
    // Shared accounts get every gated action enabled whatever the flags say; only the users and
    // databases handlers check the administrator flag again when run.
    for (const auto& [action, allowed] : gated)
        action->setEnabled(!personal || allowed);
}

void Tfrm_Main::aKijelentkezesExecute() {
    if (!Beall.personalAccount) return;
    // Every window of the session closes with it; the next person signs in from the start.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isWindow()) w->close();
    m_idleTimer.stop();
    mySQLDatabase1.close();
    Beall.userName.clear();
    // The rights are cleared along with the name, so nothing carries over to the next person; the
    // connection closed above is opened afresh by startUp.
    Beall.rendszergazda = Beall.torzsszerkeszt = Beall.canins = Beall.canedit = Beall.candel = false;
    QryU->close();
    QryMLap->close();
    // Start-up can end abandoned here too, and then the close timer ends the program.
    startUp();
}

void Tfrm_Main::prepareLists() {
    // The exam list's total column is shown with the money format from the settings.
    QryMLap->model()->setColumnFormat(u"ar_ossz"_s, Beall.formatFt);
    QStringList years;
    // Years newest first, then a final tab for all years. With no examinations the all tab is the
    // only one, and the filter becomes (ev > 0).
    FillListFromQuery(mySQLDatabase1, years, u"SELECT DISTINCT ev FROM munkalap ORDER BY ev DESC;"_s);
    years << u"Összes"_s;
    // Signals are blocked so rebuilding the tabs does not run TabControl2Change for each one; the
    // filter and key bound are set by hand below.
    const QSignalBlocker block(TabControl2);
    while (TabControl2->count() > 0)
        TabControl2->removeTab(0);
    for (const QString& y : years)
        TabControl2->addTab(y);
    TabControl2->setCurrentIndex(0);
    // The filter names the first tab's year, the newest, whenever at least one year exists besides
    // the all tab.
    YearFilter = TabControl2->count() > 1 ? u"(ev = "_s + TabControl2->tabText(0) + u')' : u"(ev > 0)"_s;
    QryMLap->query().replaceWhere(YearFilter);
    setYearKeyBound();
}

void Tfrm_Main::setYearKeyBound() {
    // A year's examinations are the last ones of a long list: the first of them is found from the
    // year's index, not by walking every earlier examination.
    const bool year = TabControl2->count() > 1 && TabControl2->currentIndex() < TabControl2->count() - 1;
    QryMLap->setKeyLowerBound(year ? u"SELECT MIN(munkalap) FROM munkalap WHERE ev = "_s +
                                         TabControl2->tabText(TabControl2->currentIndex()) + u';'
                                   : QString());
}

void Tfrm_Main::setVisible(bool visible) {
    // The window is placed before its first real showing so it appears at the stored place at
    // once; an abandoned start is never placed.
    if (visible && !m_firstShown && !m_abandoned) placeForFirstShowing();
    QMainWindow::setVisible(visible);
}

void Tfrm_Main::placeForFirstShowing() {
    // Start-up's dialogs are owned by this window, so its native window may exist already, made
    // with the default size while hidden; the window system would give that size back on showing.
    // A fresh native window takes the bounds below.
    if (testAttribute(Qt::WA_WState_Created)) destroy();
    // The stored bounds, with the sizes from the loaded settings as defaults.
    const QRect bounds = LoadFormBounds(u"frm_Main"_s, m_initialBounds.width(), m_initialBounds.height());
    resize(bounds.size());
    // move() places the frame, not the client area: the title bar stays inside the work area.
    move(bounds.topLeft());
    // Seeds the normal bounds, so storedBounds has a size to save even for a window that has been
    // maximised since it first showed.
    m_normalBounds = bounds;
    // Full screen is the work area, which the window manager fills with frame and all.
    if (Beall.teljesKep) setWindowState(windowState() | Qt::WindowMaximized);
}

QRect Tfrm_Main::storedBounds() const {
    // Full screen keeps the size the user gave the window for the times it is not. The window system's
    // own normal geometry is no help there: a window that was full screen from its first showing never had
    // one, and Qt gives its default size instead.
    if (isMaximized() || isFullScreen()) return m_normalBounds.isValid() ? m_normalBounds : normalGeometry();
    return FormBounds(this);
}

bool Tfrm_Main::event(QEvent* event) {
    // The normal bounds follow moves and resizes only for a shown window that is not maximised,
    // full screen or minimised, so maximising never overwrites them.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_firstShown && isVisible() &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        m_normalBounds = FormBounds(this);
    // The status bar's panels are the list's; menu and toolbar hints would hide them.
    if (event->type() == QEvent::StatusTip) return true;
    return QMainWindow::event(event);
}

void Tfrm_Main::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs once, and never for an abandoned start.
    if (m_firstShown || m_abandoned) return;
    m_firstShown = true;
    Edit1->setFocus();
    applyFont();
    // The first column of the patient grid is marked as the one the list is sorted by.
    HighlightSortColumn(DBGrid1, 0);
    ShowSplash();
}

void Tfrm_Main::closeEvent(QCloseEvent* event) {
    // Stopped first so the timer cannot call close() again while the window is closing.
    m_closeTimer.stop();
    // Settings are saved only after a successful start; an abandoned one saves nothing. RunGuarded
    // keeps a failing save from stopping the close.
    if (!m_abandoned) {
        RunGuarded([this] { SaveSettings(Config(), Beall, storedBounds()); });
        mySQLDatabase1.close();
    }
    QMainWindow::closeEvent(event);
}

// ---- the window ----

void Tfrm_Main::buildActions() {
    // Builds one action. A handler, when given, runs inside RunGuarded; actions without one are
    // connected by the caller. Each action is added to the window so its shortcut works anywhere
    // in it, and WindowKeysFirst finds it there.
    const auto act = [this](const QString& caption, const QString& hint, const QKeySequence& key,
                            const QString& icon, void (Tfrm_Main::*handler)()) {
        auto* a = new QAction(caption, this);
        a->setToolTip(hint);
        if (!key.isEmpty()) a->setShortcut(key);
        if (!icon.isEmpty()) a->setIcon(SonoriaIcon(icon));
        if (handler)
            connect(a, &QAction::triggered, this,
                    [this, handler] { RunGuarded([&] { (this->*handler)(); }); });
        addAction(a);
        return a;
    };
    using K = QKeySequence;
    aUj = act(u"Új"_s, u"Új"_s, K(Qt::Key_Insert), u"new"_s, &Tfrm_Main::aUjExecute);
    aSzerkeszt = act(u"Szerkeszt"_s, u"Szerkeszt"_s, K(Qt::Key_F2), u"edit"_s, &Tfrm_Main::aSzerkesztExecute);
    aTorol =
        act(u"Töröl"_s, u"Töröl"_s, K(Qt::CTRL | Qt::Key_Delete), u"delete"_s, &Tfrm_Main::aTorolExecute);
    aMostJart = act(u"Most járt itt"_s, u"Most járt nálam..."_s, K(Qt::Key_F8), u"visit"_s,
                    &Tfrm_Main::aMostJartExecute);
    aFigyelmeztet = act(u"Figyelmeztetés"_s, u"Figyelmeztetés dátuma"_s, K(Qt::Key_F7), u"reminder"_s,
                        &Tfrm_Main::aFigyelmeztetExecute);
    aMLapNeki = act(u"Új vizsgálat neki"_s, u"Új munkalap"_s, K(Qt::Key_F4), u"new-exam"_s,
                    &Tfrm_Main::aMLapNekiExecute);
    aUgyfelAdatlap =
        act(u"Ügyfél adatlap"_s, u"Ügyfél"_s, K(Qt::Key_F6), u"patient"_s, &Tfrm_Main::aUgyfelAdatlapExecute);
    aMlapjai =
        act(u"Előzmények"_s, u"Munkalapjai"_s, K(Qt::Key_F9), u"history"_s, &Tfrm_Main::aMlapjaiExecute);
    aNyomtat = act(u"Nyomtat"_s, u"Nyomtat"_s, K(Qt::CTRL | Qt::Key_P), u"print"_s, nullptr);
    // Print and preview share printExecute and differ only in the flag.
    connect(aNyomtat, &QAction::triggered, this, [this] { RunGuarded([this] { printExecute(false); }); });
    aNyomtatKep =
        act(u"Nyomtatási kép"_s, u"Nyomtatási kép"_s, K(Qt::CTRL | Qt::Key_K), u"preview"_s, nullptr);
    connect(aNyomtatKep, &QAction::triggered, this, [this] { RunGuarded([this] { printExecute(true); }); });
    aExcelbe = act(u"Excelbe... (CSV)"_s, u"Excelbe... (CSV)"_s, K(Qt::CTRL | Qt::Key_E), u"csv"_s, nullptr);
    connect(aExcelbe, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            // Exports the patient list whichever tab is shown, and only while that list is open.
            if (Routines().exportDataSet && QryU->isOpen())
                Routines().exportDataSet(this, *QryU->model(), u"Sonoria.csv"_s);
        });
    });
    aHtml = act(u"Html export"_s, u"Html export"_s, K(Qt::CTRL | Qt::Key_H), u"html"_s, nullptr);
    connect(aHtml, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            if (Routines().exportGridToHtml && QryU->isOpen())
                Routines().exportGridToHtml(this, DBGrid1, u"Páciensek"_s);
        });
    });
    // Reads the patient key from the patient list; with no current row the key is -1 and the
    // routine is not called.
    const auto patientRoutine = [this](QAction* a,
                                       std::function<void(Connection&, QWidget*, int)> MainRoutines::*r) {
        connect(a, &QAction::triggered, this, [this, r] {
            RunGuarded([this, r] {
                // These address the patient list; with the examinations shown there is no patient row.
                const int patient = keyOf(QryU->current(u"ugyfel"_s), -1);
                if (Routines().*r && patient >= 0) (Routines().*r)(mySQLDatabase1, this, patient);
            });
        });
    };
    aBoritek = act(u"Boríték"_s, u"Boríték nyomtatás"_s, K(Qt::CTRL | Qt::Key_I), {}, nullptr);
    patientRoutine(aBoritek, &MainRoutines::printEnvelope);
    aAjanlott = act(u"Ajánlott postai szelvény kitöltés"_s, u"Ajánlott postai szelvény kitöltés"_s,
                    K(Qt::CTRL | Qt::SHIFT | Qt::Key_I), {}, nullptr);
    patientRoutine(aAjanlott, &MainRoutines::printRegisteredSlip);
    // Every period report goes through periodReport, which asks for the dates first.
    const auto report = [&](const QString& caption, MainRoutines::PeriodReport MainRoutines::*r) {
        QAction* a = act(caption, caption, {}, {}, nullptr);
        connect(a, &QAction::triggered, this,
                [this, r] { RunGuarded([this, r] { periodReport(Routines().*r); }); });
        return a;
    };
    aArbevetel = report(u"Árbevétel"_s, &MainRoutines::printRevenueList);
    aFogyas = report(u"Végzett vizsgálatok"_s, &MainRoutines::printPerformedList);
    aTeljesLista = report(u"Teljes lista"_s, &MainRoutines::printExaminationTotals);
    aWhoOssz = report(u"WHO kód összesítés"_s, &MainRoutines::showWhoSummary);
    // For routines that need only the connection and a parent window.
    const auto plain = [&](const QString& caption, const QString& icon,
                           std::function<void(Connection&, QWidget*)> MainRoutines::*r) {
        QAction* a = act(caption, caption, {}, icon, nullptr);
        connect(a, &QAction::triggered, this, [this, r] {
            RunGuarded([this, r] {
                if (Routines().*r) (Routines().*r)(mySQLDatabase1, this);
            });
        });
        return a;
    };
    aTetel = plain(u"Tételek"_s, u"items"_s, &MainRoutines::browseItems);
    aSzotar = plain(u"Szótár"_s, u"dictionary"_s, &MainRoutines::browseSnippets);
    aNovel = act(u"Betűméret növelése"_s, u"Betűméret növelése"_s, K(Qt::Key_F11), u"font-larger"_s, nullptr);
    connect(aNovel, &QAction::triggered, this, [this] { changeFont(+1); });
    aCsokkent = act(u"Betűméret csökkentése"_s, u"Betűméret csökkentése"_s, K(Qt::Key_F12), u"font-smaller"_s,
                    nullptr);
    connect(aCsokkent, &QAction::triggered, this, [this] { changeFont(-1); });
    aFrissit = act(u"Frissít"_s, u"Frissít"_s, K(Qt::Key_F5), u"refresh"_s, nullptr);
    connect(aFrissit, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            // Only the list on screen is read again.
            if (!m_abandoned) visibleList()->reread();
        });
    });
    aFelhasznalo = act(u"Felhasználók"_s, u"Felhasználók"_s, {}, u"users"_s, &Tfrm_Main::aFelhasznaloExecute);
    // The query console and the log are gated only by applyRights; they have no check of their own
    // when run.
    aSQL = plain(u"Szabad lekérdezés"_s, u"sql"_s, &MainRoutines::showSqlConsole);
    aNaplo = plain(u"Napló"_s, u"history"_s, &MainRoutines::showAuditLog);
    aAdatbazis = act(u"Adatbázisok"_s, u"Adatbázisok"_s, {}, u"database"_s, &Tfrm_Main::aAdatbazisExecute);
    aBeallit = act(u"Beállítások"_s, u"Beállítások"_s, K(Qt::ALT | Qt::Key_Return), u"settings"_s,
                   &Tfrm_Main::aBeallitExecute);
    // The key is given as text, and an empty key means no shortcut.
    const auto open = [&](const QString& caption, const QString& key, const QString& icon,
                          const QString& address) {
        QAction* a = act(caption, caption, key.isEmpty() ? K() : K(key), icon, nullptr);
        connect(a, &QAction::triggered, this, [address] { QDesktopServices::openUrl(QUrl(address)); });
        return a;
    };
    aSugo = open(u"Súgó"_s, u"F1"_s, u"help"_s, HelpAddress);
    aHonlap = open(u"Zolvan honlapja"_s, {}, u"web"_s, WebAddress);
    aLevel = open(u"Levélküldés Zolvannak"_s, {}, u"mail"_s, MailAddress);
    aNevjegy = act(u"Névjegy"_s, u"Névjegy"_s, {}, u"about"_s, nullptr);
    connect(aNevjegy, &QAction::triggered, this, [this] { ShowAbout(this); });
    // Shown and enabled only for personal accounts, by applyRights.
    aKijelentkezes = act(u"Kijelentkezés"_s, u"Kijelentkezés: a következő felhasználó beléphet"_s, {}, {},
                         &Tfrm_Main::aKijelentkezesExecute);
    aBezar = act(u"Bezár"_s, u"Bezár"_s, {}, u"close"_s, nullptr);
    // Closing runs closeEvent, which saves the settings.
    connect(aBezar, &QAction::triggered, this, &QWidget::close);
}

namespace {
// A captioned button of the list toolbars: its design size, or wider when its caption needs it (a
// larger font, a wider typeface), so that the caption is never cut short.
class CaptionedButton : public QToolButton {
public:
    CaptionedButton(QAction* action, QSize designSize, QWidget* parent)
        : QToolButton(parent), m_designSize(designSize) {
        setDefaultAction(action);
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setIconSize(QSize(20, 20));
        setAutoRaise(true);
    }
    // Each dimension is the larger of the two: a design size of 90×36 with a hint of 110×30 gives
    // 110×36.
    QSize sizeHint() const override { return QToolButton::sizeHint().expandedTo(m_designSize); }
    // The minimum equals the hint, so a layout cannot squeeze the button and cut its caption.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QSize m_designSize;
};

// A separator goes between groups and none before the first.
QToolBar* captionedToolBar(QWidget* parent, const QList<QList<QAction*>>& groups, QSize buttonSize) {
    auto* bar = new QToolBar(parent);
    bool first = true;
    for (const auto& group : groups) {
        if (!first) bar->addSeparator();
        first = false;
        for (QAction* a : group)
            bar->addWidget(new CaptionedButton(a, buttonSize, bar));
    }
    return bar;
}

QTableView* makeGrid(QWidget* parent, const QString& name) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    SetUpBrowseGrid(grid);
    // A custom menu policy, so the handlers in buildWindow supply each grid's menu.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    return grid;
}
} // namespace

void Tfrm_Main::buildWindow() {
    // Menus.
    QMenu* m = menuBar()->addMenu(u"Rekordok"_s);
    m->addActions({aUj, aSzerkeszt, aTorol});
    m->addSeparator();
    m->addActions({aNyomtatKep, aNyomtat});
    m->addSeparator();
    m->addActions({aFigyelmeztet, aMostJart});
    m->addSeparator();
    m->addAction(aKijelentkezes);
    m->addAction(aBezar);
    menuBar()->addMenu(u"Törzsadatok"_s)->addActions({aTetel, aSzotar});
    menuBar()->addMenu(u"Nézet"_s)->addActions({aNovel, aCsokkent});
    m = menuBar()->addMenu(u"Nyomtatások"_s);
    m->addActions({aArbevetel, aFogyas, aTeljesLista});
    m->addSeparator();
    m->addAction(aWhoOssz);
    m = menuBar()->addMenu(u"Rendszer"_s);
    m->addActions({aFelhasznalo, aSQL, aNaplo, aAdatbazis});
    m->addSeparator();
    m->addAction(aBeallit);
    m = menuBar()->addMenu(u"Súgó"_s);
    m->addAction(aSugo);
    m->addSeparator();
    m->addActions({aHonlap, aLevel});
    m->addSeparator();
    m->addAction(aNevjegy);

    // The top toolbar: icons with hints.
    TopToolBar = addToolBar(u"Eszközök"_s);
    TopToolBar->setObjectName(u"TopToolBar"_s);
    TopToolBar->setMovable(false);
    TopToolBar->setIconSize(QSize(24, 24));
    // The top toolbar takes the actions themselves, showing their icons with the hints as
    // tooltips.
    const QList<QList<QAction*>> topGroups{{aFrissit},
                                           {aNovel, aCsokkent},
                                           {aNyomtat, aNyomtatKep},
                                           {aExcelbe, aHtml},
                                           {aSugo},
                                           {aHonlap, aLevel},
                                           {aBezar}};
    for (int i = 0; i < topGroups.size(); ++i) {
        if (i > 0) TopToolBar->addSeparator();
        TopToolBar->addActions(topGroups[i]);
    }

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 2, 4, 0);
    layout->setSpacing(3);

    // The search box and the profile label.
    auto* bar = new QHBoxLayout;
    Edit1 = new QLineEdit(central);
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->setFixedWidth(133);
    Edit1->setPlaceholderText(u"Keresés"_s);
    Edit1->setClearButtonEnabled(true);
    ProfileLabel = new QLabel(central);
    ProfileLabel->setObjectName(u"ProfileLabel"_s);
    QFont pf(u"Arial"_s);
    pf.setPixelSize(15);
    pf.setBold(true);
    ProfileLabel->setFont(pf);
    ProfileLabel->setStyleSheet(u"color: #28527a;"_s);
    bar->addWidget(Edit1);
    bar->addStretch();
    bar->addWidget(ProfileLabel);
    layout->addLayout(bar);

    TabControl1 = new QTabWidget(central);
    TabControl1->setObjectName(u"TabControl1"_s);
    TabControl1->setDocumentMode(false);

    auto* patients = new QWidget(TabControl1);
    auto* pl = new QVBoxLayout(patients);
    pl->setContentsMargins(2, 2, 2, 2);
    pl->setSpacing(2);
    // The patient tab's captioned buttons, 90×36 at least.
    PatientToolBar = captionedToolBar(
        patients, {{aUj, aSzerkeszt, aTorol}, {aMostJart, aFigyelmeztet}, {aMLapNeki}, {aMlapjai}},
        QSize(90, 36));
    PatientToolBar->setObjectName(u"PatientToolBar"_s);
    DBGrid1 = makeGrid(patients, u"DBGrid1"_s);
    pl->addWidget(PatientToolBar);
    pl->addWidget(DBGrid1, 1);
    TabControl1->addTab(patients, SonoriaIcon(u"patient"_s), u"Páciensek"_s);

    auto* exams = new QWidget(TabControl1);
    auto* el = new QVBoxLayout(exams);
    el->setContentsMargins(2, 2, 2, 2);
    el->setSpacing(2);
    // The examination tab's buttons, 86×36 at least; the year bar sits between them and the grid.
    ExamToolBar = captionedToolBar(
        exams, {{aUj, aSzerkeszt, aTorol}, {aNyomtat, aNyomtatKep}, {aUgyfelAdatlap}, {aMlapjai}},
        QSize(86, 36));
    ExamToolBar->setObjectName(u"ExamToolBar"_s);
    TabControl2 = new QTabBar(exams);
    TabControl2->setObjectName(u"TabControl2"_s);
    TabControl2->setShape(QTabBar::RoundedSouth);
    TabControl2->setExpanding(false);
    TabControl2->setDrawBase(true);
    DBGrid2 = makeGrid(exams, u"DBGrid2"_s);
    el->addWidget(ExamToolBar);
    el->addWidget(TabControl2);
    el->addWidget(DBGrid2, 1);
    TabControl1->addTab(exams, SonoriaIcon(u"new-exam"_s), u"Vizsgálatok"_s);
    layout->addWidget(TabControl1, 1);
    setCentralWidget(central);

    // The status bar: four panels, the first centred.
    for (int w : {77, 250, 125, 50}) {
        auto* panel = new QLabel(statusBar());
        panel->setMinimumWidth(w);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        StatusPanels << panel;
        statusBar()->addWidget(panel, w == 250 ? 1 : 0);
    }
    StatusPanels[0]->setObjectName(u"StatusPosition"_s);
    StatusPanels[0]->setAlignment(Qt::AlignCenter);

    // The lists.
    QryU = new BrowseList(mySQLDatabase1, DBGrid1, PatientListLines(), this);
    QryU->setKeyColumn(u"ugyfel"_s);
    // The column order here matches PatientShares; each entry's third value is a display format.
    QryU->model()->setColumns({{u"ugyfel_nev"_s, u"Beteg neve"_s, {}, {}},
                               {u"ugyfel"_s, u"Kód"_s, u"00000"_s, {}},
                               {u"taj"_s, u"TAJ"_s, {}, {}},
                               {u"szuldatum"_s, u"Szül.dátum"_s, {}, {}},
                               {u"telefon"_s, u"Telefon"_s, {}, {}},
                               {u"irszvaroscim"_s, u"Cím"_s, {}, {}},
                               {u"dat_utolso"_s, u"Utoljára"_s, {}, {}},
                               {u"dat_figyelmeztet"_s, u"Figyelmeztetés"_s, {}, {}},
                               {u"mlapdb"_s, u"Itt járt"_s, {}, {}}});
    // Every sheet with a positive number, ordered by the first column; prepareLists replaces the
    // WHERE with the year filter.
    QryMLap =
        new BrowseList(mySQLDatabase1, DBGrid2,
                       {u"SELECT * FROM vw_munkalap"_s, u"WHERE munkalap > 0"_s, u"ORDER BY 1;"_s}, this);
    QryMLap->setKeyColumn(u"munkalap"_s);
    QryMLap->model()->setColumns({{u"munkalapstr"_s, u"Munkalap"_s, {}, {}},
                                  {u"cim"_s, u"Típus"_s, {}, {}},
                                  {u"datum"_s, u"Dátum"_s, {}, {}},
                                  {u"ugyfel_nev"_s, u"Beteg neve"_s, {}, {}},
                                  {u"taj"_s, u"TAJ"_s, {}, {}},
                                  {u"panaszok"_s, u"Panaszok"_s, {}, {}},
                                  {u"ar_ossz"_s, u"Ár"_s, Beall.formatFt, {}}});

    // A patient whose reminder is due: blue on light pink, yellow when selected.
    const auto due = [this](int row) {
        const Value v = QryU->model()->value(row, u"dat_figyelmeztet"_s);
        return !v.isNull() && v.toDate() <= QDate::currentDate();
    };
    QryU->model()->setForegroundHook([due](int row, int, bool selected) {
        if (!due(row)) return QColor();
        return selected ? QColor(0xFF, 0xFF, 0x00) : QColor(0x00, 0x00, 0xFF);
    });
    QryU->model()->setBackgroundHook(
        [due](int row, int) { return due(row) ? QColor(0xFF, 0xEC, 0xEC) : QColor(); });
    // Examinations tinted by type.
    QryMLap->model()->setBackgroundHook([this](int row, int) {
        return ExamTypeColour(QryMLap->model()->value(row, u"mlaptipus"_s).toInt());
    });

    // The first panel counts the list on screen.
    for (BrowseList* list : {QryU, QryMLap})
        connect(list, &BrowseList::currentRowChanged, this, [this, list] {
            // Only the list on screen writes its position, so changes in the hidden list do not
            // overwrite the panel.
            if (list == visibleList()) StatusPanels[0]->setText(list->positionText());
        });
    // Every change in the box refilters the list on screen.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { Edit1Change(); }); });
    connect(TabControl1, &QTabWidget::currentChanged, this,
            [this] { RunGuarded([this] { TabControl1Change(); }); });
    connect(TabControl2, &QTabBar::currentChanged, this,
            [this] { RunGuarded([this] { TabControl2Change(); }); });
    for (BrowseList* list : {QryU, QryMLap}) {
        QTableView* grid = list->grid();
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, list](int column) { RunGuarded([&] { TitleClick(list, column); }); });
        // A double click is the edit action's other way in: it goes no further than the action does.
        connect(grid, &QTableView::doubleClicked, this, [this] {
            if (aSzerkeszt->isEnabled()) RunGuarded([this] { aSzerkesztExecute(); });
        });
        // Couples the grid to the search box.
        TypeToSearch(grid, Edit1);
        // Resizes of either grid reach eventFilter below, which refits the columns.
        grid->installEventFilter(this);
    }
    // The envelope and slip items appear only in the patient menu, because they read the patient
    // row.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        menu.addActions({aUj, aSzerkeszt, aTorol});
        menu.addSeparator();
        menu.addAction(aMLapNeki);
        menu.addSeparator();
        menu.addActions({aNyomtat, aNyomtatKep, aExcelbe});
        menu.addSeparator();
        menu.addActions({aBoritek, aAjanlott});
        menu.addSeparator();
        menu.addActions({aMostJart, aFigyelmeztet});
        menu.exec(DBGrid1->viewport()->mapToGlobal(p));
    });
    // The examination menu has no edit item; F2 and a double click edit there.
    connect(DBGrid2, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        menu.addActions({aUj, aTorol});
        menu.addSeparator();
        menu.addActions({aNyomtat, aNyomtatKep});
        menu.addSeparator();
        menu.addActions({aUgyfelAdatlap, aMlapjai});
        menu.exec(DBGrid2->viewport()->mapToGlobal(p));
    });
}

bool Tfrm_Main::eventFilter(QObject* watched, QEvent* event) {
    // A resize of either grid refits both grids.
    if (event->type() == QEvent::Resize && (watched == DBGrid1 || watched == DBGrid2)) fitColumns();
    return QMainWindow::eventFilter(watched, event);
}

void Tfrm_Main::fitColumns() {
    ApplyWidthShares(DBGrid1, PatientShares, 36, WidthRounding::HalfEven);
    ApplyWidthShares(DBGrid2, ExamShares, 36, WidthRounding::HalfEven);
}

void Tfrm_Main::applyFont() {
    ApplyFontSize(this);
    // Rows are one font height plus six pixels tall.
    fitColumns(); // the titles' widths change with the font
    for (QTableView* grid : {DBGrid1, DBGrid2})
        grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 6);
}

// ---- lists ----

bool Tfrm_Main::patientsShown() const {
    // Tab 0 is the patient list and any other index is the examination list.
    return TabControl1->currentIndex() == 0;
}
BrowseList* Tfrm_Main::visibleList() const {
    return patientsShown() ? QryU : QryMLap;
}

void Tfrm_Main::Edit1Change() {
    // The list filter is the base filter joined with the LIKE over the search columns, and the
    // remembered sort field and the text are passed along as well.
    if (m_abandoned) return;
    const QString text = Edit1->text();
    if (patientsShown()) {
        QryU->setWhereStartingWith(PatientBaseFilter + LikeFilter(PatientSearchColumns, text),
                                   PatientSortField, text);
    } else {
        QryMLap->setWhereStartingWith(YearFilter + LikeFilter(ExamSearchColumns, text), ExamSortField, text);
    }
}

void Tfrm_Main::TabControl1Change() {
    if (m_abandoned) return;
    // Both lists are closed; only the one now shown is searched again, by Edit1Change.
    QryU->close();
    QryMLap->close();
    // The list shown is searched with what the box holds: the box never says one thing while the
    // list shows another.
    Edit1Change();
}

void Tfrm_Main::TabControl2Change() {
    // Index -1 means the bar has no tabs, and nothing is done.
    if (m_abandoned || TabControl2->currentIndex() < 0) return;
    const bool all = TabControl2->currentIndex() == TabControl2->count() - 1;
    YearFilter = all ? u"(ev > 0)"_s : u"(ev = "_s + TabControl2->tabText(TabControl2->currentIndex()) + u')';
    setYearKeyBound();
    // YearFilter is set before the box is cleared, because clearing fires Edit1Change, which
    // searches with the new year filter and empty text.
    if (!Edit1->text().isEmpty()) Edit1->clear();
    QryMLap->setWhere(YearFilter);
}

void Tfrm_Main::TitleClick(BrowseList* list, int column) {
    // A column outside the list yields an entry with no field, and the click does nothing.
    const QString field = list->model()->columns().value(column).field;
    if (field.isEmpty()) return;
    (list == QryU ? PatientSortField : ExamSortField) = field;
    list->setOrderBy(field);
    HighlightSortColumn(list->grid(), column);
    Edit1->setFocus();
}

// ---- actions ----

int Tfrm_Main::currentPatient() const {
    // Reads ugyfel from whichever list is shown, giving -1 when it is null.
    return keyOf(visibleList()->current(u"ugyfel"_s), -1);
}

int Tfrm_Main::askExaminationType() {
    const int choice = AskChoice(0, ExaminationTypes, u"Vizsgálat típusa"_s, this);
    // A cancelled choice gives -1; otherwise index 0 becomes type 1, index 2 becomes type 3, and
    // so on.
    return choice < 0 ? -1 : choice + 1;
}

void Tfrm_Main::afterPatientSaved(int key) {
    // -1 means the dialog saved nothing; otherwise the list is read again and the saved patient
    // becomes current.
    if (key == -1) return;
    QryU->reread();
    QryU->locate(u"ugyfel"_s, Value::fromInt(key));
}

void Tfrm_Main::aUjExecute() {
    if (patientsShown()) {
        // A key of -1 asks for a new patient.
        if (Routines().openPatient) afterPatientSaved(Routines().openPatient(mySQLDatabase1, this, -1));
        return;
    }
    const int type = askExaminationType();
    if (type < 0 || !Routines().openExamination) return;
    // -1 for both the sheet and the patient starts a blank examination of the chosen type.
    const int key = Routines().openExamination(mySQLDatabase1, this, -1, -1, type);
    if (key == -1) return;
    QryMLap->reread();
    QryMLap->locate(u"munkalap"_s, Value::fromInt(key));
}

void Tfrm_Main::aSzerkesztExecute() {
    if (patientsShown()) {
        if (Routines().openPatient && QryU->currentRow() >= 0)
            afterPatientSaved(
                Routines().openPatient(mySQLDatabase1, this, keyOf(QryU->current(u"ugyfel"_s), -1)));
        return;
    }
    if (!Routines().openExamination || QryMLap->currentRow() < 0) return;
    // The current sheet and its type are passed, 0 for a null value.
    const int key =
        Routines().openExamination(mySQLDatabase1, this, keyOf(QryMLap->current(u"munkalap"_s), 0), -1,
                                   keyOf(QryMLap->current(u"mlaptipus"_s), 0));
    if (key != -1) QryMLap->reread();
}

void Tfrm_Main::aTorolExecute() {
    BrowseList* list = visibleList();
    if (list->currentRow() < 0) return;
    if (!ConfirmBox(u"Valóban töröljem a sort?"_s, u"Megerősítés"_s, this)) return;
    // A patient row is deleted, while an examination row is cancelled; both only after the
    // confirmation above.
    if (list == QryU)
        DeletePatient(mySQLDatabase1, QryU->current(u"ugyfel"_s));
    else
        CancelExamination(mySQLDatabase1, QryMLap->current(u"munkalap"_s));
    list->reread();
}

void Tfrm_Main::aMostJartExecute() {
    if (!patientsShown() || QryU->currentRow() < 0) return;
    QDate date = QDate::currentDate();
    // The date starts as today, and the user may change it.
    if (!AskDate(date, {}, this)) return;
    SetLastVisit(mySQLDatabase1, QryU->current(u"ugyfel"_s), date);
    QryU->reread();
}

void Tfrm_Main::aFigyelmeztetExecute() {
    if (!patientsShown() || QryU->currentRow() < 0) return;
    const Value patient = QryU->current(u"ugyfel"_s);
    // Toggles the reminder. With none set, the user is asked for a date figynap days ahead, today
    // plus 30 for a figynap of 30. With one set, it is cleared without asking.
    if (QryU->current(u"dat_figyelmeztet"_s).isNull()) {
        QDate date = QDate::currentDate().addDays(Beall.figynap);
        if (AskDate(date, {}, this)) SetReminder(mySQLDatabase1, patient, date);
    } else {
        ClearReminder(mySQLDatabase1, patient);
    }
    QryU->reread();
}

void Tfrm_Main::aMLapNekiExecute() {
    if (!patientsShown() || QryU->currentRow() < 0) return;
    const int patient = keyOf(QryU->current(u"ugyfel"_s), -1);
    const int type = askExaminationType();
    if (type < 0 || !Routines().openExamination) return;
    // The new sheet is tied to the current patient; the patient list is not read again here.
    Routines().openExamination(mySQLDatabase1, this, -1, patient, type);
}

void Tfrm_Main::aUgyfelAdatlapExecute() {
    if (!Routines().openPatient || visibleList()->currentRow() < 0) return;
    // Opens the patient of the current row of either list. The patient tab moves to the saved
    // patient, and the examination tab reads its list again so changed details show.
    const int key = Routines().openPatient(mySQLDatabase1, this, currentPatient());
    if (patientsShown())
        afterPatientSaved(key);
    else if (key != -1)
        QryMLap->reread();
}

void Tfrm_Main::aMlapjaiExecute() {
    // With no current row the routine receives -1.
    if (Routines().showPatientHistory) Routines().showPatientHistory(mySQLDatabase1, this, currentPatient());
}

void Tfrm_Main::printExecute(bool preview) {
    if (patientsShown()) {
        // The patient tab prints the whole list from its current query; the examination tab prints
        // the current sheet.
        if (Routines().printPatientList)
            Routines().printPatientList(mySQLDatabase1, this, QryU->sql(), preview);
    } else if (Routines().printFindingsSheet && QryMLap->currentRow() >= 0) {
        Routines().printFindingsSheet(mySQLDatabase1, this, keyOf(QryMLap->current(u"munkalap"_s), 0),
                                      preview);
    }
}

void Tfrm_Main::periodReport(const MainRoutines::PeriodReport& report) {
    // The default period comes from MonthUntilToday. It is asked for before report is tested, so
    // an empty report still shows the dialog.
    Period p = MonthUntilToday(QDate::currentDate());
    if (!AskPeriod(p.from, p.to, {}, this)) return;
    if (report) report(mySQLDatabase1, this, p.from, p.to);
}

void Tfrm_Main::changeFont(int step) {
    const int size = Beall.betumeret + step;
    // Sizes stay from 8 to 10: at 10, one step up gives 11 and nothing changes.
    if (size < 8 || size > 10) return;
    Beall.betumeret = size;
    applyFont();
}

void Tfrm_Main::aFelhasznaloExecute() {
    // The administrator flag is checked again here because shared accounts have this action
    // enabled whatever their rights.
    if (!Beall.rendszergazda) {
        ErrorBox(u"Nincs jogosultság a művelethez."_s, this);
        return;
    }
    ShowUserAdmin(mySQLDatabase1, this);
}

void Tfrm_Main::aAdatbazisExecute() {
    if (!Beall.rendszergazda) {
        ErrorBox(u"Nincs jogosultság a művelethez."_s, this);
        return;
    }
    if (Routines().showConnectionProfiles) Routines().showConnectionProfiles(mySQLDatabase1, this);
}

void Tfrm_Main::aBeallitExecute() {
    RunSettingsDialog(mySQLDatabase1, this);
    // The dialog may change the shared settings, so the login flag, figynap and the profile label
    // are read again.
    ReadSharedSettings();
}
