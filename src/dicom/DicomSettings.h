#pragma once

#include "DicomText.h"
#include "db/Connection.h"

#include <QList>
#include <QString>

// A scanner the service answers: its AE title, its address (a name or an IP address, resolved when the
// settings are read) and the character set it understands.
struct ScannerSettings {
    QString name; // NAME of [scanner:NAME]
    QString aet;
    QString host;
    QStringList addresses; // IP addresses of host
    DicomCharset charset = DicomCharset::Utf8;
};

// The service's settings file: [dicom] aet=, port=, storage=, days=; [database] host=, port=, user=,
// database=, password-file=; one [scanner:NAME] per scanner with aet=, host=, charset=. The password
// comes from SONORIA_PASSWORD or from the password file, which only its owner may read.
struct DicomSettings {
    QString aet = QStringLiteral("SONORIA");
    quint16 port = 11112;
    QString storage;
    int days = 1; // the worklist shows the examinations of this many days, today included
    ConnectionParams database;
    QList<ScannerSettings> scanners;

    // Throws FormatError (a wrong or missing value, the file and the key named) or FileError.
    static DicomSettings read(const QString& path);
    // The scanner with this AE title at this address, or nullptr: anyone else is refused.
    const ScannerSettings* scanner(const QString& aet, const QString& address) const;
};

// The password in a file that nobody but its owner may read or write; throws FileError otherwise.
QString ReadPasswordFile(const QString& path);
