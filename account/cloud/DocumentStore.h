#pragma once

#include "account/cloud/CloudResult.h"
#include "account/cloud/DocumentSnapshot.h"
#include "account/cloud/DocumentWrite.h"
#include "account/cloud/ListenerRegistration.h"

#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <memory>

class QTimer;

namespace cloud {

// The document database as the account code uses it: documents addressed by
// slash-separated paths ("users/<uid>"), read once or followed by a snapshot
// listener, and changed by whole or merged sets, updates of existing
// documents, deletes and adds with an automatic identifier.
class DocumentStore : public QObject {
    Q_OBJECT
public:
    enum class Source { Default, Server, Cache };
    using SnapshotHandler = std::function<void(const CloudResult<DocumentSnapshot>&)>;

    ~DocumentStore() override;

    virtual QCoro::Task<CloudResult<DocumentSnapshot>> getDocument(QString path, Source source = Source::Default) = 0;
    virtual QCoro::Task<CloudResult<void>> commit(DocumentWrite write) = 0;

    QCoro::Task<CloudResult<void>> setData(QString path, QVariantMap data, bool merge = false);
    // Fails with NotFound when the document does not exist.
    QCoro::Task<CloudResult<void>> updateData(QString path, QVariantMap data);
    QCoro::Task<CloudResult<void>> deleteDocument(QString path);
    // Adds a document with a new random identifier to the collection and
    // gives that identifier.
    QCoro::Task<CloudResult<QString>> addDocument(QString collectionPath, QVariantMap data);

    // Delivers the document now and again whenever it changes (its update
    // time or its existence), or an error; an error does not end the
    // listener, a later successful read is delivered again. Deliveries come
    // on this object's thread.
    ListenerRegistration addSnapshotListener(const QString& path, SnapshotHandler handler);
    void removeSnapshotListener(int id);
    bool hasSnapshotListener(int id) const;

    int listenerPollInterval() const { return m_pollInterval; }
    void setListenerPollInterval(int msecs);

    static QString newDocumentId();

protected:
    explicit DocumentStore(QObject* parent = nullptr);
    // Looks at every listener of `path` at once (after a write of our own).
    void pollListenersOf(const QString& path);

private:
    struct Listener;
    QCoro::Task<> poll(int id);

    QHash<int, std::shared_ptr<Listener>> m_listeners;
    int m_nextListenerId = 1;
    int m_pollInterval = 5000;
};

} // namespace cloud
