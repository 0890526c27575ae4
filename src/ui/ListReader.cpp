#include "ListReader.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

// What the window's side and the reader's thread share. The owner is cleared (under the lock) when the
// list goes away, so that no answer is posted to a list that no longer exists; the thread then ends
// on its own once its statement is over.
struct ListReader::Shared {
    std::atomic<quint64> generation{1};
    std::atomic<quint64> running{0};        // the generation of the statement on the server, 0 when idle
    std::atomic<unsigned long> threadId{0}; // the server's number of the reader's session
    std::mutex lock;
    std::condition_variable answered;
    quint64 answeredGeneration = 0; // the generation of the last answer posted
    int postedAnswers = 0;          // answers of that generation posted so far
    ListReader* owner = nullptr;
};

namespace {
constexpr int QueryInterrupted = 1317; // the server ended the statement (KILL QUERY)

// Lives in the reader's thread and owns its connection there.
class ReaderWorker : public QObject {
public:
    // The connection, opened with the window's settings of the moment (the window may have changed to
    // another server or database since the last request).
    Connection& connection(const ConnectionParams& params, ListReader::Shared& shared) {
        if (!m_connection || !sameSession(params)) {
            m_connection.reset();
            auto c = std::make_unique<Connection>();
            c->open(params);
            m_connection = std::move(c);
        }
        shared.threadId = m_connection->threadId();
        return *m_connection;
    }

private:
    bool sameSession(const ConnectionParams& p) const {
        const ConnectionParams& o = m_connection->params();
        return o.host == p.host && o.port == p.port && o.user == p.user && o.password == p.password &&
               o.database == p.database && o.servers() == p.servers() && o.compression == p.compression &&
               o.tls == p.tls;
    }
    std::unique_ptr<Connection> m_connection;
};
} // namespace

ListReader::ListReader(Connection& db, QObject* parent)
    : QObject(parent), m_db(db), m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
    m_thread = new QThread;
    m_thread->setObjectName(u"ListReader"_s);
    auto* worker = new ReaderWorker;
    worker->moveToThread(m_thread);
    m_worker = worker;
    connect(m_thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
}

ListReader::~ListReader() {
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->owner = nullptr;
    }
    m_shared->generation++;
    // The thread finishes what it runs and then goes away with its connection; the window does not
    // wait for it. (The window's connection may already be gone here: it is not used.)
    m_thread->quit();
}

quint64 ListReader::generation() const {
    return m_shared->generation.load();
}

quint64 ListReader::newGeneration() {
    const quint64 g = ++m_shared->generation;
    m_waiting = 0;
    m_handed = 0;
    endStale();
    return g;
}

void ListReader::endStale() {
    const quint64 running = m_shared->running.load();
    const unsigned long id = m_shared->threadId.load();
    if (running == 0 || running == m_shared->generation.load() || id == 0 || !m_db.isOpen()) return;
    try {
        m_db.exec(u"KILL QUERY %1;"_s.arg(id));
    } catch (const SonoriaError&) {
        // The statement runs to its end instead; its answer is dropped all the same.
    }
}

bool ListReader::takeQuickAnswer(int ms) {
    {
        std::unique_lock guard(m_shared->lock);
        const quint64 gen = m_shared->generation.load();
        if (!m_shared->answered.wait_for(guard, std::chrono::milliseconds(ms), [&] {
                return m_shared->answeredGeneration == gen && m_shared->postedAnswers > m_handed;
            }))
            return false;
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return true;
}

void ListReader::readRows(const QString& sql) {
    post(sql, false);
}

void ListReader::readCount(const QString& sql) {
    post(sql, true);
}

void ListReader::post(const QString& sql, bool count) {
    ++m_waiting;
    const quint64 gen = m_shared->generation.load();
    auto* worker = static_cast<ReaderWorker*>(m_worker);
    std::shared_ptr<Shared> shared = m_shared;
    QMetaObject::invokeMethod(
        worker,
        [worker, shared, sql, count, gen, params = m_db.params()] {
            // Hands an answer to the list when it still exists and still wants it.
            const auto deliver = [&](auto&& handOver) {
                std::lock_guard guard(shared->lock);
                ListReader* owner = shared->owner;
                if (!owner || shared->generation.load() != gen) return;
                QMetaObject::invokeMethod(
                    owner,
                    [owner, gen, handOver] {
                        if (owner->generation() != gen) return;
                        --owner->m_waiting;
                        ++owner->m_handed;
                        handOver(owner);
                    },
                    Qt::QueuedConnection);
                if (shared->answeredGeneration != gen) shared->postedAnswers = 0;
                shared->answeredGeneration = gen;
                ++shared->postedAnswers;
                shared->answered.notify_all();
            };
            if (shared->generation.load() != gen) return; // asked anew meanwhile: not even sent
            shared->running = gen;
            for (int attempt = 0;; ++attempt) {
                try {
                    Connection& db = worker->connection(params, *shared);
                    auto rows = std::make_shared<const ResultSet>(db.query(sql));
                    if (count) {
                        const qint64 n = rows->rowCount() > 0 ? rows->value(0, 0).toInt64() : 0;
                        const qint64 second = rows->rowCount() > 0 && rows->columnCount() > 1
                                                  ? rows->value(0, 1).toInt64()
                                                  : -1;
                        deliver([n, second](ListReader* r) { emit r->countRead(n, second); });
                    } else {
                        deliver([rows](ListReader* r) { emit r->rowsRead(rows); });
                    }
                } catch (const SonoriaError& e) {
                    // An end meant for an older statement may reach this one: it is run once more.
                    if (e.code() == QueryInterrupted && attempt == 0 && shared->generation.load() == gen)
                        continue;
                    const QString message = e.message();
                    deliver([message](ListReader* r) { emit r->failed(message); });
                }
                break;
            }
            shared->running = 0;
        },
        Qt::QueuedConnection);
}
