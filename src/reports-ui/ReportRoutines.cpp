/*
 * Entry points that turn each kind of report into output. Each one prepares its report, writes an
 * audit record of the access, and hands the report to OutputReport. Findings sheets, envelopes,
 * registered slips and the patient list go straight to preview or print as the caller asks. The
 * period lists and the patient's examination list first ask the user through offerChoice, which
 * can also export the report's query instead. The audit record is written before the output
 * starts.
 */
#include "ReportRoutines.h"

#include "ReportOutput.h"
#include "core/Config.h"
#include "core/Dates.h"
#include "data/Audit.h"
#include "export-ui/ExportDialogs.h"
#include "ui/PrintDialogs.h"

using namespace Qt::StringLiterals;

namespace {
// Every sheet and list that leaves the program is recorded, before it does.
void record(Connection& db, const char16_t* kind, const QString& what, int patient, int exam = 0) {
    // The audit record names its target by the most specific key given. An examination above 0
    // makes it a "munkalap" record keyed by the examination. Otherwise a patient above 0 makes it
    // an "ugyfel" record, and with neither both fields stay empty. For example, patient 12 with
    // exam 0 gives "ugyfel" and "12".
    RecordAccess(db, {QString::fromUtf16(kind),
                      exam > 0      ? u"munkalap"_s
                      : patient > 0 ? u"ugyfel"_s
                                    : QString(),
                      exam > 0      ? QString::number(exam)
                      : patient > 0 ? QString::number(patient)
                                    : QString(),
                      patient, exam, what});
}
const char16_t* outputKind(bool print) {
    return print ? AuditPrint : AuditPreview;
}
} // namespace

void PrintFindingsSheet(QWidget* parent, Connection& db, int examination, bool print) {
    const std::optional<PreparedReport> report = PrepareFindingsSheet(db, examination, LogoFolder());
    if (!report) return; // a type of 5 or more prints nothing
    // The record is written only once a report exists, so a sheet that prints nothing leaves no
    // audit entry.
    record(db, outputKind(print), u"Lelet"_s, 0, examination);
    // The printer named in the settings is used when it is installed; otherwise the system default
    // is used.
    OutputReport(parent, *report, print ? ReportOutput::Print : ReportOutput::Preview,
                 RunPrinterName(Beall.printerName));
}

namespace {
// The printer picked in the dialog applies to this run only; the settings keep their own.
void offerChoice(QWidget* parent, Connection& db, const PreparedReport& report, const QString& title,
                 int patient = 0) {
    QString printer = Beall.printerName;
    const int choice = AskPrintChoice(printer, parent);
    // Only the three known answers are recorded: 0 is preview, 1 is print and 2 is export. Any
    // other answer, such as a cancelled dialog, records nothing, and the switch below does
    // nothing.
    if (choice >= 0 && choice <= 2)
        record(db, choice == 0 ? AuditPreview : choice == 1 ? AuditPrint : AuditExport, title, patient);
    switch (choice) {
    case 0:
        OutputReport(parent, report, ReportOutput::Preview, RunPrinterName(printer));
        break;
    case 1:
        OutputReport(parent, report, ReportOutput::Print, RunPrinterName(printer));
        break;
    case 2:
        // Export writes the report's query result rather than the laid-out pages, so report.qry
        // must be set for every report that reaches here.
        ExportDataSet(parent, *report.qry, {});
        break;
    default:
        break;
    }
}
} // namespace

void PrintRevenueList(QWidget* parent, Connection& db, QDate from, QDate to) {
    offerChoice(parent, db, PrepareRevenueList(db, from, to), u"Árbevétel %1"_s.arg(PeriodText(from, to)));
}

void PrintPerformedList(QWidget* parent, Connection& db, QDate from, QDate to) {
    offerChoice(parent, db, PreparePerformedList(db, from, to),
                u"Elvégzett vizsgálatok %1"_s.arg(PeriodText(from, to)));
}

void PrintExaminationTotals(QWidget* parent, Connection& db, QDate from, QDate to) {
    offerChoice(parent, db, PrepareExaminationTotals(db, from, to),
                u"Vizsgálatok összesítése %1"_s.arg(PeriodText(from, to)));
}

void PrintPatientExamList(QWidget* parent, Connection& db, int patient) {
    offerChoice(parent, db, PreparePatientExamList(db, patient), u"A páciens vizsgálatai"_s, patient);
}

void PrintEnvelope(QWidget* parent, Connection& db, int patient, bool print) {
    record(db, outputKind(print), u"Boríték"_s, patient);
    // RunPrinterName({}) skips the configured printer entirely and resolves to the system default.
    OutputReport(parent, PrepareEnvelope(db, patient, LogoFolder()),
                 print ? ReportOutput::Print : ReportOutput::Preview, RunPrinterName({}));
}

void PrintRegisteredSlip(QWidget* parent, Connection& db, int patient, bool print) {
    record(db, outputKind(print), u"Feladóvevény"_s, patient);
    OutputReport(parent, PrepareRegisteredSlip(db, patient),
                 print ? ReportOutput::Print : ReportOutput::Preview, RunPrinterName({}));
}

void PrintPatientList(QWidget* parent, Connection& db, bool print, const QString& sql) {
    record(db, outputKind(print), u"Pácienslista"_s, 0);
    // sql is passed on to PreparePatientList unchanged, so the list follows the main window's
    // current filter and order.
    OutputReport(parent, PreparePatientList(db, sql), print ? ReportOutput::Print : ReportOutput::Preview,
                 RunPrinterName(Beall.printerName));
}
