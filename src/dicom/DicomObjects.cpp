/*
 * Receives DICOM objects into a folder tree, reads what identifies them and the numbers in
 * structured reports, and records them in dicom_objektum and dicom_meres. A received file is
 * written at incomingPath(), then moved to root/studyUid/sopUid.dcm by storeReceived(), with each
 * step flushed to disk. A marker from markPending() keeps its relative path until registration
 * succeeds. RegisterPendingObjects walks the markers and clears each one whose object was
 * recorded, while RegisterUnrecordedObjects compares the files on disk with the recorded SOP UIDs.
 * RegisterObject matches an object to a munkalap row by accession number or study UID, and leaves
 * it unattached when neither fits.
 */
#include "DicomObjects.h"

#include "Worklist.h"
#include "core/Codec.h"
#include "core/Errors.h"
#include "core/SqlText.h"
#include "db/Connection.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A missing or empty element reads as an empty text. A multi-valued element comes back with its
// values joined by backslashes, as DCMTK gives them.
QString text(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    if (item.findAndGetOFStringArray(tag, value).bad()) return {};
    return QString::fromLatin1(value.c_str()).trimmed();
}

// The bytes are kept raw so the caller can decode them by the object's character set.
QByteArray bytes(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    if (item.findAndGetOFStringArray(tag, value).bad()) return {};
    return QByteArray(value.c_str(), static_cast<qsizetype>(value.length())).trimmed();
}

// "scheme:value" of the first item of a code sequence.
QString code(DcmItem& item, const DcmTagKey& sequence) {
    DcmItem* entry = nullptr;
    // Only the first item counts. An item without a code value gives an empty text even when a
    // scheme is named.
    if (item.findAndGetSequenceItem(sequence, entry, 0).bad() || !entry) return {};
    const QString value = text(*entry, DCM_CodeValue);
    if (value.isEmpty()) return {};
    return text(*entry, DCM_CodingSchemeDesignator) + u':' + value;
}

// Each concept is accepted in either of two codings, compared in the "scheme:value" form that
// code() builds.
bool isLaterality(const QString& name) {
    return name == u"SCT:272741003"_s || name == u"SRT:G-C171"_s;
}
bool isFindingSite(const QString& name) {
    return name == u"SCT:363698007"_s || name == u"SRT:G-C0E3"_s;
}

// The content tree as plain data, read straight from the content sequences: a scanner's report that
// bends a rule of its template is still read for its numbers.
enum class SrType { Other, Container, Code, Num };
struct SrNode {
    SrType type = SrType::Other;
    QString relation, name, codeValue, number, unit;
    QList<SrNode> children;
};

void readChildren(DcmItem& item, QList<SrNode>& out, int depth);

// The value type picks what is read: a CODE node keeps its coded value, and a NUM node keeps the
// number and unit code of its first measured value item. Every node reads its children, whatever
// its type.
SrNode readNode(DcmItem& item, int depth) {
    SrNode node;
    const QString type = text(item, DCM_ValueType);
    node.type = type == u"CONTAINER"_s ? SrType::Container
                : type == u"CODE"_s    ? SrType::Code
                : type == u"NUM"_s     ? SrType::Num
                                       : SrType::Other;
    node.relation = text(item, DCM_RelationshipType);
    node.name = code(item, DCM_ConceptNameCodeSequence);
    if (node.type == SrType::Code) node.codeValue = code(item, DCM_ConceptCodeSequence);
    DcmItem* measured = nullptr;
    if (node.type == SrType::Num &&
        item.findAndGetSequenceItem(DCM_MeasuredValueSequence, measured, 0).good() && measured) {
        node.number = text(*measured, DCM_NumericValue);
        DcmItem* unit = nullptr;
        if (measured->findAndGetSequenceItem(DCM_MeasurementUnitsCodeSequence, unit, 0).good() && unit)
            node.unit = text(*unit, DCM_CodeValue);
    }
    readChildren(item, node.children, depth + 1);
    return node;
}

void readChildren(DcmItem& item, QList<SrNode>& out, int depth) {
    DcmSequenceOfItems* content = nullptr;
    // Past 64 levels of nesting, children are no longer read, which bounds the recursion on a
    // deeply nested report.
    if (depth > 64 || item.findAndGetSequence(DCM_ContentSequence, content).bad() || !content) return;
    for (unsigned long i = 0; i < content->card(); ++i)
        out << readNode(*content->getItem(i), depth);
}

struct SrContext {
    QString side, vessel;
};

// The node's own laterality and finding site, from its "has concept modifier" children.
SrContext modifiers(const SrNode& node, SrContext ctx) {
    // A later modifier of the same kind replaces an earlier one. ctx is a copy, so the caller's
    // context is not changed.
    for (const SrNode& child : node.children) {
        if (child.relation != u"HAS CONCEPT MOD"_s || child.type != SrType::Code) continue;
        if (isLaterality(child.name))
            ctx.side = child.codeValue;
        else if (isFindingSite(child.name))
            ctx.vessel = child.codeValue;
    }
    return ctx;
}

void collect(const SrNode& node, const SrContext& outer, QList<SrMeasurement>& out) {
    SrContext ctx = outer;
    // Containers hand their context down. The container's concept name sets the vessel, then its
    // own finding site modifier, if any, replaces it.
    if (node.type == SrType::Container) {
        // A measurement group names its vessel in its concept name; a finding site says it plainly.
        if (!node.name.isEmpty()) ctx.vessel = node.name;
        ctx = modifiers(node, ctx);
        for (const SrNode& child : node.children)
            collect(child, ctx, out);
    } else if (node.type == SrType::Num) {
        ctx = modifiers(node, ctx);
        bool ok = false;
        const double value = node.number.toDouble(&ok);
        if (ok) out << SrMeasurement{ctx.side, ctx.vessel, node.name, value, node.unit};
    }
}

void syncFile(const QString& path, bool directory) {
    // With O_DIRECTORY the open fails when a folder was expected but the path is not one; the
    // descriptor is closed before any throw.
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    // A file's data (and its size) is enough: the folder's flush makes its name durable.
    if (fd < 0 || (directory ? ::fsync(fd) : ::fdatasync(fd)) != 0) {
        if (fd >= 0) ::close(fd);
        throw FileError(u"A(z) %1 nem írható ki a lemezre."_s.arg(path));
    }
    ::close(fd);
}

void makeFolder(const QString& path) {
    // mkpath also creates missing parents and succeeds when the folder already exists. Only the
    // last folder is limited to its owner.
    if (!QDir().mkpath(path)) throw FileError(u"A(z) %1 mappa nem hozható létre."_s.arg(path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The scanner's own copy of a name or a make, kept for finding the object: a letter the database's
// character set lacks is kept as its base letter (the examination's own data are untouched).
QString storable(const QString& text) {
    // A text that latin2 can hold is kept whole. Otherwise each character it lacks is decomposed
    // (NFKD) and only its ASCII parts that are not combining marks remain, so "ñ" becomes "n"; a
    // character with no such part is dropped.
    if (Codec::latin2().canEncode(text)) return text;
    QString out;
    for (const QChar c : text) {
        if (Codec::latin2().canEncode(QString(c))) {
            out += c;
            continue;
        }
        for (const QChar d : QString(c).normalized(QString::NormalizationForm_KD))
            if (d.unicode() < 0x80 && d.category() != QChar::Mark_NonSpacing) out += d;
    }
    return out;
}

QString pendingFolder(const QString& root) {
    // The same hidden folder holds both the markers and the incoming temporary files.
    return root + u"/.varakozik"_s;
}

} // namespace

QString ObjectKind(const QString& sopClassUid) {
    // Single classes are matched by exact UID and the two families by prefix; any other class
    // gives an empty kind.
    if (sopClassUid == u"1.2.840.10008.5.1.4.1.1.6.1"_s) return u"kép"_s;
    if (sopClassUid == u"1.2.840.10008.5.1.4.1.1.3.1"_s) return u"mozgókép"_s;
    if (sopClassUid.startsWith(u"1.2.840.10008.5.1.4.1.1.7"_s)) return u"képernyőkép"_s;
    if (sopClassUid.startsWith(u"1.2.840.10008.5.1.4.1.1.88."_s)) return u"SR"_s;
    return {};
}

const QStringList& AcceptedStorageClasses() {
    // The list is built once, on the first call, and every class in it gets a non-empty kind from
    // ObjectKind.
    static const QStringList classes = {
        u"1.2.840.10008.5.1.4.1.1.6.1"_s,   u"1.2.840.10008.5.1.4.1.1.3.1"_s,
        u"1.2.840.10008.5.1.4.1.1.7"_s,     u"1.2.840.10008.5.1.4.1.1.7.1"_s,
        u"1.2.840.10008.5.1.4.1.1.7.2"_s,   u"1.2.840.10008.5.1.4.1.1.7.3"_s,
        u"1.2.840.10008.5.1.4.1.1.7.4"_s,   u"1.2.840.10008.5.1.4.1.1.88.11"_s,
        u"1.2.840.10008.5.1.4.1.1.88.22"_s, u"1.2.840.10008.5.1.4.1.1.88.33"_s,
        u"1.2.840.10008.5.1.4.1.1.88.34"_s,
    };
    return classes;
}

bool IsPlainUid(const QString& uid) {
    // Only ASCII digits and dots are allowed, 1 to 64 characters, with no empty component: "1.2.3"
    // passes, while "1..2", ".1" and "1.2a" do not.
    if (uid.isEmpty() || uid.size() > 64 || uid.startsWith(u'.') || uid.endsWith(u'.')) return false;
    for (const QChar c : uid)
        if (!(c.isDigit() && c.unicode() < 0x80) && c != u'.') return false;
    return !uid.contains(u".."_s);
}

ObjectInfo ReadObjectInfo(DcmDataset& ds, DicomCharset fallback) {
    ObjectInfo info;
    info.sopUid = text(ds, DCM_SOPInstanceUID);
    info.sopClass = text(ds, DCM_SOPClassUID);
    info.studyUid = text(ds, DCM_StudyInstanceUID);
    info.kind = ObjectKind(info.sopClass);
    const QString charset = text(ds, DCM_SpecificCharacterSet);
    // Texts that carry a person's or a maker's words are decoded by the object's declared
    // character set, with fallback passed on to DecodeDicomText.
    info.accession = DecodeDicomText(bytes(ds, DCM_AccessionNumber), charset, fallback);
    info.patientName = DecodeDicomText(bytes(ds, DCM_PatientName), charset, fallback);
    info.patientId = DecodeDicomText(bytes(ds, DCM_PatientID), charset, fallback);
    info.manufacturer = DecodeDicomText(bytes(ds, DCM_Manufacturer), charset, fallback);
    QString date = text(ds, DCM_ContentDate), time = text(ds, DCM_ContentTime);
    // The comma operator assigns both: when the content date is missing, the study's date and time
    // are used together, even if a content time was present.
    if (date.isEmpty()) date = text(ds, DCM_StudyDate), time = text(ds, DCM_StudyTime);
    const QDate d = QDate::fromString(date, u"yyyyMMdd"_s);
    if (d.isValid()) {
        // Only the first six characters of the time count, so "101502.123" gives 10:15:02. A time
        // that does not parse becomes 00:00:00, and a date that does not parse leaves made empty.
        const QTime t = QTime::fromString(time.left(6), u"HHmmss"_s);
        info.made = d.toString(Qt::ISODate) + u' ' + (t.isValid() ? t : QTime(0, 0)).toString(u"HH:mm:ss"_s);
    }
    return info;
}

QList<SrMeasurement> ReadSrMeasurements(DcmDataset& dataset) {
    // Only SR classes are walked. The dataset itself is the root node, and it starts with no side
    // or vessel.
    if (!ObjectKind(text(dataset, DCM_SOPClassUID)).startsWith(u"SR"_s)) return {};
    QList<SrMeasurement> out;
    collect(readNode(dataset, 0), {}, out);
    return out;
}

QString ObjectStore::relativePath(const ObjectInfo& info) {
    return info.studyUid + u'/' + info.sopUid + u".dcm"_s;
}

QString ObjectStore::incomingPath(quint64 serial) const {
    // The process id and the serial keep the names of concurrent receivers apart. The leading dot
    // hides the file, so pending()'s listing of plain files passes over it.
    return m_root + u"/.varakozik/.beerkezo-%1-%2.tmp"_s.arg(::getpid()).arg(serial);
}

bool ObjectStore::storeReceived(const QString& incoming, const ObjectInfo& info) {
    const QString folder = m_root + u'/' + info.studyUid;
    const QString path = m_root + u'/' + relativePath(info);
    // An object that is already stored is kept as it was; the new copy is deleted and false is
    // returned.
    if (QFile::exists(path)) {
        QFile::remove(incoming);
        return false;
    }
    try {
        const bool newFolder = !QFileInfo::exists(folder);
        makeFolder(folder);
        // The order makes the file durable before its name appears: its data are flushed, it is
        // renamed into place, and the folder is flushed to keep the new name.
        if (newFolder) syncFile(m_root, true); // the new folder's name, too, must survive
        syncFile(incoming, false);
        if (::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(path).constData()) != 0)
            throw FileError(u"A(z) %1 nem nevezhető át."_s.arg(incoming));
        syncFile(folder, true);
    } catch (...) {
        // Any failure deletes the incoming file before the error goes on.
        QFile::remove(incoming);
        throw;
    }
    return true;
}

void ObjectStore::markPending(const QString& relativePath) {
    const QString folder = pendingFolder(m_root);
    makeFolder(folder);
    // The marker's name is the relative path with slashes turned into underscores ("1.2.3/4.5.dcm"
    // gives "1.2.3_4.5.dcm"), and its content is the path itself in UTF-8. It is flushed to disk
    // before this returns.
    QFile marker(folder + u'/' + QString(relativePath).replace(u'/', u'_'));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(relativePath.toUtf8()) < 0 || !marker.flush())
        throw FileError(u"A(z) %1 nem írható: %2"_s.arg(marker.fileName(), marker.errorString()));
    marker.close();
    syncFile(marker.fileName(), false);
}

QStringList ObjectStore::pending() const {
    QStringList paths;
    const QDir folder(pendingFolder(m_root));
    // Markers come oldest first, because Time sorts newest first and Reversed turns the order
    // round. A marker that cannot be opened is skipped.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Time | QDir::Reversed)) {
        QFile marker(folder.filePath(name));
        if (marker.open(QIODevice::ReadOnly)) paths << QString::fromUtf8(marker.readAll());
    }
    return paths;
}

void ObjectStore::clearPending(const QString& relativePath) {
    // The name is built by the same rule as in markPending(); removing a marker that does not
    // exist changes nothing.
    QFile::remove(pendingFolder(m_root) + u'/' + QString(relativePath).replace(u'/', u'_'));
}

QStringList ObjectStore::stored() const {
    QStringList paths;
    const QDir root(m_root);
    for (const QString& study : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Folders and files whose names are not plain UIDs are passed over, so every path returned
        // has the form study/sop.dcm.
        if (!IsPlainUid(study)) continue;
        for (const QString& name :
             QDir(root.filePath(study)).entryList({u"*.dcm"_s}, QDir::Files, QDir::Name))
            if (IsPlainUid(name.chopped(4))) paths << study + u'/' + name;
    }
    return paths;
}

qint64 RegisterStoredObject(Connection& db, const ObjectStore& store, const QString& relativePath,
                            DicomCharset fallback) {
    DcmFileFormat file;
    const QString path = store.root() + u'/' + relativePath;
    // Only what is short: a clip's pixels stay on the disk.
    const OFCondition loaded =
        file.loadFile(QFile::encodeName(path).constData(), EXS_Unknown, EGL_noChange, 4096);
    if (loaded.bad())
        throw FileError(u"A(z) %1 nem olvasható: %2"_s.arg(path, QString::fromLatin1(loaded.text())));
    DcmDataset& ds = *file.getDataset();
    const ObjectInfo info = ReadObjectInfo(ds, fallback);
    return RegisterObject(db, relativePath, info, ReadSrMeasurements(ds));
}

qint64 RegisterObject(Connection& db, const QString& relativePath, const ObjectInfo& info,
                      const QList<SrMeasurement>& measurements) {
    const QString existing =
        u"SELECT dicom_objektum FROM dicom_objektum WHERE sop_uid = %1;"_s.arg(SqlQuote(info.sopUid));
    ResultSet found = db.query(existing);
    // An object already recorded returns its existing key and nothing is written, so registering
    // the same file twice adds no second row.
    if (found.rowCount() > 0) return found.value(0, 0).toInt64();

    QString examination = u"NULL"_s;
    int year = 0, serial = 0;
    // The accession number is parsed into ev and sorszam; a row with storno 'I' is never matched.
    if (ParseAccessionNumber(info.accession, &year, &serial)) {
        const ResultSet r = db.query(u"SELECT munkalap FROM munkalap WHERE ev = %1 AND sorszam = %2 AND "
                                     u"COALESCE(storno, 'N') <> 'I';"_s.arg(year)
                                         .arg(serial));
        if (r.rowCount() > 0) examination = r.value(0, 0).text();
    }
    // The study UID is tried only when the accession number found nothing.
    if (examination == u"NULL"_s && !info.studyUid.isEmpty()) {
        const ResultSet r = db.query(
            u"SELECT munkalap FROM dicom_vizsgalat WHERE study_uid = %1;"_s.arg(SqlQuote(info.studyUid)));
        if (r.rowCount() > 0) examination = r.value(0, 0).text();
    }
    // Empty texts become NULL, but sop_uid, sop_class and fajta are quoted even when empty.
    const auto quoteOrNull = [](const QString& s) { return s.isEmpty() ? u"NULL"_s : SqlQuote(s); };
    db.exec(u"START TRANSACTION;"_s);
    try {
        // examination is pasted in unquoted, either as NULL or as the munkalap key in text form.
        // QString::arg takes at most nine strings at once, so the first call fills %1 to %9 and
        // the second fills %10 and %11.
        db.exec(
            u"INSERT INTO dicom_objektum (sop_uid, sop_class, fajta, study_uid, accession, munkalap, fajl, "
            u"beteg_nev, beteg_azon, gyarto, keszult) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11);"_s
                .arg(SqlQuote(info.sopUid), SqlQuote(info.sopClass), SqlQuote(info.kind),
                     quoteOrNull(info.studyUid), quoteOrNull(info.accession.left(16)), examination,
                     SqlQuote(relativePath), quoteOrNull(storable(info.patientName)),
                     quoteOrNull(storable(info.patientId)))
                .arg(quoteOrNull(storable(info.manufacturer)), quoteOrNull(info.made)));
        const qint64 key = db.lastInsertId();
        int order = 0;
        // Measurements are numbered from 1 in the order collect() found them and written with up
        // to 15 significant digits. They are committed together with their object row, or not at
        // all.
        for (const SrMeasurement& m : measurements)
            db.exec(
                u"INSERT INTO dicom_meres (dicom_objektum, sorrend, oldal_kod, er_kod, mennyiseg_kod, ertek, "
                u"egyseg) VALUES (%1, %2, %3, %4, %5, %6, %7);"_s.arg(key)
                    .arg(++order)
                    .arg(quoteOrNull(m.sideCode), quoteOrNull(m.vesselCode), SqlQuote(m.quantityCode))
                    .arg(QString::number(m.value, 'g', 15), quoteOrNull(m.unit)));
        db.exec(u"COMMIT;"_s);
        return key;
    } catch (...) {
        try {
            db.exec(u"ROLLBACK;"_s);
        } catch (...) {
        }
        throw;
    }
}

namespace {

int registerEach(Connection& db, ObjectStore& store, const QStringList& paths, DicomCharset fallback) {
    int done = 0;
    QStringList unreadable;
    for (const QString& path : paths) {
        try {
            RegisterStoredObject(db, store, path, fallback);
        } catch (const DbError&) {
            throw;
        } catch (const SonoriaError& e) {
            // One file that cannot be read keeps its mark but does not hold up the others.
            unreadable << e.message();
            continue;
        }
        // The marker is removed only after the object was recorded.
        store.clearPending(path);
        ++done;
    }
    // When any file failed, the messages are thrown as one FileError, one per line, and the count
    // of recorded files is not returned.
    if (!unreadable.isEmpty()) throw FileError(unreadable.join(u'\n'));
    return done;
}

} // namespace

int RegisterPendingObjects(Connection& db, ObjectStore& store, DicomCharset fallback) {
    return registerEach(db, store, store.pending(), fallback);
}

int RegisterUnrecordedObjects(Connection& db, ObjectStore& store, DicomCharset fallback) {
    QSet<QString> recorded;
    const ResultSet r = db.query(u"SELECT sop_uid FROM dicom_objektum;"_s);
    for (qsizetype i = 0; i < r.rowCount(); ++i)
        recorded.insert(r.value(i, 0).text());
    QStringList missing;
    for (const QString& path : store.stored())
        if (!recorded.contains(path.section(u'/', 1).chopped(4))) missing << path;
    return registerEach(db, store, missing, fallback);
}
