/*
 * Reads and writes examinations (munkalap) and their line items (munkalap_tetel) by building SQL
 * text and running it on the caller's connection. Making and finishing an examination go through
 * stored procedures, and making one is retried when the server reports a deadlock. Whether
 * sp_munkalap_elvet exists decides two things: which tables a new examination is written through,
 * and how an abandoned one is removed. The list functions only return query lines; they do not run
 * them.
 */
#include "Examinations.h"

#include "core/SqlText.h"
#include "core/TextRoutines.h"
#include "db/QueryHelpers.h"
#include "db/RowEditor.h"

#include <QRandomGenerator>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
// Server error number for a deadlock, the only error CreateExamination retries.
constexpr int ErDeadlock = 1213;
}

int CreateExamination(Connection& db, int patient, int type) {
    const QString call = u"CALL sp_ujmunkalap(%1, %2);"_s.arg(patient).arg(type);
    for (int attempt = 1;; ++attempt) {
        try {
            ExecSql(db, call);
            break;
        } catch (const DbError& e) {
            // Any other error, or a deadlock on the last allowed attempt, goes on to the caller
            // unchanged.
            if (e.code() != ErDeadlock || attempt >= CreateExaminationAttempts) throw;
        }
        // Workstations that clashed once would clash again in step: each waits a little, at random.
        const int ms = QRandomGenerator::global()->bounded(5, 20 * attempt);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    // The procedure's INSERT set this session's last insert id: another workstation's new
    // examination cannot be taken for ours.
    return SelectInt(db, u"SELECT LAST_INSERT_ID();"_s, 0);
}

void CancelExamination(Connection& db, const Value& examination) {
    ExecSql(db, u"UPDATE munkalap SET storno = 'I' WHERE munkalap = "_s + IdText(examination) + u';');
}

void FinishExamination(Connection& db, qint64 examination) {
    ExecSql(db, u"CALL sp_munkalapkesz(%1);"_s.arg(examination));
}

namespace {
// The same schema step creates this procedure, the munkalap_uj table and both vw_uj views, so its
// presence stands for all of them.
bool keepsNewExaminations(Connection& db) {
    return SelectInt(db,
                     u"SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
                     u"AND ROUTINE_NAME = 'sp_munkalap_elvet';"_s,
                     0) > 0;
}
} // namespace

ExaminationTables TablesForExamination(Connection& db, bool newExamination) {
    // Empty braces fall back to the struct's defaults, munkalap and munkalap_tetel.
    if (newExamination && keepsNewExaminations(db)) return {u"vw_uj_munkalap"_s, u"vw_uj_munkalap_tetel"_s};
    return {};
}

void DeleteNewExamination(Connection& db, qint64 examination) {
    if (keepsNewExaminations(db)) {
        ExecSql(db, u"CALL sp_munkalap_elvet(%1);"_s.arg(examination));
        return;
    }
    // Line items go before the examination row, in the same order the procedure deletes them.
    ExecSql(db, u"DELETE FROM munkalap_tetel WHERE munkalap = %1;"_s.arg(examination));
    ExecSql(db, u"DELETE FROM munkalap WHERE munkalap = %1;"_s.arg(examination));
}

ExaminationPatient LoadExaminationPatient(Connection& db, qint64 patient) {
    return {LookupName(db, patient, u"ugyfel"_s, {}),
            SelectText(db, u"SELECT taj FROM ugyfel WHERE ugyfel = %1;"_s.arg(patient), {}),
            SelectText(db, u"SELECT mlapdb FROM vw_mlapcount WHERE ugyfel = %1;"_s.arg(patient), {})};
}

QStringList PatientExaminationsQuery(qint64 patient) {
    QStringList lines{u"SELECT * FROM vw_munkalap"_s, u"WHERE ugyfel = 0"_s, u"ORDER BY 1;"_s};
    ReplaceWhere(lines, u"ugyfel = "_s + IdText(patient));
    return lines;
}

QStringList LineItemsQuery(qint64 examination) {
    return {u"SELECT * FROM vw_munkalap_tetel"_s, u"WHERE munkalap = "_s + IdText(examination),
            u"ORDER BY munkalap_tetel;"_s};
}

double LineItemsTotal(Connection& db, qint64 examination) {
    // SUM over no rows gives NULL, so the 0 default is returned for an examination without lines.
    return SelectFloat(db, u"SELECT SUM(ar) FROM munkalap_tetel WHERE munkalap = %1;"_s.arg(examination), 0);
}

void TakeItem(Connection& db, RowEditor& line, qint64 item) {
    line.setInt(u"tetel"_s, item);
    line.setText(u"tetel_nev"_s, LookupName(db, item, u"tetel"_s, {}));
    line.setDouble(u"ar"_s, SelectFloat(db, u"SELECT ar FROM tetel WHERE tetel = %1;"_s.arg(item), 0));
}

void DeleteLineItem(Connection& db, qint64 line, const QString& table) {
    // The table name is pasted in as it is, so it must be a plain name such as one returned by
    // TablesForExamination.
    ExecSql(db, u"DELETE FROM "_s + table + u" WHERE munkalap_tetel = "_s + IdText(line) + u';');
}
