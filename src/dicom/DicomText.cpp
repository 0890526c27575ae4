/*
 * Converts between program text and the bytes and terms DICOM uses: character set terms, encoding
 * for a scanner's character set, decoding received bytes, person names in both directions and
 * wildcard matching. Encoding for a Latin-1 scanner goes through FoldForLatin1, so letters outside
 * Latin-1 are replaced before toLatin1() sees them.
 */
#include "DicomText.h"

#include "core/Codec.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

// The comparison is exact after trimming; on false *charset is left untouched, which
// DecodeDicomText relies on to keep its fallback.
bool ParseDicomCharset(const QString& term, DicomCharset* charset) {
    const QString t = term.trimmed();
    if (t == u"ISO_IR 100"_s)
        *charset = DicomCharset::Latin1;
    else if (t == u"ISO_IR 101"_s)
        *charset = DicomCharset::Latin2;
    else if (t == u"ISO_IR 192"_s)
        *charset = DicomCharset::Utf8;
    else
        return false;
    return true;
}

QString DicomCharsetTerm(DicomCharset charset) {
    switch (charset) {
    case DicomCharset::Latin1:
        return u"ISO_IR 100"_s;
    case DicomCharset::Latin2:
        return u"ISO_IR 101"_s;
    case DicomCharset::Utf8:
        return u"ISO_IR 192"_s;
    }
    return {};
}

// Latin-1 characters pass unchanged; ł, Ł, đ and Đ have no decomposition to a base letter, so they
// are mapped by hand with ő and ű.
QString FoldForLatin1(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x100) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'ő':
            out += u'ö';
            continue;
        case u'Ő':
            out += u'Ö';
            continue;
        case u'ű':
            out += u'ü';
            continue;
        case u'Ű':
            out += u'Ü';
            continue;
        case u'ł':
            out += u'l';
            continue;
        case u'Ł':
            out += u'L';
            continue;
        case u'đ':
            out += u'd';
            continue;
        case u'Đ':
            out += u'D';
            continue;
        default:
            break;
        }
        // č, ř, ś, ...: the base letter (a spacing accent alone becomes nothing).
        const QString decomposed = QString(c).normalized(QString::NormalizationForm_KD);
        // A character with no Latin-1 part in its decomposition, such as a Cyrillic letter, is
        // dropped; the blank test removes the space that a spacing accent decomposes to.
        for (const QChar d : decomposed)
            if (d.unicode() < 0x100 && d.category() != QChar::Mark_NonSpacing && d != u' ') out += d;
    }
    return out;
}

// Latin-2 goes through Codec::latin2() by way of EncodeOrThrow; UTF-8 and folded Latin-1 take
// every character.
QByteArray EncodeDicomText(const QString& text, DicomCharset charset) {
    switch (charset) {
    case DicomCharset::Utf8:
        return text.toUtf8();
    case DicomCharset::Latin2:
        return EncodeOrThrow(Codec::latin2(), text);
    case DicomCharset::Latin1:
        return FoldForLatin1(text).toLatin1();
    }
    return {};
}

// Only the first value of Specific Character Set decides: "ISO_IR 192" reads as UTF-8, "\ISO 2022
// IR 100" has an empty first value and reads as Latin-1, and an unknown term such as "GB18030"
// leaves the fallback.
QString DecodeDicomText(const QByteArray& bytes, const QString& specificCharset, DicomCharset fallback) {
    const QString first = specificCharset.section(u'\\', 0, 0).trimmed();
    DicomCharset charset = fallback;
    if (first.isEmpty() || first == u"ISO_IR 6"_s)
        charset = DicomCharset::Latin1;
    else
        ParseDicomCharset(first, &charset);
    switch (charset) {
    case DicomCharset::Utf8:
        return QString::fromUtf8(bytes);
    case DicomCharset::Latin2:
        return Codec::latin2().decode(bytes);
    case DicomCharset::Latin1:
        return QString::fromLatin1(bytes);
    }
    return {};
}

// Whitespace is collapsed first and only the first blank becomes the separator, so "A  B C" gives
// "A^B C" and a single word stays as it is.
QString PersonNameFromPatient(const QString& name) {
    const QString simplified = name.simplified();
    const qsizetype space = simplified.indexOf(u' ');
    if (space < 0) return simplified;
    return simplified.left(space) + u'^' + simplified.mid(space + 1);
}

QString PatientFromPersonName(const QString& personName) {
    // Family^Given^Middle^Prefix^Suffix: the program keeps family and given names (and a middle name).
    QStringList parts = personName.section(u'=', 0, 0).split(u'^');
    while (parts.size() > 3)
        parts.removeLast();
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    return kept.join(u' ');
}

// Each character other than the two wildcards is escaped, and the pattern is anchored, so the
// whole text must match; an empty pattern matches only empty text.
bool DicomWildcardMatch(const QString& pattern, const QString& text) {
    QString re;
    for (const QChar c : pattern) {
        if (c == u'*')
            re += u".*"_s;
        else if (c == u'?')
            re += u'.';
        else
            re += QRegularExpression::escape(QString(c));
    }
    // Dot matching everything lets "*" span a line break in the text too.
    const QRegularExpression rx(QRegularExpression::anchoredPattern(re),
                                QRegularExpression::CaseInsensitiveOption |
                                    QRegularExpression::DotMatchesEverythingOption);
    return rx.match(text).hasMatch();
}
