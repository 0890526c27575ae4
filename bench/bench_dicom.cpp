// The scanner's side: a worklist answer on the full database beside DCMTK's file-based worklist server
// answering the same entries, and receiving 200 pictures of 1 MB beside DCMTK's storescp writing to the same
// disk. Both are driven by the same DCMTK client tools (findscu, storescu).
#include "BenchCommon.h"

#include "data/SchemaSteps.h"
#include "db/QueryHelpers.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/scu.h>

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString freePortText() {
    QProcess p;
    p.start(u"python3"_s, {u"-c"_s, u"import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); "
                                    u"print(s.getsockname()[1])"_s});
    p.waitForFinished();
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

std::vector<QByteArray> bytes(const QStringList& args) {
    std::vector<QByteArray> out;
    for (const QString& a : args)
        out.push_back(a.toUtf8());
    return out;
}

// A server process started and stopped by its own process id; ready once echoscu gets an answer.
struct Server {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    Server(const QString& program, const QStringList& args, const QString& aet, const QString& port,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, args);
        if (!process->waitForStarted()) throw std::runtime_error("cannot start " + program.toStdString());
        for (int i = 0; i < 200; ++i) {
            if (QProcess::execute(u"echoscu"_s, {u"-q"_s, u"-aet"_s, u"BENCH"_s, u"-aec"_s, aet,
                                                 u"127.0.0.1"_s, port}) == 0)
                return;
            QThread::msleep(50);
        }
        throw std::runtime_error("no answer from " + program.toStdString());
    }
    ~Server() {
        process->terminate();
        if (!process->waitForFinished(10000)) process->kill();
    }
};

// 200 distinct ultrasound pictures of 1 MB (640 x 546 RGB).
QStringList makePictures(const QString& folder, int count) {
    QDir().mkpath(folder);
    QStringList files;
    std::vector<Uint8> pixels(640 * 546 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<Uint8>((i * 7) % 251);
    for (int n = 0; n < count; ++n) {
        DcmFileFormat file;
        DcmDataset* ds = file.getDataset();
        char uid[100];
        ds->putAndInsertString(DCM_SOPClassUID, UID_UltrasoundImageStorage);
        ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
        ds->putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.7777.900");
        ds->putAndInsertString(DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.9.7777.900.1");
        ds->putAndInsertString(DCM_Modality, "US");
        ds->putAndInsertString(DCM_AccessionNumber, "1999/99999");
        ds->putAndInsertString(DCM_PatientName, "Teszt^Elek");
        ds->putAndInsertUint16(DCM_SamplesPerPixel, 3);
        ds->putAndInsertString(DCM_PhotometricInterpretation, "RGB");
        ds->putAndInsertUint16(DCM_PlanarConfiguration, 0);
        ds->putAndInsertUint16(DCM_Rows, 546);
        ds->putAndInsertUint16(DCM_Columns, 640);
        ds->putAndInsertUint16(DCM_BitsAllocated, 8);
        ds->putAndInsertUint16(DCM_BitsStored, 8);
        ds->putAndInsertUint16(DCM_HighBit, 7);
        ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
        pixels[0] = static_cast<Uint8>(n);
        ds->putAndInsertUint8Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
        const QString path = folder + u"/kep%1.dcm"_s.arg(n, 3, 10, QChar(u'0'));
        if (file.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).bad())
            throw std::runtime_error("cannot write a picture");
        files << path;
    }
    return files;
}

// The shortest of `runs` worklist answers over one association, as a scanner asks while it is on: the
// time from sending the query to the last answer, without starting a program or connecting.
double bestAnswer(const QString& port, const QString& queryFile, int runs, int expected) {
    DcmSCU scu;
    scu.setAETitle("BENCH");
    scu.setPeerHostName("127.0.0.1");
    scu.setPeerPort(static_cast<Uint16>(port.toUInt()));
    scu.setPeerAETitle("SONORIA");
    scu.setDIMSEBlockingMode(DIMSE_BLOCKING);
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    scu.addPresentationContext(UID_FINDModalityWorklistInformationModel, syntaxes);
    if (scu.initNetwork().bad() || scu.negotiateAssociation().bad())
        throw std::runtime_error("no association");
    const T_ASC_PresentationContextID id =
        scu.findPresentationContextID(UID_FINDModalityWorklistInformationModel, "");
    DcmFileFormat query;
    query.loadFile(QFile::encodeName(queryFile).constData());
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < runs; ++i) {
        OFList<QRResponse*> responses;
        QElapsedTimer t;
        t.start();
        if (scu.sendFINDRequest(id, query.getDataset(), &responses).bad())
            throw std::runtime_error("C-FIND failed");
        best = std::min(best, t.nsecsElapsed() / 1e6);
        const int answers = static_cast<int>(responses.size()) - 1; // the last one is the final status
        for (QRResponse* r : responses)
            delete r;
        if (answers != expected)
            throw std::runtime_error("worklist answers: " + std::to_string(answers) + ", expected " +
                                     std::to_string(expected));
    }
    scu.releaseAssociation();
    return best;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (!BenchServerGiven()) return 2;
    const ConnectionParams params = BenchParams();
    Connection db;
    db.open(params);
    ApplySchemaSteps(db);
    QTemporaryDir dir;
    const QString dicom = QStringLiteral(SONORIA_DICOM);

    // The service as the practice runs it, on the benchmark's database.
    const QString password = dir.filePath(u"jelszo"_s);
    {
        QFile f(password);
        f.open(QIODevice::WriteOnly);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(params.password.toUtf8());
    }
    const QString ourPort = freePortText(), peerPort = freePortText();
    const QString ourStorage = dir.filePath(u"sonoria"_s), peerStorage = dir.filePath(u"storescp"_s);
    QDir().mkpath(peerStorage);
    const QString config = dir.filePath(u"dicom.ini"_s);
    {
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        f.write(
            u"[dicom]\naet=SONORIA\nport=%1\nstorage=%2\n[database]\nhost=%3\nport=%4\nuser=%5\ndatabase=%6\n"
            u"password-file=%7\n[scanner:bench]\naet=BENCH\nhost=127.0.0.1\ncharset=ISO_IR 192\n"_s
                .arg(ourPort)
                .arg(ourStorage, params.host)
                .arg(params.port)
                .arg(params.user, params.database, password)
                .toUtf8());
    }

    // The busiest day of the database: its open examinations are the worklist.
    const ResultSet day = db.query(u"SELECT datum, COUNT(*) FROM munkalap WHERE COALESCE(statusz, 0) < 3 AND "
                                   u"COALESCE(storno, 'N') <> 'I' GROUP BY datum ORDER BY 2 DESC LIMIT 1;"_s);
    const QString date = day.value(0, 0).toDate().toString(u"yyyyMMdd"_s);
    const int entries = day.value(0, 1).toInt();
    const QString query = dir.filePath(u"q.dcm"_s), dump = dir.filePath(u"q.txt"_s);
    {
        QFile f(dump);
        f.open(QIODevice::WriteOnly);
        f.write(
            u"(0008,0005) CS [ISO_IR 192]\n(0008,0050) SH []\n(0010,0010) PN []\n(0010,0020) LO []\n"
            u"(0010,0030) DA []\n(0010,0040) CS []\n(0020,000d) UI []\n(0032,1060) LO []\n(0040,1001) SH []\n"
            u"(0040,0100) SQ\n(fffe,e000) -\n(0008,0060) CS [US]\n(0040,0001) AE []\n(0040,0002) DA [%1]\n"
            u"(0040,0003) TM []\n(0040,0007) LO []\n(0040,0009) SH []\n(fffe,e00d) -\n(fffe,e0dd) -\n"_s
                .arg(date)
                .toUtf8());
    }
    QProcess::execute(u"dump2dcm"_s, {u"-q"_s, dump, query});
    const QString answers = dir.filePath(u"valasz"_s), worklist = dir.filePath(u"wl/SONORIA"_s);
    QDir().mkpath(answers);
    QDir().mkpath(worklist);
    QFile lock(worklist + u"/lockfile"_s); // the worklist server locks its folder through this file
    lock.open(QIODevice::WriteOnly);
    lock.close();
    const auto find = [&](const QString& port, const QStringList& extra) {
        return bytes(
            QStringList{u"findscu"_s, u"-q"_s, u"-W"_s, u"-aet"_s, u"BENCH"_s, u"-aec"_s, u"SONORIA"_s} +
            extra + QStringList{u"127.0.0.1"_s, port, query});
    };
    const QString storeAet = u"SONORIA"_s;
    double ourFind = 0, peerFind = 0;
    {
        Server ours(dicom, {u"--config"_s, config}, u"SONORIA"_s, ourPort);
        // The first answer makes the study instance UIDs; its answers become the peer's worklist files.
        RunChild(find(ourPort, {u"-X"_s, u"-od"_s, answers}), {});
        for (const QString& f : QDir(answers).entryList({u"rsp*.dcm"_s}))
            QFile::copy(answers + u'/' + f, worklist + u'/' + QString(f).replace(u".dcm"_s, u".wl"_s));
        Server peer(u"wlmscpfs"_s, {u"-dfr"_s, u"-csk"_s, u"-dfp"_s, dir.filePath(u"wl"_s), peerPort},
                    u"SONORIA"_s, peerPort);
        const int answered = static_cast<int>(QDir(answers).entryList({u"rsp*.dcm"_s}).size());
        ourFind = bestAnswer(ourPort, query, 20, answered);
        peerFind = bestAnswer(peerPort, query, 20, answered);
    }
    PrintFigure(
        u"worklist answer, %1 examinations of a day (beside wlmscpfs, the same entries)"_s.arg(entries),
        ourFind, peerFind, u"ms"_s);

    const QStringList pictures = makePictures(dir.filePath(u"kepek"_s), 200);
    const auto store = [&](const QString& port) {
        return bytes(QStringList{u"storescu"_s, u"-q"_s, u"-aet"_s, u"BENCH"_s, u"-aec"_s, storeAet,
                                 u"127.0.0.1"_s, port} +
                     pictures);
    };
    // The peer twice: as it comes, and with Nagle's algorithm off (DCMTK's own runtime switch), which is
    // how our service runs; neither peer flushes an object to the disk before acknowledging it.
    const QString quickStorage = dir.filePath(u"storescp-nodelay"_s);
    const QString quickPort = freePortText();
    QProcessEnvironment quick = QProcessEnvironment::systemEnvironment();
    quick.insert(u"TCP_NODELAY"_s, u"1"_s);
    double ourStore = std::numeric_limits<double>::infinity(), peerStore = ourStore, quickStore = ourStore;
    {
        Server ours(dicom, {u"--config"_s, config}, u"SONORIA"_s, ourPort);
        Server peer(u"storescp"_s, {u"-aet"_s, u"SONORIA"_s, u"-od"_s, peerStorage, peerPort}, u"SONORIA"_s,
                    peerPort);
        QDir().mkpath(quickStorage);
        Server fast(u"storescp"_s, {u"-aet"_s, u"SONORIA"_s, u"-od"_s, quickStorage, quickPort}, u"SONORIA"_s,
                    quickPort, quick);
        // Each round stores new objects: the folders are emptied (and the records removed) between rounds.
        const auto clean = [&] {
            for (const QString& folder : {ourStorage, peerStorage, quickStorage}) {
                QDir(folder).removeRecursively();
                QDir().mkpath(folder);
            }
            db.exec(
                u"DELETE x FROM dicom_meres x JOIN dicom_objektum o ON o.dicom_objektum = x.dicom_objektum "
                u"WHERE o.study_uid = '1.2.826.0.1.3680043.9.7777.900';"_s);
            db.exec(u"DELETE FROM dicom_objektum WHERE study_uid = '1.2.826.0.1.3680043.9.7777.900';"_s);
        };
        for (int round = 0; round < 3; ++round) {
            clean();
            const double o = RunChild(store(ourPort), {}).seconds;
            clean();
            const double p = RunChild(store(peerPort), {}).seconds;
            clean();
            const double q = RunChild(store(quickPort), {}).seconds;
            std::fprintf(stderr,
                         "receiving, round %d: ours %.3f s, storescp %.3f s, storescp (TCP_NODELAY) %.3f s\n",
                         round + 1, o, p, q);
            ourStore = std::min(ourStore, o);
            peerStore = std::min(peerStore, p);
            quickStore = std::min(quickStore, q);
        }
        clean();
    }
    PrintFigure(u"receiving 200 pictures of 1 MB, each flushed to disk and recorded (beside storescp)"_s,
                ourStore, peerStore, u"s"_s);
    PrintFigure(
        u"receiving 200 pictures of 1 MB, each flushed to disk and recorded (beside storescp, Nagle off)"_s,
        ourStore, quickStore, u"s"_s);
    return 0;
}
