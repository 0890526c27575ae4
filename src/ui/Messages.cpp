/*
 * Shows message boxes of four kinds, plus a general error box, through one internal function. When
 * a handler has been set through Messages::setHandler, that handler takes every box's kind,
 * caption and text in place of a real box, and its answer is returned. InputDialog builds a
 * one-line input dialog sized from the font. RunGuarded and SaveOrTell run a function, turn the
 * errors it throws into boxes, and report whether it ran to its end.
 */
#include "Messages.h"

#include "LengthLimit.h"
#include "SonoriaDialog.h"
#include "core/Config.h"
#include "core/Errors.h"
#include "db/DbError.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace {
// A function-local static, built on first use. It stays empty until setHandler assigns it, so real
// boxes are shown by default.
Messages::Handler& handler() {
    static Messages::Handler h;
    return h;
}

// Returns true only for a box answered Yes, and only a Confirm box offers Yes. When a handler is
// set, its return value is used as it is.
bool show(MessageKind kind, const QString& caption, const QString& text, QWidget* owner) {
    if (handler()) return handler()(kind, caption, text);
    // Held in a QPointer because the active window may be destroyed while the modal box runs; the
    // pointer then reads null and the window is not activated again.
    QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(owner ? owner : active.data());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (kind) {
    case MessageKind::Confirm:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageKind::Info:
        box.setIcon(QMessageBox::Information);
        break;
    // Covers Error and GeneralError, both shown with the critical icon.
    default:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    const bool yes = box.exec() == QMessageBox::Yes;
    // Only Confirm and Error boxes give the focus back to the window that was active before them.
    if ((kind == MessageKind::Confirm || kind == MessageKind::Error) && active) active->activateWindow();
    return yes;
}
} // namespace

void Messages::setHandler(Handler h) {
    handler() = std::move(h);
}

bool ConfirmBox(const QString& text, const QString& caption, QWidget* owner) {
    return show(MessageKind::Confirm, caption, text, owner);
}
void ErrorBox(const QString& text, QWidget* owner) {
    show(MessageKind::Error, u"Hiba"_s, text, owner);
}
void WarningBox(const QString& text, QWidget* owner) {
    show(MessageKind::Warning, u"Figyelmeztetés"_s, text, owner);
}
void InfoBox(const QString& text, QWidget* owner) {
    show(MessageKind::Info, u"Üzenet"_s, text, owner);
}
void ShowGeneralError(const QString& text) {
    show(MessageKind::GeneralError, ApplicationTitle(), text, nullptr);
}

// Returns false on Cancel and leaves text as it was. On OK it writes the box's text into text.
// Without a mask the box takes at most 255 characters; with one, the mask alone governs the input.
bool InputDialog(const QString& caption, const QString& prompt, const QString& mask, QString& text) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    auto* label = new QLabel(prompt, &dialog);
    label->setWordWrap(true);
    auto* edit = new QLineEdit(text, &dialog);
    if (mask.isEmpty())
        SetLengthLimit(edit, 255);
    else
        edit->setInputMask(mask);
    edit->selectAll();
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"Mégsem"_s, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    // 180 quarter-character widths wide, as the average character of the font gives it.
    const int charWidth = dialog.fontMetrics().averageCharWidth();
    // Multiplying before dividing keeps the fraction: an average width of 7 gives 180*7/4 = 315
    // pixels, not 180*(7/4) = 180.
    const int width = 180 * charWidth / 4;
    // The height is taken for that width, so a wrapped prompt of several lines gets room.
    dialog.setFixedSize(width, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                           : dialog.sizeHint().height());
    FixedSizeFrame(&dialog);
    edit->setObjectName(u"InputDialogEdit"_s);
    if (dialog.exec() != QDialog::Accepted) return false;
    text = edit->text();
    return true;
}

// A SonoriaError shows its own message, any other std::exception shows its what() text, and
// anything else thrown passes through uncaught.
bool RunGuarded(const std::function<void()>& f) {
    try {
        f();
        return true;
    } catch (const SonoriaError& e) {
        ShowGeneralError(e.message());
    } catch (const std::exception& e) {
        ShowGeneralError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// A DbError gets serverRefusal put before its message. Any other SonoriaError is shown bare, in a
// box over the dialog.
bool SaveOrTell(QWidget* dialog, const std::function<void()>& save, const QString& serverRefusal) {
    try {
        save();
        return true;
    } catch (const DbError& e) {
        ErrorBox(serverRefusal + e.message(), dialog);
    } catch (const SonoriaError& e) {
        ErrorBox(e.message(), dialog);
    }
    return false;
}
