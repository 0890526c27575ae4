#pragma once

#include "ui/Messages.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class QTableView;

// The application object of a screen test (offscreen platform, Hungarian, the general error report).
QApplication& TestApplication();

// Records every message box instead of showing it; questions get the answers queued (Yes by default).
struct MessageRecorder {
    MessageRecorder();
    ~MessageRecorder();
    void install(); // takes the boxes over again (after a RealBox)
    struct Entry {
        MessageKind kind;
        QString caption, text;
    };
    QList<Entry> entries;
    QList<bool> answers;
    QString last() const { return entries.isEmpty() ? QString() : entries.last().text; }
    QStringList texts() const;
};

// Types the text into the widget key by key, accented letters too (QTest::keyClicks takes ASCII only).
void TypeText(QWidget* widget, const QString& text);

// Runs action on the next modal window that appears (a dialog opened by exec()), polling the event loop.
void WhenModalShown(std::function<void(QWidget*)> action, int timeoutMs = 5000);

// A key, and a text key by key, to the widget that has the focus, as the keyboard would send them.
void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void TypeIntoFocus(const QString& text);

// Lets the next message boxes appear for real (not through the messages service) and closes each with the
// next of the keys, sent to the widget the keyboard reaches, as the user would. A box the key does not
// close is closed by force after three seconds and reported as stuck, so a window that swallows its box's
// input fails the test instead of hanging it. The recorder named, if any, takes the boxes over again
// afterwards.
class RealBox {
public:
    explicit RealBox(int key = Qt::Key_Return, MessageRecorder* recorder = nullptr);
    RealBox(QList<int> keys, MessageRecorder* recorder);
    ~RealBox();
    RealBox(const RealBox&) = delete;
    RealBox& operator=(const RealBox&) = delete;

    // The last box: whether one came, whether its key closed it, its title and text.
    bool appeared = false;
    bool closedByKey = false;
    bool hadIcon = false; // the box had a window icon of its own or of the program
    QString title, text;
    QStringList texts;          // every box's text, in order
    bool allClosedByKey = true; // every box that came was closed by its key

private:
    QList<int> m_keys;
    MessageRecorder* m_recorder;
    QTimer* m_timer = nullptr;
};
// The values of a grid that would not show whole (the grid elides them), as "title: text", among the
// columns that hold codes, dates, numbers or money (no letter in any of their values).
QStringList CutValues(const QTableView* grid);

// Lets the event loop run until every list under the widget has its rows in, its cursor placed and its
// count known (false after the time-out). The lists read off the window's thread; a test reads what a
// user would see once the window settled.
bool WaitForLists(QObject* root, int timeoutMs = 10000);
