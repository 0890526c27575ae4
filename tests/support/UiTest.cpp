/*
 * Gives screen tests one shared application object, a recorder that takes over the messages
 * service, timers that watch the event loop for a modal window or message box and act on it,
 * keyboard input sent to the focused widget, and checks on elided grid values and settled browse
 * lists. MessageRecorder and RealBox share the single handler slot of Messages: a RealBox clears
 * it so real boxes show, and its destructor hands the slot back to the recorder it was given.
 * WhenModalShown and RealBox must be set up before the call that opens the window, because exec()
 * blocks and only their timers run inside its loop.
 */
#include "UiTest.h"

#include "core/Config.h"
#include "ui/Application.h"

#include "ui/BrowseList.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

QApplication& TestApplication() {
    // Built once on first use and never deleted, so every test in the process shares one
    // application; argc and argv are static because the application keeps referring to them after
    // the lambda returns.
    static SonoriaApplication* app = [] {
        // Headless unless the run asks for a screen (tests under a window manager).
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "sonoria-test";
        static char* argv[] = {name, nullptr};
        auto* a = new SonoriaApplication(argc, argv);
        InstallHungarian(*a);
        return a;
    }();
    return *app;
}

MessageRecorder::MessageRecorder() {
    install();
}

void MessageRecorder::install() {
    // Each message is logged, then answered from the front of the queue; once the queue is empty
    // every question is answered true, so two queued answers serve only the first two boxes.
    Messages::setHandler([this](MessageKind kind, const QString& caption, const QString& text) {
        entries << Entry{kind, caption, text};
        return answers.isEmpty() ? true : answers.takeFirst();
    });
}

MessageRecorder::~MessageRecorder() {
    // An empty handler lets boxes show for real again, and it stops the service from calling a
    // lambda that captures this recorder after the recorder is gone.
    Messages::setHandler({});
}

QStringList MessageRecorder::texts() const {
    QStringList list;
    for (const Entry& e : entries)
        list << e.text;
    return list;
}

void WhenModalShown(std::function<void(QWidget*)> action, int timeoutMs) {
    auto* timer = new QTimer;
    // Held through a shared pointer because the lambda is not mutable, so a counter captured by
    // value could not be incremented; it adds 10 per tick rather than measuring time, so the
    // default 5000 means about 500 ticks.
    auto started = std::make_shared<qint64>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action, started, timeoutMs] {
        *started += 10;
        // Only a visible modal counts, so a dialog that exec() has not shown yet is not acted on;
        // the timer stops before action runs, so a nested exec() inside the action cannot trigger
        // it again.
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(w);
        } else if (*started > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

void TypeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        // Events go straight to the given widget rather than through the focus, so the widget need
        // not hold the focus.
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

namespace {
// The widget the keyboard reaches: a modal window that was shown but not activated yet is activated
// first, as the window manager would.
QWidget* keyboardFocus() {
    if (!QApplication::focusWidget())
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->activateWindow();
            // Processing events lets the activation take effect, so focusWidget can then name the
            // modal's focused child.
            QApplication::processEvents();
        }
    return QApplication::focusWidget();
}
} // namespace

void PressKey(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* focus = keyboardFocus();
    // ASSERT_TRUE returns from this void function on failure, so no key is sent to a null widget.
    ASSERT_TRUE(focus) << "no widget has the focus";
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

void TypeIntoFocus(const QString& text) {
    QWidget* focus = keyboardFocus();
    ASSERT_TRUE(focus) << "no widget has the focus";
    TypeText(focus, text);
}

RealBox::RealBox(int key, MessageRecorder* recorder) : RealBox(QList<int>{key}, recorder) {}

RealBox::RealBox(QList<int> keys, MessageRecorder* recorder) : m_keys(std::move(keys)), m_recorder(recorder) {
    Messages::setHandler({});
    m_timer = new QTimer;
    // Polls every 10 ms for an active modal message box; each box found uses up one key, in order.
    QObject::connect(m_timer, &QTimer::timeout, [this] {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Other modal windows are ignored.
        if (!box || !box->isVisible() || m_keys.isEmpty()) return;
        appeared = true;
        title = box->windowTitle();
        text = box->text();
        texts << text;
        hadIcon = !box->windowIcon().isNull();
        box->activateWindow();
        (void)QTest::qWaitForWindowActive(box.data());
        // The box's own focus widget: the one the keyboard reaches once the box is active (the headless
        // platform may still name a window that has just closed as the focus).
        (void)QTest::qWaitFor([&box] { return !box || box->focusWidget(); }, 2000);
        // The QPointer becomes null if the box was deleted during the waits, which run the event
        // loop.
        if (!box) return;
        // Falls back to the box itself when no child took the focus within two seconds.
        QWidget* focus = box->focusWidget() ? box->focusWidget() : box.data();
        QTest::keyClick(focus, static_cast<Qt::Key>(m_keys.takeFirst()));
        // True when the box was deleted or hidden within three seconds of the key.
        closedByKey = QTest::qWaitFor([&box] { return !box || !box->isVisible(); }, 3000);
        // Once any box fails to close by its key, this stays false.
        allClosedByKey = allClosedByKey && closedByKey;
        // The key was swallowed: hiding ends the box's loop even where a close would be swallowed too.
        if (!closedByKey && box) box->hide();
        if (m_keys.isEmpty()) m_timer->stop();
    });
    m_timer->start(10);
}

RealBox::~RealBox() {
    // Deleting the timer first removes the lambda that captures this; only then is the recorder
    // reinstalled.
    delete m_timer;
    if (m_recorder) m_recorder->install();
}

QStringList CutValues(const QTableView* grid) {
    QStringList cut;
    const QAbstractItemModel* model = grid->model();
    const QFontMetrics metrics(grid->font());
    // The cell's usable width is its width less this margin on each side: a metric of 2 gives a
    // margin of 3, so in a 60-pixel cell a value wider than 54 pixels counts as cut.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    for (int c = 0; c < model->columnCount(); ++c) {
        QStringList texts;
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->index(r, c).data().toString();
        // A single letter anywhere in a column excludes the whole column; null values read as
        // empty text and contain no letter.
        if (std::any_of(texts.cbegin(), texts.cend(), [](const QString& t) {
                return std::any_of(t.cbegin(), t.cend(), [](QChar ch) { return ch.isLetter(); });
            }))
            continue;
        for (int r = 0; r < texts.size(); ++r)
            if (metrics.horizontalAdvance(texts[r]) >
                grid->visualRect(model->index(r, c)).width() - 2 * margin)
                cut << model->headerData(c, Qt::Horizontal).toString() + QStringLiteral(": ") + texts[r];
    }
    return cut;
}

// Uses short event-loop slices and 1 ms sleeps so results from the reading thread get delivered; a
// list that is neither reading nor open counts as settled.
bool WaitForLists(QObject* root, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    const auto settled = [root] {
        for (BrowseList* list : root->findChildren<BrowseList*>())
            if (list->isReading() || (list->isOpen() && !list->countKnown())) return false;
        return true;
    };
    while (!settled()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // One more full pass runs whatever the last delivered results queued, before the test inspects
    // the window.
    QCoreApplication::processEvents();
    return true;
}
