#pragma once

#include <QWidget>

#include <functional>

class Connection;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// "A készülék adatai": what the scanner sent for the examination: its measurements as proposals beside the
// form's own boxes, the objects received and the key images. "Átvesz" fills the boxes that are empty; a box
// that holds a different value is changed only when the user says so. Nothing is stored before OK.
class DevicePanel : public QWidget {
public:
    using BoxLookup = std::function<QLineEdit*(const QString& field)>;
    using LabelLookup = std::function<QString(const QString& field)>;
    DevicePanel(QWidget* parent, Connection& db, BoxLookup box, LabelLookup label);

    // True when the database has the scanner's tables (an older database has none: no panel then).
    static bool Available(Connection& db);
    void load(qint64 examination);
    void takeProposals(); // "Átvesz"

    QTableWidget* proposals = nullptr;
    QListWidget* objects = nullptr;
    QPushButton* btnAtvesz = nullptr;
    QWidget* keyImages = nullptr;
    // Objects that matched no examination; "Ehhez a vizsgálathoz" links the selected one to this one.
    QListWidget* unmatched = nullptr;
    QPushButton* btnHozzarendel = nullptr;
    void attachSelected();

private:
    void showCurrent();

    Connection& m_db;
    qint64 m_examination = 0;
    BoxLookup m_box;
    LabelLookup m_label;
    QList<std::pair<QString, QString>> m_proposals; // box, text
};
