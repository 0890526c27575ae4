#pragma once

#include <QByteArray>
#include <QString>

// The character sets a scanner may be set to. Latin1 scanners get the two Hungarian long-accented letters
// as their short-accented neighbours (ő as ö, ű as ü), and the few other Latin-2 letters without a Latin-1
// form as their base letter; no letter ever becomes "?".
enum class DicomCharset { Latin1, Latin2, Utf8 };

// "ISO_IR 100", "ISO_IR 101" or "ISO_IR 192"; false for anything else.
bool ParseDicomCharset(const QString& term, DicomCharset* charset);
QString DicomCharsetTerm(DicomCharset charset);

// The text in the bytes of the character set.
QByteArray EncodeDicomText(const QString& text, DicomCharset charset);
// The text as a Latin-1 scanner gets it (see above).
QString FoldForLatin1(const QString& text);
// Bytes of a received object in the character set its Specific Character Set names (its first value);
// no value or ISO_IR 6 reads as Latin-1, an unknown one as the fallback.
QString DecodeDicomText(const QByteArray& bytes, const QString& specificCharset, DicomCharset fallback);

// The program's "Family Given" name as a DICOM person name "Family^Given", and back.
QString PersonNameFromPatient(const QString& name);
QString PatientFromPersonName(const QString& personName);
// DICOM wildcard matching ("*" any run, "?" one character), without regard to letter case.
bool DicomWildcardMatch(const QString& pattern, const QString& text);
