#pragma once

#include "DicomText.h"

#include <QList>
#include <QString>

class Connection;
class DcmDataset;

// What the program keeps of a received object.
struct ObjectInfo {
    QString sopUid, sopClass, studyUid, accession;
    QString kind; // "kép", "mozgókép", "képernyőkép", "SR"
    QString patientName, patientId, manufacturer;
    QString made; // yyyy-mm-dd hh:mm:ss, empty when the object does not say
};

// A measurement of a structured report, with the report's own codes as "scheme:value": side (laterality),
// vessel (the finding site, or the measurement group it stands in), quantity (the concept name).
struct SrMeasurement {
    QString sideCode, vesselCode, quantityCode;
    double value = 0;
    QString unit; // UCUM, "cm/s"
};

// The kind of a storage class the service takes, or empty for one it does not take.
QString ObjectKind(const QString& sopClassUid);
const QStringList& AcceptedStorageClasses();
// A UID that is safe as a file name: digits and dots, 1 to 64 characters.
bool IsPlainUid(const QString& uid);

ObjectInfo ReadObjectInfo(DcmDataset& dataset, DicomCharset fallback);
// Every numeric measurement of a structured report (a dataset that is no report gives none).
QList<SrMeasurement> ReadSrMeasurements(DcmDataset& dataset);

// The storage folder: each object as STUDY/SOP.dcm. The network layer writes an object to a temporary
// name; storeReceived() flushes it to the disk, renames it and flushes its folder, so that once it returns
// the object survives a power cut. It returns false (and keeps nothing) when the object is there already.
// Throws FileError.
class ObjectStore {
public:
    explicit ObjectStore(QString root) : m_root(std::move(root)) {}
    const QString& root() const { return m_root; }
    static QString relativePath(const ObjectInfo& info);
    QString incomingPath(quint64 serial) const;
    bool storeReceived(const QString& incoming, const ObjectInfo& info);

    // Objects on disk whose database record is still to be made (the database was away).
    void markPending(const QString& relativePath);
    QStringList pending() const;
    void clearPending(const QString& relativePath);
    // Every object in the folder, as STUDY/SOP.dcm.
    QStringList stored() const;

private:
    QString m_root;
};

// Records the object stored at relativePath in the database: links it to its examination by accession
// number or study instance UID (unlinked when neither matches) and keeps a report's measurements. An
// object recorded before is left as it is. Returns the key of its record. Throws DbError, FileError.
qint64 RegisterStoredObject(Connection& db, const ObjectStore& store, const QString& relativePath,
                            DicomCharset fallback);
// The same from what was read of the object already.
qint64 RegisterObject(Connection& db, const QString& relativePath, const ObjectInfo& info,
                      const QList<SrMeasurement>& measurements);
// Tries every pending object once; returns how many were recorded. Stops at the first database error; a
// file that cannot be read (or recorded) keeps its mark, the others are recorded, and then a FileError
// names it.
int RegisterPendingObjects(Connection& db, ObjectStore& store, DicomCharset fallback);
// Records every object of the storage folder that has no record yet: the service was stopped between
// acknowledging an object and recording it. Returns how many were recorded; errors as above.
int RegisterUnrecordedObjects(Connection& db, ObjectStore& store, DicomCharset fallback);
