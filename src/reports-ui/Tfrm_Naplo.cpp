/*
 * A dialog for browsing the audit log. A filter row (patient, user, kind, period) sits above the
 * log grid, which lists the newest entries first, and a pane below the grid spells out the current
 * record's values before and after the change. auditQuery builds the base SELECT. applyFilters
 * checks the filter widgets, replaces that query's WHERE clause and reopens the list, and
 * showDetails follows the current row. Opening the dialog and exporting from it are both written
 * to the audit log themselves.
 */
#include "Tfrm_Naplo.h"

#include "ReportRoutines.h"
#include "core/SqlText.h"
#include "data/Audit.h"
#include "export-ui/ExportDialogs.h"
#include "ui/Conventions.h"
#include "ui/Messages.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QStringList auditQuery() {
    // Kind codes become readable names inside the SQL, so the grid and its export show the names.
    // The result has the form CASE fajta WHEN <code> THEN <name> … ELSE fajta END, and a code not
    // listed by AuditKinds shows as itself.
    QString names = u"CASE fajta"_s;
    for (const QString& k : AuditKinds())
        names += u" WHEN %1 THEN %2"_s.arg(SqlQuote(k), SqlQuote(AuditKindName(k)));
    names += u" ELSE fajta END"_s;
    // WHERE 1 = 1 keeps the statement valid before any filter is applied. The user column shows
    // only the account part before '@', which is the part the user filter matches. Rows with the
    // same timestamp are ordered by naplo, newest first.
    return {u"SELECT"_s,
            u" naplo, DATE_FORMAT(ido, '%Y.%m.%d %H:%i:%s') AS idopont,"_s,
            u" SUBSTRING_INDEX(fiok, '@', 1) AS felhasznalo, gep,"_s,
            u" "_s + names + u" AS fajta_nev,"_s,
            u" tabla, kulcs, ugyfel, munkalap, leiras, regi, uj"_s,
            u"FROM naplo"_s,
            u"WHERE 1 = 1"_s,
            u"ORDER BY ido DESC, naplo DESC;"_s};
}

// A row's JSON as "name: value" lines; the changed values of a change marked with their old ones.
QString describe(const QString& before, const QString& after) {
    // Empty or invalid JSON gives an empty object on that side.
    const QJsonObject b = QJsonDocument::fromJson(before.toUtf8()).object();
    const QJsonObject a = QJsonDocument::fromJson(after.toUtf8()).object();
    // The keys come from the after values, or from the before values when there are no after
    // values. A key present only in the before values is therefore not listed while after has
    // keys.
    const QJsonObject& keys = a.isEmpty() ? b : a;
    QStringList lines;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const QString now = a.value(it.key()).toVariant().toString();
        const QString was = b.value(it.key()).toVariant().toString();
        // A difference is marked only when both sides have values. For example, before {"ar":100}
        // and after {"ar":120} gives the line "ar: 120   (előtte: 100)".
        if (!a.isEmpty() && !b.isEmpty() && now != was)
            lines << u"%1: %2   (előtte: %3)"_s.arg(it.key(), now, was);
        else
            lines << u"%1: %2"_s.arg(it.key(), a.isEmpty() ? was : now);
    }
    return lines.join(u'\n');
}

} // namespace

Tfrm_Naplo::Tfrm_Naplo(QWidget* parent, Connection& db, int patient)
    : SonoriaDialog(u"frm_Naplo"_s, Placement::Bounds, parent), m_db(db) {
    setWindowTitle(u"Napló"_s);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 600);

    ePaciens = new QLineEdit(this);
    // A patient above 0 pre-fills the filter, so the first listing is already limited to that
    // patient.
    if (patient > 0) ePaciens->setText(QString::number(patient));
    eFelhasznalo = new QLineEdit(this);
    cbFajta = new QComboBox(this);
    // The first item carries an empty code, which applyFilters reads as no kind filter.
    cbFajta->addItem(u"(mind)"_s, QString());
    for (const QString& k : AuditKinds())
        cbFajta->addItem(AuditKindName(k), k);
    const QDate today = QDate::currentDate();
    // The period starts one month before today and ends today.
    eTol = new QDateEdit(today.addMonths(-1), this);
    eIg = new QDateEdit(today, this);
    for (QDateEdit* e : {eTol, eIg}) {
        e->setDisplayFormat(u"yyyy.MM.dd"_s);
        e->setCalendarPopup(true);
    }
    bSzures = new QPushButton(u"Szűrés"_s, this);
    // The button is not auto-default, so it does not become the dialog's Enter button. Enter in
    // the two text filters applies them through returnPressed instead.
    bSzures->setAutoDefault(false);
    auto* filters = new QHBoxLayout;
    const auto add = [&](const QString& caption, QWidget* w) {
        auto* label = new QLabel(caption, this);
        // The buddy lets each label's underlined letter move focus to its field.
        label->setBuddy(w);
        filters->addWidget(label);
        filters->addWidget(w);
    };
    add(u"&Páciens:"_s, ePaciens);
    add(u"&Felhasználó:"_s, eFelhasznalo);
    add(u"F&ajta:"_s, cbFajta);
    add(u"&Ettől:"_s, eTol);
    add(u"Ed&dig:"_s, eIg);
    filters->addWidget(bSzures);

    aExcelbe = new QAction(u"Excelbe..."_s, this);
    aExcelbe->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    aBezar = new QAction(u"Bezár"_s, this);
    aBezar->setShortcut(Qt::Key_Escape);
    for (QAction* a : {aExcelbe, aBezar}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addActions({aExcelbe, aBezar});

    grid = new QTableView(this);
    SetUpBrowseGrid(grid);
    m_list = new BrowseList(db, grid, auditQuery(), this);
    m_list->model()->setColumns({{u"idopont"_s, u"Időpont"_s, {}, {}},
                                 {u"felhasznalo"_s, u"Felhasználó"_s, {}, {}},
                                 {u"gep"_s, u"Gép"_s, {}, {}},
                                 {u"fajta_nev"_s, u"Fajta"_s, {}, {}},
                                 {u"tabla"_s, u"Tábla"_s, {}, {}},
                                 {u"kulcs"_s, u"Kulcs"_s, {}, {}},
                                 {u"ugyfel"_s, u"Páciens"_s, {}, {}},
                                 {u"munkalap"_s, u"Vizsgálat"_s, {}, {}},
                                 {u"leiras"_s, u"Leírás"_s, {}, {}}});
    mReszletek = new QPlainTextEdit(this);
    mReszletek->setReadOnly(true);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(grid);
    split->addWidget(mReszletek);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    connect(m_list, &BrowseList::currentRowChanged, this, [this] { showDetails(); });
    connect(bSzures, &QPushButton::clicked, this, [this] { RunGuarded([this] { applyFilters(); }); });
    for (QLineEdit* e : {ePaciens, eFelhasznalo})
        connect(e, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { applyFilters(); }); });
    connect(aExcelbe, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            // The export is recorded before the data leaves, with no patient or examination
            // attached.
            RecordAccess(m_db, {QString::fromUtf16(AuditLogView), u"naplo"_s, {}, 0, 0, u"Napló exportja"_s});
            ExportDataSet(this, *m_list->model(), {});
        });
    });
    connect(aBezar, &QAction::triggered, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
    // Tab moves left to right through the filters, then to the button, the grid and the details
    // pane.
    const QList<QWidget*> chain = {ePaciens, eFelhasznalo, cbFajta, eTol, eIg, bSzures, grid, mReszletek};
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    // Opening the log is recorded too, with the patient it was opened for, or 0 when none.
    RecordAccess(db, {QString::fromUtf16(AuditLogView), u"naplo"_s, {}, patient, 0, {}});
    // The first listing uses the default filters.
    applyFilters();
    ePaciens->setFocus();
}

bool Tfrm_Naplo::applyFilters() {
    QStringList where;
    const QString patientText = ePaciens->text().trimmed();
    if (!patientText.isEmpty()) {
        bool ok = false;
        const int patient = patientText.toInt(&ok);
        // Non-numbers, 0 and negative values are rejected. For example, "12" filters on ugyfel =
        // 12, while "abc" or "-3" stops here and the list stays as it was.
        if (!ok || patient <= 0) {
            ErrorBox(u"A páciens kulcsa pozitív egész szám legyen („%1” nem az)."_s.arg(patientText), this);
            ePaciens->setFocus();
            return false;
        }
        where << u"ugyfel = %1"_s.arg(patient);
    }
    // An inverted period stops before the query is touched. Equal start and end dates are allowed
    // and cover that single day.
    if (eTol->date() > eIg->date()) {
        ErrorBox(u"Az időszak kezdete (%1) későbbi, mint a vége (%2)."_s.arg(
                     eTol->date().toString(u"yyyy.MM.dd"_s), eIg->date().toString(u"yyyy.MM.dd"_s)),
                 this);
        eTol->setFocus();
        return false;
    }
    const QString login = eFelhasznalo->text().trimmed();
    // Backslashes are escaped first so that the escapes added for % and _ are not doubled. The
    // typed name must then equal the whole account part before '@'; for example, "a_b" becomes the
    // pattern a\_b@% and no longer matches "axb".
    if (!login.isEmpty())
        where << u"fiok LIKE %1"_s.arg(SqlQuote(
            QString(login).replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s) +
            u"@%"_s));
    if (const QString kind = cbFajta->currentData().toString(); !kind.isEmpty())
        where << u"fajta = %1"_s.arg(SqlQuote(kind));
    where << u"ido >= %1 AND ido < %2"_s.arg(SqlQuote(eTol->date().toString(u"yyyy-MM-dd"_s)),
                                             SqlQuote(eIg->date().addDays(1).toString(u"yyyy-MM-dd"_s)));
    // The date condition is always present, so the joined WHERE clause is never empty.
    m_list->query().replaceWhere(where.join(u" AND "_s));
    m_list->open();
    // The details pane is refreshed for whatever row is current after the reload.
    showDetails();
    return true;
}

void Tfrm_Naplo::showDetails() {
    const int row = m_list->currentRow();
    // With no current row, for example when nothing matches the filters, the pane is cleared.
    if (row < 0) {
        mReszletek->clear();
        return;
    }
    const QString before = m_list->current(u"regi"_s).text();
    const QString after = m_list->current(u"uj"_s).text();
    QString text =
        u"%1, %2 (%3)"_s.arg(m_list->current(u"idopont"_s).text(), m_list->current(u"felhasznalo"_s).text(),
                             m_list->current(u"fajta_nev"_s).text());
    // The value lines are added only when the record has before or after data. Access records
    // without them show just the heading line of time, user and kind.
    if (!before.isEmpty() || !after.isEmpty()) text += u"\n"_s + describe(before, after);
    mReszletek->setPlainText(text);
}

void ShowAuditLog(QWidget* parent, Connection& db, int patient) {
    Tfrm_Naplo window(parent, db, patient);
    window.exec();
}
