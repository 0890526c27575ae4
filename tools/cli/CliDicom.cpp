// sonoria-cli dicom ...: what the scanners sent, for scripts and for support.

#include "CliCommon.h"

#include "core/Errors.h"
#include "dicom/DeviceData.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// The key must be a positive whole number: "0", "-5" and "12a" are UsageErrors.
qint64 keyArgument(const QString& text) {
    bool ok = false;
    const qint64 key = text.toLongLong(&ok);
    if (!ok || key <= 0) throw UsageError(u"A vizsgálat kulcsa pozitív egész szám: %1"_s.arg(text));
    return key;
}

// n counts the arguments after the action word. key accepts one exam key and up to four UIDs, so n
// is between 1 and 5; attach takes its key second.
void checkDicom(const CliContext& c) {
    if (c.args.isEmpty())
        throw UsageError(u"Hiányzik a művelet: show, accept, key, unmatched vagy attach."_s);
    const QString what = c.args.first();
    const qsizetype n = c.args.size() - 1;
    if (what == u"show"_s || what == u"accept"_s) {
        if (n != 1) throw UsageError(u"A(z) dicom %1 egy vizsgálatkulcsot vár."_s.arg(what));
        keyArgument(c.args[1]);
    } else if (what == u"key"_s) {
        if (n < 1 || n > 5)
            throw UsageError(u"A dicom key egy vizsgálatkulcsot és legfeljebb négy UID-t vár."_s);
        keyArgument(c.args[1]);
    } else if (what == u"attach"_s) {
        if (n != 2) throw UsageError(u"A dicom attach egy UID-t és egy vizsgálatkulcsot vár."_s);
        keyArgument(c.args[2]);
    } else if (what == u"unmatched"_s) {
        if (n != 0) throw UsageError(u"A dicom unmatched nem vár argumentumot."_s);
    } else {
        throw UsageError(u"Ismeretlen dicom művelet: %1"_s.arg(what));
    }
}

// Hungarian number format with up to 10 significant digits, so 1.5 prints as "1,5".
QString number(double value) {
    return QLocale(QLocale::Hungarian, QLocale::Hungary).toString(value, 'g', 10);
}

// One tab-separated line per object; the key image column appears only when keyImage is above 0.
void printObjects(QTextStream& out, const QList<DeviceObject>& objects) {
    for (const DeviceObject& o : objects)
        out << "objektum\t" << o.sopUid << '\t' << o.kind << '\t' << o.file
            << (o.keyImage > 0 ? u"\tkulcskép %1"_s.arg(o.keyImage) : QString()) << '\n';
}

// Indexes args[1] and args[2] directly; their presence rests on the counts checkDicom enforces.
int RunDicom(CliContext& c) {
    QTextStream out(stdout);
    const QString what = c.args.first();
    Connection& db = *c.db;
    if (what == u"show"_s) {
        const DeviceData data = LoadDeviceData(db, keyArgument(c.args[1]));
        for (const DeviceMeasurement& m : data.measurements)
            out << "mérés\t" << (m.side.isEmpty() ? u"-"_s : m.side) << '\t' << m.vessel << '\t' << m.quantity
                << '\t' << number(m.value) << '\t' << m.unit << '\t'
                << (m.field.isEmpty() ? u"-"_s
                    : m.part > 0 ? m.field + u'/' + QChar(u'a' + m.part - 1) // "m01/b": the b of "a * b * c"
                                 : m.field)
                << '\n';
        printObjects(out, data.objects);
    } else if (what == u"accept"_s) {
        const AcceptResult r = AcceptDeviceData(db, keyArgument(c.args[1]));
        for (const QString& field : r.filled)
            out << "kitöltve\t" << field << '\n';
        for (const DeviceProposal& p : r.conflicts)
            out << "eltérés\t" << p.field << "\ta vizsgálatban: " << p.current
                << "\ta készüléktől: " << p.text << '\n';
    } else if (what == u"key"_s) {
        // Every argument after the key is a UID; without --storage the default folder is used.
        MarkKeyImages(db, keyArgument(c.args[1]), c.args.mid(2),
                      c.option(u"--storage"_s, u"/var/lib/sonoria-dicom"_s));
    } else if (what == u"unmatched"_s) {
        printObjects(out, UnmatchedObjects(db));
    } else if (what == u"attach"_s) {
        AttachObject(db, c.args[1], keyArgument(c.args[2]));
    }
    out << Qt::flush;
    return 0;
}

CliRegistration reg(
    {u"dicom"_s,
     u"dicom show|accept|key|unmatched|attach ...\n"
     u"                                  a készülékektől érkezett adatok: show KULCS (mérések: oldal, ér,\n"
     u"                                  mennyiség, érték, mértékegység, mező; objektumok: UID, fajta, "
     u"fájl),\n"
     u"                                  accept KULCS (az üres mezőket tölti ki, az eltéréseket kiírja),\n"
     u"                                  key KULCS [UID...] [--storage MAPPA] (legfeljebb négy kulcskép),\n"
     u"                                  unmatched (vizsgálathoz nem kötött objektumok), attach UID KULCS.\n"
     u"                                  (pl. sonoria-cli dicom show 1234 --profile 1)"_s,
     CliTarget::Database,
     {{u"--storage"_s, u"MAPPA"_s}},
     &RunDicom,
     &checkDicom});

} // namespace
