/*
 * A DICOM service provider built on DCMTK's DcmSCP. It answers verification, modality worklist
 * queries and storage requests from configured ultrasound scanners. notifyAssociationRequest
 * matches each association to a scanner, keeps it in m_scanner until the association ends, and
 * commands arriving without one are refused. Received objects are written straight to a file,
 * moved into the object store and then recorded in the database. When the database is unreachable
 * or earlier objects still wait, the path is marked pending instead. catchUp records pending
 * objects at start, on each idle connection timeout and after each association. database() opens
 * the connection on demand, and every fresh connection also schedules a comparison of the storage
 * folder with the table.
 */
#include "DicomService.h"

#include "core/Errors.h"
#include "dicom/Worklist.h"

#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTime>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

void LogInfo(const QString& message) {
    // The distinct prefixes separate info lines from error lines. stderr is flushed after every
    // line so each message leaves at once.
    std::fprintf(stderr, "<6>%s\n", message.toUtf8().constData());
    std::fflush(stderr);
}

void LogError(const QString& message) {
    std::fprintf(stderr, "<3>%s\n", message.toUtf8().constData());
    std::fflush(stderr);
}

namespace {

// Offered for every accepted storage class. Verification and worklist queries get only the two
// uncompressed little-endian syntaxes.
const char* const TransferSyntaxes[] = {
    UID_LittleEndianExplicitTransferSyntax,
    UID_LittleEndianImplicitTransferSyntax,
    UID_BigEndianExplicitTransferSyntax,
    UID_DeflatedExplicitVRLittleEndianTransferSyntax,
    UID_JPEGProcess1TransferSyntax,
    UID_JPEGProcess2_4TransferSyntax,
    UID_JPEGProcess14SV1TransferSyntax,
    UID_JPEGLSLosslessTransferSyntax,
    UID_JPEGLSLossyTransferSyntax,
    UID_RLELosslessTransferSyntax,
    UID_JPEG2000LosslessOnlyTransferSyntax,
    UID_JPEG2000TransferSyntax,
    UID_MPEG2MainProfileAtMainLevelTransferSyntax,
    UID_MPEG4HighProfileLevel4_1TransferSyntax,
};

// A missing tag, or one that cannot be read, gives an empty string. A multi-valued element comes
// back with its values joined by backslashes, decoded as Latin-1 and trimmed.
QString text(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    if (item.findAndGetOFStringArray(tag, value).bad()) return {};
    return QString::fromLatin1(value.c_str()).trimmed();
}

// Returns the raw bytes, so that a text such as the patient name can be decoded later with the
// query's own character set.
QByteArray bytes(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    if (item.findAndGetOFStringArray(tag, value).bad()) return {};
    return QByteArray(value.c_str(), static_cast<qsizetype>(value.length())).trimmed();
}

// An empty or "*" key matches everything, so it adds no condition to the query.
bool universal(const QString& key) {
    return key.isEmpty() || key == u"*"_s;
}

// Keeps only what the query asked for (the character set always).
void prune(DcmItem& response, DcmItem& query) {
    // The loop walks backwards because removing an element shifts the indexes of those after it.
    // remove() hands the element back, and delete frees it. Sequences present in both are pruned
    // recursively, but only their first items.
    for (unsigned long i = response.card(); i-- > 0;) {
        DcmElement* element = response.getElement(i);
        const DcmTagKey tag = element->getTag();
        if (tag == DCM_SpecificCharacterSet) continue;
        if (!query.tagExists(tag)) {
            delete response.remove(element);
            continue;
        }
        DcmItem* asked = nullptr;
        DcmItem* given = nullptr;
        if (element->ident() == EVR_SQ && query.findAndGetSequenceItem(tag, asked, 0).good() &&
            response.findAndGetSequenceItem(tag, given, 0).good())
            prune(*given, *asked);
    }
}

// The buffer leaves room for a UID of up to 64 characters plus the terminator. FindWorklist
// receives this function to create study UIDs.
QString newStudyUid() {
    char uid[100];
    dcmGenerateUniqueIdentifier(uid, SITE_STUDY_UID_ROOT);
    return QString::fromLatin1(uid);
}

} // namespace

DicomService::DicomService(DicomSettings settings)
    : m_settings(std::move(settings)), m_store(m_settings.storage),
      m_haltAfterStore(qEnvironmentVariableIsSet("SONORIA_DICOM_TEST_HALT_AFTER_STORE")) {
    DcmSCPConfig& config = getConfig();
    config.setAETitle(m_settings.aet.toLatin1().constData());
    config.setPort(m_settings.port);
    // Non-blocking waiting for connections, with a 5-second timeout, makes DcmSCP call
    // notifyConnectionTimeout while idle. This gives pending objects a regular chance to reach the
    // database.
    config.setConnectionBlockingMode(DUL_NOBLOCK);
    config.setConnectionTimeout(5); // between associations: records what waits for the database
    config.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    config.setDIMSETimeout(60);
    config.setACSETimeout(30);
    // Host names are not looked up. The calling address therefore stays numeric, which is what
    // notifyAssociationRequest compares against the configured scanners.
    config.setHostLookupEnabled(OFFalse);
    OFList<OFString> syntaxes;
    for (const char* uid : TransferSyntaxes)
        syntaxes.push_back(uid);
    OFList<OFString> plain;
    plain.push_back(UID_LittleEndianExplicitTransferSyntax);
    plain.push_back(UID_LittleEndianImplicitTransferSyntax);
    config.addPresentationContext(UID_VerificationSOPClass, plain);
    config.addPresentationContext(UID_FINDModalityWorklistInformationModel, plain);
    for (const QString& sopClass : AcceptedStorageClasses())
        config.addPresentationContext(sopClass.toLatin1().constData(), syntaxes);
}

OFCondition DicomService::run() {
    // Objects left from an earlier run are recorded before the first association is accepted.
    // listen() then blocks for the service's lifetime.
    if (Connection* db = database()) catchUp(*db);
    LogInfo(u"A %1 AE cím a(z) %2 porton figyel; tárolómappa: %3"_s.arg(m_settings.aet)
                .arg(m_settings.port)
                .arg(m_settings.storage));
    return listen();
}

// What arrived while the database was away, and what was stored but not recorded when the service last
// stopped (the storage folder against the table).
void DicomService::catchUp(Connection& db) {
    try {
        // Pending objects are always recorded. The slower folder-against-table comparison runs
        // only once per fresh connection, while m_catchUpDue is set.
        int n = RegisterPendingObjects(db, m_store, DicomCharset::Latin1);
        if (m_catchUpDue) {
            n += RegisterUnrecordedObjects(db, m_store, DicomCharset::Latin1);
            m_catchUpDue = false;
        }
        if (n > 0) LogInfo(u"%1 várakozó objektum rögzítve az adatbázisban."_s.arg(n));
    } catch (const DbError& e) {
        LogError(u"A várakozó objektumok rögzítése nem sikerült: %1"_s.arg(e.message()));
        // The connection is closed so that the next database() call reopens it. That reopening
        // sets m_catchUpDue again, so the comparison is retried.
        m_db.close();
    } catch (const SonoriaError& e) {
        // A file that cannot be read is named; the others are recorded.
        m_catchUpDue = false;
        LogError(u"A várakozó objektumok rögzítése nem sikerült: %1"_s.arg(e.message()));
    }
}

Connection* DicomService::database() {
    // Each successful new connection sets m_catchUpDue. On failure it returns nullptr and logs,
    // and the next call tries again.
    if (m_db.isOpen()) return &m_db;
    try {
        m_db.open(m_settings.database);
        m_catchUpDue = true;
        LogInfo(u"Kapcsolódva az adatbázishoz (%1:%2/%3)."_s.arg(m_settings.database.host)
                    .arg(m_settings.database.port)
                    .arg(m_settings.database.database));
        return &m_db;
    } catch (const SonoriaError& e) {
        LogError(u"Az adatbázis nem érhető el: %1"_s.arg(e.message()));
        m_db.close();
        return nullptr;
    }
}

void DicomService::recordPending() {
    // With nothing pending and no comparison due, the service does not try to reconnect every 5
    // seconds while idle.
    if (m_store.pending().isEmpty() && !m_catchUpDue) return;
    if (Connection* db = database()) catchUp(*db);
}

void DicomService::notifyConnectionTimeout() {
    recordPending();
}

void DicomService::notifyAssociationTermination() {
    // The scanner is cleared so that the next association must be matched again.
    m_scanner = nullptr;
    recordPending();
}

void DicomService::notifyAssociationRequest(const T_ASC_Parameters& params, DcmSCPActionType& desiredAction) {
    const QString aet = QString::fromLatin1(params.DULparams.callingAPTitle).trimmed();
    QString address = QString::fromLatin1(params.DULparams.callingPresentationAddress);
    if (address.contains(u':') && !address.contains(u"::"_s)) address = address.section(u':', 0, 0);
    m_scanner = m_settings.scanner(aet, address);
    if (!m_scanner) {
        LogError(u"Elutasítva: ismeretlen készülék, AE cím %1, cím %2."_s.arg(aet, address));
        desiredAction = DCMSCP_ACTION_REFUSE_ASSOCIATION;
    }
}

OFBool DicomService::checkCalledAETitleAccepted(const OFString& calledAE) {
    // The called AE title must match the configured one exactly, after trimming; case is
    // significant.
    return QString::fromLatin1(calledAE.c_str()).trimmed() == m_settings.aet;
}

OFCondition DicomService::handleIncomingCommand(T_DIMSE_Message* msg,
                                                const DcmPresentationContextInfo& presInfo) {
    // Any command in an association that was not matched to a scanner is refused. Commands other
    // than find and store, such as verification, go to the base class.
    if (!m_scanner) return DIMSE_BADCOMMANDTYPE;
    if (msg->CommandField == DIMSE_C_FIND_RQ) return answerFind(msg->msg.CFindRQ, presInfo);
    if (msg->CommandField == DIMSE_C_STORE_RQ) return takeStore(msg->msg.CStoreRQ, presInfo);
    return DcmSCP::handleIncomingCommand(msg, presInfo);
}

OFCondition DicomService::answerFind(T_DIMSE_C_FindRQ& request, const DcmPresentationContextInfo& presInfo) {
    const T_ASC_PresentationContextID id = presInfo.presentationContextID;
    DcmDataset* received = nullptr;
    OFCondition cond = receiveFINDRequest(request, id, received);
    if (cond.bad()) return cond;
    // The received query dataset is owned here from now on and freed on every return path.
    std::unique_ptr<DcmDataset> query(received);
    const auto fail = [&](Uint16 status) {
        return sendFINDResponse(id, request.MessageID, request.AffectedSOPClassUID, nullptr, status);
    };
    // Only the modality worklist model is answered. Any other find model gets a failure status
    // with no matches.
    if (QString::fromLatin1(request.AffectedSOPClassUID) !=
        QString::fromLatin1(UID_FINDModalityWorklistInformationModel))
        return fail(STATUS_FIND_Failed_UnableToProcess);

    const DicomCharset charset = m_scanner->charset;
    const QString queryCharset = text(*query, DCM_SpecificCharacterSet);
    WorklistQuery q;
    q.to = QDate::currentDate();
    // The default window ends today and is m_settings.days long. For example, days = 3 gives
    // today−2 through today. A date range in the query replaces it.
    q.from = q.to.addDays(1 - m_settings.days);
    const QString name = DecodeDicomText(bytes(*query, DCM_PatientName), queryCharset, charset);
    if (!universal(name)) q.namePattern = name;
    q.patientId = text(*query, DCM_PatientID);
    q.accession = text(*query, DCM_AccessionNumber);
    // none is set when a condition cannot match: an unreadable date range, a modality other than
    // US, or a station that is not this scanner. The query then ends with success and zero
    // matches, without touching the database.
    bool none = false;
    DcmItem* step = nullptr;
    if (query->findAndGetSequenceItem(DCM_ScheduledProcedureStepSequence, step, 0).good() && step) {
        const QString date = text(*step, DCM_ScheduledProcedureStepStartDate);
        if (!date.isEmpty() && !ParseDicomDateRange(date, &q.from, &q.to)) none = true;
        const QString modality = text(*step, DCM_Modality);
        if (!universal(modality) && !DicomWildcardMatch(modality, u"US"_s)) none = true;
        const QString station = text(*step, DCM_ScheduledStationAETitle);
        if (!universal(station) && !DicomWildcardMatch(station, m_scanner->aet)) none = true;
    }
    QList<WorklistItem> items;
    if (!none) {
        Connection* db = database();
        // An unreachable database refuses the query for lack of resources instead of reporting no
        // matches.
        if (!db) return fail(STATUS_FIND_Refused_OutOfResources);
        try {
            items = FindWorklist(*db, q, charset == DicomCharset::Latin1, newStudyUid);
        } catch (const SonoriaError& e) {
            LogError(u"A munkalista lekérdezése nem sikerült: %1"_s.arg(e.message()));
            m_db.close();
            return fail(STATUS_FIND_Failed_UnableToProcess);
        }
    }
    LogInfo(u"Munkalista a(z) %1 készüléknek: %2 vizsgálat."_s.arg(m_scanner->name).arg(items.size()));
    const auto put = [&](DcmItem& item, const DcmTagKey& tag, const QString& value) {
        item.putAndInsertString(tag, EncodeDicomText(value, charset).constData());
    };
    for (const WorklistItem& w : items) {
        DcmDataset answer;
        answer.putAndInsertString(DCM_SpecificCharacterSet, DicomCharsetTerm(charset).toLatin1().constData());
        put(answer, DCM_AccessionNumber, w.accession);
        put(answer, DCM_PatientName, w.personName);
        put(answer, DCM_PatientID, w.patientId);
        put(answer, DCM_PatientBirthDate, w.birthDate);
        // Sex and physician names are sent empty, so the return keys are present but carry no
        // value.
        put(answer, DCM_PatientSex, {});
        put(answer, DCM_StudyInstanceUID, w.studyUid);
        put(answer, DCM_RequestedProcedureDescription, w.procedure);
        put(answer, DCM_RequestedProcedureID, w.accession);
        put(answer, DCM_ReferringPhysicianName, {});
        DcmItem* sps = nullptr;
        if (answer.findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, sps, 0).good() && sps) {
            put(*sps, DCM_Modality, u"US"_s);
            put(*sps, DCM_ScheduledStationAETitle, m_scanner->aet);
            put(*sps, DCM_ScheduledProcedureStepStartDate, w.date.toString(u"yyyyMMdd"_s));
            // A return key that must have a value; the examination has a day but no hour.
            put(*sps, DCM_ScheduledProcedureStepStartTime, u"000000"_s);
            put(*sps, DCM_ScheduledProcedureStepDescription, w.procedure);
            put(*sps, DCM_ScheduledProcedureStepID, w.accession);
            put(*sps, DCM_ScheduledPerformingPhysicianName, {});
        }
        // The answer is built in full, then cut down to the keys the query asked for; the
        // character set is always kept.
        prune(answer, *query);
        cond = sendFINDResponse(id, request.MessageID, request.AffectedSOPClassUID, &answer,
                                STATUS_FIND_Pending_MatchesAreContinuing);
        // If sending a match fails, no further matches are sent and no final success response goes
        // out.
        if (cond.bad()) return cond;
    }
    return sendFINDResponse(id, request.MessageID, request.AffectedSOPClassUID, nullptr, STATUS_Success);
}

OFCondition DicomService::takeStore(T_DIMSE_C_StoreRQ& request, const DcmPresentationContextInfo& presInfo) {
    const T_ASC_PresentationContextID id = presInfo.presentationContextID;
    // Straight into a file as it arrives: nothing of the picture is decoded or written twice.
    QDir().mkpath(m_store.root() + u"/.varakozik"_s);
    // The counter gives every received object its own incoming file name.
    const QString incoming = m_store.incomingPath(++m_received);
    OFCondition cond = receiveSTORERequest(request, id, OFString(QFile::encodeName(incoming).constData()));
    if (cond.bad()) {
        // A failed or interrupted transfer leaves no partial file behind.
        QFile::remove(incoming);
        return cond;
    }
    DcmFileFormat file;
    ObjectInfo info;
    QList<SrMeasurement> measurements;
    // The picture's pixels stay on disk: only what is short is read.
    if (file.loadFile(QFile::encodeName(incoming).constData(), EXS_Unknown, EGL_noChange, 4096).good()) {
        info = ReadObjectInfo(*file.getDataset(), m_scanner->charset);
        measurements = ReadSrMeasurements(*file.getDataset());
    }
    // Both UIDs must pass IsPlainUid, and the SOP instance UID in the file must equal the one in
    // the store command.
    if (!IsPlainUid(info.sopUid) || !IsPlainUid(info.studyUid) ||
        info.sopUid != QString::fromLatin1(request.AffectedSOPInstanceUID).trimmed()) {
        QFile::remove(incoming);
        LogError(u"Elutasított objektum a(z) %1 készüléktől: hibás azonosító (%2, %3)."_s.arg(
            m_scanner->name, info.sopUid, info.studyUid));
        return sendSTOREResponse(id, request, STATUS_STORE_Error_CannotUnderstand);
    }
    if (info.kind.isEmpty()) {
        QFile::remove(incoming);
        return sendSTOREResponse(id, request, STATUS_STORE_Refused_SOPClassNotSupported);
    }
    const QString path = ObjectStore::relativePath(info);
    try {
        // A false result means the same object was already stored. The object is still
        // acknowledged as a success.
        if (!m_store.storeReceived(incoming, info))
            LogInfo(u"Ismételten küldött objektum, már tárolva: %1"_s.arg(path));
    } catch (const SonoriaError& e) {
        LogError(u"Az objektum nem tárolható: %1"_s.arg(e.message()));
        return sendSTOREResponse(id, request, STATUS_STORE_Refused_OutOfResources);
    }
    // Success is sent once the file is in the store; recording in the database comes after the
    // response.
    cond = sendSTOREResponse(id, request, STATUS_Success);
    if (m_haltAfterStore) {
        LogError(u"Leállítva a rögzítés előtt (teszt)."_s);
        // When the test variable is set, the process ends right after acknowledging the object.
        // The object is then stored but not recorded, which the next connection's catch-up
        // comparison finds.
        std::_Exit(9);
    }
    // The object is safe on disk; the database record may wait for the database.
    Connection* db = m_store.pending().isEmpty() ? database() : nullptr;
    try {
        if (!db) throw DbError(u"Az adatbázis nem érhető el."_s);
        RegisterObject(*db, path, info, measurements);
    } catch (const SonoriaError& e) {
        // Closing makes the next database() call reconnect and schedule a folder comparison.
        m_db.close();
        try {
            m_store.markPending(path);
            LogError(u"%1 tárolva, az adatbázisba később kerül: %2"_s.arg(path, e.message()));
        } catch (const SonoriaError& f) {
            LogError(f.message());
        }
    }
    return cond;
}
