/*
 * Keeps the program's configuration: where the ini file lives, the settings and window places
 * stored in it, and the database connection profiles. SetConfigLocation fixes the folders and
 * opens one IniFile. Config() opens it from the current folder if nothing has been set yet, so
 * every reader shares that one object. Window bounds are clipped against the work area that
 * SetWorkArea records. Profiles sit in numbered slots 1 to 25 of the Adatbazis section, each an
 * encoded byte string plus numbered option keys. The shared settings live in the Alapertek section
 * and in the global Beall.
 */
#include "Config.h"

#include "Codec.h"
#include "Errors.h"
#include "NumberFormat.h"
#include "TextRoutines.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

// Holds the shared settings. FormatFt and FormatDb below format numbers with its two pattern
// strings.
TBeall Beall;

namespace {
// Holds the folders, the open ini file and the work area. A single static instance is built the
// first time location() is called.
struct Location {
    QString exeDirectory, configDirectory, configPath;
    std::unique_ptr<IniFile> ini;
    // Applies until SetWorkArea is called, so bounds are clipped to 1024 by 768 before then.
    QRect workArea{0, 0, 1024, 768};
};
Location& location() {
    static Location l;
    return l;
}
const QString IniName = QStringLiteral("Sonoria.ini");
} // namespace

const QString& ExeDirectory() {
    return location().exeDirectory;
}
const QString& ConfigDirectory() {
    return location().configDirectory;
}
const QString& ConfigPath() {
    return location().configPath;
}

// The file sits beside the executable when an ini already exists there or no user config folder is
// known. Otherwise it goes in a Sonoria folder under that config folder. Each call builds a new
// IniFile for the new path.
void SetConfigLocation(const QString& exeDir) {
    Location& l = location();
    l.exeDirectory = QDir::cleanPath(exeDir);
    const QString common = SpecialFolder(35);
    if (QFileInfo::exists(l.exeDirectory + u'/' + IniName) || common.isEmpty())
        l.configDirectory = l.exeDirectory;
    else
        l.configDirectory = common + QStringLiteral("/Sonoria");
    l.configPath = l.configDirectory + u'/' + IniName;
    l.ini = std::make_unique<IniFile>(l.configPath);
}

IniFile& Config() {
    Location& l = location();
    // If this runs before SetConfigLocation, the current folder is used as the executable folder.
    if (!l.ini) SetConfigLocation(QDir::currentPath());
    return *l.ini;
}

QString DataDirectory() {
    // The macro holds a path relative to the executable folder. cleanPath resolves its dot
    // segments.
    return QDir::cleanPath(ExeDirectory() + QStringLiteral("/" SONORIA_DATA_FROM_BIN));
}

QString LogoFolder() {
    // Checks the three folders in this order, and the first that holds a logo.bmp file wins. If
    // none has one, the executable folder is returned.
    for (const QString& folder : {ExeDirectory(), ConfigDirectory(), DataDirectory()})
        if (!QDir(folder).entryList({QStringLiteral("logo.bmp")}, QDir::Files).isEmpty()) return folder;
    return ExeDirectory();
}

// Only 35, the generic config location, and 5, the documents location, are mapped. Any other
// number yields an empty string, which SetConfigLocation treats as no config folder.
QString SpecialFolder(int number) {
    switch (number) {
    case 35:
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    case 5:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    default:
        return {};
    }
}

QString IniReadText(const QString& section, const QString& key, const QString& def) {
    return Config().readText(section, key, def);
}

void IniWriteText(const QString& section, const QString& key, const QString& text) {
    Config().writeText(section, key, text);
}

void SetWorkArea(const QRect& area) {
    location().workArea = area;
}
const QRect& WorkArea() {
    return location().workArea;
}

// Defaults to 10,10 when the section holds no place yet. Unlike LoadFormBounds, nothing here is
// clipped to the work area.
QPoint LoadFormPosition(const QString& windowName) {
    const IniFile& ini = Config();
    return {ini.readInt(windowName, QStringLiteral("Left"), 10),
            ini.readInt(windowName, QStringLiteral("Top"), 10)};
}

void SaveFormPosition(const QString& windowName, QPoint topLeft) {
    IniFile& ini = Config();
    ini.writeInt(windowName, QStringLiteral("Left"), topLeft.x());
    ini.writeInt(windowName, QStringLiteral("Top"), topLeft.y());
}

// Left and top default to 10 and the size to the given width and height. A left past the right
// edge of the work area first restarts at 0.
QRect LoadFormBounds(const QString& windowName, int width, int height) {
    const IniFile& ini = Config();
    int left = ini.readInt(windowName, QStringLiteral("Left"), 10);
    int top = ini.readInt(windowName, QStringLiteral("Top"), 10);
    int w = ini.readInt(windowName, QStringLiteral("Width"), width);
    int h = ini.readInt(windowName, QStringLiteral("Height"), height);
    const int right = WorkArea().x() + WorkArea().width();
    const int bottom = WorkArea().y() + WorkArea().height();
    if (left > right) left = 0;
    if (top > bottom) top = 0;
    // A rectangle crossing the right or bottom edge is pulled back inside, shrinking it only when
    // it is wider or taller than the edge. In a 1024 wide area, left 900 with width 300 becomes
    // left 724, and width 1200 becomes left 0, width 1024.
    if (left + w > right) {
        if (w < right)
            left = right - w;
        else {
            left = 0;
            w = right;
        }
    }
    if (top + h > bottom) {
        if (h < bottom)
            top = bottom - h;
        else {
            top = 0;
            h = bottom;
        }
    }
    return {left, top, w, h};
}

// Uses the same Left and Top keys as SaveFormPosition, so one section serves both.
void SaveFormBounds(const QString& windowName, const QRect& bounds) {
    IniFile& ini = Config();
    ini.writeInt(windowName, QStringLiteral("Left"), bounds.x());
    ini.writeInt(windowName, QStringLiteral("Top"), bounds.y());
    ini.writeInt(windowName, QStringLiteral("Width"), bounds.width());
    ini.writeInt(windowName, QStringLiteral("Height"), bounds.height());
}

// Reads pieces 1 to 6 of the semicolon-separated text in this order. text() joins them in the same
// order.
ConnectionProfile ConnectionProfile::parse(const QString& text) {
    ConnectionProfile p;
    p.database = SeparatedPiece(u";", text, 1);
    p.host = SeparatedPiece(u";", text, 2);
    p.port = SeparatedPiece(u";", text, 3);
    p.user = SeparatedPiece(u";", text, 4);
    p.password = SeparatedPiece(u";", text, 5);
    p.displayName = SeparatedPiece(u";", text, 6);
    return p;
}

QString ConnectionProfile::text() const {
    return QStringList{database, host, port, user, password, displayName}.join(u';');
}

QString ServerAddress::text() const {
    // A host containing a colon is bracketed: host ::1 with port 3306 gives [::1]:3306, which
    // ParseServerList reads back.
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

// Entries are separated by commas and blank ones are skipped, so a,,b yields two hosts. Each keeps
// defaultPort unless it names its own port. Any malformed entry throws FormatError, and then no
// list is returned.
QList<ServerAddress> ParseServerList(const QString& text, unsigned defaultPort) {
    QList<ServerAddress> list;
    for (const QString& piece : text.split(u',')) {
        const QString entry = piece.trimmed();
        if (entry.isEmpty()) continue;
        ServerAddress a;
        a.port = defaultPort;
        QString portText;
        bool hasPort = false;
        if (entry.startsWith(u'[')) { // [IPv6] or [IPv6]:port
            const qsizetype close = entry.indexOf(u']');
            // Only the end of the entry or a colon may follow the bracket. [fe80::1]:3307 gives
            // host fe80::1 with port 3307, [fe80::1] keeps the default port, and [::1]x throws.
            if (close < 0 || (close + 1 < entry.size() && entry[close + 1] != u':'))
                throw FormatError(QStringLiteral("A kiszolgáló címe („%1”) hibás.").arg(entry));
            a.host = entry.mid(1, close - 1);
            hasPort = close + 1 < entry.size();
            portText = entry.mid(close + 2);
        } else if (entry.count(u':') == 1) {
            const qsizetype colon = entry.indexOf(u':');
            a.host = entry.left(colon).trimmed();
            portText = entry.mid(colon + 1);
            hasPort = true;
        } else {
            a.host = entry; // a name, an IPv4 address or a bare IPv6 address
        }
        if (a.host.isEmpty())
            throw FormatError(
                QStringLiteral("A(z) „%1” bejegyzésből hiányzik a kiszolgáló neve.").arg(entry));
        if (hasPort) {
            bool ok = false;
            const uint port = portText.trimmed().toUInt(&ok, 10);
            // Rejects text, an empty port, 0 and anything above 65535. For example db:abc, db: and
            // db:70000 all throw.
            if (!ok || port == 0 || port > 65535)
                throw FormatError(
                    QStringLiteral("A(z) „%1” kiszolgáló portja nem érvényes egész szám (1 és 65535 között).")
                        .arg(entry));
            a.port = port;
        }
        list << a;
    }
    return list;
}

bool IsLoopbackHost(const QString& host) {
    const QString h = host.trimmed().toLower();
    // Ignores case and surrounding blanks. Any 127. address counts, and so does ::1 with or
    // without brackets.
    return h == u"localhost" || h.startsWith(u"127.") || h == u"::1" || h == u"[::1]";
}

namespace {
// Joins a key name and a slot number: Titkositas and 2 give Titkositas2.
QString optionKey(const char* name, int n) {
    return QString::fromLatin1(name) + QString::number(n);
}
} // namespace

// Missing keys keep the defaults of a fresh ProfileOptions. The CA file and the extra servers
// default to empty, and the keyring and backup flags default to false.
ProfileOptions ProfileOptions::read(const IniFile& ini, int n) {
    const QString sec = QStringLiteral("Adatbazis");
    ProfileOptions o;
    o.compression = ini.readBool(sec, optionKey("Tomorites", n), o.compression);
    o.tls.enabled = ini.readBool(sec, optionKey("Titkositas", n), o.tls.enabled);
    // Records whether the TLS key exists at all, so a stored false can be told apart from an
    // absent key.
    o.tlsStored = ini.hasKey(sec, optionKey("Titkositas", n));
    o.tls.caFile = ini.readText(sec, optionKey("TitkositasCA", n), {});
    o.tls.verify = ini.readBool(sec, optionKey("TanusitvanyEllenorzes", n), o.tls.verify);
    o.fallbackHosts = ini.readText(sec, optionKey("TovabbiKiszolgalok", n), {});
    o.passwordInKeyring = ini.readBool(sec, optionKey("JelszoKulcstartoban", n), false);
    o.backupEncrypted = ini.readBool(sec, optionKey("MentesTitkositas", n), false);
    return o;
}

void ProfileOptions::write(IniFile& ini, int n) const {
    const QString sec = QStringLiteral("Adatbazis");
    ini.writeBool(sec, optionKey("Tomorites", n), compression);
    ini.writeBool(sec, optionKey("Titkositas", n), tls.enabled);
    ini.writeText(sec, optionKey("TitkositasCA", n), tls.caFile);
    ini.writeBool(sec, optionKey("TanusitvanyEllenorzes", n), tls.verify);
    ini.writeText(sec, optionKey("TovabbiKiszolgalok", n), fallbackHosts);
    ini.writeBool(sec, optionKey("JelszoKulcstartoban", n), passwordInKeyring);
    ini.writeBool(sec, optionKey("MentesTitkositas", n), backupEncrypted);
}

// Lists the same seven key names that write() stores for slot n.
QStringList ProfileOptions::keys(int n) {
    QStringList k;
    for (const char* name : {"Tomorites", "Titkositas", "TitkositasCA", "TanusitvanyEllenorzes",
                             "TovabbiKiszolgalok", "JelszoKulcstartoban", "MentesTitkositas"})
        k << optionKey(name, n);
    return k;
}

SecretKey ProfileSecretKey(SecretKind kind, const ConnectionProfile& profile) {
    SecretKey key;
    key.kind = kind;
    key.host = profile.host;
    // A port that is not a number becomes 0.
    key.port = profile.port.trimmed().toUInt();
    key.user = profile.user;
    key.database = profile.database;
    return key;
}

// Builds a readable label for the stored secret from its kind and the profile's name, user, host,
// port and database.
QString ProfileSecretLabel(SecretKind kind, const ConnectionProfile& p) {
    const QString what = kind == SecretKind::DatabasePassword ? QStringLiteral("adatbázis-jelszó")
                                                              : QStringLiteral("mentések jelszava");
    return QStringLiteral("Sonoria %1: %2 (%3@%4:%5/%6)")
        .arg(what, p.displayName, p.user, p.host, p.port.trimmed(), p.database);
}

// After three filler bytes, each byte is shifted up by one and followed by another filler byte,
// and every filler falls between 33 and 87. A 2-byte profile thus yields 7 bytes: three fillers,
// then b0+1, a filler, b1+1, a filler.
QByteArray EncodeProfile(const QString& profile) {
    const QByteArray bytes = EncodeOrThrow(Codec::cp1250(), profile);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A control byte would turn into a line end or a blank of the file, 0xFF would not fit.
        if (b < 0x20 || b == 0xFF)
            throw FormatError(QStringLiteral("A kapcsolat adataiban nem szerepelhet a(z) „%1” karakter.")
                                  .arg(b < 0x20 ? QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'))
                                                : Codec::cp1250().decode(bytes.mid(i, 1))));
    }
    auto* rng = QRandomGenerator::global();
    auto randomByte = [rng] { return static_cast<char>(33 + rng->bounded(55)); };
    QByteArray out;
    out.reserve(3 + 2 * bytes.size());
    for (int i = 0; i < 3; ++i)
        out += randomByte();
    for (char b : bytes) {
        out += static_cast<char>(static_cast<unsigned char>(b) + 1);
        out += randomByte();
    }
    return out;
}

// Reads every second byte from index 3 and subtracts one, undoing EncodeProfile. A value of three
// bytes or fewer decodes to an empty string.
QString DecodeProfile(const QByteArray& stored) {
    QByteArray out;
    for (qsizetype i = 3; i < stored.size(); i += 2)
        out += static_cast<char>(static_cast<unsigned char>(stored[i]) - 1);
    return Codec::cp1250().decode(out);
}

QList<ProfileEntry> StartupProfiles(const IniFile& ini) {
    QList<ProfileEntry> list;
    // A slot whose sixth piece, the display name, is empty is skipped, so slot numbers in the list
    // can have gaps. Each label reads like 3; Main.
    for (int n = 1; n <= 25; ++n) {
        const QString profile =
            DecodeProfile(ini.readBytes(QStringLiteral("Adatbazis"), QStringLiteral("ConStr%1").arg(n)));
        const QString name = SeparatedPiece(u";", profile, 6);
        if (name.isEmpty()) continue;
        list << ProfileEntry{n, QString::number(n) + QStringLiteral("; ") + name, profile,
                             ProfileOptions::read(ini, n)};
    }
    return list;
}

void LoadSettings(const IniFile& ini, TBeall& s, QRect& mainBounds) {
    const QString sec = QStringLiteral("Alapertek");
    // Beside the configuration file: the executable's folder when the file stands there, and never a
    // system folder such as /usr/bin that the user cannot write.
    s.htmlUt = ini.readText(sec, QStringLiteral("HtmlUt"), ConfigDirectory() + QStringLiteral("/Html"));
    s.betumeret = ini.readInt(sec, QStringLiteral("Betumeret"), 9);
    // Only 8, 9 or 10 are kept. Any other stored size, such as 12, falls back to 9.
    if (s.betumeret < 8 || s.betumeret > 10) s.betumeret = 9;
    s.alapVaros = ini.readText(sec, QStringLiteral("AlapVaros"), {});
    // Clamped to 0 through 1440, the minutes in one day.
    s.zarolasPerc = qBound(0, ini.readInt(sec, QStringLiteral("ZarolasPerc"), 10), 24 * 60);
    s.teljesKep = ini.readBool(sec, QStringLiteral("TeljesKep"), true);
    s.formatFt = ini.readText(sec, QStringLiteral("FormatFt"), QStringLiteral("### ### ##0"));
    s.formatDb = ini.readText(sec, QStringLiteral("FormatDb"), QStringLiteral("### ### ##0"));
    // The main window defaults to 5,5 at 640 by 400, and no work-area clipping is done here.
    mainBounds = QRect(
        ini.readInt(sec, QStringLiteral("Bal"), 5), ini.readInt(sec, QStringLiteral("Felul"), 5),
        ini.readInt(sec, QStringLiteral("Szeles"), 640), ini.readInt(sec, QStringLiteral("Magas"), 400));
}

// b goes to the Bal, Felul, Szeles and Magas keys, which LoadSettings reads back into mainBounds.
void SaveSettings(IniFile& ini, const TBeall& s, const QRect& b) {
    const QString sec = QStringLiteral("Alapertek");
    ini.writeInt(sec, QStringLiteral("Betumeret"), s.betumeret);
    ini.writeText(sec, QStringLiteral("HtmlUt"), s.htmlUt);
    ini.writeBool(sec, QStringLiteral("TeljesKep"), s.teljesKep);
    ini.writeText(sec, QStringLiteral("AlapVaros"), s.alapVaros);
    ini.writeText(sec, QStringLiteral("FormatFt"), s.formatFt);
    ini.writeText(sec, QStringLiteral("FormatDb"), s.formatDb);
    ini.writeInt(sec, QStringLiteral("Bal"), b.x());
    ini.writeInt(sec, QStringLiteral("Felul"), b.y());
    ini.writeInt(sec, QStringLiteral("Magas"), b.height());
    ini.writeInt(sec, QStringLiteral("Szeles"), b.width());
}

// Uses whatever pattern Beall holds at call time, so a change of settings shows on the next call.
QString FormatFt(double amount) {
    return FormatNumeric(Beall.formatFt, amount);
}
QString FormatDb(double quantity) {
    return FormatNumeric(Beall.formatDb, quantity);
}
