#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Connection;

// A measurement that arrived for an examination, its codes read through the mapping tables: side ("bal",
// "jobb"), vessel ("ACI"), quantity ("PSV"), and the form's box it goes into (empty when none).
struct DeviceMeasurement {
    QString side, vessel, quantity;
    double value = 0;
    QString unit;
    QString field; // "m01"
    int part = 0;  // 1 to 3 for "a * b * c" in the box, 0 when the value fills the box
};

struct DeviceObject {
    qint64 key = 0;
    QString sopUid, kind, file;
    int keyImage = 0; // 1 to 4 on the sheet, 0 when not marked
};

// A box's proposal: the text the form would hold, and what it holds now.
struct DeviceProposal {
    QString field, text, current;
    bool conflict() const { return !current.trimmed().isEmpty() && current.trimmed() != text; }
};

struct DeviceData {
    QList<DeviceMeasurement> measurements;
    QList<DeviceObject> objects;
    QList<DeviceProposal> proposals; // by box
};

// Everything that arrived for the examination, and the proposals for its boxes (current values as stored).
DeviceData LoadDeviceData(Connection& db, qint64 examination);
// The proposals for the boxes of the examination's type from its measurements. The velocity boxes hold
// centimetres per second, as "85 cm/s"; two sides for one box give "bal 40 cm/s, jobb 42 cm/s". A box of
// sizes holds millimetres as "18 * 15,5 * 45", proposed only when all three of a side arrived.
QList<DeviceProposal> ProposalsFor(int type, const QList<DeviceMeasurement>& measurements);
QString VelocityText(double value, const QString& unit, bool* ok);
// A length in millimetres without its unit ("15,5"); ok is false for a unit that is no length.
QString MillimetreText(double value, const QString& unit, bool* ok);

// What "Átvesz" does on the stored row: fills the empty boxes, leaves a box with a different value as
// it is, and returns the boxes filled and the conflicts. Throws FormatError for a closed examination.
struct AcceptResult {
    QStringList filled;
    QList<DeviceProposal> conflicts;
};
AcceptResult AcceptDeviceData(Connection& db, qint64 examination);

// Marks up to four images of the examination as its key images, in the order given, and keeps a
// printable copy (PNG) of each in the database. Other images lose the mark. Throws FormatError naming a
// UID that is no image of the examination, FileError when an image cannot be read from the storage folder.
void MarkKeyImages(Connection& db, qint64 examination, const QStringList& sopUids, const QString& storage);
// The printable copies of the key images in their order.
QList<QByteArray> KeyImages(Connection& db, qint64 examination);

// Objects that match no examination yet, and attaching one to an examination.
QList<DeviceObject> UnmatchedObjects(Connection& db);
void AttachObject(Connection& db, const QString& sopUid, qint64 examination);
