/*
 * Edits one billed line item of an examination, its item name and price, on a row that the caller
 * owns. OpenLineItem prepares the row (new for a negative line, loaded otherwise), shows
 * Tfrm_Sorhozza on it and returns the row's key, -1 on Mégsem, or LineItemGone when the row has
 * disappeared. The price text is written into the row's "ar" column whenever it is checked, when
 * the price box loses focus and again on OK. The name is written and the row posted only on OK.
 */
#include "Tfrm_Sorhozza.h"

#include "ExamRoutines.h"
#include "core/Errors.h"
#include "data/Examinations.h"
#include "db/QueryHelpers.h"
#include "ui/Conventions.h"
#include "ui/LengthLimit.h"
#include "ui/Messages.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

using namespace Qt::StringLiterals;

// A null price shows as an empty box. Any other price is shown in the locale's form with up to 15
// significant digits and no group separators, so a locale that groups thousands shows 12500 rather
// than 12 500.
static QString priceText(const Value& v) {
    return v.isNull() ? QString()
                      : QLocale().toString(v.toDouble(), 'g', 15).remove(QLocale().groupSeparator());
}

Tfrm_Sorhozza::Tfrm_Sorhozza(QWidget* parent, RowEditor& line)
    : SonoriaDialog(u"frm_Sorhozza"_s, Placement::Position, parent), m_line(line) {
    setWindowTitle(u"Tétel hozzáadása"_s);
    eTetel = new QLineEdit(line.text(u"tetel_nev"_s), this);
    SetLengthLimit(eTetel, line.maxLength(u"tetel_nev"_s));
    eTetel->setMinimumWidth(320);
    eAr = new QLineEdit(priceText(line.value(u"ar"_s)), this);
    eAr->setAlignment(Qt::AlignRight);
    eAr->installEventFilter(this);
    btnOK = new QPushButton(u"OK"_s, this);
    btnMegsem = new QPushButton(u"Mégsem"_s, this);
    // None of the buttons is default or auto-default, so Enter never presses OK directly; Enter is
    // left to EnterAsTab.
    auto* cancel = btnMegsem;
    btnOK->setDefault(false);
    btnOK->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &Tfrm_Sorhozza::accept);
    connect(cancel, &QPushButton::clicked, this, &Tfrm_Sorhozza::reject);
    auto* form = new QFormLayout;
    form->addRow(u"Tétel"_s, eTetel);
    form->addRow(u"Ár"_s, eAr);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    CapitalizeFirstKey({eTetel});
    EnterColouring({eTetel, eAr});
    EnterAsTab(this, btnOK);
    setFixedSize(sizeHint());
}

// Checking and storing are one step: setNumberText either writes the parsed price into the row or
// throws. On a throw the message is shown and the text is selected for retyping. A valid price
// stays in the row even if the dialog is cancelled later, though the row is not posted then.
bool Tfrm_Sorhozza::priceIsValid() {
    try {
        m_line.setNumberText(u"ar"_s, eAr->text());
        return true;
    } catch (const SonoriaError& e) {
        ErrorBox(e.message(), this);
        eAr->setFocus();
        eAr->selectAll();
        return false;
    }
}

bool Tfrm_Sorhozza::eventFilter(QObject* watched, QEvent* event) {
    // Text that is no number is refused when the box is left (not when the user is leaving the dialog).
    if (watched == eAr && event->type() == QEvent::FocusOut && isVisible() && focusWidget() != btnMegsem &&
        !priceIsValid())
        return true;
    // Returning true above swallows the focus-out, so the box keeps the focus that priceIsValid
    // gave it.
    return SonoriaDialog::eventFilter(watched, event);
}

void Tfrm_Sorhozza::accept() {
    // The price is checked again here because the focus-out check may not have run, for example
    // when the price box never had focus.
    if (!priceIsValid()) return;
    if (SaveOrTell(this, [this] {
            m_line.setText(u"tetel_nev"_s, eTetel->text());
            m_line.post();
        }))
        SonoriaDialog::accept();
}

// The row is local, so the returned key is read after the dialog has posted it. For a new row the
// examination and the item are set before the dialog opens.
int OpenLineItem(QWidget* parent, Connection& db, int line, int examination, int item, const QString& table) {
    RowEditor row(db, table, u"munkalap_tetel"_s);
    if (line < 0) {
        row.startNew();
        row.setInt(u"munkalap"_s, examination);
        TakeItem(db, row, item);
    } else {
        if (!row.load(line)) {
            WarningBox(u"Ez a tételsor már nincs meg: egy másik munkaállomás közben törölte. A tételek "
                       u"listája újra beolvasva."_s,
                       parent);
            return LineItemGone;
        }
        // TakeItem runs only when the line's item changes, so reopening a line with its own item
        // keeps the name and price it already has.
        if (row.value(u"tetel"_s).toInt() != item) TakeItem(db, row, item);
    }
    Tfrm_Sorhozza dialog(parent, row);
    if (dialog.exec() != QDialog::Accepted) return -1;
    return row.key().toInt();
}
