/*
 * Wires the fake server, the fake database and the shared cloud backend together around each test.
 * The order matters: the server starts, the configuration is written with its address, and then
 * the backend is reloaded to pick it up. Requests go through answer(), which reads the two failure
 * flags every time, so a test can switch them while it runs. Afterwards writesOf() looks through
 * the server's request log.
 */
#include "FakeCloudServiceFixture.h"

#include "account/CloudAnalyticsSink.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/RestAuthClient.h"
#include "platform/Keychain.h"
#include "platform/ProcessInfo.h"

#include <QJsonArray>
#include <QJsonDocument>

void FakeCloudServiceFixture::SetUp()
{
    IsolatedHome::SetUp();
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
    ASSERT_TRUE(m_server.start());
    m_server.setHandler([this](const FakeHttpServer::Request& r) { return answer(r); });
    configure();
    // A fatal assertion inside configure() leaves just that function, so SetUp has to stop by
    // itself.
    if (HasFatalFailure())
        return;
    CloudAnalyticsSink::install(&m_analytics);
    cloud::CloudBackend::shared().reload();
    ASSERT_TRUE(cloud::CloudBackend::shared().usesCloudService());
}

void FakeCloudServiceFixture::TearDown()
{
    // Lets pending work finish while the server and the configuration are still there.
    testsupport::settle(50);
    platform::Keychain::remove(cloud::RestAuthClient::kKeychainService, "demo-project");
    qunsetenv("QUORVANEL_CLOUD_CONFIG");
    // The backend is shared beyond this test, so it is reloaded once the variable is gone and no
    // longer points at this server.
    cloud::CloudBackend::shared().reload();
    CloudAnalyticsSink::reset();
    IsolatedHome::TearDown();
}

void FakeCloudServiceFixture::configure()
{
    ASSERT_TRUE(testsupport::useLocalCloudService(home(), m_server.baseUrl()));
}

FakeHttpServer::Response FakeCloudServiceFixture::tokensFor(const QString& uid)
{
    const QJsonObject tokens { { "localId", uid }, { "idToken", "id-" + uid }, { "refreshToken", "refresh-" + uid },
        { "expiresIn", "3600" } };
    return FakeHttpServer::json(200, QJsonDocument(tokens).toJson(QJsonDocument::Compact));
}

bool FakeCloudServiceFixture::isAuthRequest(const FakeHttpServer::Request& r)
{
    // Takes the last path segment, so /v1/accounts:signUp matches whatever comes before it.
    return r.url.path().section('/', -1).startsWith("accounts:") || r.url.path().startsWith("/st");
}

FakeHttpServer::Response FakeCloudServiceFixture::answer(const FakeHttpServer::Request& r)
{
    if (isAuthRequest(r)) {
        if (m_authDown)
            return FakeHttpServer::json(503, R"({"error":{"code":503,"message":"UNAVAILABLE"}})");
        return tokensFor(QStringLiteral("uidA"));
    }
    // Reads are GET requests and still work, and sign-in was answered above.
    if (r.method == "POST" && m_refuseWrites)
        return FakeHttpServer::json(403,
            R"({"error":{"code":403,"status":"PERMISSION_DENIED","message":"Missing or insufficient permissions."}})");
    return m_firestore.handle(r);
}

QList<QJsonObject> FakeCloudServiceFixture::writesOf(const QString& path) const
{
    QList<QJsonObject> writes;
    for (const auto& r : m_server.requests()) {
        if (!r.url.path().endsWith(":commit"))
            continue;
        // Looking at the first write is enough, as the fake accepts one per commit. Deletes have
        // no update entry and are left out, while refused writes are listed too.
        const QJsonObject w = QJsonDocument::fromJson(r.body).object().value("writes").toArray().at(0).toObject();
        if (w.value("update").toObject().value("name").toString().endsWith("/documents/" + path))
            writes.append(w);
    }
    return writes;
}
