/*
 * Reads and writes single documents over HTTP and keeps a local SQLite copy for when the service
 * is unavailable. A read checks the path, obtains an authorization header, fetches the document
 * and stores the result in the cache; a default read falls back to that cache if the service is
 * unavailable. A write is sent to the service first and mirrored into the cache only after it
 * succeeded, so the cache does not run ahead of the server. Failures of sign-in and transport are
 * translated into database error codes, and Unavailable is the one that permits the fallback.
 */
#include "RestDocumentStore.h"

#include "account/cloud/AuthClient.h"
#include "account/cloud/DocumentPath.h"
#include "account/cloud/DocumentValueCodec.h"
#include "account/cloud/LocalDocumentStore.h"
#include "platform/Paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>

namespace cloud {

namespace {

    CloudError malformed()
    {
        return CloudError::database(
            CloudError::Internal, QStringLiteral("The document database gave an answer that could not be read."));
    }

    // Used only if the error body names no status. Codes without an entry, such as 502, become
    // Unknown and therefore do not lead to a cached read, while 503 does.
    int codeForHttpStatus(int status)
    {
        switch (status) {
        case 400:
            return CloudError::InvalidArgument;
        case 401:
            return CloudError::Unauthenticated;
        case 403:
            return CloudError::PermissionDenied;
        case 404:
            return CloudError::NotFound;
        case 409:
            return CloudError::Aborted;
        case 412:
            return CloudError::FailedPrecondition;
        case 429:
            return CloudError::ResourceExhausted;
        case 499:
            return CloudError::Cancelled;
        case 500:
            return CloudError::Internal;
        case 501:
            return CloudError::Unimplemented;
        case 503:
            return CloudError::Unavailable;
        case 504:
            return CloudError::DeadlineExceeded;
        default:
            return CloudError::Unknown;
        }
    }

} // namespace

RestDocumentStore::RestDocumentStore(
    const CloudConfig& config, AuthClient* auth, const QString& cacheDatabasePath, QObject* parent)
    : DocumentStore(parent)
    , m_config(config)
    , m_auth(auth)
    , m_network(new QNetworkAccessManager(this))
    , m_http(m_network, config.requestTimeoutMs)
    , m_cache(std::make_unique<LocalDocumentStore>(cacheDatabasePath))
{
    // The polling interval belongs to the base class, so it is handed over here instead of being
    // read from m_config later.
    setListenerPollInterval(config.listenerPollIntervalMs);
}

RestDocumentStore::~RestDocumentStore() = default;

QString RestDocumentStore::defaultCachePath()
{
    return platform::Paths::supportDirectory() + QStringLiteral("/cloud-cache.sqlite");
}

// The resource name as it appears inside JSON, without percent-encoding: path "users/u1" gives
// "projects/P/databases/D/documents/users/u1" for project P and database D. Requests and the check
// in snapshotFrom() must use the same form.
QString RestDocumentStore::documentName(const QString& path) const
{
    return QStringLiteral("projects/%1/databases/%2/documents/%3").arg(m_config.projectId, m_config.databaseId, path);
}

// Builds the address from parts that are already encoded, so the suffix must arrive encoded too.
// Working on bytes avoids encoding a percent sign twice, and StrictMode gives an invalid URL for
// malformed input instead of repairing it.
QUrl RestDocumentStore::documentsUrl(const QString& suffix) const
{
    QByteArray encoded = m_config.databaseEndpoint.toEncoded();
    encoded += "/v1/projects/" + QUrl::toPercentEncoding(m_config.projectId) + "/databases/"
        + QUrl::toPercentEncoding(m_config.databaseId) + "/documents" + suffix.toUtf8();
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

CloudError RestDocumentStore::errorFrom(const HttpJsonClient::Answer& answer) const
{
    if (!answer.reachedServer())
        return CloudError::database(CloudError::Unavailable,
            QStringLiteral("The document database could not be reached: %1").arg(answer.networkErrorText));
    // Errors come as {"error": {"code": 404, "message": "...", "status": "NOT_FOUND"}},
    // or, from a batch endpoint, as a one-element list of that.
    QJsonObject error;
    // A list does not fit the parsed object, so the raw body is parsed again to reach its first
    // element. If neither form matches, error stays empty and the HTTP status decides.
    if (answer.json)
        error = answer.json->value("error").toObject();
    else if (const QJsonDocument doc = QJsonDocument::fromJson(answer.body); doc.isArray())
        error = doc.array().at(0).toObject().value("error").toObject();
    const QString status = error.value("status").toString();
    const QString message = error.value("message").toString();
    // The status name wins over the HTTP code because it is more specific; without a name, 409
    // becomes Aborted.
    const int code = status.isEmpty() ? codeForHttpStatus(answer.status) : CloudError::databaseCodeForStatus(status);
    return CloudError::database(code,
        message.isEmpty() ? QStringLiteral("The document database refused the request (HTTP %1).").arg(answer.status)
                          : message);
}

// Without a signed-in user the header list is empty and the request goes out unauthenticated,
// leaving the decision to the service. That is a success, not an error.
QCoro::Task<CloudResult<QList<QPair<QByteArray, QByteArray>>>> RestDocumentStore::authorization()
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!m_auth || !m_auth->currentUser())
        co_return headers;
    auto token = co_await m_auth->idToken();
    if (!token) {
        // A token that could not be renewed for lack of a network counts as Unavailable, which
        // lets getDocument() use the cache. Other token failures become Unauthenticated and do
        // not.
        const int code
            = token.error().code() == CloudError::NetworkError ? CloudError::Unavailable : CloudError::Unauthenticated;
        co_return CloudError::database(code, token.error().localizedDescription());
    }
    headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token.value().toUtf8()));
    co_return headers;
}

// Turns the service's JSON into a snapshot. The name must match the requested document, and both
// times must parse, before any content is accepted.
CloudResult<DocumentSnapshot> RestDocumentStore::snapshotFrom(const QString& path, const QJsonObject& document) const
{
    if (document.value("name").toString() != documentName(path))
        return malformed();
    const auto created = Timestamp::fromRfc3339(document.value("createTime").toString());
    const auto updated = Timestamp::fromRfc3339(document.value("updateTime").toString());
    if (!created || !updated)
        return malformed();
    QVariantMap data;
    // A document without fields comes without the "fields" key, so its absence means an empty map
    // and not a malformed answer.
    if (document.contains("fields")) {
        auto fields = DocumentValueCodec::decodeFields(document.value("fields"));
        if (!fields)
            return malformed();
        data = *fields;
    }
    return DocumentSnapshot::existing(path, data, *created, *updated);
}

// A failed read, an unknown document and one recorded as missing all give Unavailable, because the
// cache alone cannot prove that the server has no such document.
CloudResult<DocumentSnapshot> RestDocumentStore::readCache(const QString& path) const
{
    auto cached = m_cache->readNow(path);
    if (!cached || !cached->exists())
        return CloudError::database(CloudError::Unavailable,
            QStringLiteral("Failed to get the document from the cache; it may still exist on the server."));
    // Rebuilt so that the last argument is true, which snapshotFrom() leaves out for documents
    // that come from the server.
    return DocumentSnapshot::existing(path, cached->data(), cached->createTime(), cached->updateTime(), true);
}

QCoro::Task<CloudResult<DocumentSnapshot>> RestDocumentStore::getDocument(QString path, Source source)
{
    auto segments = DocumentPath::documentSegments(path);
    // The path is checked before either source is used, so a bad path fails the same way with and
    // without a network.
    if (!segments)
        co_return segments.error();
    if (source == Source::Cache)
        co_return readCache(path);

    // Segments are encoded one by one and joined with plain slashes: "users" and "a b" give
    // "/users/a%20b".
    QString suffix;
    for (const QString& segment : segments.value())
        suffix += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    auto headers = co_await authorization();
    if (!headers) {
        if (source == Source::Default && headers.error().code() == CloudError::Unavailable)
            co_return readCache(path);
        co_return headers.error();
    }
    const HttpJsonClient::Answer answer = co_await m_http.send("GET", documentsUrl(suffix), {}, {}, headers.value());

    if (answer.status == 200) {
        if (!answer.json)
            co_return malformed();
        auto snapshot = snapshotFrom(path, *answer.json);
        // The result of storing is not checked, since the caller already has the server's answer
        // and a cache failure should not spoil it.
        if (snapshot)
            m_cache->storeSnapshot(snapshot.value());
        co_return snapshot;
    }
    const CloudError error = errorFrom(answer);
    // Only the service's own "not found" means the document is missing; any
    // other 404 (a wrong address, a proxy) is an error, never an empty document.
    if (answer.status == 404 && answer.json && error.code() == CloudError::NotFound
        && answer.json->value("error").toObject().value("status").toString() == QLatin1String("NOT_FOUND")) {
        // Recording the absence replaces an older cached copy, which could otherwise reappear in a
        // later offline read.
        const DocumentSnapshot missing = DocumentSnapshot::missing(path);
        m_cache->storeSnapshot(missing);
        co_return missing;
    }
    // Only a default read may fall back. A caller that asked for another source gets the error
    // instead of possibly outdated data.
    if (source == Source::Default && error.code() == CloudError::Unavailable)
        co_return readCache(path);
    co_return error;
}

// Builds the request for a single write. A value that cannot be encoded ends it with an error
// before anything is sent.
CloudResult<QJsonObject> RestDocumentStore::commitBody(const DocumentWrite& write) const
{
    QJsonObject w;
    if (write.isDelete()) {
        w.insert("delete", documentName(write.path()));
    } else {
        auto fields = DocumentValueCodec::encodeFields(write.fields());
        if (!fields)
            return fields.error();
        QJsonObject document { { "name", documentName(write.path()) } };
        if (!fields->isEmpty())
            document.insert("fields", fields.value());
        w.insert("update", document);
        // Without a mask the update replaces the whole document. With one, only the listed fields
        // change, and a listed field that is absent from "fields" is deleted.
        if (write.mask()) {
            QJsonArray paths;
            for (const QStringList& path : *write.mask())
                paths.append(DocumentPath::encodeFieldPath(path));
            w.insert("updateMask", QJsonObject { { "fieldPaths", paths } });
        }
        if (!write.transforms().isEmpty()) {
            QJsonArray transforms;
            for (const DocumentWrite::Transform& t : write.transforms()) {
                QJsonObject transform { { "fieldPath", DocumentPath::encodeFieldPath(t.fieldPath) } };
                // A server timestamp is filled in by the service. Any other kind is sent as an
                // array union, which adds only what is absent: ["a"] with the elements "a" and "b"
                // becomes ["a", "b"].
                if (t.kind == FieldValue::Kind::ServerTimestamp) {
                    transform.insert("setToServerValue", QStringLiteral("REQUEST_TIME"));
                } else {
                    QJsonArray values;
                    for (const QVariant& element : t.elements) {
                        auto encoded = DocumentValueCodec::encode(element);
                        if (!encoded)
                            return encoded.error();
                        values.append(encoded.value());
                    }
                    transform.insert("appendMissingElements", QJsonObject { { "values", values } });
                }
                transforms.append(transform);
            }
            w.insert("updateTransforms", transforms);
        }
        // Makes the service refuse the update if the document does not exist, instead of creating
        // it.
        if (write.requiresExisting())
            w.insert("currentDocument", QJsonObject { { "exists", true } });
    }
    return QJsonObject { { "writes", QJsonArray { w } } };
}

void RestDocumentStore::mirrorIntoCache(const DocumentWrite& write)
{
    // The cache follows a write the way the server applied it, but only for
    // a document it already holds (or replaces whole): a merge into a
    // document it never saw would leave a partial copy that reads as wrong.
    const bool whole = write.isDelete() || !write.mask();
    const auto cached = m_cache->readNow(write.path());
    if (!whole && !(cached && cached->exists()))
        return;
    // If the local write fails, the cached copy no longer matches the server. Marking it missing
    // makes later cached reads report Unavailable instead of returning old data.
    if (!m_cache->commitNow(write))
        m_cache->storeSnapshot(DocumentSnapshot::missing(write.path()));
}

// Sends a write and waits for the service to confirm it. There is no offline queue: without a
// connection the caller gets an error and the cache stays as it was.
QCoro::Task<CloudResult<void>> RestDocumentStore::commit(DocumentWrite write)
{
    auto body = commitBody(write);
    if (!body)
        co_return body.error();
    auto headers = co_await authorization();
    if (!headers)
        co_return headers.error();
    const HttpJsonClient::Answer answer = co_await m_http.send("POST", documentsUrl(QStringLiteral(":commit")),
        QJsonDocument(body.value()).toJson(QJsonDocument::Compact), "application/json", headers.value());
    if (answer.status != 200)
        co_return errorFrom(answer);
    // commitBody() sends exactly one write, so exactly one result is expected back.
    if (!answer.json || !answer.json->value("writeResults").isArray()
        || answer.json->value("writeResults").toArray().size() != 1)
        co_return malformed();
    // The cache is updated before the listeners are polled, so a poll that has to fall back to the
    // cache does not find the state from before this write.
    mirrorIntoCache(write);
    pollListenersOf(write.path());
    co_return CloudResult<void>();
}

} // namespace cloud
