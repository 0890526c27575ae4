/*
 * Finds the examinations a scanner's worklist query asks for and gives each a study instance UID.
 * FindWorklist filters in SQL by date, state, patient and accession number, then by name in the
 * program, because the name is compared in its DICOM form with wildcards and, for Latin-1
 * scanners, also folded. Examinations without a UID get one stored in dicom_vizsgalat, and the
 * stored value is read back. The accession number, date range and procedure name helpers convert
 * between the database's values and DICOM texts.
 */
#include "Worklist.h"

#include "core/SqlText.h"
#include "db/Connection.h"

using namespace Qt::StringLiterals;

// The serial is zero-padded to five digits, so year 7 and serial 37 give "7/00037"; a serial above
// 99999 keeps all its digits.
QString AccessionNumber(int year, int serial) {
    return u"%1/%2"_s.arg(year).arg(serial, 5, 10, QChar(u'0'));
}

// The outputs are written even when parsing fails.
bool ParseAccessionNumber(const QString& text, int* year, int* serial) {
    const QStringList parts = text.trimmed().split(u'/');
    if (parts.size() != 2) return false;
    bool okYear = false, okSerial = false;
    *year = parts[0].toInt(&okYear);
    *serial = parts[1].toInt(&okSerial);
    // Leading zeros parse, so "7/00037" reads back as 7 and 37; zero or negative parts are
    // refused.
    return okYear && okSerial && *year > 0 && *serial > 0;
}

QString ExaminationTypeName(int type) {
    static const QStringList names = {u"Általános"_s, u"Pajzsmirigy"_s, u"Nyaki erek"_s,
                                      u"Alsó végtagi erek"_s};
    // Types 1 to 4 have names; any other type, including 0, gets the first one.
    return type >= 1 && type <= names.size() ? names[type - 1] : names[0];
}

bool ParseDicomDateRange(const QString& text, QDate* from, QDate* to) {
    const QString t = text.trimmed();
    const auto date = [](const QString& s) { return QDate::fromString(s, u"yyyyMMdd"_s); };
    if (!t.contains(u'-')) {
        *from = *to = date(t);
        return from->isValid();
    }
    // Everything after the first dash is the end date, so a second dash makes it invalid; an open
    // start or end becomes the far date in the code.
    const QString a = t.section(u'-', 0, 0), b = t.section(u'-', 1);
    *from = a.isEmpty() ? QDate(1900, 1, 1) : date(a);
    *to = b.isEmpty() ? QDate(9999, 12, 31) : date(b);
    // "-" alone gives no range and is refused.
    return from->isValid() && to->isValid() && !(a.isEmpty() && b.isEmpty());
}

QList<WorklistItem> FindWorklist(Connection& db, const WorklistQuery& q, bool fold,
                                 const std::function<QString()>& newUid) {
    // A missing state counts as 0 and a missing cancellation or deletion mark as 'N', so rows with
    // NULLs are listed.
    QString where = u"m.datum BETWEEN '%1' AND '%2' AND COALESCE(m.statusz, 0) < 3 AND "
                    u"COALESCE(m.storno, 'N') <> 'I' AND COALESCE(u.torolve, 'N') <> 'I'"_s.arg(
                        q.from.toString(Qt::ISODate), q.to.toString(Qt::ISODate));
    if (!q.patientId.isEmpty()) {
        bool ok = false;
        const qint64 id = q.patientId.trimmed().toLongLong(&ok);
        // A patient ID that is not a number matches no examination, so the answer is empty rather
        // than an error.
        if (!ok) return {};
        where += u" AND u.ugyfel = %1"_s.arg(id);
    }
    if (!q.accession.isEmpty()) {
        int year = 0, serial = 0;
        if (!ParseAccessionNumber(q.accession, &year, &serial)) return {};
        where += u" AND m.ev = %1 AND m.sorszam = %2"_s.arg(year).arg(serial);
    }
    // The LEFT JOIN keeps examinations without a stored UID; their study_uid reads as empty text
    // and is filled in below.
    const QString sql =
        u"SELECT m.munkalap, m.mlaptipus, m.datum, m.ev, m.sorszam, u.ugyfel, u.ugyfel_nev, u.szuldatum, "
        u"d.study_uid "
        u"FROM munkalap m JOIN ugyfel u ON u.ugyfel = m.ugyfel "
        u"LEFT JOIN dicom_vizsgalat d ON d.munkalap = m.munkalap WHERE %1 ORDER BY m.datum, m.ev, m.sorszam;"_s
            .arg(where);
    QList<WorklistItem> items;
    {
        const ResultSet rows = db.query(sql);
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            WorklistItem item;
            item.personName = PersonNameFromPatient(rows.value(i, 6).text());
            // The pattern is matched against "Family^Given"; with fold, folded forms are tried as
            // well, so a pattern with ö also finds a name with ő.
            if (!q.namePattern.isEmpty() && !DicomWildcardMatch(q.namePattern, item.personName) &&
                !(fold && DicomWildcardMatch(FoldForLatin1(q.namePattern), FoldForLatin1(item.personName))))
                continue;
            item.examination = rows.value(i, 0).toInt64();
            item.type = rows.value(i, 1).toInt();
            item.date = rows.value(i, 2).toDate();
            item.accession = AccessionNumber(rows.value(i, 3).toInt(), rows.value(i, 4).toInt());
            // Patient IDs are zero-padded to at least five digits: 42 gives "00042".
            item.patientId = u"%1"_s.arg(rows.value(i, 5).toInt64(), 5, 10, QChar(u'0'));
            // The birth date is stored as "yyyy.MM.dd"; one that does not parse leaves birthDate
            // empty.
            const QDate birth = QDate::fromString(rows.value(i, 7).text().trimmed(), u"yyyy.MM.dd"_s);
            if (birth.isValid()) item.birthDate = birth.toString(u"yyyyMMdd"_s);
            item.procedure = ExaminationTypeName(item.type);
            item.studyUid = rows.value(i, 8).text();
            items << item;
        }
    }
    for (WorklistItem& item : items) {
        // newUid() is called only for examinations that have no UID yet.
        if (!item.studyUid.isEmpty()) continue;
        // Two services answering at once may both make one: the first stored is the one kept.
        db.exec(u"INSERT IGNORE INTO dicom_vizsgalat (munkalap, study_uid) VALUES (%1, %2);"_s
                    .arg(item.examination)
                    .arg(SqlQuote(newUid())));
        // Reading back after INSERT IGNORE gives the UID that is actually stored, whether this
        // call or another service stored it.
        item.studyUid =
            db.query(u"SELECT study_uid FROM dicom_vizsgalat WHERE munkalap = %1;"_s.arg(item.examination))
                .value(0, 0)
                .text();
    }
    return items;
}
