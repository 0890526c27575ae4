#pragma once

#include "DicomText.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

class Connection;

// What a worklist query asks for, decoded from the query's keys. Empty texts match everything.
struct WorklistQuery {
    QDate from, to;
    QString namePattern; // a person name with the wildcards * and ?
    QString patientId;
    QString accession;
};

// One examination that is not yet closed, as the scanner gets it.
struct WorklistItem {
    qint64 examination = 0;
    int type = 1;
    QDate date;
    QString accession;  // "2026/00123": the year and the serial number
    QString patientId;  // the patient code as the program shows it, "00042"
    QString personName; // Family^Given
    QString birthDate;  // yyyymmdd, empty when unknown
    QString procedure;  // the examination type's name
    QString studyUid;
};

QString AccessionNumber(int year, int serial);
bool ParseAccessionNumber(const QString& text, int* year, int* serial);
QString ExaminationTypeName(int type);

// The date range of a DICOM date key: "20260101", "20260101-20260131", "20260101-", "-20260131".
// False when the text is no such range.
bool ParseDicomDateRange(const QString& text, QDate* from, QDate* to);

// The matching examinations in date and serial number order. An examination seen for the first time
// gets its study instance UID from newUid, kept for good; every later answer carries the same one.
// fold: the names are compared as a Latin-1 scanner spells them too.
QList<WorklistItem> FindWorklist(Connection& db, const WorklistQuery& query, bool fold,
                                 const std::function<QString()>& newUid);
