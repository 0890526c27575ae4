/*
 * Exercises the DICOM side in two layers. The first is plain functions: folding and encoding names
 * for a scanner's character set, person names, wildcards and date ranges, the reader of the
 * service's settings file, and the schema upgrade of the command-line tool. The second is the
 * Service fixture. Once per suite it builds a practice database with four examinations and a
 * limited account, then starts the real service process. DCMTK's echoscu, findscu, storescu,
 * dump2dcm, img2dcm and xml2dsr act as scanners against it, and the effects are checked in the
 * storage folder, the database and the command-line tool. The Service tests share one database and
 * one storage folder, so objects stored by one test are still there in the next.
 */
#include "core/Codec.h"
#include "core/Errors.h"
#include "data/SchemaSteps.h"
#include "db/QueryHelpers.h"
#include "dicom/DeviceData.h"
#include "dicom/DicomObjects.h"
#include "dicom/DicomSettings.h"
#include "dicom/DicomText.h"
#include "dicom/Worklist.h"
#include "support/TestDatabase.h"
#include "support/TestServer.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// exitCode stays -1 unless the program exited normally, so a crash or a kill never reads as
// success.
struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// The password reaches the child only through SONORIA_PASSWORD. The variable is removed when none
// is given, so a value from the test's own environment is never inherited. Closing stdin lets a
// tool that reads it see end of input instead of waiting. Output is read only after the process
// ends, within 60 seconds.
ToolRun RunTool(const QString& program, const QStringList& args, const QString& password = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (password.isEmpty())
        env.remove(u"SONORIA_PASSWORD"_s);
    else
        env.insert(u"SONORIA_PASSWORD"_s, password);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    ToolRun r;
    if (p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The ASSERT returns from this helper only, and the caller goes on. Permissions are set after the
// write, and only when some are given.
void WriteFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions rights = {}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (rights) f.setPermissions(rights);
}

// Returns a tag's bytes as stored in the file, before any character-set decoding, trimmed of
// padding, so tests compare the exact encoding a scanner receives. With inStep, item is replaced
// by the first item of the Scheduled Procedure Step Sequence, where the modality sits. Each marker
// string names its own failure: unreadable file, missing step, or absent tag.
QByteArray RawText(const QString& file, const DcmTagKey& tag, bool inStep = false) {
    DcmFileFormat f;
    if (f.loadFile(QFile::encodeName(file).constData()).bad()) return "<unreadable>";
    DcmItem* item = f.getDataset();
    if (inStep && item->findAndGetSequenceItem(DCM_ScheduledProcedureStepSequence, item, 0).bad())
        return "<no step>";
    OFString value;
    if (item->findAndGetOFStringArray(tag, value).bad()) return "<absent>";
    return QByteArray(value.c_str(), static_cast<qsizetype>(value.length())).trimmed();
}

// ---- engines ----

TEST(DicomText, LatinOneScannersGetEveryLatinTwoLetterAsALetter) {
    // Letters only Latin-2 has become their Latin-1 relative (ő to ö, ű to ü). Letters that
    // neither set has lose their mark (Ł to L, Č to C).
    const struct {
        const char16_t *in, *out;
    } cases[] = {
        {u"Kőrösi Űrsula", u"Körösi Ürsula"},
        {u"ŐRSÉG űrhajó", u"ÖRSÉG ürhajó"},
        {u"Łukasz Čapek", u"Lukasz Capek"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldForLatin1(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
    // No letter of the database's character set is lost or becomes "?".
    for (int byte = 0xA0; byte <= 0xFF; ++byte) {
        // Every byte from 0xA0 to 0xFF is decoded as Latin-2. Each letter must fold to exactly one
        // letter below U+0100, and encoding it for a Latin-1 scanner must give the same as folding
        // it.
        const QString letter = Codec::latin2().decode(QByteArray(1, static_cast<char>(byte)));
        if (!letter.at(0).isLetter() || letter.at(0).category() == QChar::Letter_Modifier) continue; // ˇ
        const QString folded = FoldForLatin1(letter);
        EXPECT_EQ(folded.size(), 1) << byte;
        EXPECT_TRUE(folded.at(0).isLetter() && folded.at(0).unicode() < 0x100) << byte;
        EXPECT_EQ(QString::fromLatin1(EncodeDicomText(letter, DicomCharset::Latin1)), folded) << byte;
    }
    // Latin-2 gives one byte per letter, six bytes for "Kőrösi". UTF-8 is the plain UTF-8 form.
    EXPECT_EQ(EncodeDicomText(u"Kőrösi"_s, DicomCharset::Latin2), QByteArray("K\xf5r\xf6si"));
    EXPECT_EQ(EncodeDicomText(u"Kőrösi"_s, DicomCharset::Utf8), u"Kőrösi"_s.toUtf8());
}

TEST(DicomText, NamesDatesAndWildcards) {
    // The first word becomes the family name before the caret, and the double space between given
    // names is cut to one. Going back, only the family and given parts are kept, so the empty
    // middle, the prefix "Dr." and the empty suffix are dropped.
    EXPECT_EQ(PersonNameFromPatient(u" Kiss  Anna Mária "_s), u"Kiss^Anna Mária"_s);
    EXPECT_EQ(PatientFromPersonName(u"Kiss^Anna^^Dr.^"_s), u"Kiss Anna"_s);
    // Matching ignores case (kő* finds Kőrösi). ? stands for one letter, and * for any run, across
    // carets too. ö does not match ő, and . is a plain character. The pattern must cover the whole
    // value, so "Nagy" alone misses "Nagy^Ödön".
    const struct {
        const char16_t *pattern, *text;
        bool match;
    } cases[] = {
        {u"kő*", u"Kőrösi^Űrsula", true},   {u"K?rösi*", u"Kőrösi^Űrsula", true},
        {u"Kö*", u"Kőrösi^Űrsula", false},  {u"*^Űrs*", u"Kőrösi^Űrsula", true},
        {u"K.r*", u"Kőrösi^Űrsula", false}, {u"Nagy", u"Nagy^Ödön", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DicomWildcardMatch(QString::fromUtf16(c.pattern), QString::fromUtf16(c.text)), c.match)
            << QString::fromUtf16(c.pattern).toStdString();
    QDate from, to;
    EXPECT_TRUE(ParseDicomDateRange(u"20260101-20260131"_s, &from, &to));
    EXPECT_EQ(from, QDate(2026, 1, 1));
    EXPECT_EQ(to, QDate(2026, 1, 31));
    // An open start is accepted and sets only the end. A dashed date, a lone dash and month 13 are
    // refused.
    EXPECT_TRUE(ParseDicomDateRange(u"-20260131"_s, &from, &to));
    EXPECT_EQ(to, QDate(2026, 1, 31));
    for (const QString& bad : {u"2026-01-01"_s, u"-"_s, u"20261332"_s})
        EXPECT_FALSE(ParseDicomDateRange(bad, &from, &to)) << bad.toStdString();
}

// Each test gets its own folder. write puts dicom.ini at the same path every time, so each call
// replaces what the previous one wrote.
class Settings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString write(const QByteArray& text) {
        const QString path = dir.filePath(u"dicom.ini"_s);
        WriteFile(path, text);
        return path;
    }
    QString passwordFile(QFileDevice::Permissions rights) {
        const QString path = dir.filePath(u"jelszo"_s);
        WriteFile(path, "titok\n", rights);
        return path;
    }
};

TEST_F(Settings, AFileOfThreeScannersReadsAndEveryMistakeIsNamed) {
    // The path of an owner-only password file, as bytes to splice into the settings text.
    const QByteArray ownerOnly = passwordFile(QFileDevice::ReadOwner | QFileDevice::WriteOwner).toUtf8();
    // CRLF line ends and a header spelled "Scanner:" with a capital letter are part of the good
    // text, so both are accepted.
    const QByteArray good =
        "[dicom]\r\naet=SONORIA\r\nport=11112\r\nstorage=/tmp/x\r\ndays=3\r\n"
        "[database]\r\nhost=db\r\nuser=sonoria_dicom\r\ndatabase=sonoria\r\npassword-file=" +
        ownerOnly +
        "\r\n[scanner:terem1]\r\naet=ECHO1\r\nhost=127.0.0.1\r\ncharset=ISO_IR 101\r\n"
        "[Scanner:terem2]\r\naet=ECHO2\r\nhost=localhost\r\ncharset=ISO_IR 100\r\n";
    // With the variable unset, the password must come from the file, which reads as "titok"
    // without its newline.
    qunsetenv("SONORIA_PASSWORD");
    const DicomSettings s = DicomSettings::read(write(good));
    EXPECT_EQ(s.days, 3);
    EXPECT_EQ(s.database.password, u"titok"_s);
    ASSERT_EQ(s.scanners.size(), 2);
    // The second scanner is terem2, and its ISO_IR 100 reads as Latin-1.
    EXPECT_EQ(s.scanners[1].charset, DicomCharset::Latin1);
    // A scanner is found only when both its AE title and its host match. The right title from
    // another host gives null.
    EXPECT_NE(s.scanner(u"ECHO1"_s, u"127.0.0.1"_s), nullptr);
    EXPECT_EQ(s.scanner(u"ECHO1"_s, u"10.0.0.9"_s), nullptr); // the right title from elsewhere
    EXPECT_EQ(s.scanner(u"ECHO9"_s, u"127.0.0.1"_s), nullptr);

    // Each mistake replaces one piece of the good text and expects a SonoriaError naming it. The
    // pieces are an unsupported charset, a missing storage, port 70000, a password written in the
    // file, two scanners sharing ECHO1, a 25-character title against a limit of 16, and a host
    // under the reserved .invalid domain, which never resolves.
    const struct {
        QByteArray from, to;
        const char* message;
    } mistakes[] = {
        {"charset=ISO_IR 101", "charset=ISO_IR 6", "ISO_IR 101, ISO_IR 192 vagy ISO_IR 100"},
        {"storage=/tmp/x\r\n", "", "hiányzik a [dicom] storage="},
        {"port=11112", "port=70000", "port= értéke 1 és 65535"},
        {"user=sonoria_dicom", "user=sonoria_dicom\r\npassword=titok", "jelszó nem állhat a beállítófájlban"},
        {"aet=ECHO2", "aet=ECHO1", "két készüléknél"},
        {"aet=SONORIA", "aet=SONORIA_AZ_ORVOSI_RENDELO", "legfeljebb 16"},
        {"host=localhost", "host=nincs-ilyen-gep.invalid", "nem található"},
    };
    // Every replaced piece occurs once in the good text, so each variant holds exactly one
    // mistake.
    for (const auto& m : mistakes) {
        QByteArray text = good;
        text.replace(m.from, m.to);
        try {
            DicomSettings::read(write(text));
            ADD_FAILURE() << m.message;
        } catch (const SonoriaError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(m.message))) << e.message().toStdString();
        }
    }
    // A password file that others may read is refused.
    QFile::setPermissions(QString::fromUtf8(ownerOnly), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // The good text is unchanged. Only the password file's rights were widened to group and other
    // read, so the refusal comes from the file's permissions.
    try {
        DicomSettings::read(write(good));
        ADD_FAILURE() << "a password file readable by all was taken";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.message().contains(u"chmod 600"_s)) << e.message().toStdString();
    }
}

// The first run of upgrade-database applies the steps and names dicom-1. The second finds nothing
// to do and says so. The version table must still hold exactly one row with its old value, since a
// second row would show up in GROUP_CONCAT after a comma.
TEST(SchemaSteps, UpgradeAddsTheTablesOnceAndLeavesTheVersionRow) {
    TestDatabase tdb(u"lepes"_s);
    const ConnectionParams p = tdb.params();
    const QStringList connect = {u"--host"_s, p.host, u"--port"_s,     QString::number(p.port),
                                 u"--user"_s, p.user, u"--database"_s, tdb.name()};
    // The password travels through the environment, and only the connection options go on the
    // command line.
    ToolRun r =
        RunTool(QStringLiteral(SONORIA_CLI), QStringList{u"upgrade-database"_s} + connect, p.password);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"Alkalmazva: dicom-1"_s)) << r.out.toStdString();
    r = RunTool(QStringLiteral(SONORIA_CLI), QStringList{u"upgrade-database"_s} + connect, p.password);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(u"naprakész"_s)) << r.out.toStdString();
    EXPECT_EQ(AppliedSchemaSteps(tdb.db()),
              (QStringList{u"dicom-1"_s, u"naplo-1"_s, u"dicom-2"_s, u"munkalap-uj-1"_s, u"naplo-2"_s}));
    EXPECT_EQ(SelectText(tdb.db(), u"SELECT GROUP_CONCAT(verzio) FROM verzio;"_s, {}), u"17.0.0.21"_s);
    EXPECT_GT(SelectInt(tdb.db(), u"SELECT COUNT(*) FROM dicom_mezo WHERE mlaptipus = 4;"_s, 0), 13);
}

// ---- the service, with DCMTK's tools as the scanners ----

struct Exam {
    // key is the munkalap row, patient is the ugyfel row, and accession is built by
    // AccessionNumber from the row's ev and sorszam.
    qint64 key = 0, patient = 0;
    QString accession;
};

// A practice database with four patients, the service in front of it on a port of its own, logged in
// as an account that may only read the examinations and write the scanner's tables.
class Service : public ::testing::Test {
protected:
    // Suite-wide state, created in SetUpTestSuite. TearDownTestSuite stops the service first, then
    // drops the database, and only then the temporary folder.
    static inline std::unique_ptr<TestDatabase> tdb;
    static inline std::unique_ptr<QTemporaryDir> dir;
    static inline std::unique_ptr<QProcess> service;
    static inline unsigned port = 0;
    static inline Exam neck, leg, closed, yesterday;
    static inline QString account;

    static QString storage() { return dir->filePath(u"tar"_s); }

    // Adds a patient, then opens an examination of the given type through sp_ujmunkalap. The new
    // examination's key is taken as MAX(munkalap), which holds only while nothing else inserts
    // meanwhile.
    static Exam makeExam(const QString& name, const QString& birth, int type) {
        Connection& db = tdb->db();
        db.exec(u"INSERT INTO ugyfel (ugyfel_nev, szuldatum) VALUES ('%1', '%2');"_s.arg(name, birth));
        const qint64 patient = db.lastInsertId();
        db.exec(u"CALL sp_ujmunkalap(%1, %2);"_s.arg(patient).arg(type));
        Exam e;
        e.patient = patient;
        e.key = SelectInt(db, u"SELECT MAX(munkalap) FROM munkalap;"_s, 0);
        const ResultSet r = db.query(u"SELECT ev, sorszam FROM munkalap WHERE munkalap = %1;"_s.arg(e.key));
        e.accession = AccessionNumber(r.value(0, 0).toInt(), r.value(0, 1).toInt());
        return e;
    }

    // Four examinations are made. closed gets statusz 3 and yesterday is moved back one day, and
    // the worklist test expects neither among today's answers.
    static void SetUpTestSuite() {
        tdb = std::make_unique<TestDatabase>(u"dicom"_s);
        dir = std::make_unique<QTemporaryDir>();
        ApplySchemaSteps(tdb->db());
        neck = makeExam(u"Kőrösi Űrsula"_s, u"1970.05.12"_s, 3);
        leg = makeExam(u"Nagy Ödön"_s, {}, 4);
        closed = makeExam(u"Zárt Zoltán"_s, {}, 2);
        yesterday = makeExam(u"Tegnapi Tamás"_s, {}, 3);
        tdb->db().exec(u"UPDATE munkalap SET statusz = 3 WHERE munkalap = %1;"_s.arg(closed.key));
        tdb->db().exec(u"UPDATE munkalap SET datum = CURDATE() - INTERVAL 1 DAY WHERE munkalap = %1;"_s.arg(
            yesterday.key));

        // The process id in the account name keeps two test runs on the same server apart.
        account = u"dicom_t%1"_s.arg(QCoreApplication::applicationPid());
        Connection& db = tdb->db();
        const QString who = u"'%1'@'127.0.0.1'"_s.arg(account), on = tdb->name();
        db.exec(u"DROP USER IF EXISTS %1;"_s.arg(who));
        db.exec(u"CREATE USER %1 IDENTIFIED BY 'szkenner-jelszo';"_s.arg(who));
        // The account may only read the examination, patient and code tables, and may read and
        // insert in the three scanner tables.
        for (const QString& table : {u"munkalap"_s, u"ugyfel"_s, u"dicom_kod"_s, u"dicom_mezo"_s})
            db.exec(u"GRANT SELECT ON %1.%2 TO %3;"_s.arg(on, table, who));
        for (const QString& table : {u"dicom_vizsgalat"_s, u"dicom_objektum"_s, u"dicom_meres"_s})
            db.exec(u"GRANT SELECT, INSERT ON %1.%2 TO %3;"_s.arg(on, table, who));

        const QString password = dir->filePath(u"jelszo"_s);
        // The password file is owner-only, because the settings reader refuses one that others can
        // read.
        WriteFile(password, "szkenner-jelszo\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        port = FreeLoopbackPort();
        const ConnectionParams p = tdb->params();
        const QString config = dir->filePath(u"dicom.ini"_s);
        WriteFile(config, u"[dicom]\naet=SONORIA\nport=%1\nstorage=%2\ndays=1\n"
                          u"[database]\nhost=127.0.0.1\nport=%3\nuser=%4\ndatabase=%5\npassword-file=%6\n"
                          u"[scanner:latin2]\naet=UH_LATIN2\nhost=127.0.0.1\ncharset=ISO_IR 101\n"
                          u"[scanner:utf8]\naet=UH_UTF8\nhost=127.0.0.1\ncharset=ISO_IR 192\n"
                          u"[scanner:latin1]\naet=UH_LATIN1\nhost=127.0.0.1\ncharset=ISO_IR 100\n"_s.arg(port)
                              .arg(storage())
                              .arg(p.port)
                              .arg(account, tdb->name(), password)
                              .toUtf8());
        // Without SONORIA_PASSWORD in its environment, the service can only log in with the
        // password file. Its stderr goes to the test's.
        service = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"SONORIA_PASSWORD"_s);
        service->setProcessEnvironment(env);
        service->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service->start(QStringLiteral(SONORIA_DICOM), {u"--config"_s, config});
        ASSERT_TRUE(service->waitForStarted());
        // Up to 100 echo tries, 100 ms apart (about ten seconds). The first answer ends the setup.
        for (int i = 0; i < 100; ++i) {
            if (echo(u"UH_UTF8"_s) == 0) return;
            QThread::msleep(100);
        }
        FAIL() << "the service does not answer";
    }

    // Dropping the account is wrapped so a database that already failed does not stop the folder
    // and the database from being released.
    static void TearDownTestSuite() {
        if (service) {
            service->terminate();
            service->waitForFinished(10000);
            service.reset();
        }
        try {
            tdb->db().exec(u"DROP USER IF EXISTS '%1'@'127.0.0.1';"_s.arg(account));
        } catch (...) {
        }
        tdb.reset();
        dir.reset();
    }

    // echoscu exits with 0 only when the service accepts the AE title and answers the echo.
    static int echo(const QString& aet) {
        return RunTool(u"echoscu"_s,
                       {u"-aet"_s, aet, u"-aec"_s, u"SONORIA"_s, u"127.0.0.1"_s, QString::number(port)})
            .exitCode;
    }

    // The worklist as the scanner aet gets it: one file per answer.
    static QStringList find(const QString& aet, const QByteArray& keys, const QString& name) {
        // Each name has its own answer folder, emptied first, so answers from an earlier query are
        // not counted.
        const QString folder = dir->filePath(u"valasz-"_s + name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString dump = folder + u"/q.txt"_s, query = folder + u"/q.dcm"_s;
        // The keys given replace the empty ones of the same tag.
        QList<QByteArray> lines =
            QByteArray("(0008,0005) CS [ISO_IR 192]\n(0008,0050) SH []\n(0010,0010) PN []\n"
                       "(0010,0020) LO []\n(0010,0030) DA []\n(0020,000d) UI []\n"
                       "(0032,1060) LO []\n(0040,0100) SQ\n(fffe,e000) -\n(0008,0060) CS [US]\n"
                       "(0040,0001) AE []\n(0040,0002) DA []\n(fffe,e00d) -\n(fffe,e0dd) -")
                .split('\n');
        // A key replaces the template line whose first 11 characters, the "(gggg,eeee)" tag, are
        // the same. For example "(0010,0010) PN [Nagy*]" takes the place of the empty patient
        // name. A key whose tag the template lacks is dropped.
        for (const QByteArray& key : keys.split('\n'))
            for (QByteArray& line : lines)
                if (!key.isEmpty() && line.startsWith(key.left(11))) line = key;
        WriteFile(dump, lines.join('\n') + '\n');
        EXPECT_EQ(RunTool(u"dump2dcm"_s, {dump, query}).exitCode, 0);
        // -W asks the worklist, and -X with -od writes each answer to its own rsp*.dcm file.
        // Listing by name keeps the order in which they were written.
        const ToolRun r =
            RunTool(u"findscu"_s, {u"-W"_s, u"-X"_s, u"-od"_s, folder, u"-aet"_s, aet, u"-aec"_s,
                                   u"SONORIA"_s, u"127.0.0.1"_s, QString::number(port), query});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList files;
        for (const QString& f : QDir(folder).entryList({u"rsp*.dcm"_s}, QDir::Files, QDir::Name))
            files << folder + u'/' + f;
        return files;
    }

    // All files go in one association, in the order given.
    static ToolRun store(const QString& aet, const QStringList& files) {
        return RunTool(u"storescu"_s, QStringList{u"-aet"_s, aet, u"-aec"_s, u"SONORIA"_s, u"127.0.0.1"_s,
                                                  QString::number(port)} +
                                          files);
    }

    // A 64×48 solid-colour picture. Its SOP instance UID is the study UID plus ".1", which is what
    // the stored file's name is built from later. PatientName is empty unless given.
    static QString image(const QString& name, const QString& accession, const QString& study,
                         const QString& patient = {}) {
        const QString bmp = dir->filePath(name + u".bmp"_s), dcm = dir->filePath(name + u".dcm"_s);
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(QColor(200, 40, 40));
        picture.save(bmp, "BMP");
        const ToolRun r =
            RunTool(u"img2dcm"_s,
                    {u"-i"_s, u"BMP"_s, bmp, dcm, u"-k"_s, u"AccessionNumber="_s + accession, u"-k"_s,
                     u"StudyInstanceUID="_s + study, u"-k"_s, u"SOPInstanceUID="_s + study + u".1"_s, u"-k"_s,
                     u"SpecificCharacterSet=ISO_IR 192"_s, u"-k"_s, u"PatientName="_s + patient});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return dcm;
    }

    static QString report(const QString& name, const QString& accession, const QString& study) {
        // The fixture's placeholders are replaced by the patient id, the accession and the study
        // UID before xml2dsr turns the XML into a structured report.
        QFile fixture(SourcePath(u"tests/dicom/fixtures/nyaki-erek.xml"_s));
        EXPECT_TRUE(fixture.open(QIODevice::ReadOnly));
        QByteArray xml = fixture.readAll();
        xml.replace("@PATIENT@", "00001")
            .replace("@ACCESSION@", accession.toUtf8())
            .replace("@STUDY@", study.toUtf8());
        const QString source = dir->filePath(name + u".xml"_s), dcm = dir->filePath(name + u".dcm"_s);
        WriteFile(source, xml);
        const ToolRun r = RunTool(u"xml2dsr"_s, {source, dcm});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return dcm;
    }

    // The connection options follow the command's own arguments, and the password goes through the
    // environment.
    static ToolRun cli(const QStringList& args) {
        const ConnectionParams p = tdb->params();
        return RunTool(QStringLiteral(SONORIA_CLI),
                       args + QStringList{u"--host"_s, p.host, u"--port"_s, QString::number(p.port),
                                          u"--user"_s, p.user, u"--database"_s, tdb->name()},
                       p.password);
    }

    // -1 when the query gives no value.
    static int count(const QString& sql) { return SelectInt(tdb->db(), sql, -1); }
};

// Every scanner sends the same UTF-8 name pattern. Each answer must name the scanner's own charset
// and carry the name bytes in that encoding. The birth date comes from "1970.05.12" as 19700512.
TEST_F(Service, TheWorklistSpellsHungarianNamesInEachScannersCharacterSet) {
    const struct {
        const char16_t* aet;
        const char* charset;
        QByteArray name;
    } scanners[] = {
        {u"UH_LATIN2", "ISO_IR 101", QByteArray("K\xf5r\xf6si^\xdbrsula")},
        {u"UH_UTF8", "ISO_IR 192", u"Kőrösi^Űrsula"_s.toUtf8()},
        {u"UH_LATIN1", "ISO_IR 100", QByteArray("K\xf6r\xf6si^\xdcrsula")},
    };
    // The first answer's study UID is kept. Every later scanner must get the same one, and so must
    // the dicom_vizsgalat row of the examination.
    QString studyUid;
    for (const auto& s : scanners) {
        const QStringList answers =
            find(QString::fromUtf16(s.aet), "(0010,0010) PN [K\xc5\x91*]\n", u"nev"_s);
        ASSERT_EQ(answers.size(), 1) << QString::fromUtf16(s.aet).toStdString();
        EXPECT_EQ(RawText(answers[0], DCM_SpecificCharacterSet), QByteArray(s.charset));
        EXPECT_EQ(RawText(answers[0], DCM_PatientName), s.name);
        EXPECT_EQ(RawText(answers[0], DCM_AccessionNumber), neck.accession.toLatin1());
        EXPECT_EQ(RawText(answers[0], DCM_PatientBirthDate), QByteArray("19700512"));
        EXPECT_EQ(RawText(answers[0], DCM_Modality, true), QByteArray("US"));
        // The study instance UID is made once and every answer carries it.
        const QString uid = QString::fromLatin1(RawText(answers[0], DCM_StudyInstanceUID));
        if (studyUid.isEmpty()) studyUid = uid;
        EXPECT_EQ(uid, studyUid);
    }
    EXPECT_EQ(SelectText(tdb->db(),
                         u"SELECT study_uid FROM dicom_vizsgalat WHERE munkalap = %1;"_s.arg(neck.key), {}),
              studyUid);
    // A Latin-1 scanner that can only type "ö" still finds the patient.
    EXPECT_EQ(find(u"UH_LATIN1"_s, "(0010,0010) PN [K\xc3\xb6r\xc3\xb6si*]\n", u"latin1"_s).size(), 1);
}

// With no keys, every today's open examination answers: closed and yesterday are left out.
TEST_F(Service, TheWorklistHoldsTodaysOpenExaminationsMatchingTheKeys) {
    // Today's open ones only: not the closed one, not yesterday's.
    QStringList names;
    for (const QString& f : find(u"UH_UTF8"_s, {}, u"mind"_s))
        names << QString::fromUtf8(RawText(f, DCM_PatientName));
    EXPECT_EQ(names, (QStringList{u"Kőrösi^Űrsula"_s, u"Nagy^Ödön"_s}));
    // Without a date key only today counts, so yesterday's patient id finds nothing, while
    // yesterday's date given as a key finds that examination. The given-name pattern *^Ö* finds
    // only Nagy^Ödön.
    const struct {
        QByteArray keys;
        int answers;
    } cases[] = {
        {"(0010,0020) LO [" + QByteArray::number(leg.patient) + "]\n", 1},
        {"(0010,0020) LO [" + QByteArray::number(yesterday.patient) + "]\n", 0}, // examined yesterday
        {"(0040,0002) DA [" + QDate::currentDate().addDays(-1).toString(u"yyyyMMdd"_s).toLatin1() + "]\n", 1},
        {"(0008,0060) CS [CT]\n", 0},
        {"(0008,0050) SH [" + leg.accession.toLatin1() + "]\n", 1},
        {"(0010,0010) PN [*^Ö*]\n", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find(u"UH_UTF8"_s, c.keys, u"kulcs"_s).size(), c.answers) << c.keys.toStdString();
}

TEST_F(Service, AnUnknownScannerIsRefused) {
    // An AE title not in the settings is refused, and a known one is accepted.
    EXPECT_NE(echo(u"IDEGEN"_s), 0);
    EXPECT_EQ(echo(u"UH_LATIN2"_s), 0);
}

TEST_F(Service, ObjectsAreStoredOnceLinkedAndTheirVelocitiesGoToTheirOwnSide) {
    const QString study = u"1.2.826.0.1.3680043.9.7777.1"_s;
    const QString picture = image(u"kep"_s, neck.accession, study);
    const QString sr = report(u"jelentes"_s, neck.accession, study + u".5"_s);
    // The stray object's accession matches no examination, so it is stored without a link.
    const QString stray = image(u"idegen"_s, u"1999/99999"_s, u"1.2.826.0.1.3680043.9.7777.2"_s);
    ToolRun r = store(u"UH_UTF8"_s, {picture, sr, stray});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Sent again, the picture must not give a second file or a second row; the counts below check
    // that.
    r = store(u"UH_UTF8"_s, {picture}); // sent again
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // A study UID that would make a path outside the storage folder is refused, and nothing is written.
    const QString bad = image(u"rossz"_s, neck.accession, u"../../kint"_s);
    // Only the effects are checked, so storescu's own result is not looked at.
    store(u"UH_UTF8"_s, {bad});
    EXPECT_FALSE(QFileInfo::exists(dir->filePath(u"kint"_s)));
    EXPECT_FALSE(QFileInfo::exists(storage() + u"/../../kint"_s));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM dicom_objektum WHERE study_uid LIKE '%kint%';"_s), 0);

    // Stored layout: storage/study UID/SOP UID.dcm. The file must not be readable by group or
    // others.
    const QString file = storage() + u'/' + study + u'/' + study + u".1.dcm"_s;
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // Hidden files are counted too, so one file means the second send left no extra or temporary
    // copy.
    EXPECT_EQ(QDir(storage() + u'/' + study).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // The picture and the report belong to the neck examination, and the stray one is the single
    // unlinked row.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM dicom_objektum WHERE munkalap = %1;"_s.arg(neck.key)), 2);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM dicom_objektum WHERE munkalap IS NULL;"_s), 1);

    r = cli({u"dicom"_s, u"show"_s, QString::number(neck.key)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each measurement line gives side, vessel, measure, value with a decimal comma, unit, and the
    // box it belongs to, or "-" when it has none, as with the right EDV.
    for (const char* line : {"mérés\tbal\tACI\tPSV\t85,3\tcm/s\tm01", "mérés\tbal\tACE\tPSV\t0,62\tm/s\tm02",
                             "mérés\tjobb\tACI\tPSV\t90\tcm/s\tm04", "mérés\tjobb\tACI\tEDV\t30\tcm/s\t-",
                             "mérés\tjobb\tAV\tPSV\t42\tcm/s\tm07"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line << "\n" << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"objektum\t%1.1\tképernyőkép\t%2/%2.1.dcm"_s.arg(study, study)))
        << r.out.toStdString();

    // "Átvesz": empty boxes are filled, a box the user filled differently is left and reported.
    tdb->db().exec(
        u"UPDATE munkalap SET m04 = '88 cm/s', m05 = '60 cm/s' WHERE munkalap = %1;"_s.arg(neck.key));
    // m04 held 88 cm/s against the device's 90, so it is kept and reported. m05 was filled by the
    // user and stays 60. The empty boxes get the device's values in each box's unit: 0,62 m/s in
    // m02 becomes 62 cm/s.
    r = cli({u"dicom"_s, u"accept"_s, QString::number(neck.key)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"eltérés\tm04\ta vizsgálatban: 88 cm/s\ta készüléktől: 90 cm/s"_s))
        << r.out.toStdString();
    EXPECT_EQ(
        SelectText(
            tdb->db(),
            u"SELECT CONCAT_WS('|', m01, m02, m03, m04, m05, m06, m07) FROM munkalap WHERE munkalap = %1;"_s
                .arg(neck.key),
            {}),
        u"85,3 cm/s|62 cm/s|70 cm/s|88 cm/s|60 cm/s|75 cm/s|42 cm/s"_s);

    // The stray object waits until a user attaches it.
    r = cli({u"dicom"_s, u"unmatched"_s});
    // The stray object's SOP UID is listed, and once attached to leg no unlinked row is left.
    EXPECT_TRUE(r.out.contains(u"1.2.826.0.1.3680043.9.7777.2.1"_s)) << r.out.toStdString();
    EXPECT_EQ(cli({u"dicom"_s, u"attach"_s, u"1.2.826.0.1.3680043.9.7777.2.1"_s, QString::number(leg.key)})
                  .exitCode,
              0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM dicom_objektum WHERE munkalap IS NULL;"_s), 0);

    // Key images: a printable copy stays in the database; a report is no picture.
    r = cli({u"dicom"_s, u"key"_s, QString::number(neck.key), study + u".1"_s, u"--storage"_s, storage()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // HEX brings the stored PNG back byte for byte. It must be the 64×48 picture with its fill
    // colour.
    const QByteArray png = QByteArray::fromHex(
        SelectText(tdb->db(), u"SELECT HEX(nyomtathato) FROM dicom_objektum WHERE kulcskep = 1;"_s, {})
            .toLatin1());
    const QImage copy = QImage::fromData(png, "PNG");
    EXPECT_EQ(copy.size(), QSize(64, 48));
    EXPECT_EQ(copy.pixelColor(10, 10), QColor(200, 40, 40));
    // Any workstation prints it from the database: the PDF of the sheet ends with the key image's page.
    const QString pdf = dir->filePath(u"lelet.pdf"_s);
    // No storage folder is given, so the key image in the PDF comes from the copy in the database.
    r = cli({u"pdf"_s, u"findings"_s, QString::number(neck.key), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const ToolRun text = RunTool(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    EXPECT_TRUE(text.out.contains(u"Kulcsképek"_s)) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(u"Kőrösi Űrsula – vizsgálat: "_s + neck.accession))
        << text.out.toStdString();
    // The report's object is refused as a key image: exit code 1 and an error. The one key image
    // stays the only one.
    r = cli({u"dicom"_s, u"key"_s, QString::number(neck.key), study + u".5.3"_s, u"--storage"_s, storage()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"nem a(z)"_s)) << r.err.toStdString();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM dicom_objektum WHERE kulcskep IS NOT NULL;"_s), 1);
}

// Objects that waited for the database: one whose file went missing keeps its mark and is named, the
// others are recorded all the same.
TEST_F(Service, AWaitingObjectThatCannotBeReadDoesNotHoldUpTheOthers) {
    // RegisterPendingObjects is called directly on a store of its own. One marked object has its
    // file in place, and the other's file does not exist.
    const QString root = dir->filePath(u"varo"_s);
    ObjectStore store(root);
    const QString study = u"1.2.826.0.1.3680043.9.7777.4"_s;
    // Ñ is not in Latin-2 and Ł is, so the recorded name is Nuno^Łucja.
    const QString picture = image(u"varo"_s, leg.accession, study, u"Ñuño^Łucja"_s);
    QDir().mkpath(root + u'/' + study);
    ASSERT_TRUE(QFile::copy(picture, root + u'/' + study + u'/' + study + u".1.dcm"_s));
    store.markPending(u"1.2.3/1.2.3.4.dcm"_s); // its file is gone
    store.markPending(study + u'/' + study + u".1.dcm"_s);
    try {
        RegisterPendingObjects(tdb->db(), store, DicomCharset::Utf8);
        ADD_FAILURE() << "the missing file was not reported";
    } catch (const FileError& e) {
        // The error names the missing file, yet the readable object is still recorded and
        // unmarked. Only the missing one stays pending.
        EXPECT_TRUE(e.message().contains(u"1.2.3.4.dcm"_s)) << e.message().toStdString();
    }
    EXPECT_EQ(store.pending(), QStringList{u"1.2.3/1.2.3.4.dcm"_s});
    EXPECT_EQ(count(u"SELECT munkalap FROM dicom_objektum WHERE sop_uid = '%1.1';"_s.arg(study)), leg.key);
    // The scanner's copy of the name keeps a letter the database lacks as its base letter.
    EXPECT_EQ(SelectText(tdb->db(),
                         u"SELECT beteg_nev FROM dicom_objektum WHERE sop_uid = '%1.1';"_s.arg(study), {}),
              u"Nuno^Łucja"_s);
}

// The database goes away between the service and the server (a proxy that is stopped): the object is
// still stored and acknowledged, and recorded once the database is back.
TEST_F(Service, ObjectsLandWhileTheDatabaseIsAwayAndAreLinkedWhenItReturns) {
    const unsigned proxyPort = FreeLoopbackPort();
    const ConnectionParams p = tdb->params();
    // socat forwards a free port to the database server. reuseaddr lets a restart bind the same
    // port again, and the 300 ms pause gives it time to listen.
    const auto startProxy = [&] {
        auto proxy = std::make_unique<QProcess>();
        proxy->start(u"socat"_s, {u"TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr"_s.arg(proxyPort),
                                  u"TCP:127.0.0.1:%1"_s.arg(p.port)});
        EXPECT_TRUE(proxy->waitForStarted());
        QThread::msleep(300);
        return proxy;
    };
    auto proxy = startProxy();
    const QString config = dir->filePath(u"tavoli.ini"_s);
    const QString storageAway = dir->filePath(u"tar2"_s);
    // A second service with its own port, storage and settings, reaching the database only through
    // the proxy.
    const unsigned awayPort = FreeLoopbackPort();
    WriteFile(
        config,
        u"[dicom]\naet=SONORIA\nport=%1\nstorage=%2\n[database]\nhost=127.0.0.1\nport=%3\nuser=%4\n"
        u"database=%5\npassword-file=%6\n[scanner:a]\naet=UH_UTF8\nhost=127.0.0.1\ncharset=ISO_IR 192\n"_s
            .arg(awayPort)
            .arg(storageAway)
            .arg(proxyPort)
            .arg(account, tdb->name(), dir->filePath(u"jelszo"_s))
            .toUtf8());
    QProcess away;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"SONORIA_PASSWORD"_s);
    away.setProcessEnvironment(env);
    away.start(QStringLiteral(SONORIA_DICOM), {u"--config"_s, config});
    ASSERT_TRUE(away.waitForStarted());
    const QStringList target = {u"-aet"_s,    u"UH_UTF8"_s,   u"-aec"_s,
                                u"SONORIA"_s, u"127.0.0.1"_s, QString::number(awayPort)};
    // Waits up to about ten seconds for the new service to answer an echo.
    for (int i = 0; i < 100 && RunTool(u"echoscu"_s, target).exitCode != 0; ++i)
        QThread::msleep(100);

    // With the proxy gone, the store must still succeed and the file must be on disk, but no row
    // exists yet.
    proxy->kill(); // the connection between the service and the database breaks
    proxy->waitForFinished();
    const QString study = u"1.2.826.0.1.3680043.9.7777.3"_s;
    const ToolRun r = RunTool(u"storescu"_s, target + QStringList{image(u"tavol"_s, leg.accession, study)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(storageAway + u'/' + study + u'/' + study + u".1.dcm"_s));
    const QString recorded =
        u"SELECT COUNT(*) FROM dicom_objektum WHERE sop_uid = '%1.1' AND munkalap = %2;"_s.arg(study).arg(
            leg.key);
    EXPECT_EQ(count(recorded), 0);

    // After the proxy is back, the row is polled for up to about 15 seconds.
    proxy = startProxy(); // back
    for (int i = 0; i < 150 && count(recorded) == 0; ++i)
        QThread::msleep(100);
    EXPECT_EQ(count(recorded), 1);
    away.terminate();
    away.waitForFinished(10000);
    proxy->kill();
    proxy->waitForFinished();
}

// The service dies after telling the scanner an object is stored and before recording it (a test hook):
// the file is there, no record and no waiting mark; the next start finds it in the storage folder.
TEST_F(Service, AnObjectStoredButNotRecordedWhenTheServiceDiesIsRecordedAtTheNextStart) {
    // A third service with its own port and storage, started twice: once with the halt hook and
    // once without.
    const QString folder = dir->filePath(u"tar3"_s), config = dir->filePath(u"halt.ini"_s);
    const unsigned ownPort = FreeLoopbackPort();
    const ConnectionParams p = tdb->params();
    WriteFile(
        config,
        u"[dicom]\naet=SONORIA\nport=%1\nstorage=%2\n[database]\nhost=127.0.0.1\nport=%3\nuser=%4\n"
        u"database=%5\npassword-file=%6\n[scanner:a]\naet=UH_UTF8\nhost=127.0.0.1\ncharset=ISO_IR 192\n"_s
            .arg(ownPort)
            .arg(folder)
            .arg(p.port)
            .arg(account, tdb->name(), dir->filePath(u"jelszo"_s))
            .toUtf8());
    const QStringList target = {u"-aet"_s,    u"UH_UTF8"_s,   u"-aec"_s,
                                u"SONORIA"_s, u"127.0.0.1"_s, QString::number(ownPort)};
    // The ASSERT returns from this lambda only. After starting, it waits up to about ten seconds
    // for an echo answer.
    const auto start = [&](QProcess& process, bool halt) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"SONORIA_PASSWORD"_s);
        if (halt) env.insert(u"SONORIA_DICOM_TEST_HALT_AFTER_STORE"_s, u"1"_s);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SONORIA_DICOM), {u"--config"_s, config});
        ASSERT_TRUE(process.waitForStarted());
        for (int i = 0; i < 100 && RunTool(u"echoscu"_s, target).exitCode != 0; ++i)
            QThread::msleep(100);
    };
    const QString study = u"1.2.826.0.1.3680043.9.7777.5"_s;
    const QString recorded =
        u"SELECT COUNT(*) FROM dicom_objektum WHERE sop_uid = '%1.1' AND munkalap = %2;"_s.arg(study).arg(
            neck.key);

    QProcess dying;
    start(dying, true);
    // -v makes storescu print the store response on stderr, so the success the scanner received
    // can be checked.
    const ToolRun sent = RunTool(u"storescu"_s, QStringList{u"-v"_s} + target +
                                                    QStringList{image(u"halt"_s, neck.accession, study)});
    EXPECT_TRUE(sent.err.contains(u"Received Store Response (Success)"_s)) << sent.err.toStdString();
    // Exit code 9 is what the hook's exit gives. File present, nothing pending, and no row.
    ASSERT_TRUE(dying.waitForFinished(10000));
    EXPECT_EQ(dying.exitCode(), 9);
    EXPECT_TRUE(QFile::exists(folder + u'/' + study + u'/' + study + u".1.dcm"_s));
    EXPECT_TRUE(ObjectStore(folder).pending().isEmpty());
    EXPECT_EQ(count(recorded), 0);

    QProcess again;
    // Started without the hook, the service must find the file in its folder and record it within
    // about ten seconds.
    start(again, false);
    for (int i = 0; i < 100 && count(recorded) == 0; ++i)
        QThread::msleep(100);
    EXPECT_EQ(count(recorded), 1);
    again.terminate();
    again.waitForFinished(10000);
}

// The mapping as data: thigh arteries by their SNOMED-RT codes, the thyroid's lobes and isthmus by their
// sites, laterality and linear measures, each converted to what its box holds. Sizes with one missing
// are not proposed; a deep femoral artery has no box.
TEST_F(Service, ReportCodesReachTheirOwnBoxes) {
    // Measurements are registered directly as structured-report objects, without the service.
    const Exam thyroid = makeExam(u"Pajzs Piroska"_s, {}, 2), thigh = makeExam(u"Comb Kornél"_s, {}, 4);
    const QString left = u"SCT:7771000"_s, right = u"SCT:24028007"_s, psv = u"LN:11726-7"_s;
    const QString width = u"SCT:103355008"_s, depth = u"SCT:131197000"_s, height = u"DCM:121207"_s,
                  length = u"SCT:410668003"_s, gland = u"SCT:69748006"_s, lobe = u"SCT:119281005"_s,
                  isthmus = u"SCT:40867004"_s;
    // Thigh: left T-47403 at 95 cm/s goes to m02. Right 1.1 m/s goes to m08 as 110 cm/s. T-47440
    // gets nothing. Thyroid: the right lobe lacks a length and is not proposed. The left gland
    // becomes m01 "18 * 15,5 * 45", with 1.55 cm written as 15,5 mm. The isthmus becomes m03 "4 *
    // 12 * 15".
    const struct {
        const Exam* exam;
        QList<SrMeasurement> measurements;
        QMap<QString, QString> proposed;
    } reports[] = {
        {&thigh,
         {{left, u"SRT:T-47403"_s, psv, 95, u"cm/s"_s},
          {right, u"SRT:T-47402"_s, psv, 1.1, u"m/s"_s},
          {left, u"SRT:T-47440"_s, psv, 70, u"cm/s"_s}},
         {{u"m02"_s, u"95 cm/s"_s}, {u"m08"_s, u"110 cm/s"_s}}},
        {&thyroid,
         {{right, lobe, width, 17, u"mm"_s},
          {right, lobe, height, 16, u"mm"_s},
          {left, gland, length, 45, u"mm"_s},
          {left, gland, width, 18, u"mm"_s},
          {left, gland, depth, 1.55, u"cm"_s},
          {{}, isthmus, length, 15, u"mm"_s},
          {{}, isthmus, depth, 4, u"mm"_s},
          {{}, isthmus, width, 12, u"mm"_s}},
         {{u"m01"_s, u"18 * 15,5 * 45"_s}, {u"m03"_s, u"4 * 12 * 15"_s}}},
    };
    int n = 0;
    for (const auto& r : reports) {
        ObjectInfo info;
        // Each report gets its own SOP UID through n.
        info.sopUid = u"1.2.826.0.1.3680043.9.7777.6.%1"_s.arg(++n);
        info.sopClass = u"1.2.840.10008.5.1.4.1.1.88.22"_s;
        info.kind = u"SR"_s;
        info.accession = r.exam->accession;
        RegisterObject(tdb->db(), u"1.2.826.0.1.3680043.9.7777.6/%1.dcm"_s.arg(info.sopUid), info,
                       r.measurements);
        QMap<QString, QString> proposed;
        for (const DeviceProposal& p : LoadDeviceData(tdb->db(), r.exam->key).proposals)
            proposed[p.field] = p.text;
        // Whole maps are compared, so any proposal beyond the expected ones fails too.
        EXPECT_EQ(proposed, r.proposed) << r.exam->key;
    }
    const ToolRun shown = cli({u"dicom"_s, u"show"_s, QString::number(thyroid.key)});
    EXPECT_TRUE(shown.out.contains(u"\tm01/b\n"_s) && shown.out.contains(u"\tm02/b\n"_s))
        << shown.out.toStdString();
    const ToolRun taken = cli({u"dicom"_s, u"accept"_s, QString::number(thyroid.key)});
    EXPECT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    // accept fills m01 and m03. m02 stays empty, which COALESCE shows as nothing between the two
    // bars.
    EXPECT_EQ(
        SelectText(
            tdb->db(),
            u"SELECT CONCAT(m01, '|', COALESCE(m02, ''), '|', m03) FROM munkalap WHERE munkalap = %1;"_s.arg(
                thyroid.key),
            {}),
        u"18 * 15,5 * 45||4 * 12 * 15"_s);
}

} // namespace
