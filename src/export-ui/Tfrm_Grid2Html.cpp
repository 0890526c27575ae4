/*
 * Exports an on-screen grid as an HTML page. ExportGridToHtml builds an HtmlPageRequest from the
 * grid's model and view: titles, widths, hidden columns, alignment, and for each column a function
 * that formats any row of the whole result. It then shows Tfrm_Grid2Html on that request. OK
 * writes the page through writePage and remembers its folder in Beall.htmlUt for the next
 * proposal. E-Mail writes the page without opening it and, after a confirmation, hands it to the
 * mail program. A completed write is recorded as "export" and a mailing as "level".
 */
#include "Tfrm_Grid2Html.h"

#include "ExportDialogs.h"
#include "core/Config.h"
#include "export/MailMessage.h"
#include "ui/BusyGuard.h"
#include "ui/Conventions.h"
#include "ui/Messages.h"
#include "ui/ResultSetModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Tfrm_Grid2Html::Tfrm_Grid2Html(QWidget* parent, HtmlPageRequest request)
    : SonoriaDialog(u"frm_Grid2Html"_s, Placement::Position, parent), m_request(std::move(request)) {
    setWindowTitle(u"HTML export"_s);
    // The file name is proposed in the last folder used, or in the configuration directory when
    // none is stored yet, and is built from the page title.
    eMentes = new QLineEdit(
        ProposedHtmlFileName(Beall.htmlUt.isEmpty() ? ConfigDirectory() : Beall.htmlUt, m_request.title),
        this);
    eMentes->setMinimumWidth(380);
    EnterColouring(eMentes);
    auto* browse = new QToolButton(this);
    browse->setText(u"…"_s);
    connect(browse, &QToolButton::clicked, this, [this] {
        QFileDialog dialog(this, windowTitle(), eMentes->text());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(u"HTML dokumentum (*.htm *.html)"_s);
        dialog.setDefaultSuffix(u"htm"_s);
        dialog.selectFile(eMentes->text());
        if (dialog.exec() == QDialog::Accepted) eMentes->setText(dialog.selectedFiles().value(0));
    });
    chkMegnyit = new QCheckBox(u"Mentés után megnyitás"_s, this);
    chkMegnyit->setChecked(true);
    btnOK = new QPushButton(u"OK"_s, this);
    btnOK->setDefault(true);
    btnMegsem = new QPushButton(u"Mégsem"_s, this);
    btnEmail = new QPushButton(u"E-Mail"_s, this);
    connect(btnOK, &QPushButton::clicked, this, &Tfrm_Grid2Html::accept);
    connect(btnMegsem, &QPushButton::clicked, this, &QDialog::reject);
    // E-Mail goes through RunGuarded just as OK does.
    connect(btnEmail, &QPushButton::clicked, this, [this] { RunGuarded([this] { email(); }); });
    progress = new QProgressBar(this);
    progress->setTextVisible(false);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(eMentes, 1);
    pathRow->addWidget(browse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkMegnyit);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnMegsem);
    buttons->addWidget(btnEmail);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Mentés helye"_s, this));
    layout->addLayout(pathRow);
    layout->addLayout(buttons);
    layout->addWidget(progress);
    setFixedSize(sizeHint());
}

void Tfrm_Grid2Html::writePage() {
    // The bar's maximum is at least 1, because a QProgressBar whose minimum and maximum are both 0
    // shows a busy indicator instead of a value.
    const qsizetype rows = m_request.grid.data ? m_request.grid.data->rowCount() : 0;
    progress->setMaximum(static_cast<int>(std::max<qsizetype>(1, rows)));
    progress->setValue(0);
    // The destructor puts the bar back to 0 whether WriteHtmlPage returns or throws.
    struct ResetProgress {
        QProgressBar* bar;
        ~ResetProgress() { bar->setValue(0); }
    } reset{progress};
    BusyGuard busy(this);
    // The callback always returns true, so a started page cannot be stopped. Pumping events keeps
    // the window repainting between rows.
    WriteHtmlPage(m_request, eMentes->text(), [this](qsizetype done, qsizetype) {
        progress->setValue(static_cast<int>(done));
        BusyGuard::pump();
        return true;
    });
    // These steps run only after WriteHtmlPage has returned. A throw skips both the record and the
    // opening in the browser.
    RecordExport(u"export"_s, QFileInfo(eMentes->text()).fileName());
    if (chkMegnyit->isChecked())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(eMentes->text()).absoluteFilePath()));
}

void Tfrm_Grid2Html::email() {
    chkMegnyit->setChecked(false); // the page goes to the mail client, not to the browser
    // If the write throws, the confirmation below is never asked.
    writePage();
    // The page leaves the practice with the mail: the user decides knowing what it holds.
    if (!ConfirmBox(
            u"A(z) „%1” oldal a páciensek adatait tartalmazza. A levelezőprogram csatolmányként küldi "
            u"tovább: csak olyan címzettnek küldje, akinek joga van látni, lehetőleg titkosított "
            u"levélben.\nMegnyitja a levelezőprogramot?"_s.arg(
                QDir::toNativeSeparators(QFileInfo(eMentes->text()).absoluteFilePath())),
            u"Figyelem"_s, this))
        return;
    // "level" is recorded only after the user agrees, just before the mail program gets the file.
    RecordExport(u"level"_s, QFileInfo(eMentes->text()).fileName());
    SendMailMessage(u"Html küldés"_s, u"Html küldés"_s, QFileInfo(eMentes->text()).absoluteFilePath());
}

void Tfrm_Grid2Html::accept() {
    if (!RunGuarded([this] { writePage(); })) return; // the dialog stays open after a failed write
    // The folder is remembered only after a successful write, as an absolute path with a trailing
    // separator; /home/u/lista.htm gives /home/u/ on Linux.
    Beall.htmlUt = QFileInfo(eMentes->text()).absolutePath() + QDir::separator();
    SonoriaDialog::accept();
}

void ExportGridToHtml(QWidget* parent, QTableView* grid, const QString& title, const QString& subtitle,
                      const QString& totalFields, const QString& groupField) {
    auto* model = qobject_cast<ResultSetModel*>(grid->model());
    // The export works only for grids backed by a ResultSetModel; any other grid returns without a
    // message.
    if (!model) return;
    HtmlPageRequest request;
    request.title = title;
    request.subtitle = subtitle;
    request.totalFields = totalFields;
    request.groupField = groupField;
    // The whole list, also the rows the grid has not read yet.
    const std::shared_ptr<const DataSet> data = model->wholeResult();
    // The raw pointer stays valid because each column's displayText captures the shared pointer,
    // and the request holding those functions is copied into the dialog.
    request.grid.data = data.get();
    request.grid.width = grid->width();
    for (int c = 0; c < model->columnCount(); ++c) {
        const GridColumn& gc = model->columns()[c];
        ExportGridColumn column;
        column.title = gc.title;
        column.width = grid->columnWidth(c);
        // A column with no data field gets an empty field name, and its displayText yields an
        // empty string for every row.
        column.fieldName = model->fieldIndex(c) >= 0 ? gc.field : QString();
        column.hidden = grid->isColumnHidden(c);
        // The first matching flag wins, checked as right, then centre, then left. A column with
        // none of these keeps the default alignment of ExportGridColumn.
        if (gc.alignment & Qt::AlignRight)
            column.alignment = TAlignment::taRightJustify;
        else if (gc.alignment & Qt::AlignHCenter)
            column.alignment = TAlignment::taCenter;
        else if (gc.alignment & Qt::AlignLeft)
            column.alignment = TAlignment::taLeftJustify;
        column.displayFormat = gc.format;
        // The field's index in the whole result is looked up once per column, not once per row.
        const int field = model->fieldIndex(c) >= 0 ? data->columnIndex(gc.field) : -1;
        column.displayText = [data, field, format = gc.format](qsizetype row) {
            return field < 0 ? QString() : FormatValue(data->value(row, field), format);
        };
        request.grid.columns << column;
    }
    Tfrm_Grid2Html dialog(parent, request);
    dialog.exec();
}
