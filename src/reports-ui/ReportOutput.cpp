/*
 * Sends a prepared report either to a print preview window or straight to a printer. OutputReport
 * picks the route. The preview builds every page up front with report.pages(), sizes the printer
 * from the first page, and repaints those same pages whenever the dialog asks; it also adds a
 * toolbar action that writes them to a PDF. The print route checks that a printer exists, then
 * takes pages one at a time from report.build and draws each as it arrives, under a modal progress
 * dialog that can stop the rest. Both routes take their printer name from RunPrinterName.
 */
#include "ReportOutput.h"

#include "reports/model/ReportRender.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMap>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QToolBar>

using namespace Qt::StringLiterals;

// Returns the wanted printer only when it is installed. An empty or unknown name falls back to the
// system default, which Qt gives as empty when no default printer is set.
QString RunPrinterName(const QString& wanted) {
    if (!wanted.isEmpty() && QPrinterInfo::availablePrinterNames().contains(wanted)) return wanted;
    return QPrinterInfo::defaultPrinterName();
}

namespace {
// The name the user reads on the preview window, the print job and the proposed PDF file. The findings
// sheets' report titles are their layout names, which their footers print; the windows name the document.
QString documentName(const ReportLayout& layout) {
    static const QMap<QString, QString> findings{{u"qrMunkalap"_s, u"Lelet – Általános"_s},
                                                 {u"qrMunkalap2"_s, u"Lelet – Pajzsmirigy"_s},
                                                 {u"qrMunkalap3"_s, u"Lelet – Nyaki erek"_s},
                                                 {u"qrMunkalap4"_s, u"Lelet – Alsó végtagi erek"_s}};
    // Layout names missing from the map fall back to the layout's title. For example,
    // "qrMunkalap2" is shown as "Lelet – Pajzsmirigy", and any other layout shows layout.title.
    return findings.value(layout.name, layout.title);
}

void setUpPrinter(QPrinter& printer, const std::vector<ReportPage>& pages, const QString& title,
                  const QString& name) {
    // With an empty name the QPrinter keeps the printer it chose by itself.
    if (!name.isEmpty()) printer.setPrinterName(name);
    printer.setDocName(title);
    // Full-page mode puts the painter's origin at the paper corner rather than at the printable
    // area, so positions measured from the sheet edge land where the layout puts them.
    printer.setFullPage(true);
    // Only the first page's size is used. With no pages the printer keeps its default paper size.
    if (!pages.empty()) printer.setPageSize(PageSizeOf(pages.front()));
    printer.setPageOrientation(QPageLayout::Portrait);
}

void paintPages(QPrinter* printer, const std::vector<ReportPage>& pages) {
    QPainter painter(printer);
    for (size_t i = 0; i < pages.size(); ++i) {
        // The printer already stands on its first page, so only later pages need newPage; calling
        // it for page 0 would print a blank leading sheet.
        if (i > 0) printer->newPage();
        RenderPage(painter, pages[i], printer->resolution());
    }
}

QString pdfNameFor(const QString& title) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents + u'/' + (title.isEmpty() ? u"Sonoria"_s : title) + u".pdf"_s;
}

void preview(QWidget* parent, const PreparedReport& report, const QString& printerName) {
    // The pages are built once here and captured by reference in the paint slot. Every repaint the
    // dialog asks for, such as after a zoom or page setup, draws the same pages, and they stay
    // alive until exec() returns.
    const std::vector<ReportPage> pages = report.pages();
    const QString title = documentName(report.layout);
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, pages, title, printerName);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&pages](QPrinter* p) { paintPages(p, pages); });
    // The preview dialog's toolbar is looked up as a child widget. When none is found, the PDF
    // action is simply not offered.
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* save = bar->addAction(u"PDF mentése"_s);
        save->setToolTip(u"A nyomtatási kép mentése PDF fájlba"_s);
        QObject::connect(save, &QAction::triggered, &dialog, [&] {
            const QString path = QFileDialog::getSaveFileName(&dialog, u"PDF mentése"_s, pdfNameFor(title),
                                                              u"PDF dokumentum (*.pdf)"_s);
            // A cancelled file dialog gives an empty path, and then nothing is written.
            if (path.isEmpty()) return;
            RunGuarded([&] {
                // A path typed without the extension gets ".pdf" appended. The check ignores case,
                // so "x.PDF" is kept as it is.
                WritePdf(path.endsWith(u".pdf"_s, Qt::CaseInsensitive) ? path : path + u".pdf"_s, pages,
                         report.layout.title);
            });
        });
    }
    dialog.exec();
}

void print(QWidget* parent, const PreparedReport& report, const QString& printerName) {
    // With no installed printer at all the job cannot start, so the message points the user to
    // saving the preview as a PDF instead.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        ErrorBox(u"Nincs telepített nyomtató, ezért a nyomtatás nem indítható. A nyomtatási képet PDF fájlba "
                 u"mentheti."_s,
                 parent);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // No pages exist yet, so setUpPrinter gets none. The page size is then set from the layout:
    // A4, or the layout's own paper size in millimetres.
    setUpPrinter(printer, {}, documentName(report.layout), printerName);
    printer.setPageSize(report.layout.a4 ? QPageSize(QPageSize::A4)
                                         : QPageSize(report.layout.paper, QPageSize::Millimeter));
    // A 0..0 range turns the progress dialog into a busy indicator with no percentage. A minimum
    // duration of 0 shows it at once, and window modality blocks the parent while pages print.
    QProgressDialog progress(u"Nyomtatás folyamatban…"_s, u"Mégsem"_s, 0, 0, parent);
    progress.setWindowTitle(documentName(report.layout));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    QPainter painter;
    bool first = true;
    report.build([&](ReportPage&& page) {
        // Events are processed before each page so the progress dialog repaints and its cancel
        // button can be pressed during a long run.
        QApplication::processEvents();
        if (progress.wasCanceled()) return false; // no further pages are laid out
        if (first) {
            // The painter is begun only when the first page arrives, so a run cancelled before
            // that opens no print job. A printer that refuses to start throws an error naming the
            // printer.
            if (!painter.begin(&printer))
                throw SonoriaError(u"A(z) „%1” nyomtató nem érhető el."_s.arg(printer.printerName()));
            first = false;
        } else {
            printer.newPage();
        }
        RenderPage(painter, page, printer.resolution());
        progress.setLabelText(u"Nyomtatás folyamatban… %1. oldal"_s.arg(page.number));
        return true;
    });
    // The job is ended only if a page was painted; a painter that was never begun has nothing to
    // end.
    if (painter.isActive()) painter.end();
}
} // namespace

void OutputReport(QWidget* parent, const PreparedReport& report, ReportOutput output,
                  const QString& printerName) {
    // Any value other than Preview prints.
    if (output == ReportOutput::Preview)
        preview(parent, report, printerName);
    else
        print(parent, report, printerName);
}
