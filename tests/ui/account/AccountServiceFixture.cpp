/*
 * Drives the account code over HTTP against a fake server owned by the fixture. SetUp starts the
 * server, points the cloud configuration at its address, then reloads the shared backend and after
 * it the shared user manager. Each request goes first to a handler in `m_routes`, then to a
 * default token reply, then to the fake document store. Tests change replies by adding routes, and
 * read what was sent with callsTo. TearDown clears whatever the shared objects hold of the fixture
 * before its members go.
 */
#include "AccountServiceFixture.h"

#include "account/CloudAnalyticsSink.h"
#include "account/GoogleSignInClient.h"
#include "account/UserManager.h"
#include "account/cloud/AuthCredential.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/RestAuthClient.h"
#include "platform/Keychain.h"
#include "platform/ProcessInfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <QCoroTask>

namespace {

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace

void AccountServiceFixture::SetUp()
{
    testsupport::IsolatedHome::SetUp();
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
    CloudAnalyticsSink::install(&m_analytics);
    ASSERT_TRUE(m_server.start());
    // The key is the last path segment: "/oauth/token" looks up "token". The table is read at each
    // request, so a route added in mid-test counts from the next request on and wins over the
    // defaults below.
    m_server.setHandler([this](const FakeHttpServer::Request& r) {
        const QString method = r.url.path().section('/', -1);
        if (m_routes.contains(method))
            return m_routes.value(method)(r);
        if (method.startsWith("accounts:") || r.url.path().startsWith("/st"))
            return tokens("uidA");
        return m_firestore.handle(r);
    });
    ASSERT_TRUE(testsupport::useLocalCloudService(home(), m_server.baseUrl()));
    cloud::CloudBackend::shared().reload();
    ASSERT_TRUE(cloud::CloudBackend::shared().usesCloudService());
    UserManager::shared().reload();
    testsupport::settle(30);
}

void AccountServiceFixture::TearDown()
{
    // The Google client outlives the fixture, and the opener from serveGoogle captures `this`, so
    // it is emptied here before `m_browser` is destroyed.
    UserManager::shared().googleSignIn().setConfiguration(std::nullopt);
    UserManager::shared().googleSignIn().setBrowserOpener({});
    testsupport::settle(50);
    platform::Keychain::remove(cloud::RestAuthClient::kKeychainService, "demo-project");
    qunsetenv("QUORVANEL_CLOUD_CONFIG");
    cloud::CloudBackend::shared().reload();
    UserManager::shared().reload();
    // The sink was given a pointer to `m_analytics`, a member that dies with the fixture.
    CloudAnalyticsSink::reset();
    testsupport::IsolatedHome::TearDown();
}

FakeHttpServer::Response AccountServiceFixture::tokens(const QString& uid)
{
    return FakeHttpServer::json(200,
        compact({ { "localId", uid }, { "idToken", "id-" + uid }, { "refreshToken", "refresh-" + uid },
            { "expiresIn", "3600" } }));
}

FakeHttpServer::Response AccountServiceFixture::authError(const QString& message)
{
    return FakeHttpServer::json(400, compact({ { "error", QJsonObject { { "code", 400 }, { "message", message } } } }));
}

void AccountServiceFixture::signInAs(const QStringList& providers, const std::optional<QString>& email)
{
    // Installed before the sign-in so that a lookup made during it already finds this user. The
    // captures are copies because the route outlives this call.
    m_routes.insert("accounts:lookup", [providers, email](const auto&) {
        QJsonArray infos;
        for (const QString& p : providers)
            infos.append(QJsonObject { { "providerId", p } });
        QJsonObject user { { "localId", "uidA" }, { "providerUserInfo", infos } };
        // Without an address the key is left out of the reply, not sent empty.
        if (email)
            user.insert("email", *email);
        return FakeHttpServer::json(200, compact({ { "users", QJsonArray { user } } }));
    });
    auto& auth = cloud::CloudBackend::shared().auth();
    // The providers shape just the lookup reply: { "google.com" } still signs in here by address
    // and password.
    const auto result = providers.isEmpty() && !email
        ? QCoro::waitFor(auth.signInAnonymously())
        : QCoro::waitFor(auth.signIn(cloud::AuthCredential::emailPassword(email.value_or(QString()), "secret")));
    ASSERT_TRUE(result) << result.error().localizedDescription().toStdString();
    // Drops the sign-in's own requests, so callsTo afterwards reports what the test itself caused.
    m_server.clearRequests();
}

QList<QJsonObject> AccountServiceFixture::callsTo(const QString& method) const
{
    QList<QJsonObject> bodies;
    for (const auto& r : m_server.requests()) {
        // Matches the end of the path; a body that is not a JSON object still counts, as an empty
        // one.
        if (r.url.path().endsWith(method))
            bodies.append(QJsonDocument::fromJson(r.body).object());
    }
    return bodies;
}

void AccountServiceFixture::serveGoogle(const std::optional<QString>& error)
{
    m_routes.insert("auth", [error](const FakeHttpServer::Request& r) {
        const QUrlQuery q(r.url);
        QUrlQuery back;
        back.addQueryItem(error ? "error" : "code", error.value_or("the-code"));
        back.addQueryItem("state", q.queryItemValue("state"));
        // The redirect address is percent-encoded inside the query, so it is fully decoded before
        // it is used as a URL.
        QUrl target(q.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        target.setQuery(back);
        FakeHttpServer::Response moved;
        moved.raw = "HTTP/1.1 302 Found\r\nLocation: " + target.toEncoded()
            + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        return moved;
    });
    m_routes.insert("token", [](const auto&) {
        return FakeHttpServer::json(
            200, R"({"access_token":"g-access","id_token":"g-id","token_type":"Bearer","expires_in":3599})");
    });
    auto config = *cloud::CloudBackend::shared().configuration();
    config.googleClientId = QStringLiteral("test-client.apps.example");
    config.googleAuthorizationEndpoint = QUrl(m_server.baseUrl() + "/o/oauth2/v2/auth");
    config.googleTokenEndpoint = QUrl(m_server.baseUrl() + "/oauth/token");
    GoogleSignInClient& google = UserManager::shared().googleSignIn();
    google.setConfiguration(config);
    // Plays the browser: it fetches the page and follows the 302 to the loopback listener. It
    // returns before the reply arrives, so the sign-in goes on in the event loop.
    google.setBrowserOpener([this](const QUrl& url) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = m_browser.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return true;
    });
}
