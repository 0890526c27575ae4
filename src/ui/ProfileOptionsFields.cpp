/*
 * Builds the rows for compression, TLS, CA file, certificate check and fallback servers in a given
 * form, with every widget a child of the dialog. The object is itself a child of the dialog, so
 * its connections live exactly as long as the dialog. Checking TLS enables the CA file, browse
 * button and verify box. followHost proposes compression and TLS from the host's text until the
 * user clicks those boxes. options() reads the rows back, trimmed, and checks the fallback server
 * list.
 */
#include "ProfileOptionsFields.h"

#include "Conventions.h"
#include "core/Errors.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

ProfileOptionsFields::ProfileOptionsFields(QFormLayout* form, QWidget* dialog, const ProfileOptions& initial)
    : QObject(dialog) {
    compression = new QCheckBox(u"Tömörített adatátvitel"_s, dialog);
    compression->setObjectName(u"compression"_s);
    compression->setChecked(initial.compression);
    tls = new QCheckBox(u"Titkosított kapcsolat (TLS)"_s, dialog);
    tls->setObjectName(u"tls"_s);
    tls->setChecked(initial.tls.enabled);
    caFile = new QLineEdit(initial.tls.caFile, dialog);
    caFile->setObjectName(u"caFile"_s);
    caFile->setPlaceholderText(u"a rendszer megbízható tanúsítványai"_s);
    browseCa = new QToolButton(dialog);
    browseCa->setObjectName(u"browseCa"_s);
    browseCa->setText(u"…"_s);
    browseCa->setToolTip(u"CA tanúsítványfájl kiválasztása"_s);
    verify = new QCheckBox(u"A kiszolgáló tanúsítványának és nevének ellenőrzése"_s, dialog);
    verify->setObjectName(u"verify"_s);
    verify->setChecked(initial.tls.verify);
    fallbackHosts = new QLineEdit(initial.fallbackHosts, dialog);
    fallbackHosts->setObjectName(u"fallbackHosts"_s);
    fallbackHosts->setPlaceholderText(u"kiszolgáló[:port], kiszolgáló[:port], …"_s);
    fallbackHosts->setToolTip(u"Ha a kiszolgáló nem válaszol, a program ezekhez kapcsolódik, sorban."_s);

    auto* caRow = new QHBoxLayout;
    caRow->addWidget(caFile, 1);
    caRow->addWidget(browseCa);
    form->addRow(u"Tömörítés"_s, compression);
    form->addRow(u"Titkosítás"_s, tls);
    form->addRow(u"CA tanúsítvány"_s, caRow);
    form->addRow(QString(), verify);
    form->addRow(u"További kiszolgálók"_s, fallbackHosts);
    // Both text boxes are passed together in one call.
    EnterColouring({caFile, fallbackHosts});

    // Used once for the initial state and again on every toggle, including toggles made by the
    // host proposals.
    const auto enableTls = [this](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{caFile, browseCa, verify})
            w->setEnabled(on);
    };
    enableTls(initial.tls.enabled);
    connect(tls, &QCheckBox::toggled, this, enableTls);
    // clicked is emitted on a user click but not on setChecked, so a proposal made by followHost
    // never counts as the user's own choice.
    connect(compression, &QCheckBox::clicked, this, [this] { m_compressionSetByUser = true; });
    // TLS is proposed only when the stored profile says nothing about TLS; a stored value is never
    // overridden.
    m_tlsProposed = !initial.tlsStored;
    connect(tls, &QCheckBox::clicked, this, [this] { m_tlsSetByUser = true; });
    // A cancelled file dialog returns an empty path, and the CA box then keeps its text.
    connect(browseCa, &QToolButton::clicked, this, [this, dialog] {
        const QString path =
            QFileDialog::getOpenFileName(dialog, u"CA tanúsítványfájl"_s, caFile->text(),
                                         u"Tanúsítvány (*.pem *.crt *.cer);;Minden fájl (*)"_s);
        if (!path.isEmpty()) caFile->setText(path);
    });
}

// Applied at once to the current host and again on every text change. A host that IsLoopbackHost
// accepts unchecks compression (when proposeCompression is set) and TLS (when proposed); any other
// host checks them. A box the user has clicked is left alone.
void ProfileOptionsFields::followHost(QLineEdit* host, bool proposeCompression) {
    const auto propose = [this, proposeCompression](const QString& text) {
        if (proposeCompression && !m_compressionSetByUser) compression->setChecked(!IsLoopbackHost(text));
        // A profile of an older version talks TLS to a server off this machine: the box shows it, and
        // saving keeps it so.
        if (m_tlsProposed && !m_tlsSetByUser) tls->setChecked(!IsLoopbackHost(text));
    };
    propose(host->text());
    connect(host, &QLineEdit::textChanged, this, propose);
}

ProfileOptions ProfileOptionsFields::options() const {
    ProfileOptions o;
    o.compression = compression->isChecked();
    o.tls.enabled = tls->isChecked();
    o.tls.caFile = caFile->text().trimmed();
    o.tls.verify = verify->isChecked();
    o.fallbackHosts = fallbackHosts->text().trimmed();
    // Called only for its check: a bad entry throws out of options(), so the caller gets no
    // options at all.
    ParseServerList(o.fallbackHosts); // refuses what could not be used
    return o;
}

// The same order as the rows appear in the form, top to bottom.
QList<QWidget*> ProfileOptionsFields::focusChain() const {
    return {compression, tls, caFile, browseCa, verify, fallbackHosts};
}
