#pragma once

#include "db/Connection.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

// Reads the rows of a list off the window's thread: a thread of its own with a connection of its own
// (the same server, account and database as the window's). Requests run one after another in the order
// given. Every request belongs to a generation; when the list asks anew (a search, a sort, a re-read),
// the requests of older generations still waiting are dropped unread, a statement of an older generation
// still running on the server is ended there, and answers of older generations never reach the list.
class ListReader : public QObject {
    Q_OBJECT
public:
    // db: the window's connection; its settings open the reader's own connection, and it ends a
    // statement the reader no longer needs.
    explicit ListReader(Connection& db, QObject* parent = nullptr);
    ~ListReader() override;

    quint64 generation() const;
    quint64 newGeneration();           // the requests given so far lose their answers
    void readRows(const QString& sql); // rowsRead with the whole result of the statement
    // countRead with the first column of its first row, and the second column (-1 when there is none)
    void readCount(const QString& sql);
    bool busy() const { return m_waiting > 0; } // a request of this generation is unanswered
    // Waits up to ms for the next answer of this generation not handed over yet and hands it over at
    // once (nothing else of the event loop runs meanwhile). True when it came.
    bool takeQuickAnswer(int ms);

signals:
    void rowsRead(std::shared_ptr<const ResultSet> rows);
    void countRead(qint64 count, qint64 second);
    void failed(const QString& message);

public:
    struct Shared;

private:
    void post(const QString& sql, bool count);
    void endStale();
    Connection& m_db;
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;
    int m_waiting = 0;
    int m_handed = 0; // answers of this generation handed to the list
};
