#pragma once

#include "account/cloud/CloudConfig.h"
#include "account/cloud/DocumentStore.h"
#include "account/cloud/HttpJsonClient.h"

#include <QPointer>

#include <memory>

class QNetworkAccessManager;

namespace cloud {

class AuthClient;
class LocalDocumentStore;

// The document database over its v1 REST API: documents are read with GET
// and written with one commit per write, carrying the update mask of a merge
// or update, the field transforms (server time, array union) and the
// must-exist precondition of an update. Requests carry the signed-in user's
// ID token. Every document read from the server, and every write that
// succeeded, is mirrored into a local cache so a read from the cache (and a
// default read while the server cannot be reached) still finds it.
class RestDocumentStore : public DocumentStore {
    Q_OBJECT
public:
    RestDocumentStore(
        const CloudConfig& config, AuthClient* auth, const QString& cacheDatabasePath, QObject* parent = nullptr);
    ~RestDocumentStore() override;

    static QString defaultCachePath();

    QCoro::Task<CloudResult<DocumentSnapshot>> getDocument(QString path, Source source = Source::Default) override;
    QCoro::Task<CloudResult<void>> commit(DocumentWrite write) override;

    // The JSON body of the commit request for one write.
    CloudResult<QJsonObject> commitBody(const DocumentWrite& write) const;
    // A document as the service sends it, read into a snapshot; an error
    // when the answer is not a well-formed document of that path.
    CloudResult<DocumentSnapshot> snapshotFrom(const QString& path, const QJsonObject& document) const;

private:
    QString documentName(const QString& path) const;
    QUrl documentsUrl(const QString& suffix) const;
    QCoro::Task<CloudResult<QList<QPair<QByteArray, QByteArray>>>> authorization();
    CloudError errorFrom(const HttpJsonClient::Answer& answer) const;
    void mirrorIntoCache(const DocumentWrite& write);
    CloudResult<DocumentSnapshot> readCache(const QString& path) const;

    CloudConfig m_config;
    QPointer<AuthClient> m_auth;
    QNetworkAccessManager* m_network;
    HttpJsonClient m_http;
    std::unique_ptr<LocalDocumentStore> m_cache;
};

} // namespace cloud
