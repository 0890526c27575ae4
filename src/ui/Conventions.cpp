/*
 * Wires small conventions onto widgets through event filters: a focused field's colour, Enter
 * moving to the next field, a changed first typed character, and typing on a grid going to its
 * search box. The focus and capitalize filters are each one object, made on first use, owned by
 * the application and shared by every widget they are installed on. EnterAsTab and TypeToSearch
 * make a filter per call, owned by the dialog or grid it serves. The remaining functions set a
 * grid's sort highlight, a window's font size and a colour per exam type.
 */
#include "Conventions.h"

#include "ResultSetModel.h"
#include "core/Config.h"
#include "core/TextRoutines.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>

namespace {
class FocusColourFilter : public QObject {
public:
    using QObject::QObject;
    // Always returns false, so the widget still handles its own focus change. On focus out the
    // widget gets a default QPalette, which replaces any palette it had of its own.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        if (event->type() == QEvent::FocusIn) {
            QPalette p = w->palette();
            p.setColor(QPalette::Base, FocusColour);
            w->setPalette(p);
            // An editable combo box paints its text in its line edit, so the line edit gets the
            // colour too.
            if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
                combo->lineEdit()->setPalette(p);
        } else if (event->type() == QEvent::FocusOut) {
            w->setPalette(QPalette());
            if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
                combo->lineEdit()->setPalette(QPalette());
        }
        return false;
    }
};

FocusColourFilter* focusFilter() {
    static auto* f = new FocusColourFilter(qApp);
    return f;
}

bool isMultiLine(QWidget* w) {
    return qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}

class EnterAsTabFilter : public QObject {
public:
    EnterAsTabFilter(QWidget* dialog, QWidget* ok) : QObject(dialog), m_dialog(dialog), m_ok(ok) {}
    // Installed on the application, so it sees every key press and acts only when the focus is
    // inside its dialog.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !m_dialog->isAncestorOf(focus)) return false;
        // Ctrl+Enter is consumed even when the OK button is missing or disabled, so it never
        // reaches the focused field.
        if (key->modifiers() & Qt::ControlModifier) {
            if (!m_ok) return false;
            if (auto* b = qobject_cast<QAbstractButton*>(m_ok); b && b->isEnabled()) {
                b->setFocus();
                b->click();
            }
            return true;
        }
        // Multi-line editors keep Enter for new lines.
        if (isMultiLine(focus)) return false;
        if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
            button->click();
            return true;
        }
        // A combo box's own line edit has the focus; move on from the combo box.
        QWidget* from = focus;
        if (auto* combo = qobject_cast<QComboBox*>(focus->parentWidget())) from = combo;
        from->nextInFocusChain();
        QWidget* next = from->nextInFocusChain();
        // The widgets inside the one left (an editable combo box's line edit, whose focus goes back to the
        // combo box) are part of it, not the next field.
        while (next && next != from &&
               (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible() || !next->isEnabled() ||
                !m_dialog->isAncestorOf(next) || from->isAncestorOf(next)))
            next = next->nextInFocusChain();
        // If the search goes all the way round to the widget it started from, that widget gets the
        // focus back.
        if (next) next->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QWidget* m_dialog;
    QWidget* m_ok;
};

class CapitalizeFilter : public QObject {
public:
    using QObject::QObject;
    // CapitalizeFirstKey decides the character to insert; the key is consumed only when that
    // character differs from the typed one. Key presses with Ctrl or Alt, and keys giving no
    // single character, pass unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* edit = qobject_cast<QLineEdit*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (!edit || key->text().size() != 1 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        // Only an empty box counts; a box whose whole text is selected is not empty yet.
        const QChar typed = key->text()[0];
        const QChar wanted = CapitalizeFirstKey(edit->text(), typed);
        if (wanted == typed) return false;
        edit->insert(QString(wanted));
        return true;
    }
};

// Accented letters accepted on top of the ASCII letters and digits that start a search.
const QString TypeToSearchLetters = QStringLiteral("ÁÉÍÓŐÖÚŰÜáéíóőöúűü");

class TypeToSearchFilter : public QObject {
public:
    TypeToSearchFilter(QTableView* grid, QLineEdit* search) : QObject(grid), m_grid(grid), m_search(search) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // A digit or letter typed on the grid replaces the search box's text with that character
        // in lower case. Typing K gives the text k with the cursor after it.
        if (watched == m_grid) {
            if (key->text().size() != 1 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                return false;
            const QChar c = key->text()[0];
            const bool wanted = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                                (c >= u'A' && c <= u'Z') || TypeToSearchLetters.contains(c);
            if (!wanted) return false;
            m_search->setFocus();
            m_search->setText(QString(c.toLower()));
            m_search->setCursorPosition(1);
            m_search->deselect();
            return true;
        }
        // One search box may serve several grids (one per tab): the one shown takes the keys.
        if (watched == m_search && m_grid->isVisible()) {
            switch (key->key()) {
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Up:
            case Qt::Key_Down:
                m_grid->setFocus();
                return true;
            default:
                return false;
            }
        }
        return false;
    }

private:
    QTableView* m_grid;
    QLineEdit* m_search;
};
} // namespace

void EnterColouring(QWidget* control) {
    // The combo box's line edit holds the focus while the user types, so it needs the filter as
    // well.
    control->installEventFilter(focusFilter());
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(focusFilter());
}

void EnterColouring(std::initializer_list<QWidget*> controls) {
    for (QWidget* c : controls)
        EnterColouring(c);
}

void EnterAsTab(QWidget* dialog, QWidget* okButton) {
    // The dialog owns the filter, so destroying the dialog removes the filter from the
    // application.
    auto* filter = new EnterAsTabFilter(dialog, okButton);
    // Filter at the application so the key is seen before the focused widget takes it.
    qApp->installEventFilter(filter); // a destroyed filter leaves the list by itself
}

void CapitalizeFirstKey(std::initializer_list<QLineEdit*> boxes) {
    // A single filter serves every box of every call.
    static auto* filter = new CapitalizeFilter(qApp);
    for (QLineEdit* b : boxes)
        b->installEventFilter(filter);
}

void TypeToSearch(QTableView* grid, QLineEdit* searchBox) {
    // The grid owns the filter, so it lives as long as the grid.
    auto* filter = new TypeToSearchFilter(grid, searchBox);
    grid->installEventFilter(filter);
    searchBox->installEventFilter(filter);
}

void HighlightSortColumn(QTableView* grid, int column) {
    // Only a ResultSetModel keeps a highlighted column; the repaint shows the change right away.
    if (auto* model = qobject_cast<ResultSetModel*>(grid->model())) model->setHighlightedColumn(column);
    grid->viewport()->update();
}

void ApplyFontSize(QWidget* window) {
    QFont f = window->font();
    // Every child widget that has no font of its own inherits this size.
    f.setPointSize(Beall.betumeret);
    window->setFont(f);
}

QColor ExamTypeColour(int mlaptipus) {
    switch (mlaptipus) {
    case 2:
        return QColor(0xE6, 0xF2, 0xFF);
    case 3:
        return QColor(0xD9, 0xFF, 0xEC);
    case 4:
        return QColor(0xFF, 0xE1, 0xFF);
    default:
        // Any other value gives an invalid QColor.
        return {};
    }
}
