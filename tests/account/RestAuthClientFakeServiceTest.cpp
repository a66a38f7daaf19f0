// The authentication REST client against a fake of the identity toolkit and
// secure-token endpoints on 127.0.0.1.
#include "FakeHttpServer.h"
#include "account/cloud/CloudConfig.h"
#include "account/cloud/RestAuthClient.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace cloud;

namespace {

using testsupport::settle;

// The answer of a successful sign-in. The lifetime is a string of seconds, as the service sends
// it, so "3600" gives the token one hour.
FakeHttpServer::Response tokens(const QString& uid, const QString& idToken, const QString& refresh)
{
    return FakeHttpServer::json(200,
        json(QJsonObject {
            { "localId", uid }, { "idToken", idToken }, { "refreshToken", refresh }, { "expiresIn", "3600" } }));
}

// Runs a real client against a local server whose answers are chosen per method name. A test
// changes the service's behaviour by inserting another route, even between two calls of the same
// client.
class RestAuthClientTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        testsupport::IsolatedHome::SetUp();
        ASSERT_TRUE(m_server.start());
        m_server.setHandler([this](const FakeHttpServer::Request& r) {
            // Only the last path segment picks the route, so "/st/v1/token" is looked up as
            // "token" whatever prefix the endpoint has.
            const QString method = r.url.path().section('/', -1);
            if (m_routes.contains(method))
                return m_routes.value(method)(r);
            // A call no test has planned for gets an error answer instead of silence, so it shows
            // up as a failed result.
            return authError("UNEXPECTED_CALL " + method);
        });
        m_routes.insert("accounts:signUp", [](const auto&) { return tokens("uidA", "id-A1", "refresh-A"); });
        // An empty lookup describes no user, which is enough for anonymous sessions. Tests that
        // need an email or providers replace it.
        m_routes.insert("accounts:lookup", [](const auto&) { return FakeHttpServer::json(200, "{}"); });
        // Both endpoints lead to the same server. The extra "/st" on the token endpoint lets a
        // test see that a refresh went to that one.
        m_config = *CloudConfig::fromJson(QStringLiteral(R"({"projectId":"demo-project","apiKey":"key-123",)"
                                                         R"("authEndpoint":"%1","tokenEndpoint":"%1/st"})")
                                              .arg(m_server.baseUrl())
                                              .toUtf8());
        // Built last, since it needs the config, which in turn needs the port of the running
        // server.
        m_auth = std::make_unique<RestAuthClient>(m_config);
    }
    void TearDown() override
    {
        // The session is stored under the project id, which is the same in all these tests. Left
        // behind, it could be restored by the next client that is built.
        platform::Keychain::remove(RestAuthClient::kKeychainService, "demo-project");
        testsupport::IsolatedHome::TearDown();
    }
    QJsonObject lastBody() const { return QJsonDocument::fromJson(m_server.requests().last().body).object(); }
    // Searches from the newest request back, so a method called several times yields its latest
    // call. The result points into the server's own list, so use it before further requests are
    // made; it is null when there was no such call.
    const FakeHttpServer::Request* lastCallTo(const QString& method) const
    {
        for (auto it = m_server.requests().rbegin(); it != m_server.requests().rend(); ++it) {
            if (it->url.path().endsWith(method))
                return &*it;
        }
        return nullptr;
    }

    // Declared before the client, so it is destroyed after it and outlives the connections the
    // client may still hold.
    FakeHttpServer m_server;
    QHash<QString, std::function<FakeHttpServer::Response(const FakeHttpServer::Request&)>> m_routes;
    CloudConfig m_config;
    std::unique_ptr<RestAuthClient> m_auth;
};

TEST_F(RestAuthClientTest, AnonymousSignUpIsKeptInTheKeychainAndRestoredWithoutNetwork)
{
    // An empty entry means signed out, so the list records the session's changes in order.
    QList<std::optional<AuthUser>> calls;
    m_auth->addStateDidChangeListener([&](const std::optional<AuthUser>& u) { calls.append(u); });
    auto user = QCoro::waitFor(m_auth->signInAnonymously());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, QStringLiteral("uidA"));
    EXPECT_TRUE(user->isAnonymous);
    EXPECT_EQ(m_server.requests().first().url.query(), QStringLiteral("key=key-123"));
    // The sign-up is still the last request here, so no lookup followed it.
    EXPECT_EQ(lastBody(), (QJsonObject { { "returnSecureToken", true } }));
    // Gives listener calls that come through the event loop time to arrive before they are
    // counted.
    settle(50);
    ASSERT_EQ(calls.size(), 2); // the registration call, then the sign-in
    EXPECT_FALSE(calls[0]);
    EXPECT_EQ(calls[1]->uid, QStringLiteral("uidA"));

    const auto stored = platform::Keychain::read(RestAuthClient::kKeychainService, "demo-project");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->contains("refresh-A"));
    // The refresh token is enough to renew the session, so it must not turn up in the plain
    // settings under any key.
    for (const QString& key : platform::UserDefaults::standard().allKeys())
        EXPECT_FALSE(platform::UserDefaults::standard().object(key).toString().contains("refresh-A"))
            << key.toStdString();

    m_server.setHandler({}); // nothing answers now
    RestAuthClient restored(m_config);
    // Asked straight after construction with no waiting, so the constructor itself must have read
    // the keychain.
    ASSERT_TRUE(restored.currentUser());
    EXPECT_EQ(*restored.currentUser(), *user);
}

TEST_F(RestAuthClientTest, ServiceErrorsMapToTheAuthenticationCodes)
{
    struct Case {
        FakeHttpServer::Response answer;
        int code;
    };
    // The service may add an explanation after a colon, so the code has to be recognised from the
    // first part. The bad key arrives as a sentence, not a code. Unknown codes fall back to an
    // internal error, and so does a 200 answer whose body has no tokens or is broken JSON.
    const Case cases[] = {
        { authError("INVALID_PASSWORD"), CloudError::WrongPassword },
        { authError("INVALID_LOGIN_CREDENTIALS"), CloudError::InvalidCredential },
        { authError("TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled"),
            CloudError::TooManyRequests },
        { authError("USER_DISABLED"), CloudError::UserDisabled },
        { authError("EMAIL_NOT_FOUND"), CloudError::UserNotFound },
        { authError("WEAK_PASSWORD : Password should be at least 6 characters"), CloudError::WeakPassword },
        { authError("API key not valid. Please pass a valid API key."), CloudError::InvalidApiKey },
        { authError("SOMETHING_NEW"), CloudError::InternalError },
        { FakeHttpServer::json(502, "<html>bad gateway</html>"), CloudError::InternalError },
        { FakeHttpServer::json(200, "{}"), CloudError::InternalError },
        { FakeHttpServer::json(200, "[1,2"), CloudError::InternalError },
    };
    for (const Case& c : cases) {
        // Inserting under the same name replaces the route of the previous round.
        m_routes.insert("accounts:signInWithPassword", [&](const auto&) { return c.answer; });
        auto result = QCoro::waitFor(m_auth->signIn(AuthCredential::emailPassword("a@b.c", "secret")));
        ASSERT_FALSE(result) << c.answer.body.constData();
        EXPECT_EQ(result.error().code(), c.code) << c.answer.body.constData();
        EXPECT_EQ(result.error().domain(), CloudError::Domain::Auth);
        // A failed sign-in must leave no half-made session behind, not even after an answer with
        // status 200.
        EXPECT_FALSE(m_auth->currentUser());
    }
    EXPECT_EQ(lastBody().value("password").toString(), QStringLiteral("secret"));

    // Relies on nothing listening on port 1 of the local machine: the connection fails before any
    // answer exists, which must be told apart from an error sent by the service.
    RestAuthClient offline(
        *CloudConfig::fromJson(R"({"projectId":"demo-project","apiKey":"k","authEndpoint":"http://127.0.0.1:1"})"));
    auto result = QCoro::waitFor(offline.signInAnonymously());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), CloudError::NetworkError);
}

TEST_F(RestAuthClientTest, DescriptionsClassifyTheWayAccountDeletionReadsThem)
{
    // Account deletion sorts a refused re-authentication by the words of its
    // description: a throttling or network failure must not read as a wrong password.
    const QStringList passwordWords { "password", "credential", "malformed", "invalid", "expired" };
    // Only the text is lowercased, so the words passed in must be in lower case already. One match
    // is enough.
    auto mentions = [](const QString& text, const QStringList& words) {
        return std::any_of(words.begin(), words.end(), [&](const QString& w) { return text.toLower().contains(w); });
    };
    const QString throttled = CloudError::auth(CloudError::TooManyRequests).localizedDescription();
    EXPECT_FALSE(mentions(throttled, passwordWords));
    EXPECT_TRUE(mentions(throttled, { "too many", "blocked" }));
    EXPECT_FALSE(mentions(CloudError::auth(CloudError::NetworkError).localizedDescription(), passwordWords));
    EXPECT_TRUE(mentions(CloudError::auth(CloudError::WrongPassword).localizedDescription(), passwordWords));
    EXPECT_TRUE(mentions(CloudError::auth(CloudError::InvalidCredential).localizedDescription(), passwordWords));
}

TEST_F(RestAuthClientTest, ProviderSignInSendsTheIdentityTokenAndDescribesTheUser)
{
    m_routes.insert("accounts:signInWithIdp", [](const auto&) { return tokens("uidApple", "id-P", "refresh-P"); });
    // The sign-in answer holds only ids and tokens, so the email and the provider list checked
    // below must come from this lookup.
    m_routes.insert("accounts:lookup", [](const auto&) {
        return FakeHttpServer::json(200,
            json(QJsonObject { { "users",
                QJsonArray { QJsonObject { { "localId", "uidApple" }, { "email", "sam@example.com" },
                    { "displayName", "Sam Lee" },
                    { "providerUserInfo", QJsonArray { QJsonObject { { "providerId", "apple.com" } } } } } } } }));
    });
    // The nonce has a space and an ampersand on purpose. Sent without encoding, it would be cut to
    // "raw nonce" and leave a stray "x" parameter.
    auto user = QCoro::waitFor(m_auth->signIn(AuthCredential::apple("apple.jwt", "raw nonce&x", "Sam Lee")));
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->isAnonymous);
    EXPECT_EQ(user->email, QStringLiteral("sam@example.com"));
    EXPECT_EQ(user->providerIds, QStringList { "apple.com" });

    const QJsonObject body = QJsonDocument::fromJson(lastCallTo("accounts:signInWithIdp")->body).object();
    // The provider's values travel as a form-encoded string inside the JSON body, so they are
    // unpacked in two steps.
    const QUrlQuery post(body.value("postBody").toString());
    EXPECT_EQ(post.queryItemValue("id_token", QUrl::FullyDecoded), QStringLiteral("apple.jwt"));
    EXPECT_EQ(post.queryItemValue("nonce", QUrl::FullyDecoded), QStringLiteral("raw nonce&x"));
    EXPECT_EQ(post.queryItemValue("providerId"), QStringLiteral("apple.com"));
    EXPECT_FALSE(body.contains("idToken")); // a sign-in, not a link
    // The lookup has to use the token just received, as there was no session before it.
    EXPECT_EQ(QJsonDocument::fromJson(lastCallTo("accounts:lookup")->body).object().value("idToken").toString(),
        QStringLiteral("id-P"));
}

TEST_F(RestAuthClientTest, LinkRefusedBecauseTheCredentialIsInUseCarriesTheUpdatedCredential)
{
    ASSERT_TRUE(QCoro::waitFor(m_auth->signInAnonymously()));
    // The refusal comes with status 200, so the client must look at the error message in the body
    // and not only at the status.
    m_routes.insert("accounts:signInWithIdp", [](const auto&) {
        return FakeHttpServer::json(200,
            json(QJsonObject { { "errorMessage", "FEDERATED_USER_ID_ALREADY_LINKED" },
                { "oauthIdToken", "fresh-google-id" }, { "oauthAccessToken", "fresh-access" },
                { "providerId", "google.com" } }));
    });
    auto linked = QCoro::waitFor(m_auth->link(AuthCredential::google("g-id", "g-access")));
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().code(), CloudError::CredentialAlreadyInUse);
    ASSERT_TRUE(linked.error().updatedCredential());
    // Compared with the tokens from the answer, not with the "g-id" and "g-access" that were sent.
    EXPECT_EQ(*linked.error().updatedCredential(), AuthCredential::google("fresh-google-id", "fresh-access"));
    // Unlike a plain sign-in, a link carries the current user's token, which tells the service
    // which account to attach to.
    EXPECT_EQ(lastBody().value("idToken").toString(), QStringLiteral("id-A1"));
    EXPECT_EQ(m_auth->currentUser()->uid, QStringLiteral("uidA")); // still the anonymous user

    // The uid stays the same while the tokens are new, and the lookup now lists a provider, so the
    // same account stops being anonymous.
    m_routes.insert("accounts:signInWithIdp", [](const auto&) { return tokens("uidA", "id-A2", "refresh-A2"); });
    m_routes.insert("accounts:lookup", [](const auto&) {
        return FakeHttpServer::json(200,
            json(QJsonObject { { "users",
                QJsonArray { QJsonObject { { "localId", "uidA" },
                    { "providerUserInfo", QJsonArray { QJsonObject { { "providerId", "google.com" } } } } } } } }));
    });
    auto ok = QCoro::waitFor(m_auth->link(AuthCredential::google("g-id", "g-access")));
    ASSERT_TRUE(ok) << ok.error().code() << " " << ok.error().localizedDescription().toStdString();
    EXPECT_EQ(ok->uid, QStringLiteral("uidA"));
    EXPECT_FALSE(ok->isAnonymous);
}

// Re-authentication and linking confirm the user already signed in: tokens
// of another user are a mismatch and leave the session as it was; tokens of
// the same user renew it.
TEST_F(RestAuthClientTest, ReauthenticationAsSomeoneElseIsAMismatchAndChangesNothing)
{
    ASSERT_TRUE(QCoro::waitFor(m_auth->signInAnonymously()));
    m_routes.insert("accounts:signInWithPassword", [](const auto&) { return tokens("uidB", "id-B", "refresh-B"); });
    m_routes.insert("accounts:signInWithIdp", [](const auto&) { return tokens("uidB", "id-B", "refresh-B"); });
    const auto reauthenticated = QCoro::waitFor(m_auth->reauthenticate(AuthCredential::emailPassword("b@b.c", "pw")));
    const auto linked = QCoro::waitFor(m_auth->link(AuthCredential::google("g-id", "g-access")));
    // A success is turned into 0, because an error may only be read from a failed result.
    for (const auto& code :
        { reauthenticated ? 0 : reauthenticated.error().code(), linked ? 0 : linked.error().code() })
        EXPECT_EQ(code, CloudError::UserMismatch);
    EXPECT_EQ(m_auth->currentUser()->uid, QStringLiteral("uidA"));
    // The stored session is checked as well: were it overwritten, the next start would restore the
    // other user although memory still looked right.
    EXPECT_TRUE(platform::Keychain::read(RestAuthClient::kKeychainService, "demo-project")->contains("refresh-A"));

    m_routes.insert("accounts:signInWithPassword", [](const auto&) { return tokens("uidA", "id-A2", "refresh-A2"); });
    ASSERT_TRUE(QCoro::waitFor(m_auth->reauthenticate(AuthCredential::emailPassword("a@b.c", "pw"))));
    EXPECT_EQ(m_auth->currentUser()->uid, QStringLiteral("uidA"));
    // Looks for the longer "refresh-A2", since "refresh-A" is also contained in it and would not
    // tell old from new.
    EXPECT_TRUE(platform::Keychain::read(RestAuthClient::kKeychainService, "demo-project")->contains("refresh-A2"));
    // No token route is set in this test, so a refresh would fail. The new token must therefore
    // come from the re-authentication itself.
    EXPECT_EQ(*QCoro::waitFor(m_auth->idToken()), QStringLiteral("id-A2"));
}

TEST_F(RestAuthClientTest, ExpiringTokenIsRefreshedAndARevokedSessionSignsOut)
{
    // With a fixed clock the token's end is known exactly: 3600 seconds after this moment.
    platform::Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    ASSERT_TRUE(QCoro::waitFor(m_auth->signInAnonymously()));
    // There is no token route yet, so this can only succeed from the token already held.
    EXPECT_EQ(QCoro::waitFor(m_auth->idToken()).value(), QStringLiteral("id-A1"));

    m_routes.insert("token", [](const auto&) {
        return FakeHttpServer::json(200,
            json(QJsonObject { { "id_token", "id-A2" }, { "refresh_token", "refresh-A2" }, { "expires_in", "3600" },
                { "user_id", "uidA" } }));
    });
    // 3400 of the 3600 seconds have passed. With 200 left the token is still valid but must
    // already be renewed, so that it does not run out while a request is under way.
    platform::Clock::advance(3400 * 1000);
    EXPECT_EQ(QCoro::waitFor(m_auth->idToken()).value(), QStringLiteral("id-A2"));
    const FakeHttpServer::Request* refresh = lastCallTo("/st/v1/token");
    ASSERT_TRUE(refresh);
    const QUrlQuery form(QString::fromUtf8(refresh->body));
    EXPECT_EQ(form.queryItemValue("grant_type"), QStringLiteral("refresh_token"));
    // The refresh uses the token from the sign-up; the one in the answer replaces it for later
    // use.
    EXPECT_EQ(form.queryItemValue("refresh_token"), QStringLiteral("refresh-A"));
    EXPECT_EQ(refresh->headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));

    QList<std::optional<AuthUser>> calls;
    m_auth->addStateDidChangeListener([&](const std::optional<AuthUser>& u) { calls.append(u); });
    m_routes.insert("token", [](const auto&) { return authError("INVALID_REFRESH_TOKEN"); });
    // The token was renewed a moment ago, so the refresh has to be forced to reach the service at
    // all.
    auto revoked = QCoro::waitFor(m_auth->idToken(true));
    ASSERT_FALSE(revoked);
    EXPECT_EQ(revoked.error().code(), CloudError::InvalidUserToken);
    EXPECT_FALSE(m_auth->currentUser());
    // Dropping the user from memory is not enough: a stored session would come back with the next
    // client.
    EXPECT_FALSE(platform::Keychain::read(RestAuthClient::kKeychainService, "demo-project"));
    settle(50);
    // The first call reports the user present at registration, the second the sign-out.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_FALSE(calls.last());
}

TEST_F(RestAuthClientTest, NetworkFailureOfARefreshKeepsTheUserSignedIn)
{
    platform::Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    ASSERT_TRUE(QCoro::waitFor(m_auth->signInAnonymously()));
    m_routes.insert("token", [](const auto&) {
        FakeHttpServer::Response r;
        // Promises 90 bytes but delivers 8, so the answer breaks off in the middle of the JSON.
        r.raw = "HTTP/1.1 200 OK\r\nContent-Length: 90\r\n\r\n{\"id_tok";
        return r;
    });
    auto result = QCoro::waitFor(m_auth->idToken(true));
    ASSERT_FALSE(result);
    // A broken connection says nothing about the session. Only a refusal by the service, as in the
    // test before, ends it; otherwise a short outage would sign people out.
    EXPECT_TRUE(m_auth->currentUser());
}

TEST_F(RestAuthClientTest, DisplayNameUpdateAndDeletion)
{
    ASSERT_TRUE(QCoro::waitFor(m_auth->signInAnonymously()));
    // Neither this answer nor the empty lookup carries a name, so the client has to take over the
    // one it sent.
    m_routes.insert("accounts:update", [](const auto&) { return FakeHttpServer::json(200, R"({"localId":"uidA"})"); });
    ASSERT_TRUE(QCoro::waitFor(m_auth->updateDisplayName("Sam")));
    EXPECT_EQ(lastBody().value("displayName").toString(), QStringLiteral("Sam"));
    EXPECT_EQ(m_auth->currentUser()->displayName, QStringLiteral("Sam"));
    // An empty name is sent as a request to delete the attribute, and the user then has no name at
    // all, not an empty one.
    auto cleared = QCoro::waitFor(m_auth->updateDisplayName(""));
    ASSERT_TRUE(cleared) << cleared.error().code() << " " << cleared.error().localizedDescription().toStdString();
    EXPECT_EQ(lastBody().value("deleteAttribute").toArray(), QJsonArray { "DISPLAY_NAME" });
    EXPECT_FALSE(m_auth->currentUser()->displayName);

    // The service wants a recent sign-in before it deletes. The user must stay signed in after
    // this refusal, or there would be no session left to re-authenticate and try again.
    m_routes.insert("accounts:delete", [](const auto&) { return authError("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"); });
    auto refused = QCoro::waitFor(m_auth->deleteCurrentUser());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), CloudError::RequiresRecentLogin);
    EXPECT_TRUE(m_auth->currentUser());
    m_routes.insert("accounts:delete", [](const auto&) { return FakeHttpServer::json(200, "{}"); });
    ASSERT_TRUE(QCoro::waitFor(m_auth->deleteCurrentUser()));
    // Still the token from the sign-up: neither the name changes nor the refused deletion replaced
    // it.
    EXPECT_EQ(lastBody().value("idToken").toString(), QStringLiteral("id-A1"));
    EXPECT_FALSE(m_auth->currentUser());
}

} // namespace
