#pragma once

#include "db/Connection.h"
#include "dicom/DicomObjects.h"
#include "dicom/DicomSettings.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/scp.h>

// The service: answers the worklist queries of the scanners in its settings, takes their objects into
// the storage folder and records them in the database. Anyone not in the settings is refused.
class DicomService : public DcmSCP {
public:
    explicit DicomService(DicomSettings settings);
    OFCondition run(); // listens until the process ends

protected:
    void notifyAssociationRequest(const T_ASC_Parameters& params, DcmSCPActionType& desiredAction) override;
    OFBool checkCalledAETitleAccepted(const OFString& calledAE) override;
    OFCondition handleIncomingCommand(T_DIMSE_Message* incomingMsg,
                                      const DcmPresentationContextInfo& presInfo) override;
    void notifyConnectionTimeout() override;
    OFBool stopAfterConnectionTimeout() override { return OFFalse; }
    void notifyAssociationTermination() override;

private:
    OFCondition answerFind(T_DIMSE_C_FindRQ& request, const DcmPresentationContextInfo& presInfo);
    OFCondition takeStore(T_DIMSE_C_StoreRQ& request, const DcmPresentationContextInfo& presInfo);
    Connection* database(); // nullptr while the database is away
    void recordPending();
    void catchUp(Connection& db);

    DicomSettings m_settings;
    ObjectStore m_store;
    Connection m_db;
    const ScannerSettings* m_scanner = nullptr; // of the association in progress
    quint64 m_received = 0;
    bool m_catchUpDue = false;     // set on each new connection to the database
    bool m_haltAfterStore = false; // a test hook: dies between acknowledging an object and recording it
};

void LogInfo(const QString& message);
void LogError(const QString& message);
