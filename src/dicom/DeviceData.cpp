/*
 * Gathers what the devices sent for one examination, a row of munkalap, and turns it into text for
 * the examination's form boxes. LoadDeviceData reads the code meanings of dicom_kod and the box
 * mapping of dicom_mezo for the examination's mlaptipus. It decodes each stored dicom_meres row
 * into a DeviceMeasurement and builds proposals with ProposalsFor, adding what each box holds now.
 * AcceptDeviceData writes proposals into empty boxes only. MarkKeyImages stores numbered PNG
 * copies of chosen images in one transaction, and KeyImages, UnmatchedObjects and AttachObject
 * read or re-point dicom_objektum rows.
 */
#include "DeviceData.h"

#include "core/Errors.h"
#include "core/SqlText.h"
#include "db/Connection.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QMap>

#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// code -> meaning; a make's own rows come before the general ones.
QString meaningOf(const QHash<QString, QString>& codes, const QString& make, const QString& code) {
    // An empty code has no meaning. Otherwise the key is the make and the code joined by the 0x1f
    // character, so a code defined in the make's own rows wins. General rows, stored with nothing
    // before the separator, are tried next, and with neither the result is empty.
    if (code.isEmpty()) return {};
    const auto own = codes.constFind(make + u'\x1f' + code);
    if (own != codes.constEnd()) return *own;
    return codes.value(u'\x1f' + code);
}

int examinationType(Connection& db, qint64 examination) {
    const ResultSet r = db.query(u"SELECT mlaptipus FROM munkalap WHERE munkalap = %1;"_s.arg(examination));
    // Callers also use this as a check that the examination exists, ignoring the type it returns.
    if (r.rowCount() == 0) throw FormatError(u"Nincs %1 kulcsú vizsgálat."_s.arg(examination));
    return r.value(0, 0).toInt();
}

QList<DeviceObject> objects(Connection& db, const QString& where) {
    QList<DeviceObject> out;
    // where is pasted into the query as SQL. Rows come in arrival order, with ties broken by key,
    // and a NULL kulcskep reads as 0.
    const ResultSet r = db.query(
        u"SELECT dicom_objektum, sop_uid, fajta, fajl, COALESCE(kulcskep, 0) FROM dicom_objektum WHERE %1 "
        u"ORDER BY erkezett, dicom_objektum;"_s.arg(where));
    for (qsizetype i = 0; i < r.rowCount(); ++i)
        out << DeviceObject{r.value(i, 0).toInt64(), r.value(i, 1).text(), r.value(i, 2).text(),
                            r.value(i, 3).text(), r.value(i, 4).toInt()};
    return out;
}

QByteArray printableCopy(const QString& path) {
    // Only the first frame is opened (start 0, count 1), so a clip is read for its first picture
    // alone.
    DicomImage image(QFile::encodeName(path).constData(), CIF_UsePartialAccessToPixelData, 0, 1);
    if (image.getStatus() != EIS_Normal)
        throw FileError(u"A(z) %1 kép nem olvasható: %2"_s.arg(
            path, QString::fromLatin1(DicomImage::getString(image.getStatus()))));
    // A monochrome image has its window set from its smallest to its largest pixel value, so the
    // 8-bit output uses the whole grey range.
    if (image.isMonochrome()) image.setMinMaxWindow();
    const int width = static_cast<int>(image.getWidth()), height = static_cast<int>(image.getHeight());
    const bool mono = image.isMonochrome();
    // The output is 8 bits per sample for frame 0: one byte per pixel for grey, three interleaved
    // bytes for colour. That is why a row is width or 3 * width bytes long.
    const void* data = image.getOutputData(8, 0, 0);
    if (!data) throw FileError(u"A(z) %1 kép képpontjai nem olvashatók."_s.arg(path));
    // The QImage only points at the buffer that image owns; copy() makes an image with its own
    // pixels before saving.
    QImage out(static_cast<const uchar*>(data), width, height, mono ? width : 3 * width,
               mono ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!out.copy().save(&buffer, "PNG"))
        throw FileError(u"A(z) %1 képből nem készült nyomtatható másolat."_s.arg(path));
    return png;
}

} // namespace

QString VelocityText(double value, const QString& unit, bool* ok) {
    double factor = 0;
    // For example, 0.85 m/s times 100 gives "85,0", whose ",0" is cut to give "85 cm/s", while
    // 12.34 cm/s gives "12,3 cm/s". An unknown unit sets ok to false and returns an empty text.
    if (unit == u"cm/s"_s)
        factor = 1;
    else if (unit == u"m/s"_s)
        factor = 100;
    else if (unit == u"mm/s"_s)
        factor = 0.1;
    *ok = factor != 0;
    if (!*ok) return {};
    const QLocale hu(QLocale::Hungarian, QLocale::Hungary);
    // The Hungarian locale writes a decimal comma and rounds to one decimal place.
    QString number = hu.toString(value * factor, 'f', 1);
    if (number.endsWith(u",0"_s)) number.chop(2);
    return number + u" cm/s"_s;
}

QString MillimetreText(double value, const QString& unit, bool* ok) {
    double factor = 0;
    // "um" counts as micrometres: 1500 um times 0.001 gives "1,5", and 1.55 cm gives "15,5".
    if (unit == u"mm"_s)
        factor = 1;
    else if (unit == u"cm"_s)
        factor = 10;
    else if (unit == u"m"_s)
        factor = 1000;
    else if (unit == u"um"_s)
        factor = 0.001;
    *ok = factor != 0;
    if (!*ok) return {};
    QString number = QLocale(QLocale::Hungarian, QLocale::Hungary).toString(value * factor, 'f', 1);
    if (number.endsWith(u",0"_s)) number.chop(2);
    return number;
}

QList<DeviceProposal> ProposalsFor(int type, const QList<DeviceMeasurement>& measurements) {
    // box -> side -> part -> text; a later measurement of the same place replaces an earlier one.
    QMap<QString, QMap<QString, QMap<int, QString>>> boxes;
    for (const DeviceMeasurement& m : measurements) {
        // Measurements with no box, or with a part outside 0 to 3, are skipped, and so are values
        // whose unit the chosen conversion does not know.
        if (m.field.isEmpty() || m.part < 0 || m.part > 3) continue;
        bool ok = false;
        // Part 0 is a velocity; parts 1 to 3 are lengths in millimetres.
        const QString text =
            m.part == 0 ? VelocityText(m.value, m.unit, &ok) : MillimetreText(m.value, m.unit, &ok);
        if (ok) boxes[m.field][m.side][m.part] = text;
    }
    // The examination's type takes no part in the proposals.
    Q_UNUSED(type);
    QList<DeviceProposal> out;
    for (auto box = boxes.cbegin(); box != boxes.cend(); ++box) {
        QMap<QString, QString> sides; // side -> the text of its part of the box
        for (auto side = box->cbegin(); side != box->cend(); ++side) {
            // A side's whole-box value is used even if sizes for the same side also arrived.
            if (side->contains(0))
                sides[side.key()] = side->value(0);
            else if (side->contains(1) && side->contains(2) && side->contains(3))
                sides[side.key()] = side->value(1) + u" * "_s + side->value(2) + u" * "_s + side->value(3);
            // Sizes with one missing are not proposed: the box would read as if complete.
        }
        if (sides.isEmpty()) continue;
        QString text;
        // A single side is shown without its name. With more than one, QMap keeps the sides in key
        // order, so "bal" comes before "jobb"; a side with an empty name gets no label.
        if (sides.size() == 1) {
            text = sides.first();
        } else {
            QStringList parts;
            for (auto side = sides.cbegin(); side != sides.cend(); ++side)
                parts << (side.key().isEmpty() ? *side : side.key() + u' ' + *side);
            text = parts.join(u", "_s);
        }
        // The current value is left empty here; LoadDeviceData fills it from the stored row.
        out << DeviceProposal{box.key(), text, {}};
    }
    return out;
}

DeviceData LoadDeviceData(Connection& db, qint64 examination) {
    DeviceData data;
    const int type = examinationType(db, examination);
    QHash<QString, QString> codes;
    {
        // All meanings are loaded once, so each measurement is decoded without another query.
        const ResultSet r = db.query(u"SELECT gyarto, kod, jelentes FROM dicom_kod;"_s);
        for (qsizetype i = 0; i < r.rowCount(); ++i)
            codes.insert(r.value(i, 0).text() + u'\x1f' + r.value(i, 1).text(), r.value(i, 2).text());
    }
    QHash<QString, std::pair<QString, int>> fields; // side|vessel|quantity -> box, part of the box
    {
        // A database whose mapping has no parts yet (before the thyroid's sizes) fills whole boxes.
        const bool parts =
            db.query(u"SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                     u"DATABASE() AND TABLE_NAME = 'dicom_mezo' AND COLUMN_NAME = 'helyzet';"_s)
                .value(0, 0)
                .toInt() > 0;
        const ResultSet r =
            db.query(u"SELECT oldal, er, mennyiseg, mezo, %1 FROM dicom_mezo WHERE mlaptipus = %2;"_s
                         .arg(parts ? u"helyzet"_s : u"0"_s)
                         .arg(type));
        // When two mapping rows share a side, vessel and quantity, QHash::insert keeps the later
        // one.
        for (qsizetype i = 0; i < r.rowCount(); ++i)
            fields.insert(r.value(i, 0).text() + u'|' + r.value(i, 1).text() + u'|' + r.value(i, 2).text(),
                          {r.value(i, 3).text(), r.value(i, 4).toInt()});
    }
    // Measurements come in arrival order, then by object and sorrend, so in ProposalsFor a later
    // measurement of the same place replaces the earlier one.
    const ResultSet r = db.query(
        u"SELECT COALESCE(o.gyarto, ''), x.oldal_kod, x.er_kod, x.mennyiseg_kod, x.ertek, x.egyseg "
        u"FROM dicom_meres x JOIN dicom_objektum o ON o.dicom_objektum = x.dicom_objektum "
        u"WHERE o.munkalap = %1 ORDER BY o.erkezett, o.dicom_objektum, x.sorrend;"_s.arg(examination));
    for (qsizetype i = 0; i < r.rowCount(); ++i) {
        const QString make = r.value(i, 0).text();
        DeviceMeasurement m;
        m.side = meaningOf(codes, make, r.value(i, 1).text());
        m.vessel = meaningOf(codes, make, r.value(i, 2).text());
        m.quantity = meaningOf(codes, make, r.value(i, 3).text());
        // A vessel or quantity with no meaning keeps its raw code. A side without one stays empty
        // and so can only meet a mapping that names no side.
        if (m.vessel.isEmpty()) m.vessel = r.value(i, 2).text();
        if (m.quantity.isEmpty()) m.quantity = r.value(i, 3).text();
        m.value = r.value(i, 4).toDouble();
        m.unit = r.value(i, 5).text();
        // A mapping for the measurement's own side is preferred; failing that, the one with an
        // empty side for the same vessel and quantity is used. Unmapped measurements stay in the
        // list with no box.
        auto found = fields.constFind(m.side + u'|' + m.vessel + u'|' + m.quantity);
        if (found == fields.constEnd()) found = fields.constFind(u'|' + m.vessel + u'|' + m.quantity);
        if (found != fields.constEnd()) std::tie(m.field, m.part) = *found;
        data.measurements << m;
    }
    data.objects = objects(db, u"munkalap = %1"_s.arg(examination));
    data.proposals = ProposalsFor(type, data.measurements);
    if (!data.proposals.isEmpty()) {
        QStringList columns;
        for (const DeviceProposal& p : data.proposals)
            columns << p.field;
        // One query reads every proposed box. The i-th column of the result belongs to the i-th
        // proposal, because the column list was built in proposal order.
        const ResultSet row = db.query(
            u"SELECT %1 FROM munkalap WHERE munkalap = %2;"_s.arg(columns.join(u", "_s)).arg(examination));
        for (int i = 0; i < data.proposals.size(); ++i)
            data.proposals[i].current = row.value(0, i).text();
    }
    return data;
}

AcceptResult AcceptDeviceData(Connection& db, qint64 examination) {
    // The check runs before anything is read: a statusz of 3 or more, with NULL counting as 0,
    // stops the whole call.
    if (db.query(u"SELECT COALESCE(statusz, 0) FROM munkalap WHERE munkalap = %1;"_s.arg(examination))
            .value(0, 0)
            .toInt() >= 3)
        throw FormatError(u"A(z) %1 vizsgálat lezárt, nem módosítható."_s.arg(examination));
    const DeviceData data = LoadDeviceData(db, examination);
    AcceptResult result;
    QStringList sets;
    for (const DeviceProposal& p : data.proposals) {
        // A box that already holds the proposed text, after trimming, is neither filled nor a
        // conflict. A box holding something else is returned as a conflict and left untouched.
        if (p.conflict())
            result.conflicts << p;
        else if (p.current.trimmed().isEmpty()) {
            // Only a box that is still empty: a user typing at the same time keeps the value typed.
            sets << u"%1 = IF(COALESCE(%1, '') = '', %2, %1)"_s.arg(p.field, SqlQuote(p.text));
            result.filled << p.field;
        }
    }
    // All the filled boxes go into one UPDATE of the examination's row, sent only when at least
    // one box was empty.
    if (!sets.isEmpty())
        db.exec(u"UPDATE munkalap SET %1 WHERE munkalap = %2;"_s.arg(sets.join(u", "_s)).arg(examination));
    return result;
}

void MarkKeyImages(Connection& db, qint64 examination, const QStringList& sopUids, const QString& storage) {
    // More than four UIDs throw before anything is read. An empty list clears every mark of the
    // examination.
    if (sopUids.size() > 4)
        throw FormatError(u"Legfeljebb négy kulcskép jelölhető meg, ez %1."_s.arg(sopUids.size()));
    examinationType(db, examination);
    QList<QByteArray> copies;
    for (const QString& uid : sopUids) {
        const ResultSet r = db.query(
            u"SELECT fajl, fajta FROM dicom_objektum WHERE munkalap = %1 AND sop_uid = %2;"_s.arg(examination)
                .arg(SqlQuote(uid)));
        // A UID stored for another examination throws, and so does a structured report, since it
        // has no pixels.
        if (r.rowCount() == 0 || r.value(0, 1).text() == u"SR"_s)
            throw FormatError(u"A(z) %1 nem a(z) %2 vizsgálat képe."_s.arg(uid).arg(examination));
        // Every copy is made before the transaction starts, so an image that cannot be read leaves
        // the marks as they were.
        copies << printableCopy(storage + u'/' + r.value(0, 0).text());
    }
    db.exec(u"START TRANSACTION;"_s);
    try {
        // All marks are removed first, then set to 1, 2, … in the given order. A UID given twice
        // ends with its later number.
        db.exec(u"UPDATE dicom_objektum SET kulcskep = NULL, nyomtathato = NULL WHERE munkalap = %1;"_s.arg(
            examination));
        for (int i = 0; i < sopUids.size(); ++i)
            db.exec(u"UPDATE dicom_objektum SET kulcskep = %1, nyomtathato = 0x%2 WHERE sop_uid = %3;"_s
                        .arg(i + 1)
                        .arg(QString::fromLatin1(copies[i].toHex()), SqlQuote(sopUids[i])));
        db.exec(u"COMMIT;"_s);
    } catch (...) {
        // A failed ROLLBACK is ignored, so the original error is the one that reaches the caller.
        try {
            db.exec(u"ROLLBACK;"_s);
        } catch (...) {
        }
        throw;
    }
}

QList<QByteArray> KeyImages(Connection& db, qint64 examination) {
    QList<QByteArray> out;
    const ResultSet r =
        db.query(u"SELECT nyomtathato FROM dicom_objektum WHERE munkalap = %1 AND kulcskep IS NOT NULL "
                 u"AND nyomtathato IS NOT NULL ORDER BY kulcskep;"_s.arg(examination));
    for (qsizetype i = 0; i < r.rowCount(); ++i) {
        // The raw bytes are copied into a QByteArray of their own, so each PNG stays valid after
        // the result set is gone.
        const QByteArrayView raw = r.rawBytes(i, 0);
        out << QByteArray(raw.data(), raw.size());
    }
    return out;
}

QList<DeviceObject> UnmatchedObjects(Connection& db) {
    return objects(db, u"munkalap IS NULL"_s);
}

void AttachObject(Connection& db, const QString& sopUid, qint64 examination) {
    examinationType(db, examination);
    // The existence query runs only when the UPDATE counted no row, so a zero count from a row
    // that already belongs to this examination does not throw.
    if (db.exec(u"UPDATE dicom_objektum SET munkalap = %1 WHERE sop_uid = %2;"_s.arg(examination)
                    .arg(SqlQuote(sopUid))) == 0 &&
        db.query(u"SELECT 1 FROM dicom_objektum WHERE sop_uid = %1;"_s.arg(SqlQuote(sopUid))).rowCount() == 0)
        throw FormatError(u"Nincs %1 azonosítójú beérkezett objektum."_s.arg(sopUid));
}
