/*
 * Exports a DataSet as delimited text or as an .xls worksheet through the "Határolt szöveg export"
 * dialog. The field list shows the data's columns in their own order, all ticked. ticked() returns
 * the flags by that position, and both export paths rely on the same order. startExport chooses
 * the path by file suffix: .xls goes to TDataToXLS, .xml is refused with a message, and anything
 * else goes to ExportDelimited with the options read from the radio groups and check boxes.
 * Megállít clears m_running, which the delimited progress callback returns, so only the delimited
 * path can be stopped. The file also holds the public entry points and the process-wide export
 * recorder.
 */
#include "Tfrm_Hatarolt.h"

#include "ExportDialogs.h"
#include "core/Errors.h"
#include "export/DataToXLS.h"
#include "export/DelimitedExport.h"
#include "ui/BusyGuard.h"
#include "ui/Conventions.h"
#include "ui/Messages.h"
#include "ui/ResultSetModel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Button ids are the options' positions, 0 to n-1, so checkedId() can index the character arrays
// in exportDelimited directly. A checked index outside the list leaves no button checked, and
// checkedId() is then -1.
QGroupBox* optionGroup(QWidget* parent, const QString& title, const QStringList& options, int checked,
                       QButtonGroup*& group) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    for (int i = 0; i < options.size(); ++i) {
        auto* b = new QRadioButton(options[i], box);
        group->addButton(b, i);
        layout->addWidget(b);
        if (i == checked) b->setChecked(true);
    }
    return box;
}
} // namespace

Tfrm_Hatarolt::Tfrm_Hatarolt(QWidget* parent, const DataSet& data, QList<ExportFieldInfo> fields,
                             const QString& fileName)
    : SonoriaDialog(u"frm_Hatarolt"_s, Placement::Position, parent), m_data(data),
      m_fields(std::move(fields)) {
    setWindowTitle(u"Határolt szöveg export"_s);

    lstMezok = new QListWidget(this);
    for (const QString& name : data.columnNames()) {
        auto* item = new QListWidgetItem(name, lstMezok);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    auto* all = new QPushButton(u"összes"_s, this);
    auto* none = new QPushButton(u"egyik sem"_s, this);
    auto tickAll = [this](Qt::CheckState state) {
        for (int i = 0; i < lstMezok->count(); ++i)
            lstMezok->item(i)->setCheckState(state);
    };
    connect(all, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Checked); });
    connect(none, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Unchecked); });

    // The defaults are the semicolon and, at index 2, no text qualifier.
    auto* separators =
        optionGroup(this, u"Határoló karakter"_s,
                    {u"Pontosvessző (;)"_s, u"Tabulátor"_s, u"Vessző (,)"_s, u"Cső (|)"_s}, 0, grpHatarolo);
    auto* qualifiers = optionGroup(this, u"Szövegjelölő"_s,
                                   {u"Idézőjel (\")"_s, u"Aposztróf (')"_s, u"Semmi"_s}, 2, grpSzovegjelolo);
    chkTobbsoros = new QCheckBox(u"Többsoros mezőket is kiírja"_s, this);
    chkTobbsoros->setChecked(true);
    chkEredeti = new QCheckBox(u"Eredeti mezőneveket használja"_s, this);
    chkFejlec = new QCheckBox(u"Fejléc nem kell (az első sorban)"_s, this);
    chkMegnyit = new QCheckBox(u"Export után megnyitás"_s, this);

    // An empty name becomes File001.xls, so the default export path is the worksheet path.
    eFilenev = new QLineEdit(DefaultExportFileName(fileName), this);
    EnterColouring(eFilenev);
    auto* browseButton = new QToolButton(this);
    browseButton->setText(u"…"_s);
    connect(browseButton, &QToolButton::clicked, this, [this] {
        const QString chosen = browse();
        if (!chosen.isEmpty()) eFilenev->setText(chosen);
    });

    btnIndit = new QPushButton(u"Export indítás"_s, this);
    btnIndit->setDefault(true);
    btnMegallit = new QPushButton(u"Megállít"_s, this);
    // Megállít is enabled only while a delimited export is running.
    btnMegallit->setEnabled(false);
    btnBezar = new QPushButton(u"Bezár"_s, this);
    connect(btnIndit, &QPushButton::clicked, this, [this] { RunGuarded([this] { startExport(); }); });
    // Only the delimited progress callback reads this flag; a worksheet export runs to the end.
    connect(btnMegallit, &QPushButton::clicked, this, [this] { m_running = false; });
    connect(btnBezar, &QPushButton::clicked, this, &QDialog::reject);
    progress = new QProgressBar(this);
    progress->setValue(0);
    progress->setTextVisible(false);

    auto* right = new QGridLayout;
    right->addWidget(separators, 0, 0);
    right->addWidget(qualifiers, 0, 1);
    auto* checks = new QVBoxLayout;
    for (QCheckBox* c : {chkTobbsoros, chkEredeti, chkFejlec, chkMegnyit})
        checks->addWidget(c);
    right->addLayout(checks, 1, 0, 1, 2);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(u"Filenév"_s, this));
    fileRow->addWidget(eFilenev, 1);
    fileRow->addWidget(browseButton);
    right->addLayout(fileRow, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnIndit);
    buttons->addWidget(btnMegallit);
    buttons->addWidget(btnBezar);
    right->addLayout(buttons, 3, 0, 1, 2);
    right->setRowStretch(4, 1);
    auto* fieldButtons = new QHBoxLayout;
    fieldButtons->addWidget(all);
    fieldButtons->addWidget(none);
    auto* left = new QVBoxLayout;
    left->addWidget(lstMezok, 1);
    left->addLayout(fieldButtons);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(progress);
    resize(620, 380);
}

QString Tfrm_Hatarolt::browse() {
    QFileDialog dialog(this, windowTitle(), eFilenev->text());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(u"csv"_s);
    dialog.setNameFilters({u"Excel munkalap (*.xls)"_s, u"Excelbarát XML (*.xml)"_s,
                           u"CSV állományok (*.csv)"_s, u"Text állományok (*.txt)"_s,
                           u"Minden állomány (*)"_s});
    dialog.selectFile(eFilenev->text());
    // A cancelled file dialog returns an empty string, and callers then keep the current name.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QList<bool> Tfrm_Hatarolt::ticked() const {
    QList<bool> list;
    for (int i = 0; i < lstMezok->count(); ++i)
        list << (lstMezok->item(i)->checkState() == Qt::Checked);
    return list;
}

void Tfrm_Hatarolt::startExport() {
    // With no file name the user is asked for one; cancelling that dialog starts nothing.
    if (eFilenev->text().isEmpty()) {
        const QString chosen = browse();
        if (chosen.isEmpty()) return;
        eFilenev->setText(chosen);
    }
    const QString file = eFilenev->text();
    // The suffix is compared case-insensitively, so "lista.XLS" is a worksheet and "lista" with no
    // suffix is delimited.
    switch (ExportKindOf(file)) {
    case ExportKind::Worksheet:
        exportWorksheet(file);
        break;
    case ExportKind::NotSupported:
        ErrorBox(NotSupportedMessage(), this);
        break;
    case ExportKind::Delimited:
        exportDelimited(file);
        break;
    }
    // The file is recorded for both supported kinds once the export call returns. A worksheet
    // error thrown out of exportWorksheet skips this line.
    if (ExportKindOf(file) != ExportKind::NotSupported) RecordExport(u"export"_s, QFileInfo(file).fileName());
    // Opening the file also closes the dialog. Without the tick, or when no file exists, the
    // dialog stays open for another export.
    if (chkMegnyit->isChecked() && QFileInfo::exists(file)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
        accept();
    }
}

void Tfrm_Hatarolt::exportDelimited(const QString& file) {
    // Both arrays are indexed by radio button id, in the same order as optionGroup's options.
    // QChar() stands for "Semmi". std::max turns an unchecked group (-1) into the first entry.
    const QChar separators[] = {u';', u'\t', u',', u'|'};
    const QChar qualifiers[] = {u'"', u'\'', QChar()};
    DelimitedOptions options;
    options.separator = separators[std::max(0, grpHatarolo->checkedId())];
    options.qualifier = qualifiers[std::max(0, grpSzovegjelolo->checkedId())];
    options.header = !chkFejlec->isChecked();
    options.originalNames = chkEredeti->isChecked();
    options.multiLineFields = chkTobbsoros->isChecked();
    // The flags and field infos are both passed on; the flags are matched to columns by position.
    options.ticked = ticked();
    options.fields = m_fields;
    btnMegallit->setEnabled(true);
    m_running = true;
    // Megállít is passed to the guard as an exception, so it stays usable while the export runs.
    BusyGuard busy(this, {btnMegallit});
    // The maximum is at least 1 for the same reason as in the HTML dialog: a 0..0 bar would show a
    // busy indicator.
    progress->setMaximum(static_cast<int>(std::max<qsizetype>(1, m_data.rowCount())));
    try {
        ExportDelimited(m_data, file, options, [this](qsizetype done, qsizetype) {
            BusyGuard::pump(); // the window repaints and "Megállít" can act
            progress->setValue(static_cast<int>(done));
            // Returning false, after Megállít has cleared the flag, asks ExportDelimited to stop.
            return m_running;
        });
        progress->setValue(0);
        InfoBox(file + u" file kész."_s, this);
    } catch (const SonoriaError& e) {
        ErrorBox(u"Hiba: "_s + e.message(), this);
    }
    // These resets run after success and after a caught SonoriaError alike.
    m_running = false;
    btnMegallit->setEnabled(false);
    progress->setValue(0);
}

void Tfrm_Hatarolt::exportWorksheet(const QString& file) {
    TDataToXLS xls;
    xls.SetDataSet(&m_data);
    xls.SetFieldInfos(m_fields);
    const QList<bool> fields = ticked();
    // TDataExport::BeginExport fills the columns from the data in column order and then calls this
    // hook, so position i here is list row i. A column with no flag stays saved. fields is
    // captured by reference and lives until SaveToFile returns.
    xls.OnBeginExport = [&fields](TDataExport& sender) {
        TExportFields& columns = sender.GetColumns();
        for (int i = 0; i < columns.Count() && i < fields.size(); ++i)
            if (!fields[i]) columns.Item(i).Save = false;
    };
    progress->setMaximum(static_cast<int>(std::max<qsizetype>(1, m_data.rowCount())));
    // The bar advances once per written row, and is not advanced for rows skipped by
    // BeforeWriteRecord.
    xls.AfterWriteRecord = [this](TDataExport&) { progress->setValue(progress->value() + 1); };
    // Errors of the worksheet reach the general error report; no file is left half-written.
    struct ResetProgress {
        QProgressBar* bar;
        ~ResetProgress() { bar->setValue(0); }
    } reset{progress};
    // Errors are not caught here; they leave through startExport to RunGuarded.
    xls.SaveToFile(file);
}

// Builds one info per grid column, in column order: the field name, the column title as label, and
// visible. The last member is left at its default.
QList<ExportFieldInfo> FieldInfosOf(const ResultSetModel& model) {
    QList<ExportFieldInfo> infos;
    for (const GridColumn& c : model.columns())
        infos << ExportFieldInfo{c.field, c.title, true, {}};
    return infos;
}

void ExportDataSet(QWidget* parent, const DataSet& data, const QString& fileName,
                   const QList<ExportFieldInfo>& fields) {
    Tfrm_Hatarolt dialog(parent, data, fields, fileName);
    dialog.exec();
}

void ExportDataSet(QWidget* parent, const ResultSetModel& model, const QString& fileName) {
    // The whole list, also the rows the grid has not read yet.
    const std::shared_ptr<const DataSet> data = model.wholeResult();
    ExportDataSet(parent, *data, fileName, FieldInfosOf(model));
}

namespace {
std::function<void(const QString&, const QString&)>& exportRecorder() {
    // A function-local static gives one recorder for the whole program. It stays empty until
    // SetExportRecorder is called.
    static std::function<void(const QString&, const QString&)> recorder;
    return recorder;
}
} // namespace

void SetExportRecorder(std::function<void(const QString& kind, const QString& file)> recorder) {
    exportRecorder() = std::move(recorder);
}

void RecordExport(const QString& kind, const QString& file) {
    // With no recorder set, an export is simply not reported.
    if (exportRecorder()) exportRecorder()(kind, file);
}
