#include "BusyGuard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

BusyGuard::BusyGuard(QWidget* window, QList<QWidget*> stillActive) : m_window(window) {
    for (QWidget* w : stillActive)
        m_stillActive << w;
    qApp->installEventFilter(this);
}

BusyGuard::~BusyGuard() {
    qApp->removeEventFilter(this);
}

void BusyGuard::pump() {
    QCoreApplication::processEvents();
}

bool BusyGuard::belongsToWindow(const QObject* object) const {
    // The parent chain: a pop-up menu and an action belong to the widget that owns them. A window of its own
    // met on the way (a message box, a file dialog the busy window opened) is not the busy window: it is
    // modal, so the busy window takes no input while it is open, and it must take its own keys and clicks.
    for (const QObject* o = object; o; o = o->parent()) {
        if (o == m_window) return true;
        if (o->isWidgetType()) {
            const auto* w = static_cast<const QWidget*>(o);
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip) return false;
        }
    }
    return false;
}

bool BusyGuard::stillActive(const QObject* object) const {
    for (const QObject* o = object; o; o = o->parent())
        for (const QPointer<QWidget>& w : m_stillActive)
            if (w && o == w) return true;
    return false;
}

bool BusyGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::Close:
        break;
    default:
        return false;
    }
    if (!m_window || !belongsToWindow(watched) || stillActive(watched)) return false;
    if (event->type() == QEvent::ShortcutOverride)
        event->accept(); // no shortcut of the application takes the key either
    else
        event->ignore(); // a close box: the window stays
    return true;
}
