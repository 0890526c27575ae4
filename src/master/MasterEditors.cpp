/*
 * Edits one table row in a dialog built from an EditorDescription, with a line edit or a TextBox
 * memo for each field, optionally on a single tab. start loads a row, or begins a new one, and
 * records what each box shows. okClicked copies only the changed or filled boxes into the row and
 * posts it, and run returns the posted key or null. m_boxes and m_shown are indexed in the same
 * order as m_desc.fields, and copyIntoRow depends on that. EditItem, EditSnippet and
 * EditPostalCode build the concrete dialogs and run start and then run through RunEditor.
 */
#include "MasterEditors.h"

#include "core/Codec.h"
#include "ui/Conventions.h"
#include "ui/LengthLimit.h"
#include "ui/Messages.h"
#include "ui/TextBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// A number as the box shows it: the stored text with a decimal comma.
QString NumberText(const Value& v) {
    // For example, a stored 1250.5 is shown as 1250,5.
    QString t = v.text();
    t.replace(u'.', u',');
    return t;
}
} // namespace

Tfrm_TorzsSzerkeszt::Tfrm_TorzsSzerkeszt(QWidget* parent, Connection& db, EditorDescription description)
    : SonoriaDialog(description.section, Placement::Position, parent), m_desc(std::move(description)),
      m_row(db, m_desc.table.table, m_desc.table.keyColumn) {
    setWindowTitle(m_desc.caption);

    auto* layout = new QVBoxLayout(this);
    // The fixed-size constraint sizes the dialog to its contents, so it cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QWidget* page = this;
    // A tab is added only when the description gives a tab title (the item editor); otherwise the
    // form sits directly in the dialog.
    if (!m_desc.tabTitle.isEmpty()) {
        auto* tabs = new QTabWidget(this);
        tabs->setObjectName(u"PageControl1"_s);
        page = new QWidget(tabs);
        tabs->addTab(page, m_desc.tabTitle);
        layout->addWidget(tabs);
    }
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const EditorField& f : m_desc.fields) {
        QWidget* box;
        if (f.kind == EditorField::Memo) {
            auto* memo = new TextBox(page);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setMinimumSize(420, 200);
            memo->setTabChangesFocus(true);
            box = memo;
        } else {
            auto* edit = new QLineEdit(page);
            // A positive width fixes the box's size; zero lets it stretch from a 300-pixel
            // minimum.
            if (f.width > 0)
                edit->setFixedWidth(f.width);
            else
                edit->setMinimumWidth(300);
            if (f.capitalize) CapitalizeFirstKey({edit});
            box = edit;
        }
        // Naming each box after its column lets lineEdit and memo find it with findChild.
        box->setObjectName(f.column);
        auto* label = new QLabel(f.label, page);
        label->setBuddy(box);
        // A fixed-width box is put in a row with a trailing stretch, so it stays at its width at
        // the left instead of being pulled across the form.
        if (f.width > 0) {
            auto* row = new QHBoxLayout;
            row->addWidget(box);
            row->addStretch(1);
            form->addRow(label, row);
        } else {
            form->addRow(label, box);
        }
        m_boxes << box;
        EnterColouring(box);
    }
    if (page == this) {
        layout->addLayout(form);
    } else {
        page->setLayout(form);
    }

    const OkCancelButtons okCancel = AddOkCancelRow(this, layout, [this] { okClicked(); });
    m_ok = okCancel.ok;
    m_cancel = okCancel.cancel;

    // Ctrl+Enter accepts only when the description asks for it; passing nullptr gives no accept
    // button to EnterAsTab.
    EnterAsTab(this, m_desc.ctrlEnterAccepts ? m_ok : nullptr);
    if (!m_boxes.isEmpty()) m_boxes.first()->setFocus();
}

bool Tfrm_TorzsSzerkeszt::start(const Value& key) {
    // A null key starts a new row. A key that no longer loads returns false, and RunEditor reports
    // that to the user.
    if (key.isNull())
        m_row.startNew();
    else if (!m_row.load(key))
        return false;
    m_shown.clear();
    for (int i = 0; i < m_desc.fields.size(); ++i) {
        const EditorField& f = m_desc.fields[i];
        const Value v = m_row.value(f.column);
        QString shown = f.kind == EditorField::Number ? NumberText(v) : v.text();
        if (auto* edit = qobject_cast<QLineEdit*>(m_boxes[i])) {
            // The column's length limit is applied only to Line fields with a positive maximum;
            // number and memo fields get none.
            if (const int n = m_row.maxLength(f.column); n > 0 && f.kind == EditorField::Line)
                SetLengthLimit(edit, n);
            edit->setText(shown);
            // The text is read back from the box after setting it, because the box may change it
            // (for example by cutting it to the length limit). That way m_shown holds exactly what
            // boxText returns for an untouched box.
            shown = edit->text();
        } else if (auto* memo = qobject_cast<TextBox*>(m_boxes[i])) {
            memo->setStoredText(shown);
            shown = memo->storedText();
        }
        m_shown << shown;
    }
    return true;
}

QString Tfrm_TorzsSzerkeszt::boxText(int field) const {
    if (auto* edit = qobject_cast<QLineEdit*>(m_boxes[field])) return edit->text();
    if (auto* memo = qobject_cast<TextBox*>(m_boxes[field])) return memo->storedText();
    // Any other kind of widget yields empty text.
    return {};
}

QLineEdit* Tfrm_TorzsSzerkeszt::lineEdit(const QString& column) const {
    return findChild<QLineEdit*>(column);
}
QPlainTextEdit* Tfrm_TorzsSzerkeszt::memo(const QString& column) const {
    return findChild<QPlainTextEdit*>(column);
}

void Tfrm_TorzsSzerkeszt::copyIntoRow() {
    for (int i = 0; i < m_desc.fields.size(); ++i) {
        const EditorField& f = m_desc.fields[i];
        const QString text = boxText(i);
        // Blanks alone would make a row the list cannot tell from an empty one.
        if (f.required && text.trimmed().isEmpty())
            throw FormatError(u"A(z) „%1” mező kitöltése kötelező."_s.arg(f.label));
        // An existing row gets only the boxes whose text changed, and a new row skips empty boxes,
        // so those columns are not written.
        if (!m_row.isNew() && text == m_shown[i]) continue;
        if (m_row.isNew() && text.isEmpty()) continue;
        if (f.kind == EditorField::Number)
            m_row.setNumberText(f.column, text);
        else
            m_row.setText(f.column, text);
    }
}

void Tfrm_TorzsSzerkeszt::okClicked() {
    // Saved while the dialog is open: what the row or the server refuses is told, and the dialog
    // stays open with what was typed.
    if (SaveOrTell(
            this,
            [this] {
                copyIntoRow();
                // The key returned by post is kept for run to return.
                m_saved = m_row.post();
            },
            u"Hibás adat megadás: "_s))
        accept();
}

Value Tfrm_TorzsSzerkeszt::run() {
    if (exec() == QDialog::Accepted) return m_saved;
    // On Cancel or close the pending row is cancelled and null is returned, which callers read as
    // "nothing saved".
    m_row.cancel();
    return {};
}

// ---------------------------------------------------------------------------------------------------

EditorDescription ItemEditorDescription() {
    EditorDescription d;
    d.section = u"frm_TorzsTetel_Szerkeszt"_s;
    d.caption = u"Tétel szerkesztés"_s;
    d.table = ItemsTable();
    d.tabTitle = u"Általános adatok"_s;
    // Both WHO and Ár are required and shown at 110 pixels; the item name may be left empty and
    // stretches across the form.
    d.fields = {{u"WHO"_s, u"who"_s, EditorField::Line, true, 110},
                {u"Ár"_s, u"ar"_s, EditorField::Number, true, 110},
                {u"Tétel neve"_s, u"tetel_nev"_s, EditorField::Line, false, 0}};
    return d;
}

EditorDescription SnippetEditorDescription() {
    EditorDescription d;
    d.section = u"frm_TorzsSzotar_Szerkeszt"_s;
    d.caption = u"Szótár"_s;
    d.table = SnippetsTable();
    d.fields = {{u"Cím"_s, u"cim"_s, EditorField::Line, true, 0, true},
                {u"Szöveg"_s, u"szoveg"_s, EditorField::Memo, false}};
    d.ctrlEnterAccepts = true;
    return d;
}

EditorDescription PostalCodeEditorDescription() {
    EditorDescription d;
    d.section = u"frm_TorzsIrsz_Szerkeszt"_s;
    d.caption = u"Irányítószám szerkesztés"_s;
    d.table = PostalCodesTable();
    d.fields = {{u"Irányítószám"_s, u"irsz"_s, EditorField::Line, false, 80},
                {u"Település"_s, u"varos"_s, EditorField::Line, true, 0}};
    d.ctrlEnterAccepts = true;
    return d;
}

Tfrm_TorzsTetel_Szerkeszt::Tfrm_TorzsTetel_Szerkeszt(QWidget* parent, Connection& db)
    : Tfrm_TorzsSzerkeszt(parent, db, ItemEditorDescription()) {}
Tfrm_TorzsSzotar_Szerkeszt::Tfrm_TorzsSzotar_Szerkeszt(QWidget* parent, Connection& db)
    : Tfrm_TorzsSzerkeszt(parent, db, SnippetEditorDescription()) {}
Tfrm_TorzsIrsz_Szerkeszt::Tfrm_TorzsIrsz_Szerkeszt(QWidget* parent, Connection& db)
    : Tfrm_TorzsSzerkeszt(parent, db, PostalCodeEditorDescription()) {}

namespace {
Value RunEditor(Tfrm_TorzsSzerkeszt& dialog, const Value& key, QWidget* parent) {
    // start fails only when an existing key no longer loads, and that case is reported here
    // instead of opening the dialog.
    if (!dialog.start(key)) {
        ErrorBox(u"A sor már nem létezik, talán egy másik gépen törölték."_s, parent);
        return {};
    }
    return dialog.run();
}
} // namespace

int EditItem(QWidget* parent, Connection& db, int key) {
    Tfrm_TorzsTetel_Szerkeszt d(parent, db);
    const Value saved = RunEditor(d, key < 0 ? Value() : Value::fromInt(key), parent);
    return saved.isNull() ? -1 : saved.toInt();
}

QString EditSnippet(QWidget* parent, Connection& db, const QString& title) {
    Tfrm_TorzsSzotar_Szerkeszt d(parent, db);
    Value key;
    if (!title.isEmpty()) {
        // A title that latin2 cannot encode could not be a stored key, so the editor is not opened
        // and an empty string comes back, as it would on cancel.
        if (!Codec::latin2().canEncode(title)) return {};
        key = Value::fromText(title);
    }
    return RunEditor(d, key, parent).text();
}

int EditPostalCode(QWidget* parent, Connection& db, int key) {
    Tfrm_TorzsIrsz_Szerkeszt d(parent, db);
    const Value saved = RunEditor(d, key < 0 ? Value() : Value::fromInt(key), parent);
    return saved.isNull() ? -1 : saved.toInt();
}
