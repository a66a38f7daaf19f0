#pragma once

#include "account/cloud/DocumentStore.h"

#include <QString>

namespace cloud {

// The document database embedded in the program: one SQLite file in the data
// folder, used when no cloud service is configured (and, in a second file, as
// the REST client's local cache). Documents are stored in the database's own
// value form, so they keep their types exactly as the service would.
// Every write is one immediate transaction, so two processes may share it.
class LocalDocumentStore : public DocumentStore {
    Q_OBJECT
public:
    explicit LocalDocumentStore(const QString& databasePath, QObject* parent = nullptr);
    ~LocalDocumentStore() override;

    static QString defaultDatabasePath();

    bool isOpen() const { return m_open; }
    QString errorString() const { return m_error; }

    QCoro::Task<CloudResult<DocumentSnapshot>> getDocument(QString path, Source source = Source::Default) override;
    QCoro::Task<CloudResult<void>> commit(DocumentWrite write) override;

    // The same operations without suspending, for callers that are not
    // coroutines (and for the REST client's cache).
    CloudResult<DocumentSnapshot> readNow(const QString& path);
    CloudResult<void> commitNow(const DocumentWrite& write);
    // Keeps a document exactly as the server gave it (cache use).
    CloudResult<void> storeSnapshot(const DocumentSnapshot& snapshot);

private:
    CloudError storageError(const QString& what) const;

    QString m_connection;
    bool m_open = false;
    QString m_error;
};

} // namespace cloud
