/*
 * Fills the routine table from Routines() with callbacks that open, print, export and browse. main
 * calls WireScreens before it builds the main window, so the table is filled before that window
 * exists. Each callback gets the connection from its caller. The open callbacks write an audit
 * record before they open their screen. StandardExamScreens bundles the pickers and the print call
 * that OpenExamination receives.
 */
#include "Wiring.h"

#include "MainRoutines.h"
#include "admin-ui/Tfrm_Adatbazis.h"
#include "admin-ui/Tfrm_SQL.h"
#include "data/Audit.h"
#include "export-ui/ExportDialogs.h"
#include "master/MasterBrowser.h"
#include "patients/PatientRecord.h"
#include "reports-ui/ReportRoutines.h"

using namespace Qt::StringLiterals;

// Every picker captures db by reference, so the returned set must not outlive that connection.
// openExamination below builds a fresh set on each call.
ExamScreens StandardExamScreens(Connection& db) {
    ExamScreens s;
    s.pickPatient = [&db](QWidget* parent) {
        return BrowsePatients(parent, db, -1, true, u"Ügyfél választás"_s).key;
    };
    s.pickItem = [&db](QWidget* parent, int preselect) {
        return BrowseItems(parent, db, preselect, true).key;
    };
    s.pickSnippet = [&db](QWidget* parent, const QString& search) -> std::optional<QString> {
        const SnippetChoice choice = BrowseSnippets(parent, db, search, true);
        // An empty title counts as no choice and yields nullopt. A chosen snippet whose text is
        // empty still yields an empty string.
        if (choice.title.isEmpty()) return std::nullopt;
        return choice.text;
    };
    s.printFindings = [&db](QWidget* parent, int examination, bool print) {
        PrintFindingsSheet(parent, db, examination, print);
    };
    return s;
}

void WireScreens() {
    MainRoutines& r = Routines();
    // Opening a record is a read worth keeping: recorded before the window shows anything.
    r.openPatient = [](Connection& db, QWidget* parent, int patient) {
        // Only an existing patient, with a key above zero, is logged. With a key of 0 or less,
        // OpenPatient is called without an audit row.
        if (patient > 0)
            RecordAccess(
                db, {QString::fromUtf16(AuditOpen), u"ugyfel"_s, QString::number(patient), patient, 0, {}});
        return OpenPatient(parent, db, patient);
    };
    r.openExamination = [](Connection& db, QWidget* parent, int examination, int patient, int type) {
        // The examination key goes into the examination slot and the patient slot stays 0, even
        // when a patient is passed in.
        if (examination > 0)
            RecordAccess(db, {QString::fromUtf16(AuditOpen),
                              u"munkalap"_s,
                              QString::number(examination),
                              0,
                              examination,
                              {}});
        return OpenExamination(parent, db, StandardExamScreens(db), examination, patient, type);
    };
    r.showPatientHistory = [](Connection& db, QWidget* parent, int patient) {
        // Logged with no key check. The note names the examinations view, which sets this read
        // apart from a plain open in the log.
        RecordAccess(db, {QString::fromUtf16(AuditOpen), u"ugyfel"_s, QString::number(patient), patient, 0,
                          u"Vizsgálatok"_s});
        ShowPatientHistory(parent, db, patient);
    };
    r.printPatientList = [](Connection& db, QWidget* parent, const QString& sql, bool preview) {
        // The caller's preview flag is inverted before it is passed on. Preview true passes false,
        // and preview false passes true.
        PrintPatientList(parent, db, !preview, sql);
    };
    r.printFindingsSheet = [](Connection& db, QWidget* parent, int examination, bool preview) {
        // Inverted the same way as the patient list, while StandardExamScreens passes its print
        // flag straight through.
        PrintFindingsSheet(parent, db, examination, !preview);
    };
    r.printEnvelope = [](Connection& db, QWidget* parent, int patient) {
        PrintEnvelope(parent, db, patient, true);
    };
    r.printRegisteredSlip = [](Connection& db, QWidget* parent, int patient) {
        PrintRegisteredSlip(parent, db, patient, true);
    };
    r.exportDataSet = [](QWidget* parent, const ResultSetModel& grid, const QString& fileName) {
        ExportDataSet(parent, grid, fileName);
    };
    r.exportGridToHtml = [](QWidget* parent, QTableView* grid, const QString& title) {
        ExportGridToHtml(parent, grid, title);
    };
    r.printRevenueList = [](Connection& db, QWidget* parent, QDate from, QDate to) {
        PrintRevenueList(parent, db, from, to);
    };
    r.printPerformedList = [](Connection& db, QWidget* parent, QDate from, QDate to) {
        PrintPerformedList(parent, db, from, to);
    };
    r.printExaminationTotals = [](Connection& db, QWidget* parent, QDate from, QDate to) {
        PrintExaminationTotals(parent, db, from, to);
    };
    r.showWhoSummary = [](Connection& db, QWidget* parent, QDate from, QDate to) {
        ShowWhoSummary(parent, db, from, to);
    };
    r.showAuditLog = [](Connection& db, QWidget* parent) { ShowAuditLog(parent, db); };
    r.browseItems = [](Connection& db, QWidget* parent) { BrowseItems(parent, db, -1, false); };
    r.browseSnippets = [](Connection& db, QWidget* parent) { BrowseSnippets(parent, db, {}, false); };
    // The connection argument is ignored, because ShowConnectionProfiles takes only the parent.
    r.showConnectionProfiles = [](Connection&, QWidget* parent) { ShowConnectionProfiles(parent); };
    r.showSqlConsole = [](Connection& db, QWidget* parent) {
        // The console's export hook hands its result set to ExportDataSet with an empty file name,
        // the same call that exportDataSet wraps.
        ShowSqlConsole(parent, db,
                       [](QWidget* owner, ResultSetModel* result) { ExportDataSet(owner, *result, {}); });
    };
}
