#pragma once

#include "core/Config.h"

#include <QObject>

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QToolButton;
class QWidget;

// The rows of a profile's settings beside its six fields, added to a form: compression, TLS with its CA
// file and the check of the server's certificate, and the further servers. The profiles window's edit
// dialog and the first-run dialog both use them.
class ProfileOptionsFields : public QObject {
public:
    ProfileOptionsFields(QFormLayout* form, QWidget* dialog, const ProfileOptions& initial);

    // What the rows hold; throws FormatError (its message names the entry) for a further server that is
    // not host[:port].
    ProfileOptions options() const;
    // Where the focus goes after the profile's own boxes, in order.
    QList<QWidget*> focusChain() const;
    // Settings proposed from the host until the user sets them: compression off for a server on this
    // machine (a new profile's, proposeCompression), TLS on for one off it when the file says nothing of TLS.
    void followHost(QLineEdit* host, bool proposeCompression = true);

    QCheckBox* compression;
    QCheckBox* tls;
    QLineEdit* caFile;
    QToolButton* browseCa;
    QCheckBox* verify;
    QLineEdit* fallbackHosts;

private:
    bool m_compressionSetByUser = false;
    bool m_tlsProposed =
        false; // the file says nothing of TLS: the window proposes it as the connection uses it
    bool m_tlsSetByUser = false;
};
