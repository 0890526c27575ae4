/*
 * Shows what the scanner sent for one examination, beside the examination form that hosts this
 * panel. The panel reaches that form only through two callbacks: the box lookup returns the form's
 * line edit for a column name, or null, and the label lookup returns that column's caption. load
 * reads the device data and refills the proposal table, the received objects, the key images and
 * the unmatched objects, then showCurrent mirrors the form's boxes into the third column. "Átvesz"
 * and attaching an object both work on these lists, so load must run before either.
 */
#include "DevicePanel.h"

#include "core/Errors.h"
#include "data/SchemaSteps.h"
#include "dicom/DeviceData.h"
#include "ui/Messages.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DevicePanel::DevicePanel(QWidget* parent, Connection& db, BoxLookup box, LabelLookup label)
    : QWidget(parent), m_db(db), m_box(std::move(box)), m_label(std::move(label)) {
    auto* measured = new QGroupBox(u"Mérések a készüléktől"_s, this);
    proposals = new QTableWidget(0, 3, measured);
    proposals->setHorizontalHeaderLabels({u"Mező"_s, u"Készülék"_s, u"Űrlapon"_s});
    proposals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    proposals->setSelectionBehavior(QAbstractItemView::SelectRows);
    proposals->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    proposals->verticalHeader()->hide();
    // A box's caption ("Lebenyméretek (a * b * c): Bal oldalon") wraps to as many lines as it needs: cut
    // short, the side would be lost.
    proposals->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    proposals->setTabKeyNavigation(false); // Tab goes on to "Átvesz"
    btnAtvesz = new QPushButton(u"Átvesz"_s, measured);
    // Not an auto-default button, so giving it focus does not make it the default button for
    // Enter.
    btnAtvesz->setAutoDefault(false);
    connect(btnAtvesz, &QPushButton::clicked, this, [this] { RunGuarded([this] { takeProposals(); }); });
    auto* measuredLayout = new QVBoxLayout(measured);
    measuredLayout->addWidget(proposals, 1);
    measuredLayout->addWidget(btnAtvesz, 0, Qt::AlignLeft);

    auto* received = new QGroupBox(u"Beérkezett képek és leletek"_s, this);
    objects = new QListWidget(received);
    keyImages = new QWidget(received);
    // This row layout belongs to keyImages; load gets it back through keyImages->layout() to clear
    // it and refill it.
    new QHBoxLayout(keyImages);
    unmatched = new QListWidget(received);
    btnHozzarendel = new QPushButton(u"Ehhez a vizsgálathoz"_s, received);
    btnHozzarendel->setAutoDefault(false);
    connect(btnHozzarendel, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { attachSelected(); }); });
    auto* receivedLayout = new QVBoxLayout(received);
    receivedLayout->addWidget(objects, 1);
    receivedLayout->addWidget(new QLabel(u"Kulcsképek (a leletre kerülnek)"_s, received));
    receivedLayout->addWidget(keyImages);
    receivedLayout->addWidget(new QLabel(u"Vizsgálathoz nem kötött képek és leletek"_s, received));
    receivedLayout->addWidget(unmatched, 1);
    receivedLayout->addWidget(btnHozzarendel, 0, Qt::AlignLeft);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(measured, 3);
    layout->addWidget(received, 2);
}

// Any SonoriaError while the applied schema steps are read counts as "no scanner tables", so the
// caller leaves the panel out instead of failing.
bool DevicePanel::Available(Connection& db) {
    try {
        return AppliedSchemaSteps(db).contains(u"dicom-1"_s);
    } catch (const SonoriaError&) {
        return false;
    }
}

void DevicePanel::load(qint64 examination) {
    m_examination = examination;
    const DeviceData data = LoadDeviceData(m_db, examination);
    m_proposals.clear();
    // Keeps only the proposals whose field has a box on the form. The lookup gives null for a
    // column of another examination type, and showCurrent and takeProposals call text() on the box
    // of every kept entry.
    for (const DeviceProposal& p : data.proposals)
        if (m_box(p.field)) m_proposals << std::pair{p.field, p.text};
    proposals->setRowCount(static_cast<int>(m_proposals.size()));
    for (int row = 0; row < m_proposals.size(); ++row) {
        proposals->setItem(row, 0, new QTableWidgetItem(m_label(m_proposals[row].first)));
        proposals->setItem(row, 1, new QTableWidgetItem(m_proposals[row].second));
        // The third column starts as an empty item so that showCurrent, which runs right after,
        // has an item to write into on every row.
        proposals->setItem(row, 2, new QTableWidgetItem);
    }
    btnAtvesz->setEnabled(!m_proposals.isEmpty());
    showCurrent();

    objects->clear();
    for (const DeviceObject& o : data.objects)
        objects->addItem(o.kind + u"  "_s + o.sopUid +
                         (o.keyImage > 0 ? u"  (kulcskép %1)"_s.arg(o.keyImage) : QString()));
    // Removes the previous examination's pictures: each layout item is taken out and deleted
    // together with its widget before the new ones are added.
    QLayout* row = keyImages->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QByteArray& png : KeyImages(m_db, examination)) {
        auto* picture = new QLabel(keyImages);
        picture->setPixmap(
            QPixmap::fromImage(QImage::fromData(png, "PNG").scaled(120, 90, Qt::KeepAspectRatio)));
        row->addWidget(picture);
    }
    unmatched->clear();
    for (const DeviceObject& o : UnmatchedObjects(m_db)) {
        auto* item = new QListWidgetItem(o.kind + u"  "_s + o.sopUid, unmatched);
        // The SOP instance UID is stored on the item, and attachSelected reads it back to link the
        // object.
        item->setData(Qt::UserRole, o.sopUid);
    }
    btnHozzarendel->setEnabled(unmatched->count() > 0);
}

// Linked at once (the object, not the examination's row, changes); the proposals follow.
void DevicePanel::attachSelected() {
    const QListWidgetItem* item = unmatched->currentItem();
    // With no selection, nothing is attached and the panel is not reloaded.
    if (!item) return;
    AttachObject(m_db, item->data(Qt::UserRole).toString(), m_examination);
    load(m_examination);
}

// The form's box beside each proposal, as it stands now; a different value is marked.
void DevicePanel::showCurrent() {
    for (int row = 0; row < m_proposals.size(); ++row) {
        const QString current = m_box(m_proposals[row].first)->text().trimmed();
        QTableWidgetItem* item = proposals->item(row, 2);
        // The box's text is trimmed before the comparison. An empty box never conflicts. A box
        // holding 12 next to a proposal of 14 shows "12 (eltér)" in red.
        const bool conflict = !current.isEmpty() && current != m_proposals[row].second;
        item->setText(conflict ? current + u" (eltér)"_s : current);
        item->setForeground(conflict ? QColor(Qt::red) : proposals->palette().color(QPalette::Text));
    }
}

// Empty boxes are filled at once. Boxes whose trimmed text differs are collected and overwritten
// only after the user confirms, and boxes that already match are left alone. For example, if "Bal
// oldalon" is empty and "Isthmus" holds 4 against a proposal of 5, the first box is filled and the
// question lists only the second. Declining still leaves the filled boxes filled.
void DevicePanel::takeProposals() {
    QStringList conflicts;
    QList<std::pair<QLineEdit*, QString>> overwrite;
    for (const auto& [field, text] : m_proposals) {
        QLineEdit* box = m_box(field);
        const QString current = box->text().trimmed();
        if (current.isEmpty())
            box->setText(text);
        else if (current != text) {
            conflicts << u"%1: %2 helyett %3"_s.arg(m_label(field), current, text);
            overwrite << std::pair{box, text};
        }
    }
    if (!conflicts.isEmpty() &&
        ConfirmBox(
            u"Ezekben a mezőkben már más érték áll:\n%1\n\nFelülírjam őket a készülék értékével?"_s.arg(
                conflicts.join(u'\n')),
            u"Átvesz"_s, this))
        for (const auto& [box, text] : overwrite)
            box->setText(text);
    // Refreshes the third column whether or not the user agreed to overwrite.
    showCurrent();
}
