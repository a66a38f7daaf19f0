// The REST client's requests and the answers it understands, against a fake
// of the document database's REST API on 127.0.0.1.
#include "FakeFirestore.h"
#include "FakeHttpServer.h"
#include "account/cloud/CloudConfig.h"
#include "account/cloud/FieldValue.h"
#include "account/cloud/RestDocumentStore.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace cloud;

namespace {

// Fills the endpoint into literal JSON and parses it, so the endpoint must hold nothing that needs
// JSON escaping. The 2000 ms timeout bounds a request that gets no answer; a test that wants a
// shorter wait changes the returned copy.
CloudConfig configFor(const QString& endpoint)
{
    auto config = CloudConfig::fromJson(
        QStringLiteral(R"({"projectId":"demo-project","apiKey":"k","databaseEndpoint":"%1","requestTimeoutMs":2000})")
            .arg(endpoint)
            .toUtf8());
    EXPECT_TRUE(config);
    return *config;
}

// Lets the system pick a free port by listening on port 0, then stops listening, so that a
// connection to it is refused at once and no timeout has to run out. The port is read before
// close(), because serverPort() gives 0 once the server no longer listens.
QString deadEndpoint()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

class RestDocumentStoreTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        // The base set-up goes first because cachePath() below lies under home().
        testsupport::IsolatedHome::SetUp();
        ASSERT_TRUE(m_server.start());
        // The default handler keeps real document state in m_firestore. Tests that need a fixed or
        // broken answer replace the handler, and the store keeps talking to the same address.
        m_server.setHandler([this](const FakeHttpServer::Request& r) { return m_firestore.handle(r); });
        m_store = std::make_unique<RestDocumentStore>(configFor(m_server.baseUrl()), nullptr, cachePath());
    }
    QString cachePath() const { return home() + "/cache.sqlite"; }
    // Takes the first entry of "writes" from the newest logged request, so it has to be called
    // after a commit and before another request follows. If the newest request carries no such
    // body, the result is an empty object and lookups in it come out undefined.
    QJsonObject lastWrite() const
    {
        return QJsonDocument::fromJson(m_server.requests().last().body)
            .object()
            .value("writes")
            .toArray()
            .at(0)
            .toObject();
    }

    // Members are destroyed in reverse order, so the store goes before the fake database and the
    // server it talks to.
    FakeHttpServer m_server;
    FakeFirestore m_firestore;
    std::unique_ptr<RestDocumentStore> m_store;
};

TEST_F(RestDocumentStoreTest, UpdateSendsMaskTransformsAndTheMustExistPrecondition)
{
    // The document has to exist first, since the update below carries a precondition that fails on
    // a missing one.
    ASSERT_TRUE(QCoro::waitFor(m_store->setData("users/u", { { "a", 0 } })));
    // One call mixes a plain value, a deletion and two transforms, because each kind travels in a
    // different part of the write.
    ASSERT_TRUE(QCoro::waitFor(m_store->updateData("users/u",
        { { "blockedCount", 0 }, { "personalReason", FieldValue::fieldDelete() },
            { "streakStartDate", FieldValue::serverTimestamp() }, { "pastStreaks", FieldValue::arrayUnion({ 1 }) } })));
    const QJsonObject write = lastWrite();
    EXPECT_EQ(m_server.requests().last().url.path(),
        QStringLiteral("/v1/projects/demo-project/databases/(default)/documents:commit"));
    EXPECT_EQ(write.value("update").toObject().value("name").toString(),
        QStringLiteral("projects/demo-project/databases/(default)/documents/users/u"));
    // A path in the mask without a value in "fields" deletes that field on the server, which is
    // how the deletion of personalReason is sent. The two transform fields stay out of the mask.
    EXPECT_EQ(write.value("updateMask").toObject().value("fieldPaths").toArray(),
        (QJsonArray { "blockedCount", "personalReason" }));
    // With this precondition the server refuses the commit if the document is gone, so an update
    // cannot create a document of a few fields.
    EXPECT_EQ(write.value("currentDocument").toObject(), (QJsonObject { { "exists", true } }));
    const QJsonArray transforms = write.value("updateTransforms").toArray();
    ASSERT_EQ(transforms.size(), 2);
    // Indexed by field path, so the test does not depend on the order of the transforms.
    QJsonObject byPath;
    for (const QJsonValue& t : transforms)
        byPath.insert(t.toObject().value("fieldPath").toString(), t);
    EXPECT_EQ(byPath.value("streakStartDate").toObject().value("setToServerValue").toString(),
        QStringLiteral("REQUEST_TIME"));
    // The REST format carries 64-bit integers as JSON strings, so the number 1 travels as
    // {"integerValue":"1"}.
    EXPECT_EQ(
        byPath.value("pastStreaks").toObject().value("appendMissingElements").toObject().value("values").toArray(),
        (QJsonArray { QJsonObject { { "integerValue", "1" } } }));
    EXPECT_EQ(write.value("update").toObject().value("fields").toObject().value("blockedCount").toObject(),
        (QJsonObject { { "integerValue", "0" } }));
}

TEST_F(RestDocumentStoreTest, MergeMaskQuotesOddFieldNamesAndPlainSetSendsNoMask)
{
    // The last argument, true, asks for a merge: the mask limits the write to the given fields.
    ASSERT_TRUE(QCoro::waitFor(m_store->setData("users/u", { { "my-field", 1 }, { "a.b", 2 }, { "ok_1", 3 } }, true)));
    QJsonArray paths = lastWrite().value("updateMask").toObject().value("fieldPaths").toArray();
    // In a field path a dot separates levels and a hyphen is not allowed in a bare name, so both
    // names need backquotes; ok_1 does not. Unquoted, a.b would mean field b inside map a.
    EXPECT_EQ(paths, (QJsonArray { "`a.b`", "`my-field`", "ok_1" }));
    EXPECT_FALSE(lastWrite().contains("currentDocument"));
    // The quotes belong to the path alone: the stored names are without them, and "a.b" is one
    // top-level field.
    EXPECT_EQ(m_firestore.fieldsOf("users/u").keys(), (QStringList { "a.b", "my-field", "ok_1" }));

    // A write without a mask replaces the whole document, so the three fields merged above are
    // gone and x is left.
    ASSERT_TRUE(QCoro::waitFor(m_store->setData("users/u", { { "x", 1 } })));
    EXPECT_FALSE(lastWrite().contains("updateMask"));
    // A merge of transforms alone still sends an (empty) mask, so it cannot wipe the document.
    ASSERT_TRUE(QCoro::waitFor(m_store->setData("users/u", { { "at", FieldValue::serverTimestamp() } }, true)));
    // A missing mask would also read as an empty array here. That x survives, checked next, is
    // what shows the write was a merge.
    EXPECT_TRUE(lastWrite().value("updateMask").toObject().value("fieldPaths").toArray().isEmpty());
    EXPECT_TRUE(m_firestore.fieldsOf("users/u").contains("x"));
}

TEST_F(RestDocumentStoreTest, ErrorAnswersMapToTheDatabaseCodes)
{
    struct Case {
        int status;
        QByteArray body;
        int code; // 0: the document is reported missing
    };
    // The first two rows share status 404 and differ in the body: a NOT_FOUND error from the API
    // means the document is missing, while a foreign page is an error. The 503 row wraps its error
    // in an array, which must be understood too. The 200 rows after the broken JSON parse as JSON
    // but carry another document's name, a bad update time, the integer "12x" or an unknown value
    // type; each fails as a whole and yields no partly decoded document.
    const Case cases[] = {
        { 404, R"({"error":{"code":404,"message":"nope","status":"NOT_FOUND"}})", 0 },
        { 404, "<html>Not Found</html>", CloudError::NotFound }, // a wrong address is no empty document
        { 403,
            R"({"error":{"code":403,"message":"Missing or insufficient permissions.","status":"PERMISSION_DENIED"}})",
            CloudError::PermissionDenied },
        { 401, R"({"error":{"code":401,"status":"UNAUTHENTICATED"}})", CloudError::Unauthenticated },
        { 429, "slow down", CloudError::ResourceExhausted },
        { 503, R"([{"error":{"code":503,"message":"down","status":"UNAVAILABLE"}}])", CloudError::Unavailable },
        { 500, "", CloudError::Internal },
        { 200, "{not json", CloudError::Internal },
        { 200,
            R"({"name":"projects/demo-project/databases/(default)/documents/users/other","createTime":"2024-01-01T00:00:00Z","updateTime":"2024-01-01T00:00:00Z"})",
            CloudError::Internal },
        { 200,
            R"({"name":"projects/demo-project/databases/(default)/documents/users/u","createTime":"2024-01-01T00:00:00Z","updateTime":"yesterday"})",
            CloudError::Internal },
        { 200,
            R"({"name":"projects/demo-project/databases/(default)/documents/users/u","createTime":"2024-01-01T00:00:00Z","updateTime":"2024-01-01T00:00:00Z","fields":{"a":{"integerValue":"12x"}}})",
            CloudError::Internal },
        { 200,
            R"({"name":"projects/demo-project/databases/(default)/documents/users/u","createTime":"2024-01-01T00:00:00Z","updateTime":"2024-01-01T00:00:00Z","fields":{"a":{"mysteryValue":1}}})",
            CloudError::Internal },
    };
    for (const Case& c : cases) {
        // Capturing c by reference works because waitFor finishes the request before the loop
        // moves to the next row.
        m_server.setHandler([&](const FakeHttpServer::Request&) { return FakeHttpServer::json(c.status, c.body); });
        // Source::Server keeps the cache from standing in for the failed answer.
        auto result = QCoro::waitFor(m_store->getDocument("users/u", DocumentStore::Source::Server));
        if (c.code == 0) {
            ASSERT_TRUE(result) << c.body.constData();
            EXPECT_FALSE(result->exists());
        } else {
            ASSERT_FALSE(result) << c.body.constData();
            EXPECT_EQ(result.error().code(), c.code) << c.body.constData();
            EXPECT_FALSE(result.error().localizedDescription().isEmpty());
        }
    }
    // Status 200 alone does not make a commit succeed: an answer without the expected content is
    // reported as Internal.
    m_server.setHandler([](const FakeHttpServer::Request&) { return FakeHttpServer::json(200, "{}"); });
    auto commit = QCoro::waitFor(m_store->setData("users/u", { { "a", 1 } }));
    ASSERT_FALSE(commit);
    EXPECT_EQ(commit.error().code(), CloudError::Internal);
}

TEST_F(RestDocumentStoreTest, TruncatedOrAbandonedAnswersAreErrors)
{
    FakeHttpServer::Response truncated;
    // The header announces 500 bytes and the body stops after a few, so a complete status line and
    // headers must not pass for a complete answer.
    truncated.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n{\"name\":\"proj";
    m_server.setHandler([&](const FakeHttpServer::Request&) { return truncated; });
    auto result = QCoro::waitFor(m_store->getDocument("users/u", DocumentStore::Source::Server));
    EXPECT_FALSE(result);

    FakeHttpServer::Response silent;
    silent.hang = true;
    m_server.setHandler([&](const FakeHttpServer::Request&) { return silent; });
    auto config = configFor(m_server.baseUrl());
    // The server never answers here, so this store gets 300 ms to give up in, where the shared one
    // would take 2000 ms. The timeout is reported as Unavailable, the same code as a refused
    // connection.
    config.requestTimeoutMs = 300;
    RestDocumentStore impatient(config, nullptr, cachePath());
    auto stuck = QCoro::waitFor(impatient.getDocument("users/u", DocumentStore::Source::Server));
    ASSERT_FALSE(stuck);
    EXPECT_EQ(stuck.error().code(), CloudError::Unavailable);

    FakeHttpServer::Response garbage;
    garbage.raw = "this is not http\r\n\r\n";
    m_server.setHandler([&](const FakeHttpServer::Request&) { return garbage; });
    EXPECT_FALSE(QCoro::waitFor(m_store->getDocument("users/u", DocumentStore::Source::Server)));
}

TEST_F(RestDocumentStoreTest, ReadsFallBackToTheCacheOnlyWhenTheServerCannotBeReached)
{
    ASSERT_TRUE(QCoro::waitFor(m_store->setData("users/u", { { "email", "" }, { "blockedCount", 2 } })));
    ASSERT_TRUE(QCoro::waitFor(m_store->getDocument("users/u", DocumentStore::Source::Server))->exists());
    // No read follows this update, so the value 3 found in the cache further down can come from
    // the write alone; the read above saw 2.
    ASSERT_TRUE(QCoro::waitFor(m_store->updateData("users/u", { { "blockedCount", 3 } })));

    // Shares the cache file with m_store but has an address where nothing listens, like the same
    // program started without a network.
    RestDocumentStore offline(configFor(deadEndpoint()), nullptr, cachePath());
    auto server = QCoro::waitFor(offline.getDocument("users/u", DocumentStore::Source::Server));
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error().code(), CloudError::Unavailable);

    // Without an explicit source the store tries the server first and turns to the cache when it
    // cannot be reached.
    auto fallback = QCoro::waitFor(offline.getDocument("users/u"));
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->isFromCache());
    EXPECT_EQ(fallback->data().value("blockedCount").toLongLong(), 3); // the write was mirrored

    auto unknown = QCoro::waitFor(offline.getDocument("users/other", DocumentStore::Source::Cache));
    // A cache miss is an error and not a missing document, since the cache cannot tell whether the
    // server has one.
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().code(), CloudError::Unavailable);

    // A refusal by a reachable server is reported as it is, never hidden by the cache.
    m_server.setHandler([](const FakeHttpServer::Request&) {
        return FakeHttpServer::json(403, R"({"error":{"code":403,"status":"PERMISSION_DENIED","message":"no"}})");
    });
    // The cache holds users/u at this point, so a fallback would have had something to return.
    auto refused = QCoro::waitFor(m_store->getDocument("users/u"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), CloudError::PermissionDenied);
}

TEST_F(RestDocumentStoreTest, ListenerReportsAnErrorOnceAndRecovers)
{
    m_store->setListenerPollInterval(30);
    // Captured by reference, so the test can bring the server back to life without touching the
    // handler or the listener.
    bool failing = true;
    m_server.setHandler([&](const FakeHttpServer::Request& r) {
        if (failing)
            return FakeHttpServer::json(500, "{");
        return m_firestore.handle(r);
    });
    QList<CloudResult<DocumentSnapshot>> deliveries;
    auto registration = m_store->addSnapshotListener("users/u", [&](const auto& r) { deliveries.append(r); });
    QElapsedTimer t;
    t.start();
    // Runs the full 300 ms and does not stop at the first delivery: at a 30 ms interval several
    // polls fail in that time, and the repeats must not be delivered.
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_FALSE(deliveries[0]);
    failing = false;
    t.restart();
    while (deliveries.size() < 2 && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(deliveries.size(), 2);
    ASSERT_TRUE(deliveries[1]);
    // Nothing was ever written to users/u, so recovery shows as a successful snapshot of a missing
    // document.
    EXPECT_FALSE(deliveries[1]->exists());
    // The callback refers to the local list, so it is unregistered before the list goes out of
    // scope.
    registration.remove();
}

} // namespace
