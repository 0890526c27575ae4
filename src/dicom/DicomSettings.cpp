/*
 * Reads the service's settings file into a DicomSettings and answers which configured scanner a
 * peer is. read() lists the section names itself, then reads values through IniFile with small
 * helpers that either give a checked value or throw a FormatError naming the file, section and
 * key. Each [scanner:…] section becomes a ScannerSettings whose host is resolved to IP addresses
 * at once, so scanner() later only compares texts. The database password comes from the
 * environment or from a password file whose permissions are checked first.
 */
#include "DicomSettings.h"

#include "core/Codec.h"
#include "core/Errors.h"
#include "core/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Section names in file order, each line decoded as CP1250 and trimmed; a name that appears twice
// is listed twice, so its scanner is read twice and the duplicate AE title check in read() rejects
// it.
QStringList sectionNames(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(u"A(z) %1 beállítófájl nem olvasható: %2"_s.arg(path, f.errorString()));
    QStringList names;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = Codec::cp1250().decode(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) names << line.mid(1, line.size() - 2).trimmed();
    }
    return names;
}

// Numeric IPv4 and IPv6 texts of the host, each only once; a name that does not resolve gives an
// empty list, which read() turns into an error.
QStringList resolve(const QString& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0) return {};
    QStringList addresses;
    for (addrinfo* a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
            const QString address = QString::fromLatin1(text);
            if (!addresses.contains(address)) addresses << address;
        }
    }
    freeaddrinfo(found);
    return addresses;
}

// A missing key gives def, but a key that is present must be an integer within min..max: an empty
// value, "12a" or a port of 0 all throw.
int number(const IniFile& ini, const QString& section, const QString& key, int def, int min, int max) {
    if (!ini.hasKey(section, key)) return def;
    const QString text = ini.readText(section, key);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        throw FormatError(u"%1: a [%2] %3= értéke %4 és %5 közötti egész szám legyen, ez: %6"_s
                              .arg(ini.path(), section, key)
                              .arg(min)
                              .arg(max)
                              .arg(text));
    return value;
}

// An empty value counts as missing.
QString required(const IniFile& ini, const QString& section, const QString& key) {
    const QString value = ini.readText(section, key);
    if (value.isEmpty())
        throw FormatError(u"%1: hiányzik a [%2] %3= értéke."_s.arg(ini.path(), section, key));
    return value;
}

// An AE title: 1 to 16 characters, no backslash or control character, not only blanks.
QString aeTitle(const IniFile& ini, const QString& section) {
    const QString aet = required(ini, section, u"aet"_s);
    // Only printable ASCII from 0x20 to 0x7e is let through, so accented letters fail as well as
    // control characters and the backslash, which separates DICOM values.
    bool fine = aet.size() <= 16;
    for (const QChar c : aet)
        fine = fine && c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\\';
    if (!fine)
        throw FormatError(
            u"%1: a [%2] aet= értéke legfeljebb 16 ékezet nélküli karakter (fordított perjel nélkül): %3"_s
                .arg(ini.path(), section, aet));
    return aet;
}

} // namespace

// Every permission bit of group and others is checked, so even group execute or other write makes
// the file refused before it is opened.
QString ReadPasswordFile(const QString& path) {
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        throw FileError(u"A jelszófájl nem található: %1"_s.arg(path));
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw FileError(u"A(z) %1 jelszófájlt más is olvashatja; csak a tulajdonosa olvashatja "
                        u"(chmod 600 %1)."_s.arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(u"A(z) %1 jelszófájl nem olvasható: %2"_s.arg(path, f.errorString()));
    QByteArray bytes = f.readAll();
    // Trailing line ends are dropped, so "secret\r\n" gives "secret"; other whitespace stays part
    // of the password.
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

DicomSettings DicomSettings::read(const QString& path) {
    // The existence check comes first so a missing file gets its own message before sectionNames()
    // tries to open it.
    if (!QFileInfo::exists(path)) throw FileError(u"A beállítófájl nem található: %1"_s.arg(path));
    const QStringList sections = sectionNames(path);
    const IniFile ini(path);
    DicomSettings s;
    const QString dicom = u"dicom"_s, db = u"database"_s;
    // Without aet= the default of DicomSettings stays; with it, the value must pass the AE title
    // rules.
    if (ini.hasKey(dicom, u"aet"_s)) s.aet = aeTitle(ini, dicom);
    s.port = static_cast<quint16>(number(ini, dicom, u"port"_s, 11112, 1, 65535));
    s.storage = required(ini, dicom, u"storage"_s);
    s.days = number(ini, dicom, u"days"_s, 1, 1, 366);

    // A password= key is refused even when SONORIA_PASSWORD is set, so a password is never left in
    // the settings file.
    if (ini.hasKey(db, u"password"_s))
        throw FormatError(
            u"%1: jelszó nem állhat a beállítófájlban; a password-file= egy csak a "
            u"tulajdonosa által olvasható fájlt nevez meg, vagy a SONORIA_PASSWORD adja."_s.arg(path));
    s.database.host = ini.readText(db, u"host"_s, u"localhost"_s);
    s.database.port = static_cast<unsigned>(number(ini, db, u"port"_s, 3306, 1, 65535));
    s.database.user = required(ini, db, u"user"_s);
    s.database.database = required(ini, db, u"database"_s);
    s.database.compression = false;
    // The environment variable wins over password-file=; with neither, reading fails.
    if (qEnvironmentVariableIsSet("SONORIA_PASSWORD"))
        s.database.password = qEnvironmentVariable("SONORIA_PASSWORD");
    else if (ini.hasKey(db, u"password-file"_s))
        s.database.password = ReadPasswordFile(ini.readText(db, u"password-file"_s));
    else
        throw FormatError(u"%1: nincs jelszó: adja meg a [database] password-file= értékét, vagy a "
                          u"SONORIA_PASSWORD környezeti változót."_s.arg(path));

    // The prefix is matched without regard to case and the name is the rest after its eight
    // characters, so "[Scanner: Room 1]" gives the name "Room 1".
    for (const QString& section : sections) {
        if (!section.startsWith(u"scanner:"_s, Qt::CaseInsensitive)) continue;
        ScannerSettings scanner;
        scanner.name = section.mid(8).trimmed();
        scanner.aet = aeTitle(ini, section);
        scanner.host = required(ini, section, u"host"_s);
        scanner.addresses = resolve(scanner.host);
        if (scanner.addresses.isEmpty())
            throw FormatError(u"%1: a [%2] host= címe nem található: %3"_s.arg(path, section, scanner.host));
        // Without charset= a scanner is taken to understand UTF-8.
        const QString charset = ini.readText(section, u"charset"_s, u"ISO_IR 192"_s);
        if (!ParseDicomCharset(charset, &scanner.charset))
            throw FormatError(
                u"%1: a [%2] charset= értéke ISO_IR 101, ISO_IR 192 vagy ISO_IR 100 lehet, ez: %3"_s.arg(
                    path, section, charset));
        // An AE title may belong to one scanner only, because scanner() picks by AE title and
        // address.
        for (const ScannerSettings& other : s.scanners)
            if (other.aet == scanner.aet)
                throw FormatError(
                    u"%1: a(z) %2 AE cím két készüléknél is szerepel."_s.arg(path, scanner.aet));
        s.scanners << scanner;
    }
    if (s.scanners.isEmpty())
        throw FormatError(u"%1: nincs megadva készülék ([scanner:NÉV] szakasz aet=, host= és charset= "
                          u"értékkel); a szolgáltatás senkinek sem válaszolna."_s.arg(path));
    return s;
}

// The pointer points into scanners and stays valid only while this object and its list are
// unchanged.
const ScannerSettings* DicomSettings::scanner(const QString& aet, const QString& address) const {
    QString peer = address;
    if (peer.startsWith(u"::ffff:"_s)) peer = peer.mid(7);
    // Only the asked title is trimmed; both the title and the address must match the same scanner.
    for (const ScannerSettings& s : scanners)
        if (s.aet == aet.trimmed() && s.addresses.contains(peer)) return &s;
    return nullptr;
}
