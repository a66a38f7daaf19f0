/*
 * Turns the set, update, delete and add calls into a DocumentWrite passed to the virtual commit,
 * and follows documents by polling the virtual getDocument. Each listener has a timer that calls
 * poll, which reads from the server, compares the answer with the state kept from the last read
 * and calls the handler only on a difference. Timers, queued calls and running reads refer to a
 * listener by its id, so one that was removed is simply not found.
 */
#include "DocumentStore.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace cloud {

// Held by shared pointer: a running poll keeps its own reference, so the handler stays alive even
// when it removes its own listener.
struct DocumentStore::Listener {
    QString path;
    SnapshotHandler handler;
    QTimer* timer = nullptr;
    bool inFlight = false;
    bool repoll = false;
    bool delivered = false;
    bool lastWasError = false;
    bool lastExists = false;
    Timestamp lastUpdate;
};

DocumentStore::DocumentStore(QObject* parent)
    : QObject(parent)
{
}

// The timers are created without a parent, so nothing else deletes those still registered.
DocumentStore::~DocumentStore()
{
    for (const auto& listener : std::as_const(m_listeners))
        delete listener->timer;
}

QCoro::Task<CloudResult<void>> DocumentStore::setData(QString path, QVariantMap data, bool merge)
{
    auto write = DocumentWrite::set(path, data, merge);
    if (!write)
        co_return write.error();
    co_return co_await commit(write.value());
}

QCoro::Task<CloudResult<void>> DocumentStore::updateData(QString path, QVariantMap data)
{
    auto write = DocumentWrite::update(path, data);
    if (!write)
        co_return write.error();
    co_return co_await commit(write.value());
}

QCoro::Task<CloudResult<void>> DocumentStore::deleteDocument(QString path)
{
    auto write = DocumentWrite::remove(path);
    if (!write)
        co_return write.error();
    co_return co_await commit(write.value());
}

QCoro::Task<CloudResult<QString>> DocumentStore::addDocument(QString collectionPath, QVariantMap data)
{
    // The identifier is chosen here, before the write, so it can be returned without reading
    // anything from the commit's answer.
    const QString id = newDocumentId();
    auto write = DocumentWrite::set(collectionPath + QLatin1Char('/') + id, data, false);
    if (!write)
        co_return write.error();
    auto result = co_await commit(write.value());
    if (!result)
        co_return result.error();
    co_return id;
}

QString DocumentStore::newDocumentId()
{
    // bounded(62) gives 0 to 61, which covers the 62 characters and never reaches the terminating
    // zero.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < 20; ++i)
        id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    return id;
}

ListenerRegistration DocumentStore::addSnapshotListener(const QString& path, SnapshotHandler handler)
{
    const int id = m_nextListenerId++;
    auto listener = std::make_shared<Listener>();
    listener->path = path;
    listener->handler = std::move(handler);
    listener->timer = new QTimer();
    listener->timer->setInterval(m_pollInterval);
    connect(listener->timer, &QTimer::timeout, this, [this, id] { (void)poll(id); });
    m_listeners.insert(id, listener);
    listener->timer->start();
    // The first delivery comes from the event loop, never from inside this
    // call, so the caller has its registration before any handler runs.
    QMetaObject::invokeMethod(
        this, [this, id] { (void)poll(id); }, Qt::QueuedConnection);
    return ListenerRegistration(this, id);
}

// An unknown id does nothing. The timer is deleted later because this may run in a handler called
// from that timer's own timeout.
void DocumentStore::removeSnapshotListener(int id)
{
    if (auto listener = m_listeners.take(id)) {
        listener->timer->stop();
        listener->timer->deleteLater();
        listener->timer = nullptr;
    }
}

bool DocumentStore::hasSnapshotListener(int id) const { return m_listeners.contains(id); }

void DocumentStore::setListenerPollInterval(int msecs)
{
    // Values below 10 become 10. Running timers take the new interval too, and their current wait
    // starts again.
    m_pollInterval = qMax(10, msecs);
    for (const auto& listener : std::as_const(m_listeners))
        listener->timer->setInterval(m_pollInterval);
}

// The polls are queued, so no handler can add or remove listeners while this loop walks the hash.
void DocumentStore::pollListenersOf(const QString& path)
{
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (it.value()->path == path) {
            const int id = it.key();
            QMetaObject::invokeMethod(
                this, [this, id] { (void)poll(id); }, Qt::QueuedConnection);
        }
    }
}

QCoro::Task<> DocumentStore::poll(int id)
{
    std::shared_ptr<Listener> listener = m_listeners.value(id);
    if (!listener)
        co_return;
    // One read per listener runs at a time. A request made meanwhile is remembered, since the
    // running read may have started before the change that prompted it.
    if (listener->inFlight) {
        listener->repoll = true;
        co_return;
    }
    listener->inFlight = true;
    QPointer<DocumentStore> self(this);
    const CloudResult<DocumentSnapshot> result = co_await getDocument(listener->path, Source::Server);
    // The store may be destroyed during the wait; no member may be touched before this test.
    if (!self)
        co_return;
    listener->inFlight = false;
    // A listener removed during the read gets no further delivery.
    if (!m_listeners.contains(id))
        co_return;

    bool deliver = false;
    if (!result) {
        // Only the first of several errors in a row is delivered.
        deliver = !listener->lastWasError;
        listener->lastWasError = true;
    } else {
        const bool exists = result->exists();
        const Timestamp update = exists ? result->updateTime() : Timestamp();
        // The delivered flag matters for a first read that finds no document: its state equals the
        // defaults and would otherwise look unchanged.
        deliver = !listener->delivered || listener->lastWasError || exists != listener->lastExists
            || update != listener->lastUpdate;
        listener->lastWasError = false;
        listener->lastExists = exists;
        listener->lastUpdate = update;
    }
    if (deliver) {
        listener->delivered = true;
        listener->handler(result);
    }
    // The handler may have destroyed the store or removed the listener, so both are tested again
    // before the remembered poll starts.
    if (self && listener->repoll && m_listeners.contains(id)) {
        listener->repoll = false;
        (void)poll(id);
    }
}

} // namespace cloud
