/*
 * Holds the helpers shared by the exporters and their dialogs. One group finds a field's optional
 * export info by name and derives its label and alignment from it. Another gives each column type
 * its plain text: numbers with a decimal comma, dates as "yyyy. MM. dd.", and the raw bytes
 * whenever a value does not parse. The rest maps file names to export kinds, proposes a default
 * file name, and writes whole files through QSaveFile so the target is replaced only on success.
 */
#include "ExportCommon.h"

#include "core/Config.h"
#include "core/Errors.h"
#include "core/PrivateFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

using namespace Qt::StringLiterals;

TAlignment DefaultAlignment(ColumnType type) {
    return IsNumericType(type) ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
}

const ExportFieldInfo* FindFieldInfo(const QList<ExportFieldInfo>& infos, QStringView name) {
    for (const ExportFieldInfo& info : infos)
        if (info.name.compare(name, Qt::CaseInsensitive) == 0) return &info;
    return nullptr;
}

QString FieldLabel(const Column& column, const ExportFieldInfo* info) {
    // The label falls back to the column name both when there is no info and when the info's label
    // is empty.
    return info && !info->displayLabel.isEmpty() ? info->displayLabel : column.name;
}

TAlignment FieldAlignment(const Column& column, const ExportFieldInfo* info) {
    // The info's alignment is used only when it is set; otherwise numeric types are
    // right-justified and all others left-justified.
    return info && info->alignment ? *info->alignment : DefaultAlignment(column.type);
}

QString GeneralNumberText(double v) {
    // Up to 15 significant digits, then the point becomes a comma: 1234.5 gives "1234,5", and 1e20
    // gives "1e+20".
    QString s = QString::number(v, 'g', 15);
    s.replace(u'.', u',');
    return s;
}

static QString rawText(const Value& v) {
    return QString::fromLatin1(v.bytes());
}

static QString timeText(QTime t) {
    return t.toString(u"H:mm:ss"_s);
}

// "yyyy-mm-dd" at the start of the bytes, read by hand: the general date parser is slow for a whole list.
static QDate leadingDate(const QByteArray& b) {
    // Anything shorter than ten bytes, or without dashes at positions 4 and 7, is no date. A
    // non-digit makes its part -1, and the QDate built from it is invalid.
    if (b.size() < 10 || b[4] != '-' || b[7] != '-') return {};
    auto digits = [&](int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; ++i) {
            if (b[i] < '0' || b[i] > '9') return -1;
            v = v * 10 + (b[i] - '0');
        }
        return v;
    };
    return QDate(digits(0, 4), digits(5, 2), digits(8, 2)); // invalid for a zero or broken date
}

static QString dateText(QDate d) {
    // "yyyy. MM. dd." without the general formatter
    char buf[16];
    // A four-digit year fills 15 characters plus the terminator, which is exactly the buffer.
    std::snprintf(buf, sizeof buf, "%04d. %02d. %02d.", d.year(), d.month(), d.day());
    return QString::fromLatin1(buf);
}

QString PlainText(const Value& v) {
    if (v.isNull()) return {};
    switch (v.type()) {
    case ColumnType::Integer:
    case ColumnType::BigInt:
        return rawText(v);
    case ColumnType::Double: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // A double that does not parse keeps its raw text.
        return ok ? GeneralNumberText(d) : rawText(v);
    }
    case ColumnType::Decimal: {
        // The server's digits as they stand: exact, with the decimal comma.
        QString s = rawText(v);
        s.replace(u'.', u',');
        return s;
    }
    case ColumnType::Date: {
        const QDate d = leadingDate(v.bytes());
        return d.isValid() ? dateText(d) : rawText(v);
    }
    case ColumnType::Time: {
        const QTime t = v.toTime();
        // Raw text longer than 8 characters is kept as it stands, so "12:30:00.5" keeps its
        // fraction instead of being cut to "12:30:00".
        return t.isValid() && v.bytes().size() <= 8 ? timeText(t) : rawText(v);
    }
    case ColumnType::DateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) return rawText(v);
        QString s = dateText(dt.date());
        // An exact midnight is written as the date alone.
        if (dt.time() != QTime(0, 0)) s += u' ' + timeText(dt.time());
        return s;
    }
    default:
        return v.text();
    }
}

bool IsBinaryType(ColumnType type) {
    return type == ColumnType::Blob || type == ColumnType::Binary;
}

ExportKind ExportKindOf(const QString& fileName) {
    // The suffix is compared in upper case. Only XLS and XML are told apart; any other suffix, or
    // none, is delimited.
    const QString suffix = QFileInfo(fileName).suffix().toUpper();
    if (suffix == u"XLS"_s) return ExportKind::Worksheet;
    if (suffix == u"XML"_s) return ExportKind::NotSupported;
    return ExportKind::Delimited;
}

QString NotSupportedMessage() {
    return u"Ebben a verzióban ez nem támogatott."_s;
}

QString DefaultExportFileName(const QString& proposed) {
    return proposed.isEmpty() ? SpecialFolder(5) + u"/File001.xls"_s : proposed;
}

QString CannotCreateMessage(const QString& fileName, const QString& reason) {
    return u"A(z) %1 fájl nem hozható létre: %2"_s.arg(fileName, reason);
}

void WriteFileAtomically(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    OpenPrivate(file);
    // Both a short write and a failed commit throw. An uncommitted QSaveFile discards its
    // temporary file when destroyed, so the old file stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(u"A(z) %1 fájl írása nem sikerült: %2"_s.arg(fileName, file.errorString()));
}
