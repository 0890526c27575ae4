#include "BackupRestore.h"

#include "SqlScriptReader.h"
#include "data/Audit.h"

#include "core/Codec.h"
#include "core/Config.h"
#include "core/PrivateFile.h"
#include "core/SqlText.h"
#include "db/QueryHelpers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace {
QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// A name beside the target that no finished file has: the file is written there and renamed at the end.
QString partName(const QString& target) {
    const QFileInfo fi(target);
    return fi.absolutePath() + u"/."_s + fi.fileName() +
           u".%1.part"_s.arg(static_cast<qulonglong>(QRandomGenerator::global()->generate()), 8, 16,
                             QChar(u'0'));
}

// Puts a finished file in place, replacing an older one in one step.
bool renameOver(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Removes the file when the scope ends, unless it was kept.
struct RemoveLater {
    QString path;
    ~RemoveLater() {
        if (!path.isEmpty()) QFile::remove(path);
    }
};

// Deflate level of the backup archives. The file is compressed after it is written; at the highest
// level that takes three times as long as writing it, for an archive hardly smaller than at the usual 6.
constexpr int ZipLevel = 6;

QString sqlNameOf(const QFileInfo& fi) {
    return fi.completeBaseName() + u".sql"_s;
}

bool diskFullReason(int reason) {
    return reason == ENOSPC || reason == EDQUOT;
}

// What the user reads when the disk filled up under a backup.
QString diskFullText(const QString& target, bool olderKept) {
    QString text =
        u"A lemez betelt: a(z) „%1” mentés nem fért el (szabad hely: %2). Szabadítson fel helyet, "
        u"vagy mentsen másik lemezre."_s.arg(
            QDir::toNativeSeparators(target),
            QLocale(QLocale::Hungarian)
                .formattedDataSize(QStorageInfo(QFileInfo(target).absolutePath()).bytesAvailable()));
    if (olderKept) text += u" A korábbi mentés változatlanul megmaradt."_s;
    return text;
}

// One archive entry that the dump writer writes into while libzip deflates it and writes the archive on
// a thread of its own: the script never stands on the disk uncompressed. The archive is built in a
// folder of the owner's alone beside the target and put in place by finish() when it is complete.
class ZipStreamer : public QIODevice {
public:
    ZipStreamer(const QString& archive, const QString& entryName, const QString& passphrase)
        : m_archive(QFileInfo(archive).absoluteFilePath()),
          m_privateDir(QFileInfo(archive).absolutePath() + u"/.zip-XXXXXX"_s) {
        zip_error_init(&m_sourceError);
        CheckPrivateTarget(m_archive);
        if (!m_privateDir.isValid())
            throw BackupError(
                u"A(z) „%1” archívum nem hozható létre: %2"_s.arg(archive, m_privateDir.errorString()));
        m_building = m_privateDir.filePath(QFileInfo(archive).fileName());
        int code = 0;
        m_za = zip_open(QFile::encodeName(m_building).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!m_za)
            throw BackupError(u"A(z) „%1” archívum nem hozható létre: %2"_s.arg(archive, zipErrorText(code)));
        zip_source_t* source = zip_source_function(m_za, &ZipStreamer::callback, this);
        if (!source) fail();
        const zip_int64_t index =
            zip_file_add(m_za, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            fail();
        }
        if (zip_set_file_compression(m_za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, ZipLevel) != 0)
            fail();
        // WinZip's AES-256, which common archivers open with the passphrase.
        if (!passphrase.isEmpty() &&
            zip_file_set_encryption(m_za, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                                    passphrase.toUtf8().constData()) != 0)
            fail();
        open(QIODevice::WriteOnly);
        m_thread = std::thread([this] {
            const int result = zip_close(m_za);
            std::lock_guard lock(m_mutex);
            m_closed = result == 0;
            if (!m_closed) {
                m_systemError = zip_error_code_system(zip_get_error(m_za));
                m_errorText = QString::fromUtf8(zip_strerror(m_za));
            }
            m_done = true;
            m_cv.notify_all();
        });
    }
    ~ZipStreamer() override {
        stop(true);
        if (m_za && !m_closed) zip_discard(m_za);
        zip_error_fini(&m_sourceError);
    }
    // Ends the entry and waits for the archive; puts it in place. Throws BackupError.
    void finish() {
        stop(false);
        if (!m_closed) throw BackupError(u"A(z) „%1” archívum nem írható: %2"_s.arg(m_archive, m_errorText));
        m_za = nullptr;
        CheckPrivateTarget(m_archive);
        if (!QFile::setPermissions(m_building, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            !renameOver(m_building, m_archive))
            throw BackupError(u"A(z) „%1” archívum nem hozható létre."_s.arg(m_archive));
    }
    // Gives up the archive (the dump failed); nothing is put in place.
    void abandon() { stop(true); }
    // The system's reason when writing the archive failed (ENOSPC for a full disk), else 0.
    int systemError() const { return m_systemError; }
    bool archiveFailed() const { return m_done && !m_closed; }
    QString archiveErrorText() const { return m_errorText; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_queued < QueueBytes || m_done; });
        if (m_done) {
            setErrorString(m_errorText);
            errno = m_systemError;
            return -1;
        }
        m_queue.emplace_back(data, size);
        m_queued += size;
        m_cv.notify_all();
        return size;
    }

private:
    static constexpr qsizetype QueueBytes = 8 << 20;

    void fail() {
        const QString text = QString::fromUtf8(zip_strerror(m_za));
        zip_discard(m_za);
        m_za = nullptr;
        throw BackupError(u"A(z) „%1” archívum nem írható: %2"_s.arg(m_archive, text));
    }
    void stop(bool abandon) {
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            m_abandoned = m_abandoned || abandon;
            m_cv.notify_all();
        }
        if (m_thread.joinable()) m_thread.join();
    }
    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<ZipStreamer*>(self)->source(data, length, command);
    }
    zip_int64_t source(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_READ: {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [&] { return !m_queue.empty() || m_ended; });
            if (m_abandoned) {
                zip_error_set(&m_sourceError, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            zip_uint64_t given = 0;
            auto* out = static_cast<char*>(data);
            while (given < length && !m_queue.empty()) {
                QByteArray& front = m_queue.front();
                const auto n = std::min<zip_uint64_t>(length - given,
                                                      static_cast<zip_uint64_t>(front.size() - m_frontRead));
                std::memcpy(out + given, front.constData() + m_frontRead, n);
                given += n;
                m_frontRead += static_cast<qsizetype>(n);
                m_queued -= static_cast<qsizetype>(n);
                if (m_frontRead == front.size()) {
                    m_queue.pop_front();
                    m_frontRead = 0;
                }
            }
            m_cv.notify_all();
            return static_cast<zip_int64_t>(given);
        }
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->mtime = std::time(nullptr);
            st->valid |= ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_sourceError, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&m_sourceError, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    QString m_archive;
    QTemporaryDir m_privateDir;
    QString m_building;
    zip_t* m_za = nullptr;
    zip_error_t m_sourceError;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<QByteArray> m_queue;
    qsizetype m_frontRead = 0;
    qsizetype m_queued = 0;
    bool m_ended = false, m_abandoned = false, m_done = false, m_closed = false;
    int m_systemError = 0;
    QString m_errorText;
};
} // namespace

QString ProposedBackupName(const QString& database, const QDateTime& now) {
    return database + u'-' + now.toString(u"yyyy-MM-dd-HH-mm-ss"_s) + u".sql"_s;
}

void SetupBackupWriter(TmySQLDump& dump) {
    dump.DumpOption = TDumpOption::dData;
    dump.UseCreateDb = false;
    dump.Delimiter = u";"_s;
    dump.ExtInsert = true;
    dump.AddLocks = false;
    dump.LineComment = u"-- "_s;
    dump.CompleteInsert = true;
}

QStringList BaseTables(Connection& db) {
    const ResultSet rs = db.query(u"SHOW FULL TABLES WHERE Table_type = 'BASE TABLE'"_s);
    QStringList tables;
    for (qsizetype r = 0; r < rs.rowCount(); ++r)
        tables << rs.value(r, 0).text();
    return tables;
}

QString RestoreQuestion(const QString& host, const QString& database) {
    return u"Az adatok betöltés előtt az eredeti adatok törlésre kerülnek.\nBiztosan folytatod a "_s + host +
           u": "_s + database + u" adatbázis felülírását?"_s;
}

QString BackupPassphrase(const QString& passphraseFile) {
    if (!passphraseFile.isEmpty()) {
        const QString shown = QDir::toNativeSeparators(passphraseFile);
        QFile f(passphraseFile);
        if (!f.open(QIODevice::ReadOnly))
            throw BackupError(u"A jelszófájl („%1”) nem olvasható: %2"_s.arg(shown, f.errorString()));
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther;
        if (f.permissions() & others)
            throw BackupError(
                u"A jelszófájlt („%1”) a tulajdonosán kívül mások is olvashatják vagy írhatják; "
                u"állítsa a jogait csak a tulajdonosra (chmod 600)."_s.arg(shown));
        QByteArray line = f.readLine(4096);
        while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
            line.chop(1);
        if (line.isEmpty()) throw BackupError(u"A jelszófájl („%1”) első sora üres."_s.arg(shown));
        return QString::fromUtf8(line);
    }
    return qEnvironmentVariable("SONORIA_BACKUP_PASSPHRASE");
}

QString RestoreTempDirectory() {
    Config(); // fixes the configuration folder when nobody has yet
    return ConfigDirectory() + u"/Temp"_s;
}

void BackupDatabase(Connection& db, const QString& file, const BackupProgress& progress, TmySQLDump* writer,
                    const QString& passphrase) {
    const QFileInfo fi(file);
    const bool zip = fi.suffix().toLower() == u"zip"_s;
    if (!passphrase.isEmpty() && !zip)
        throw BackupError(
            u"Titkosított mentés csak .zip fájlba készülhet (a(z) „%1” neve nem .zip végű)."_s.arg(
                QDir::toNativeSeparators(file)));
    const QString target = zip ? fi.absoluteFilePath() : fi.absolutePath() + u'/' + sqlNameOf(fi);
    const bool olderExists = QFileInfo::exists(target);

    TmySQLDump own;
    TmySQLDump& dump = writer ? *writer : own;
    if (!writer) SetupBackupWriter(dump);
    dump.Database = &db;
    dump.SQLFile = target;
    // An archive's script goes into the archive as it is written.
    std::optional<ZipStreamer> archive;
    bool archiving = false; // the error came from the archive
    if (progress.table) dump.OnProcess = [&](TmySQLDump&, const QString& t, int p) { progress.table(t, p); };
    try {
        dump.TableList = BaseTables(db);
        if (zip) {
            archiving = true;
            archive.emplace(target, sqlNameOf(fi), passphrase);
            dump.Output = &*archive;
            archiving = false;
        }
        dump.DumpToFile();
        dump.Output = nullptr;
        if (archive) {
            if (progress.stage) progress.stage(u"Tömörítés"_s);
            archiving = true;
            archive->finish();
        }
    } catch (const SonoriaError& e) {
        dump.Output = nullptr;
        int reason = e.code();
        QString message = e.message();
        if (archive) {
            archive->abandon();
            // When writing the archive failed, that is what the user needs to hear.
            if (archive->archiveFailed()) {
                archiving = true;
                reason = archive->systemError();
                message = u"A(z) „%1” archívum nem írható: %2"_s.arg(QDir::toNativeSeparators(target),
                                                                     archive->archiveErrorText());
            }
        }
        if (diskFullReason(reason)) throw BackupError(diskFullText(target, olderExists), reason);
        if (archiving) throw BackupError(u"Hiba az archiválás közben\n"_s + message, reason);
        throw BackupError(u"A biztonsági mentés nem készült el: %1"_s.arg(message), reason);
    }
    try {
        RecordAccess(db, {QString::fromUtf16(AuditBackup), {}, {}, 0, 0, fi.fileName()});
    } catch (const SonoriaError& e) {
        throw BackupError(u"A biztonsági mentés elkészült, de a naplóba nem került be: %1"_s.arg(e.message()),
                          e.code());
    }
}

void ZipSingleFile(const QString& archive, const QString& file, const QString& entryName) {
    // libzip writes the archive under a temporary name and renames it when it is complete; that happens
    // in a folder of the owner's alone, so that nobody else can open the archive while it fills.
    const QFileInfo target(archive);
    try {
        CheckPrivateTarget(archive);
    } catch (const FileError& e) {
        throw BackupError(e.message());
    }
    QTemporaryDir privateDir(target.absolutePath() + u"/.zip-XXXXXX"_s);
    if (!privateDir.isValid())
        throw BackupError(
            u"A(z) „%1” archívum nem hozható létre: %2"_s.arg(archive, privateDir.errorString()));
    const QString building = privateDir.filePath(target.fileName());
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(building).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw BackupError(u"A(z) „%1” archívum nem hozható létre: %2"_s.arg(archive, zipErrorText(code)));
    const auto fail = [&](const QString& text) {
        zip_discard(za);
        throw BackupError(u"A(z) „%1” archívum nem írható: %2"_s.arg(archive, text));
    };
    zip_source_t* source = zip_source_file(za, QFile::encodeName(file).constData(), 0, 0);
    if (!source) fail(QString::fromUtf8(zip_strerror(za)));
    const zip_int64_t index = zip_file_add(za, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        fail(QString::fromUtf8(zip_strerror(za)));
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, ZipLevel) != 0)
        fail(QString::fromUtf8(zip_strerror(za)));
    if (zip_close(za) != 0) fail(QString::fromUtf8(zip_strerror(za)));
    if (!QFile::setPermissions(building, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !renameOver(building, target.absoluteFilePath()))
        throw BackupError(u"A(z) „%1” archívum nem hozható létre."_s.arg(archive));
}

QString UnzipEntry(const QString& archive, const QString& entryName, const QString& folder,
                   const QString& passphrase) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        // An archive ends with its table of contents: one that begins as an archive does but lacks it, or
        // whose table does not match what stands before it, was cut short (or damaged).
        QFile f(archive);
        const bool looksLikeZip = f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("PK\x03\x04", 4);
        if (looksLikeZip && (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS))
            throw BackupError(
                u"A(z) „%1” ZIP-archívum hiányos vagy sérült: %2 (a mentés vagy a másolás közben "
                u"megszakadhatott). Nem bontható ki, semmi sem változott."_s.arg(
                    QDir::toNativeSeparators(archive),
                    code == ZIP_ER_NOZIP ? u"hiányzik a vége, a tartalomjegyzéke"_s
                                         : u"a tartalomjegyzéke nem egyezik a tartalmával"_s));
        throw BackupError(u"A(z) „%1” nem olvasható ZIP-archívum: %2. Semmi sem változott."_s.arg(
            QDir::toNativeSeparators(archive),
            code == ZIP_ER_NOZIP ? u"a fájl nem ZIP-archívum"_s : zipErrorText(code)));
    }
    struct Closer {
        zip_t* za;
        ~Closer() { zip_discard(za); }
    } closer{za};
    const QString shownArchive = QFileInfo(archive).fileName();

    // The entry of that name (an exact match first, then one that differs in letter case only).
    QStringList names;
    zip_int64_t found = -1;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            throw BackupError(
                u"A(z) „%1” archívum hibás: %2"_s.arg(archive, QString::fromUtf8(zip_strerror(za))));
        const QString name = QString::fromUtf8(raw);
        names << name;
        if (name == entryName) found = i;
        if (found < 0 && name.compare(entryName, Qt::CaseInsensitive) == 0) found = i;
    }
    if (found < 0)
        throw BackupError(u"A(z) „%1” archívumban nincs „%2” nevű SQL fájl (az archívumban: %3). "
                          u"Az archívum a benne lévő fájl nevét viseli; átnevezett archívum így nem "
                          u"állítható vissza."_s.arg(shownArchive, entryName,
                                                     names.isEmpty() ? u"semmi"_s : names.join(u", "_s)));
    const auto index = static_cast<zip_uint64_t>(found);

    // The script must fit beside what is on the disk before a byte of it is written.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw BackupError(u"A(z) „%1” archívum „%2” bejegyzése nem olvasható: %3"_s.arg(
            shownArchive, entryName, QString::fromUtf8(zip_strerror(za))));
    const QStorageInfo storage(folder);
    const qint64 free = storage.bytesAvailable();
    const qint64 margin = 1 << 20;
    if (storage.isValid() && free >= 0 &&
        (st.size > static_cast<zip_uint64_t>(std::numeric_limits<qint64>::max() - margin) ||
         static_cast<qint64>(st.size) + margin > free)) {
        const QLocale hu(QLocale::Hungarian);
        throw BackupError(
            u"A(z) „%1” archívumban lévő „%2” kibontva %3, de a kibontás helyén („%4”) csak %5 "
            u"szabad hely van. Szabadítson fel helyet, és próbálja újra. Semmi sem változott."_s.arg(
                shownArchive, entryName,
                hu.formattedDataSize(
                    static_cast<qint64>(std::min<zip_uint64_t>(st.size, std::numeric_limits<qint64>::max()))),
                QDir::toNativeSeparators(folder), hu.formattedDataSize(free)));
    }

    const QString target = QDir(folder).filePath(QFileInfo(entryName).fileName());
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    if (encrypted && passphrase.isEmpty())
        throw BackupError(
            u"A(z) „%1” archívum titkosított: a visszaállításhoz meg kell adni a jelszavát. Semmi "
            u"sem változott."_s.arg(shownArchive));
    const QByteArray password = passphrase.toUtf8();
    zip_file_t* entry = encrypted ? zip_fopen_index_encrypted(za, index, 0, password.constData())
                                  : zip_fopen_index(za, index, 0);
    if (!entry) {
        if (zip_error_code_zip(zip_get_error(za)) == ZIP_ER_WRONGPASSWD)
            throw BackupError(u"A(z) „%1” archívum jelszava nem ez: az archívum nem bontható ki. Semmi sem "
                              u"változott."_s.arg(shownArchive));
        throw BackupError(u"A(z) „%1” archívum „%2” bejegyzése nem olvasható: %3"_s.arg(
            shownArchive, entryName, QString::fromUtf8(zip_strerror(za))));
    }
    struct EntryCloser {
        zip_file_t* entry;
        ~EntryCloser() { zip_fclose(entry); }
    } entryCloser{entry};
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw BackupError(u"A(z) „%1” fájl nem hozható létre: %2"_s.arg(target, out.errorString()));
    MakeOwnerOnly(out);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    zip_uint64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(entry, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
        if (n < 0)
            throw BackupError(
                u"A(z) „%1” archívum „%2” bejegyzése sérült vagy módosított: %3. Semmi sem "
                u"változott."_s.arg(shownArchive, entryName, QString::fromUtf8(zip_file_strerror(entry))));
        if (n == 0) break;
        written += static_cast<zip_uint64_t>(n);
        if (written > st.size)
            throw BackupError(
                u"A(z) „%1” archívum „%2” bejegyzése sérült vagy módosított: hosszabb, "
                u"mint amekkorának az archívum mondja. Semmi sem változott."_s.arg(shownArchive, entryName));
        errno = 0;
        if (out.write(buffer.constData(), n) != n) {
            if (diskFullReason(errno))
                throw BackupError(
                    u"A lemez betelt a(z) „%1” kibontása közben (%2). Semmi sem változott."_s.arg(
                        entryName, QDir::toNativeSeparators(folder)),
                    errno);
            throw BackupError(u"A(z) „%1” fájl nem írható: %2"_s.arg(target, out.errorString()));
        }
    }
    if (!out.commit()) throw BackupError(u"A(z) „%1” fájl nem írható: %2"_s.arg(target, out.errorString()));
    return target;
}

namespace {

// A name in backquotes starting at i (on the opening quote), a doubled quote standing for one; i is left
// after the closing quote.
QByteArray backquotedName(QByteArrayView s, qsizetype& i) {
    const qsizetype n = s.size();
    QByteArray name;
    ++i;
    while (i < n) {
        if (s[i] == '`') {
            if (i + 1 < n && s[i + 1] == '`') {
                name += '`';
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        name += s[i++];
    }
    return name;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The words and names of a statement's beginning, with comments dropped and the markers of conditional
// comments ("/*!40000", "*/") taken away so that their content counts: "CREATE DATABASE /*!32312 IF
// NOT EXISTS*/ `md`" gives CREATE, DATABASE, IF, NOT, EXISTS, md. At most `count` tokens.
QList<QByteArray> leadingTokens(QByteArrayView s, int count) {
    QList<QByteArray> tokens;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && tokens.size() < count) {
        const char c = s[i];
        if (isSpace(c) || c == ';') {
            ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            if (i + 2 < n && s[i + 2] == '!') {
                i += 3;
                while (i < n && s[i] >= '0' && s[i] <= '9')
                    ++i;
            } else {
                const qsizetype close = s.indexOf("*/", i + 2);
                i = close < 0 ? n : close + 2;
            }
        } else if (c == '*' && i + 1 < n && s[i + 1] == '/') {
            i += 2;
        } else if (c == '`') {
            tokens << backquotedName(s, i);
        } else {
            const qsizetype b = i;
            while (i < n && !isSpace(s[i]) && s[i] != ';' && s[i] != '`' && s[i] != '/' && s[i] != '*')
                ++i;
            if (i == b) ++i;
            tokens << s.sliced(b, i - b).toByteArray();
        }
    }
    return tokens;
}

// The database a statement selects, creates or drops (USE, CREATE/DROP DATABASE or SCHEMA), or null.
std::optional<QByteArray> selectedDatabase(QByteArrayView sql) {
    const QList<QByteArray> t = leadingTokens(sql, 6);
    if (t.isEmpty()) return std::nullopt;
    const auto is = [&](int i, const char* word) { return i < t.size() && t[i].toUpper() == word; };
    if (is(0, "USE") && t.size() > 1) return t[1];
    if ((is(0, "CREATE") || is(0, "DROP")) && (is(1, "DATABASE") || is(1, "SCHEMA"))) {
        int at = 2;
        if (is(at, "IF")) at += is(at + 1, "NOT") ? 3 : 2;
        if (at < t.size()) return t[at];
    }
    return std::nullopt;
}

// A name that a statement gives with its database: "other.verzio", "`other`.`verzio`", "db.t.col".
struct QualifiedName {
    QByteArray database;     // the qualifier
    QByteArray text;         // the whole name as written, for the message
    bool tablePlace = false; // right after a word that names a table (FROM, INTO, UPDATE, ...)
    bool threeParts = false; // database.table.column
};

bool isWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || u >= 0x80;
}

// The tokens of a statement outside its quoted texts and comments (the content of a conditional comment
// counts, the server runs it): words, backquoted names, dots and other characters; a quoted text is one
// Other token.
struct LexToken {
    enum class Kind { Word, Name, Dot, Other } kind;
    QByteArray text;
    qsizetype begin = 0, end = 0; // where it stands in the statement
};

QList<LexToken> lexStatement(QByteArrayView s) {
    using Kind = LexToken::Kind;
    QList<LexToken> tokens;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const char c = s[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '\'' || c == '"') {
            const qsizetype b = i++;
            while (i < n && s[i] != c)
                i += s[i] == '\\' ? 2 : 1;
            ++i;
            tokens << LexToken{Kind::Other, {}, b, std::min(i, n)};
        } else if (c == '`') {
            const qsizetype b = i;
            QByteArray name = backquotedName(s, i);
            tokens << LexToken{Kind::Name, std::move(name), b, i};
        } else if (c == '#' || (c == '-' && i + 2 < n && s[i + 1] == '-' && (isSpace(s[i + 2])))) {
            while (i < n && s[i] != '\n' && s[i] != '\r')
                ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            if (i + 2 < n && s[i + 2] == '!') {
                i += 3;
                while (i < n && s[i] >= '0' && s[i] <= '9')
                    ++i;
            } else {
                const qsizetype close = s.indexOf("*/", i + 2);
                i = close < 0 ? n : close + 2;
            }
        } else if (c == '*' && i + 1 < n && s[i + 1] == '/') {
            i += 2;
        } else if (c == '.') {
            ++i;
            tokens << LexToken{Kind::Dot, {}, i - 1, i};
        } else if (isWordByte(c)) {
            const qsizetype b = i;
            while (i < n && isWordByte(s[i]))
                ++i;
            tokens << LexToken{Kind::Word, s.sliced(b, i - b).toByteArray(), b, i};
        } else {
            ++i;
            tokens << LexToken{Kind::Other, QByteArray(1, c), i - 1, i};
        }
    }
    return tokens;
}

// A CREATE or ALTER that names the account its object runs as ("DEFINER = `root`@`localhost`", in a
// conditional comment too) with that account replaced by `definer`; nullopt when it names none.
std::optional<QByteArray> withDefiner(QByteArrayView sql, QByteArrayView definer) {
    using Kind = LexToken::Kind;
    const QList<QByteArray> lead = leadingTokens(sql, 1);
    if (lead.isEmpty()) return std::nullopt;
    if (const QByteArray first = lead[0].toUpper(); first != "CREATE" && first != "ALTER")
        return std::nullopt;
    const QList<LexToken> tokens = lexStatement(sql);
    const auto isOther = [&](qsizetype i, char c) {
        return i < tokens.size() && tokens[i].kind == Kind::Other && tokens[i].text == QByteArray(1, c);
    };
    for (qsizetype i = 1; i + 2 < tokens.size(); ++i) {
        const LexToken& t = tokens[i];
        if (t.kind != Kind::Word) continue;
        const QByteArray word = t.text.toUpper();
        // The object's name or body comes before a definer could.
        if (word == "PROCEDURE" || word == "FUNCTION" || word == "TRIGGER" || word == "VIEW" ||
            word == "EVENT")
            return std::nullopt;
        if (word != "DEFINER" || !isOther(i + 1, '=')) continue;
        qsizetype last = i + 2; // the account: name, name@host, CURRENT_USER or CURRENT_USER()
        if (isOther(last + 1, '@') && last + 2 < tokens.size())
            last += 2;
        else if (isOther(last + 1, '(') && isOther(last + 2, ')'))
            last += 2;
        QByteArray result = sql.first(t.begin).toByteArray();
        result += "DEFINER=";
        result += definer;
        result += sql.sliced(tokens[last].end).toByteArray();
        return result;
    }
    return std::nullopt;
}

// The qualified names among a statement's tokens.
QList<QualifiedName> qualifiedNames(const QList<LexToken>& tokens) {
    using Kind = LexToken::Kind;
    QList<QualifiedName> found;
    static const QSet<QByteArray> tableWords = {
        "FROM",         "INTO",     "UPDATE",        "JOIN",   "TABLE",   "TABLES",  "REFERENCES",
        "TRUNCATE",     "INSERT",   "REPLACE",       "DELETE", "IGNORE",  "EXISTS",  "LIKE",
        "PROCEDURE",    "FUNCTION", "TRIGGER",       "VIEW",   "EVENT",   "CALL",    "SEQUENCE",
        "LOW_PRIORITY", "DELAYED",  "HIGH_PRIORITY", "QUICK",  "HANDLER", "ANALYZE", "OPTIMIZE"};
    const auto isName = [&](qsizetype i) {
        if (i < 0 || i >= tokens.size()) return false;
        if (tokens[i].kind == Kind::Name) return true;
        if (tokens[i].kind != Kind::Word) return false;
        // 1.5 is a number, not a name
        return std::any_of(tokens[i].text.cbegin(), tokens[i].text.cend(),
                           [](char c) { return c < '0' || c > '9'; });
    };
    const auto isDot = [&](qsizetype i) {
        return i >= 0 && i < tokens.size() && tokens[i].kind == Kind::Dot;
    };
    for (qsizetype n = 3; n <= tokens.size(); ++n) {
        // name . name [. name] ending at token n - 1
        if (!isName(n - 1) || !isDot(n - 2) || !isName(n - 3)) continue;
        // The third part of a three-part name was looked at with its first two parts already.
        if (isDot(n - 4) && isName(n - 5) && !found.isEmpty()) {
            found.back().threeParts = true;
            found.back().text += '.' + tokens[n - 1].text;
            continue;
        }
        QualifiedName q;
        q.database = tokens[n - 3].text;
        q.text = tokens[n - 3].text + '.' + tokens[n - 1].text;
        q.tablePlace =
            n >= 4 && tokens[n - 4].kind == Kind::Word && tableWords.contains(tokens[n - 4].text.toUpper());
        found << q;
    }
    return found;
}

// What a statement does beyond one database: accounts, rights, the server's files or settings. Null
// for a statement that keeps to a database.
std::optional<QString> serverWideAction(const QList<LexToken>& tokens) {
    using Kind = LexToken::Kind;
    QList<QByteArray> words; // the words in order, upper-cased
    for (const LexToken& t : tokens)
        if (t.kind == Kind::Word) words << t.text.toUpper();
    if (words.isEmpty()) return std::nullopt;
    const auto at = [&](qsizetype i) { return i < words.size() ? words[i] : QByteArray(); };
    const QByteArray first = at(0);
    static const QHash<QByteArray, QString> firstWords = {{"GRANT", u"jogosultság adása"_s},
                                                          {"REVOKE", u"jogosultság elvétele"_s},
                                                          {"KILL", u"kapcsolat leállítása"_s},
                                                          {"SHUTDOWN", u"a kiszolgáló leállítása"_s},
                                                          {"INSTALL", u"bővítmény telepítése"_s},
                                                          {"UNINSTALL", u"bővítmény eltávolítása"_s},
                                                          {"FLUSH", u"a kiszolgáló tárainak ürítése"_s},
                                                          {"PURGE", u"naplók törlése"_s},
                                                          {"RESET", u"a kiszolgáló állapotának törlése"_s},
                                                          {"CHANGE", u"replikáció beállítása"_s},
                                                          {"BINLOG", u"bináris napló lejátszása"_s}};
    if (const auto it = firstWords.find(first); it != firstWords.end()) return *it;
    if (first == "CREATE" || first == "DROP" || first == "ALTER" || first == "RENAME") {
        qsizetype i = 1;
        while (at(i) == "OR" || at(i) == "REPLACE" || at(i) == "IF" || at(i) == "NOT" || at(i) == "EXISTS")
            ++i;
        if (at(i) == "USER") return u"felhasználói fiók kezelése"_s;
        if (at(i) == "ROLE") return u"szerepkör kezelése"_s;
        if (at(i) == "SERVER") return u"távoli kiszolgáló megadása"_s;
    }
    if (first == "SET" && (at(1) == "PASSWORD" || (at(1) == "DEFAULT" && at(2) == "ROLE")))
        return u"jelszó vagy szerepkör beállítása"_s;
    if ((first == "START" || first == "STOP") && (at(1) == "SLAVE" || at(1) == "REPLICA" || at(1) == "ALL"))
        return u"replikáció indítása vagy leállítása"_s;
    if (first == "LOAD" && (at(1) == "DATA" || at(1) == "XML" || at(1) == "INDEX"))
        return u"fájl beolvasása a kiszolgálóról"_s;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if ((words[i] == "OUTFILE" || words[i] == "DUMPFILE") && i > 0 && words[i - 1] == "INTO")
            return u"fájl írása a kiszolgálóra"_s;
        if (words[i] == "LOAD_FILE") return u"fájl olvasása a kiszolgálóról"_s;
        if (words[i] == "GLOBAL" && first == "SET") return u"a kiszolgáló egészének beállítása"_s;
        if (words[i] == "SONAME") return u"bővítmény betöltése"_s;
    }
    return std::nullopt;
}

// What a statement of another program's file does to the database, in words for the question asked
// before it runs; empty for statements not worth naming (SET, LOCK, SELECT, ...).
QString statementKind(const QList<LexToken>& tokens) {
    QList<QByteArray> words;
    for (const LexToken& t : tokens) {
        if (t.kind == LexToken::Kind::Word) words << t.text.toUpper();
        if (words.size() >= 10) break;
    }
    const QByteArray first = words.value(0);
    if (first == "DELETE" || first == "UPDATE" || first == "INSERT" || first == "REPLACE")
        return u"sorok törlése, módosítása vagy betöltése"_s;
    if (first == "CALL") return u"tárolt eljárások futtatása"_s;
    if (first == "TRUNCATE") return u"táblák létrehozása, módosítása vagy törlése"_s;
    if (first == "CREATE" || first == "DROP" || first == "ALTER" || first == "RENAME") {
        for (const QByteArray& w : words.mid(1)) {
            if (w == "TABLE" || w == "INDEX") return u"táblák létrehozása, módosítása vagy törlése"_s;
            if (w == "VIEW" || w == "PROCEDURE" || w == "FUNCTION" || w == "TRIGGER" || w == "EVENT" ||
                w == "SEQUENCE")
                return u"nézetek, tárolt eljárások, függvények, triggerek vagy események létrehozása vagy "
                       u"törlése"_s;
        }
    }
    return {};
}

// "-- ... Table data for table "name". Record count - N": the writer's count of a table's rows.
std::optional<std::pair<QByteArray, qint64>> recordCount(QByteArrayView comment) {
    static constexpr QByteArrayView head = "  Table data for table \"";
    const qsizetype at = comment.indexOf(head);
    if (at < 0) return std::nullopt;
    static constexpr QByteArrayView tail = "\". Record count - ";
    const qsizetype end = comment.lastIndexOf(tail);
    if (end < at + head.size()) return std::nullopt;
    bool ok = false;
    const qint64 count = comment.sliced(end + tail.size()).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return std::pair{comment.sliced(at + head.size(), end - at - head.size()).toByteArray(), count};
}

// The table an INSERT or REPLACE writes into.
std::optional<QByteArray> insertTarget(QByteArrayView sql) {
    const QList<QByteArray> t = leadingTokens(sql, 3);
    if (t.size() < 3) return std::nullopt;
    const QByteArray verb = t[0].toUpper();
    if ((verb != "INSERT" && verb != "REPLACE") || t[1].toUpper() != "INTO") return std::nullopt;
    QByteArray name = t[2];
    const qsizetype paren = name.indexOf('(');
    if (paren >= 0) name.truncate(paren);
    return name;
}

// The record of who saw and changed what belongs to the database as it lives: a restore leaves it as it
// is (its rows in a backup are for reading) and adds a record of its own.
bool auditTableStatement(QByteArrayView sql) {
    const QList<QByteArray> t = leadingTokens(sql, 3);
    QByteArray name;
    if (t.size() == 3 && t[0].toUpper() == "DELETE" && t[1].toUpper() == "FROM")
        name = t[2];
    else if (const auto target = insertTarget(sql))
        name = *target;
    name = name.toLower();
    return name == "naplo" || name == "naplo_lanc";
}

// What the first line of the writer's files says: its line comment and format version.
struct WriterHeader {
    QByteArray lineComment;
    int major = 0, minor = 0;
};

std::optional<WriterHeader> writerHeader(QFile& f) {
    const QByteArray first = f.readLine(4096);
    static constexpr QByteArrayView mark = "  MySQL Database Dump (Sonoria) ";
    const qsizetype at = first.indexOf(mark);
    if (at < 0) return std::nullopt;
    WriterHeader h;
    h.lineComment = first.left(at);
    const QList<QByteArray> version = first.sliced(at + mark.size()).trimmed().split('.');
    h.major = version.value(0).toInt();
    h.minor = version.value(1).toInt();
    return h;
}

// The file's last line that is not empty (up to 4 KiB of it).
QByteArray lastLine(QFile& f) {
    const qint64 size = f.size();
    const qint64 from = std::max<qint64>(0, size - 4096);
    if (!f.seek(from)) return {};
    QByteArray tail = f.read(size - from);
    while (!tail.isEmpty() && isSpace(tail.back()))
        tail.chop(1);
    return tail.sliced(tail.lastIndexOf('\n') + 1);
}

// Whether a script's bytes are plain ASCII, UTF-8 with letters of more than one byte, or something else
// (a single-byte code page such as latin2, or binary values).
enum class ScriptBytes { Ascii, Utf8, Other };

ScriptBytes scriptBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw BackupError(
            u"A(z) „%1” fájl nem olvasható: %2"_s.arg(QDir::toNativeSeparators(path), f.errorString()));
    bool multiByte = false;
    int pending = 0; // continuation bytes still expected
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = f.read(buffer.data(), buffer.size());
        if (got < 0)
            throw BackupError(
                u"A(z) „%1” fájl nem olvasható: %2"_s.arg(QDir::toNativeSeparators(path), f.errorString()));
        if (got == 0) break;
        for (qint64 i = 0; i < got; ++i) {
            const auto b = static_cast<unsigned char>(buffer[i]);
            if (pending > 0) {
                if ((b & 0xC0) != 0x80) return ScriptBytes::Other;
                --pending;
            } else if (b >= 0x80) {
                if (b >= 0xC2 && b <= 0xDF)
                    pending = 1;
                else if (b >= 0xE0 && b <= 0xEF)
                    pending = 2;
                else if (b >= 0xF0 && b <= 0xF4)
                    pending = 3;
                else
                    return ScriptBytes::Other;
                multiByte = true;
            }
        }
    }
    if (pending > 0) return ScriptBytes::Other;
    return multiByte ? ScriptBytes::Utf8 : ScriptBytes::Ascii;
}

// The character set that a SET NAMES or SET CHARACTER SET statement gives the session, or null.
std::optional<QByteArray> declaredCharset(QByteArrayView sql) {
    const QList<QByteArray> t = leadingTokens(sql, 4);
    if (t.size() < 3 || t[0].toUpper() != "SET") return std::nullopt;
    const QByteArray what = t[1].toUpper();
    QByteArray name;
    if (what == "NAMES" || what == "CHARSET")
        name = t[2];
    else if (what == "CHARACTER" && t[2].toUpper() == "SET" && t.size() > 3)
        name = t[3];
    else
        return std::nullopt;
    while (!name.isEmpty() && (name.front() == '\'' || name.front() == '"'))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == '\'' || name.back() == '"'))
        name.chop(1);
    return name.toLower();
}

bool isUtf8Name(const QByteArray& charset) {
    return charset == "utf8" || charset == "utf8mb3" || charset == "utf8mb4";
}

// Whether a statement is one that the writer writes into a backup: its SET lines, DELETE FROM a table,
// and INSERT (or REPLACE) of literal rows into a table. `tables` are the names the database has; of a
// statement that is only a beginning (complete false) the beginning must fit.
bool isWriterStatement(QByteArrayView sql, const QSet<QByteArray>& tables, bool complete) {
    static const QRegularExpression setLine(
        u"^/\\*!40101 SET (NAMES [A-Za-z0-9_]+( COLLATE [A-Za-z0-9_]+)?|@OLD_SQL_MODE=@@SQL_MODE, "
        u"SQL_MODE='[A-Z_,]*'|SQL_MODE=@OLD_SQL_MODE) \\*/$"_s);
    while (!sql.isEmpty() && isSpace(sql.back()))
        sql.chop(1);
    if (sql.startsWith("/*!")) return complete && setLine.match(QString::fromLatin1(sql)).hasMatch();

    qsizetype i = 0;
    const auto word = [&](QByteArrayView w) {
        if (sql.size() - i < w.size() || sql.sliced(i, w.size()).compare(w, Qt::CaseSensitive) != 0)
            return false;
        i += w.size();
        return true;
    };
    // A table name as the writer writes it: between backquotes (or bare, from old servers).
    const auto name = [&](QByteArray& out) {
        out.clear();
        if (i < sql.size() && sql[i] == '`') {
            for (++i; i < sql.size(); ++i) {
                if (sql[i] != '`') {
                    out += sql[i];
                } else if (i + 1 < sql.size() && sql[i + 1] == '`') {
                    out += '`';
                    ++i;
                } else {
                    ++i;
                    return true;
                }
            }
            return false;
        }
        while (i < sql.size() && isWordByte(sql[i]))
            out += sql[i++];
        return !out.isEmpty();
    };
    QByteArray table;
    if (word("DELETE FROM ")) return name(table) && i == sql.size() && tables.contains(table);
    if (!word("INSERT INTO ") && !word("REPLACE INTO ")) return false;
    if (!name(table) || !tables.contains(table)) return false;
    if (i < sql.size() && sql[i] == '(') {
        ++i;
        QByteArray column;
        for (;;) {
            if (!name(column)) return !complete && i >= sql.size();
            if (word(", ")) continue;
            if (word(")")) break;
            return !complete && i >= sql.size();
        }
    }
    if (!word(" VALUES")) return !complete && i >= sql.size();

    // Rows of literal values: NULL, a number, or a quoted text.
    enum { BeforeRow, BeforeValue, AfterValue, AfterRow } state = BeforeRow;
    while (i < sql.size()) {
        const char c = sql[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        switch (state) {
        case BeforeRow:
            if (c != '(') return false;
            ++i;
            state = BeforeValue;
            break;
        case BeforeValue:
            if (c == '\'') {
                for (++i; i < sql.size() && sql[i] != '\''; ++i)
                    if (sql[i] == '\\') ++i;
                if (i >= sql.size()) return !complete;
                ++i;
            } else if (word("NULL")) {
            } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
                while (i < sql.size() && ((sql[i] >= '0' && sql[i] <= '9') || sql[i] == '-' ||
                                          sql[i] == '+' || sql[i] == '.' || sql[i] == 'e' || sql[i] == 'E'))
                    ++i;
            } else {
                return false;
            }
            state = AfterValue;
            break;
        case AfterValue:
            if (c == ',')
                state = BeforeValue;
            else if (c == ')')
                state = AfterRow;
            else
                return false;
            ++i;
            break;
        case AfterRow:
            if (c != ',') return false;
            ++i;
            state = BeforeRow;
            break;
        }
    }
    return complete ? state == AfterRow : true;
}

QString plain(const QByteArray& latin2Name) {
    return Codec::latin2().decode(latin2Name);
}

// True when the server itself keeps the session inside its database: a person's session on a protected
// database, whose rights come from one of the database's roles and reach no further (no right on the
// server as a whole, none on another database).
bool sessionConfinedToDatabase(Connection& db, const QString& database) {
    QString role;
    try {
        role = SelectText(db, u"SELECT IFNULL(CURRENT_ROLE(), '')"_s, {});
    } catch (const DbError&) {
        return false; // a server without roles
    }
    if (!role.startsWith(database + u"_jog_"_s)) return false;
    return SelectInt(
               db,
               u"SELECT (SELECT COUNT(*) FROM information_schema.USER_PRIVILEGES WHERE PRIVILEGE_TYPE <> "
               u"'USAGE') + (SELECT COUNT(*) FROM information_schema.SCHEMA_PRIVILEGES WHERE "
               u"TABLE_SCHEMA <> %1) + (SELECT COUNT(*) FROM information_schema.TABLE_PRIVILEGES "
               u"WHERE TABLE_SCHEMA <> %1)"_s.arg(SqlQuote(database)),
               1) == 0;
}

// An account made for one restore of another program's file: its rights reach the one database and
// nothing else (no account, grant, server file or other database), so whatever the file holds, the
// server keeps it inside. Its password is random, held in memory only, and never stands in a statement
// (the server receives its hash); it is locked as soon as its one session is open. The account goes when
// the restore ends, however it ends.
class RestoreAccount {
public:
    RestoreAccount(Connection& admin, const QString& database, const QString& file)
        : m_admin(admin), m_database(database) {
        const QString user = SelectText(admin, u"SELECT USER()"_s, {});
        m_host = user.mid(user.lastIndexOf(u'@') + 1);
        m_name = u"sonoria_vissza_%1"_s.arg(
            static_cast<qulonglong>(QRandomGenerator::system()->generate64() & 0xffffffffffULL), 10, 16,
            QChar(u'0'));
        m_account = SqlQuote(m_name) + u'@' + SqlQuote(m_host);
        static constexpr char Letters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        QByteArray password;
        for (int i = 0; i < 32; ++i)
            password += Letters[QRandomGenerator::system()->bounded(int(sizeof(Letters) - 1))];
        const QByteArray hash =
            '*' + QCryptographicHash::hash(QCryptographicHash::hash(password, QCryptographicHash::Sha1),
                                           QCryptographicHash::Sha1)
                      .toHex()
                      .toUpper();
        try {
            admin.exec(u"CREATE USER %1 IDENTIFIED WITH mysql_native_password AS '%2' WITH "
                       u"MAX_USER_CONNECTIONS 1"_s.arg(m_account, QString::fromLatin1(hash)));
            m_made = true;
            admin.exec(u"GRANT ALL PRIVILEGES ON %1 TO %2"_s.arg(GrantOnDatabase(database), m_account));
            ConnectionParams params = admin.params();
            params.user = m_name;
            params.password = QString::fromLatin1(password);
            params.database = database;
            m_session.open(params);
            // The one session it needs is open: no other can begin, even if the account outlived a
            // program that stopped half-way.
            admin.exec(u"ALTER USER %1 ACCOUNT LOCK"_s.arg(m_account));
        } catch (const DbError& e) {
            drop();
            throw BackupError(
                u"A(z) „%1” nem a program saját mentése, ezért csak egy erre a visszaállításra létrehozott, "
                u"kizárólag a(z) „%2” adatbázisra jogosult ideiglenes fiókkal futhat, de ez a fiók nem "
                u"hozható létre: %3\nKérje meg a kiszolgáló rendszergazdáját (aki fiókot hozhat létre), "
                u"hogy ő állítsa vissza a fájlt. Semmi sem változott."_s.arg(QDir::toNativeSeparators(file),
                                                                             database, e.message()),
                e.code());
        }
    }
    RestoreAccount(const RestoreAccount&) = delete;
    RestoreAccount& operator=(const RestoreAccount&) = delete;
    // A restore that stopped half-way leaves what it made working too.
    ~RestoreAccount() {
        if (m_made) handOver();
        drop();
    }
    Connection& session() { return m_session; }
    // Removes the account; the reason when the server refused (the account is then left, its password
    // forgotten).
    QString drop() {
        m_session.close();
        if (!m_made) return {};
        try {
            Connection::DefaultReconnectHandler(m_admin);
            m_admin.exec(u"DROP USER IF EXISTS "_s + m_account);
            m_made = false;
            return {};
        } catch (const SonoriaError& e) {
            return e.message();
        }
    }
    // Objects the file made (routines, views, triggers, events) run as the account that made them, which
    // goes: they are handed over to the database's owner account, which cannot sign in and whose rights
    // reach this database only. Returns the reason when that failed.
    QString handOver() {
        const QString& database = m_database;
        const QString me = SqlQuote(m_name + u'@' + m_host), schema = SqlQuote(database);
        struct Object {
            QString kind, name;
        };
        QList<Object> objects;
        const auto collect = [&](const QString& sql) {
            const ResultSet rs = m_admin.query(sql.arg(schema, me));
            for (qsizetype r = 0; r < rs.rowCount(); ++r)
                objects << Object{rs.value(r, 0).text(), rs.value(r, 1).text()};
        };
        try {
            collect(
                u"SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = "
                u"%1 AND DEFINER = %2"_s);
            collect(u"SELECT 'VIEW', TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = %1 AND "
                    u"DEFINER = %2"_s);
            collect(u"SELECT 'TRIGGER', TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
                    u"%1 AND DEFINER = %2 ORDER BY EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, "
                    u"ACTION_ORDER"_s);
            collect(u"SELECT 'EVENT', EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA = %1 AND "
                    u"DEFINER = %2"_s);
            if (objects.isEmpty()) return {};
            const QString owner = SqlQuote(database + u"_tulaj"_s) + u"@'localhost'"_s;
            m_admin.exec(u"CREATE USER IF NOT EXISTS %1 ACCOUNT LOCK"_s.arg(owner));
            m_admin.exec(u"GRANT ALL PRIVILEGES ON %1 TO %2"_s.arg(GrantOnDatabase(database), owner));
            const QString sqlMode = SelectText(m_admin, u"SELECT @@SESSION.sql_mode"_s, {});
            struct ResetMode {
                Connection& db;
                QString mode;
                ~ResetMode() {
                    try {
                        db.exec(u"SET SESSION sql_mode = "_s + SqlQuote(mode));
                    } catch (const SonoriaError&) {
                    }
                }
            } resetMode{m_admin, sqlMode};
            for (const Object& o : objects) {
                const QString name = QuotedName(database) + u'.' + QuotedName(o.name);
                const ResultSet rs = m_admin.query(u"SHOW CREATE %1 %2"_s.arg(o.kind, name));
                const bool view = o.kind == u"VIEW"_s;
                const int textColumn = view ? 1 : o.kind == u"EVENT"_s ? 3 : 2;
                const auto text = withDefiner(rs.value(0, textColumn).text().toUtf8(), owner.toUtf8());
                if (!text) throw BackupError(u"%1 %2: nincs benne DEFINER"_s.arg(o.kind, o.name));
                if (!view) {
                    m_admin.exec(u"SET SESSION sql_mode = "_s + SqlQuote(rs.value(0, 1).text()));
                    m_admin.exec(u"DROP %1 %2"_s.arg(o.kind, name));
                }
                const QString create = QString::fromUtf8(*text); // starts with "CREATE"
                m_admin.exec(view ? u"CREATE OR REPLACE"_s + create.mid(6) : create);
            }
            return {};
        } catch (const SonoriaError& e) {
            return e.message();
        }
    }
    const QString& account() const { return m_account; }

private:
    Connection& m_admin;
    QString m_database;
    QString m_name, m_host;
    QString m_account;
    bool m_made = false;
    Connection m_session;
};
} // namespace

void RestoreDatabase(Connection& db, const QString& file, const BackupProgress& progress,
                     const QString& passphrase) {
    const QFileInfo fi(file);
    TMySQLBatchExecute executor;
    executor.Database = &db;
    executor.Delimiter = u";"_s;
    executor.Action = TmySQLBatchAction::baFail;
    executor.DataOnlyTransaction = true;
    executor.RefuseEmptyScript = true;

    // An archive is unpacked into a private folder of its own that goes when the restore ends.
    std::optional<QTemporaryDir> unpacked;
    QString script = fi.absoluteFilePath();
    if (fi.suffix().toLower() == u"zip"_s) {
        const QString temp = RestoreTempDirectory();
        if (!QDir().mkpath(temp) ||
            !QFile::setPermissions(temp,
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            throw BackupError(
                u"A(z) „%1” ideiglenes mappa nem hozható létre."_s.arg(QDir::toNativeSeparators(temp)));
        unpacked.emplace(temp + u"/restore-XXXXXX"_s);
        if (!unpacked->isValid())
            throw BackupError(u"A(z) „%1” mappában nem hozható létre ideiglenes mappa: %2"_s.arg(
                QDir::toNativeSeparators(temp), unpacked->errorString()));
        if (progress.stage) progress.stage(u"Kibontás"_s);
        script = UnzipEntry(fi.absoluteFilePath(), sqlNameOf(fi), unpacked->path(), passphrase);
    }
    executor.ScriptFile = script;

    // A file of this program's writer: one that does not end as the writer ends its files was cut short.
    std::optional<WriterHeader> header;
    {
        QFile f(script);
        if (!f.open(QIODevice::ReadOnly))
            throw BackupError(u"A visszaállítás nem indult el: a(z) „%1” fájl nem olvasható: %2"_s.arg(
                QDir::toNativeSeparators(file), f.errorString()));
        header = writerHeader(f);
        if (header && (header->major > 1 || (header->major == 1 && header->minor >= 3)) &&
            lastLine(f) != header->lineComment + DumpClosingText.toLatin1())
            throw BackupError(
                u"A(z) „%1” mentés hiányos: hiányzik a vége (a fájl a mentés vagy a másolás "
                u"közben megszakadhatott). Semmi sem változott."_s.arg(QDir::toNativeSeparators(file)));
    }

    // The file's text: a script that names its character set (the writer's files, the server tool's)
    // runs in it. One that does not but whose bytes are UTF-8 with letters of more than one byte (what
    // many tools write today) runs with the connection switched to UTF-8, so "Öveges" stays "Öveges".
    // A file whose bytes are UTF-8 while it names another character set would load garbled: refused.
    const ScriptBytes bytes = scriptBytes(script);
    std::optional<std::pair<QByteArray, int>> charset; // the first one named, and its line
    const auto charsetCheck = [&](QByteArrayView sql, int line) {
        if (charset) return;
        if (const auto name = declaredCharset(sql)) {
            charset.emplace(*name, line);
            if (bytes == ScriptBytes::Utf8 && !isUtf8Name(*name))
                throw BackupError(u"A(z) „%1” fájl szövege UTF-8 kódolású, de a(z) %2. sora szerint %3 "
                                  u"kódolású; így betöltve az ékezetes betűk eltorzulnának. Mentse a fájlt "
                                  u"%3 kódolással, vagy javítsa a(z) %2. sort. Semmi sem változott."_s
                                      .arg(QDir::toNativeSeparators(file))
                                      .arg(line)
                                      .arg(QString::fromLatin1(*name)));
        }
    };

    // Statements that select, create or drop a database: a file may name one database, and it is loaded
    // into the connection's database (the one the confirmation named), never into another.
    const QByteArray own = EncodeOrThrow(Codec::latin2(), db.params().database);
    QSet<QByteArray> named;
    executor.OnCheckStatement = [&](TMySQLBatchExecute&, QByteArrayView sql, int) {
        if (const auto name = selectedDatabase(sql)) named.insert(*name);
        if (named.size() > 1) {
            QStringList names;
            for (const QByteArray& n : named)
                names << plain(n);
            names.sort();
            throw BackupError(u"A(z) „%1” fájl több adatbázisba is írna (%2); csak egy adatbázis mentése "
                              u"állítható vissza. Semmi sem változott."_s.arg(QDir::toNativeSeparators(file),
                                                                              names.join(u", "_s)));
        }
    };
    // A statement that names a table of another database ("DELETE FROM other.verzio") is refused before
    // anything runs. Besides names in a table's place, a qualifier that is a database of the server counts,
    // while "t.col" of a view or a procedure does not.
    QSet<QByteArray> databases{"mysql", "information_schema", "performance_schema", "sys"};
    const bool foldCase = db.query(u"SELECT @@lower_case_table_names"_s).value(0, 0).toInt() != 0;
    {
        const ResultSet rs = db.query(u"SHOW DATABASES"_s);
        for (qsizetype r = 0; r < rs.rowCount(); ++r)
            databases.insert(EncodeOrThrow(Codec::latin2(), rs.value(r, 0).text()));
    }
    const auto otherDatabase = [&](QByteArrayView sql) -> std::optional<QualifiedName> {
        for (const QualifiedName& q : qualifiedNames(lexStatement(sql))) {
            const bool ownName =
                foldCase ? q.database.compare(own, Qt::CaseInsensitive) == 0 : q.database == own;
            if (ownName) continue;
            if (q.tablePlace || q.threeParts || databases.contains(q.database) ||
                (foldCase && std::any_of(databases.cbegin(), databases.cend(), [&](const QByteArray& d) {
                     return d.compare(q.database, Qt::CaseInsensitive) == 0;
                 })))
                return q;
        }
        return std::nullopt;
    };
    const auto otherDatabaseText = [&](const QualifiedName& q, int line) {
        return u"A(z) „%1” fájl a(z) %2. sorban egy másik adatbázis tábláját nevezi meg („%3”, a(z) „%4” "
               u"adatbázisban). Csak a(z) „%5” adatbázisba lehet visszaállítani; egy másik adatbázist "
               u"érintő fájl nem tölthető be."_s.arg(QDir::toNativeSeparators(file))
                   .arg(line)
                   .arg(plain(q.text), plain(q.database), db.params().database);
    };
    // A file of this program's writer may hold only what the writer writes: anything else in it was put
    // there by someone else, and is refused before anything runs.
    const bool ownFormat = header.has_value();
    QSet<QByteArray> tables;
    if (ownFormat)
        for (const QString& t : BaseTables(db))
            tables.insert(EncodeOrThrow(Codec::latin2(), t));
    const auto notWriterText = [&](QByteArrayView sql, int line) {
        QByteArray shown = sql.first(std::min<qsizetype>(sql.size(), 80)).toByteArray().simplified();
        if (sql.size() > 80) shown += "…";
        return u"A(z) „%1” a program saját mentésének látszik, de a(z) %2. sorában olyan utasítás áll, "
               u"amilyet a "
               u"mentés nem ír („%3”): a fájlt utólag módosították, ezért nem tölthető be."_s
                   .arg(QDir::toNativeSeparators(file))
                   .arg(line)
                   .arg(plain(shown));
    };
    // A file of another program may do what a restore of one database does, nothing beyond it. Besides
    // the checks below, the server itself keeps it there: it runs in a person's own session on a
    // protected database, otherwise in the session of an account made for this restore alone.
    std::optional<RestoreAccount> account;
    Connection* session = &db;
    if (!ownFormat && !sessionConfinedToDatabase(db, db.params().database)) {
        account.emplace(db, db.params().database, file);
        session = &account->session();
    }
    executor.Database = session;
    QStringList kinds; // what its statements do, for the question asked before it runs
    const auto serverWideText = [&](const QString& action, QByteArrayView sql, int line) {
        QByteArray shown = sql.first(std::min<qsizetype>(sql.size(), 80)).toByteArray().simplified();
        if (sql.size() > 80) shown += "…";
        return u"A(z) „%1” fájl a(z) %2. sorában a kiszolgáló egészét érintő utasítás áll (%3: „%4”), ami "
               u"egy "
               u"adatbázis visszaállításába nem tartozik; a fájl nem tölthető be."_s
                   .arg(QDir::toNativeSeparators(file))
                   .arg(line)
                   .arg(action, plain(shown));
    };
    executor.OnCheckStatement = [&, check = executor.OnCheckStatement](TMySQLBatchExecute& ex,
                                                                       QByteArrayView sql, int line) {
        check(ex, sql, line);
        charsetCheck(sql, line);
        if (ownFormat && !isWriterStatement(sql, tables, sql.size() < SqlScriptReader::HeadBytes))
            throw BackupError(notWriterText(sql, line) + u" Semmi sem változott."_s);
        if (!ownFormat) {
            const QList<LexToken> tokens = lexStatement(sql);
            if (const auto action = serverWideAction(tokens))
                throw BackupError(serverWideText(*action, sql, line) + u" Semmi sem változott."_s);
            if (const QString kind = statementKind(tokens); !kind.isEmpty() && !kinds.contains(kind))
                kinds << kind;
        }
        if (const auto q = otherDatabase(sql))
            throw BackupError(otherDatabaseText(*q, line) + u" Semmi sem változott."_s);
    };
    executor.OnBeforeStatement = [&](TMySQLBatchExecute& ex, QByteArrayView sql, int no, bool& allow) {
        if (no == 1 && bytes == ScriptBytes::Utf8 && !charset) {
            // Letters that latin2 columns cannot hold fail instead of turning into "?".
            session->exec(u"SET NAMES utf8mb4"_s);
            session->exec(
                u"SET SESSION sql_mode = CONCAT_WS(',', @@SESSION.sql_mode, 'STRICT_ALL_TABLES')"_s);
        }
        // The checking pass saw the beginning of a long statement only.
        if (no == 1 && !ownFormat && progress.confirmForeign) {
            QString question =
                u"A(z) „%1” nem a program saját mentése (más program írta, vagy ismeretlen fajta). Ha "
                u"folytatja, a(z) „%2” adatbázisban %3 utasítást futtat"_s
                    .arg(QDir::toNativeSeparators(file), db.params().database)
                    .arg(ex.plannedStatements());
            if (!kinds.isEmpty()) question += u", köztük: "_s + kinds.join(u"; "_s);
            question += u".\nFelhasználói fiókot, jogosultságot, a kiszolgáló fájljait és más adatbázist nem "
                        u"érinthet: az ilyen utasítást tartalmazó fájl nem tölthető be.\nFolytatja?"_s;
            if (!progress.confirmForeign(question))
                throw BackupError(u"A visszaállítás elmaradt; semmi sem változott."_s);
        }
        if (ownFormat && sql.size() >= SqlScriptReader::HeadBytes && !isWriterStatement(sql, tables, true))
            throw EmySQLBatchExecutorError(notWriterText(sql, ex.currentLine()));
        if (!ownFormat && sql.size() > SqlScriptReader::HeadBytes)
            if (const auto action = serverWideAction(lexStatement(sql)))
                throw EmySQLBatchExecutorError(serverWideText(*action, sql, ex.currentLine()));
        if (sql.size() > SqlScriptReader::HeadBytes)
            if (const auto q = otherDatabase(sql))
                throw EmySQLBatchExecutorError(otherDatabaseText(*q, ex.currentLine()));
        if (auditTableStatement(sql)) {
            allow = false;
            return;
        }
        // An object may run only as the session's own account (a person's: his role, since the rights
        // are the role's): the server refuses another one to all but its administrators.
        if (!ownFormat)
            if (const auto rewritten = withDefiner(sql, account ? "CURRENT_USER" : "CURRENT_ROLE")) {
                session->execRaw(*rewritten);
                allow = false;
                return;
            }
        if (own.isEmpty()) return;
        const char first = sql.isEmpty() ? 0 : static_cast<char>(QChar::toUpper(static_cast<uchar>(sql[0])));
        if (first != 'U' && first != 'C' && first != 'D' && first != '/') return;
        if (const auto name = selectedDatabase(sql)) allow = *name == own;
    };

    // The writer's count of each table's rows against the rows the table received.
    QHash<QByteArray, qint64> announced, received;
    if (progress.comment)
        executor.OnComment = [&](TMySQLBatchExecute&, QByteArrayView c) { progress.comment(c); };
    if (header) {
        executor.OnComment = [&](TMySQLBatchExecute&, QByteArrayView comment) {
            if (progress.comment) progress.comment(comment);
            if (const auto count = recordCount(comment)) {
                announced.insert(count->first, count->second);
                received.insert(count->first, 0);
            }
        };
        executor.OnAfterStatement = [&](TMySQLBatchExecute&, QByteArrayView sql, int, qint64 rows, bool ok) {
            if (!ok) return;
            if (const auto table = insertTarget(sql)) received[*table] += rows;
        };
        executor.OnScriptEnd = [&](TMySQLBatchExecute& ex) {
            QStringList short_;
            for (auto it = announced.cbegin(); it != announced.cend(); ++it)
                if (received.value(it.key()) != it.value() && it.key() != "naplo" && it.key() != "naplo_lanc")
                    short_ << u"%1: %2 sor helyett %3"_s.arg(plain(it.key()))
                                  .arg(it.value())
                                  .arg(received.value(it.key()));
            if (short_.isEmpty()) return;
            short_.sort();
            QString message =
                u"A(z) „%1” mentés hiányos vagy sérült: a táblák nem annyi sort kaptak, amennyit "
                u"a mentés tartalmaz (%2)."_s.arg(QDir::toNativeSeparators(file), short_.join(u"; "_s));
            if (!ex.ranInTransaction()) message += u"\nA betöltött utasítások hatása megmaradt."_s;
            throw EmySQLBatchExecutorError(message);
        };
    }

    if (progress.statement)
        executor.OnProcess = [&](TMySQLBatchExecute& ex, QByteArrayView, int no) {
            progress.statement(no, ex.plannedStatements());
        };
    // A script may switch the session's character set (a file of the server's dump tool does) and its
    // SQL mode (files of the writer do); the connection is as before afterwards.
    const QString sqlMode = db.query(u"SELECT @@SESSION.sql_mode"_s).value(0, 0).text();
    struct ResetSession {
        Connection& db;
        QString sqlMode;
        ~ResetSession() {
            try {
                if (!db.isOpen()) return;
                Connection::DefaultReconnectHandler(db);
                db.exec(u"SET SESSION sql_mode = "_s + SqlQuote(sqlMode));
            } catch (const SonoriaError&) {
            }
        }
    } resetSession{db, sqlMode};
    try {
        executor.ExecuteBatch();
    } catch (const BackupError&) {
        throw;
    } catch (const EmySQLBatchExecutorError& e) {
        throw BackupError(u"A visszaállítás nem sikerült. "_s + e.message(), e.code());
    } catch (const DbError& e) {
        QString server = e.message();
        if (server.endsWith(u". "_s)) server.chop(2);
        throw BackupError(u"A visszaállítás a(z) %1. utasításnál (a szkript %2. sorában) hibával leállt: %3\n"
                          u"Az előtte lefutott utasítások hatása megmaradt."_s.arg(executor.statementCount())
                              .arg(executor.currentLine())
                              .arg(server),
                          e.code());
    } catch (const SonoriaError& e) {
        throw BackupError(u"A visszaállítás nem sikerült: %1"_s.arg(e.message()), e.code());
    }
    if (account) {
        const QString handed = account->handOver();
        if (const QString problem = account->drop(); !problem.isEmpty())
            throw BackupError(
                u"Az adatok betöltődtek, de a visszaállításhoz létrehozott ideiglenes fiók (%1) "
                u"nem távolítható el: %2\nA kiszolgáló rendszergazdája a DROP USER %1 "
                u"utasítással törölheti."_s.arg(account->account(), problem));
        if (!handed.isEmpty())
            throw BackupError(
                u"Az adatok betöltődtek, de a fájl tárolt eljárásai, nézetei, triggerei vagy "
                u"eseményei nem adhatók át az adatbázis tulajdonos fiókjának, így nem futnak: %1"_s.arg(
                    handed));
    }
    // The tables that carried the record's triggers were made anew: the triggers go back in place (in
    // the program's character set), and the restore itself is recorded.
    try {
        Connection::DefaultReconnectHandler(db);
        if (HasAudit(db)) {
            // A restore of the program's own backups leaves them in place; only a file that made the
            // tables anew needs them put back (which takes a server administrator).
            if (AuditTriggersInPlace(db) < AuditTriggerCount()) ReinstallAuditObjects(db);
            RecordAccess(db, {QString::fromUtf16(AuditRestore), {}, {}, 0, 0, fi.fileName()});
        }
    } catch (const SonoriaError& e) {
        throw BackupError(
            u"Az adatok betöltődtek, de a napló triggerei nem állíthatók vissza: %1\nEgy "
            u"rendszergazda a sonoria-cli audit repair paranccsal teheti vissza őket."_s.arg(e.message()),
            e.code());
    }
}

VerifyResult VerifyBackup(Connection& db, const QString& file, const BackupProgress& progress,
                          const QString& passphrase) {
    VerifyResult result;
    const QString source = db.params().database;
    const QString scratch = u"%1_ellenorzes_%2"_s.arg(source).arg(
        QRandomGenerator::global()->generate() % 1000000, 6, 10, QChar(u'0'));
    try {
        db.exec(u"CREATE DATABASE "_s + QuotedName(scratch) +
                u" CHARACTER SET latin2 COLLATE latin2_hungarian_ci"_s);
    } catch (const DbError& e) {
        throw BackupError(
            u"Az ellenőrzéshez szükséges ideiglenes adatbázis („%1”) nem hozható létre: %2"_s.arg(
                scratch, e.message()),
            e.code());
    }
    struct Drop {
        Connection& db;
        QString sql;
        ~Drop() {
            try {
                db.exec(sql);
            } catch (const SonoriaError&) {
            }
        }
    } drop{db, u"DROP DATABASE IF EXISTS "_s + QuotedName(scratch)};

    const QStringList tables = BaseTables(db);
    for (const QString& t : tables)
        db.exec(
            u"CREATE TABLE %1.%2 LIKE %3.%2"_s.arg(QuotedName(scratch), QuotedName(t), QuotedName(source)));
    ConnectionParams params = db.params();
    params.database = scratch;
    Connection target;
    target.open(params);

    QMap<QByteArray, TableDigest> announced;
    QMap<QByteArray, qint64> counted; // files of older versions: the row counts only
    BackupProgress events = progress;
    events.comment = [&](QByteArrayView comment) {
        if (const auto d = ParseDigestLine(comment)) announced.insert(d->first, d->second);
        if (const auto c = recordCount(comment)) counted.insert(c->first, c->second);
    };
    try {
        RestoreDatabase(target, file, events, passphrase);
    } catch (const BackupError& e) {
        result.problem = e.message();
        return result;
    }
    if (announced.isEmpty() && counted.isEmpty()) {
        result.problem = u"A(z) „%1” nem a program mentése (nincsenek benne a táblák adatai), így nem "
                         u"ellenőrizhető."_s.arg(QDir::toNativeSeparators(file));
        return result;
    }
    QStringList differing;
    for (auto it = counted.cbegin(); it != counted.cend(); ++it) {
        const QString table = plain(it.key());
        const TableDigest found = DigestTable(target, table);
        if (announced.contains(it.key())) {
            const TableDigest expected = announced.value(it.key());
            const bool same = found == expected;
            result.lines << (same ? u"%1: %2 sor, ellenőrzőösszeg egyezik"_s.arg(table).arg(found.rows)
                                  : u"%1: ELTÉR (%2 sor helyett %3, ellenőrzőösszeg %4)"_s.arg(table)
                                        .arg(expected.rows)
                                        .arg(found.rows)
                                        .arg(found.sum == expected.sum ? u"egyezik"_s : u"eltér"_s));
            if (!same) differing << table;
        } else {
            const bool same = found.rows == it.value();
            result.lines
                << (same ? u"%1: %2 sor (a régebbi mentésben nincs ellenőrzőösszeg)"_s.arg(table).arg(
                               found.rows)
                         : u"%1: ELTÉR (%2 sor helyett %3)"_s.arg(table).arg(it.value()).arg(found.rows));
            if (!same) differing << table;
        }
    }
    result.ok = differing.isEmpty();
    if (!result.ok) result.problem = u"A mentés ezekben a táblákban eltér: %1"_s.arg(differing.join(u", "_s));
    return result;
}

// The profile's TLS, so that the tool is refused rather than talking in clear text.
static QStringList serverDumpTlsArguments(const TlsSettings& tls) {
    QStringList args;
    if (!tls.enabled) return args;
    args << u"--ssl"_s;
    if (!tls.caFile.isEmpty()) args << u"--ssl-ca=%1"_s.arg(tls.caFile);
    if (tls.verify) args << u"--ssl-verify-server-cert"_s;
    return args;
}

QStringList ServerDumpArguments(const ConnectionParams& params, const QString& resultFile) {
    return QStringList{u"-c"_s,
                       u"-C"_s,
                       u"--force"_s,
                       u"--routines"_s,
                       u"--databases"_s,
                       params.database,
                       u"--port=%1"_s.arg(params.port),
                       u"--host=%1"_s.arg(params.host),
                       u"--user=%1"_s.arg(params.user),
                       u"--result-file=%1"_s.arg(resultFile)} +
           serverDumpTlsArguments(params.tls);
}

ServerDumpResult RunServerDump(const QString& toolPath, const ConnectionParams& params, const QString& file) {
    ServerDumpResult result;
    if (toolPath.trimmed().isEmpty()) {
        result.errorText = u"Adja meg a mentőprogram (mysqldump vagy mariadb-dump) helyét."_s;
        return result;
    }
    try {
        CheckPrivateTarget(file);
    } catch (const FileError& e) {
        result.errorText = e.message();
        return result;
    }
    const QString part = partName(file);
    RemoveLater remove{part};
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password reaches the tool through its own environment: not on the command line, which every
    // user of the machine can read, and not in a file.
    env.insert(u"MYSQL_PWD"_s, params.password);
    tool.setProcessEnvironment(env);
    tool.setProgram(toolPath);
    tool.setArguments(ServerDumpArguments(params, part));
    {
        // The tool keeps the mode of a file that is there: the owner's alone.
        QFile placeholder(part);
        if (!placeholder.open(QIODevice::WriteOnly) || !MakeOwnerOnly(placeholder)) {
            result.errorText = u"A(z) „%1” fájl nem hozható létre: %2"_s.arg(QDir::toNativeSeparators(file),
                                                                             placeholder.errorString());
            return result;
        }
    }
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.setStandardOutputFile(QProcess::nullDevice());
    Config();
    if (QFileInfo(ConfigDirectory()).isDir()) tool.setWorkingDirectory(ConfigDirectory());
    tool.start();
    if (!tool.waitForStarted(-1)) {
        result.errorText = u"A mentőprogram („%1”) nem indítható: %2"_s.arg(toolPath, tool.errorString());
        return result;
    }
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(&tool, &QProcess::finished, &loop, &QEventLoop::quit);
        if (tool.state() != QProcess::NotRunning) loop.exec();
    }
    tool.waitForFinished(-1);
    result.exitCode = tool.exitCode();
    const QString errors = QString::fromLocal8Bit(tool.readAllStandardError()).trimmed();
    if (tool.exitStatus() != QProcess::NormalExit) {
        result.errorText = u"A mentőprogram váratlanul leállt. %1"_s.arg(errors).trimmed();
        return result;
    }
    if (result.exitCode != 0) {
        result.errorText =
            errors.isEmpty() ? u"A mentőprogram %1 kóddal állt le."_s.arg(result.exitCode) : errors;
        return result;
    }
    if (!renameOver(part, file)) {
        result.errorText = u"A(z) „%1” fájl nem hozható létre."_s.arg(QDir::toNativeSeparators(file));
        return result;
    }
    remove.path.clear();
    result.ok = true;
    result.errorText = errors; // warnings of a run that succeeded
    return result;
}
