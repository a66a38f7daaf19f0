// Provider sign-in, linking and account deletion of the account manager
// over the REST clients, against fakes on 127.0.0.1 of the three services
// no test can reach: the authentication service, the document database and
// Google's OAuth endpoints. The Google flow runs for real: a loopback
// listener, PKCE, and a "browser" that follows the authorization redirect.
#include "FakeCloudServiceFixture.h"
#include "account/AppGroupDefaults.h"
#include "account/CloudAnalyticsSink.h"
#include "account/GoogleSignInClient.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/RestAuthClient.h"
#include "account/cloud/RestDocumentStore.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

using testsupport::settle;

// The code Google hands back carries a "/", as real ones do, so a client
// that does not decode the redirect's query sends the wrong code.
const QString kGoogleCode = QStringLiteral("4/0Ab-code");

// The fixture's one HTTP server plays all three services, and answer() tells them apart by path.
// Tests set the flags at the bottom of the class to make a step fail, run the real manager, then
// compare its outcome with what the fakes recorded: the posts, the queries, the stored documents
// and the deletion count.
class UserManagerProviderSignInFakeServiceTest : public FakeCloudServiceFixture {
protected:
    // One user of the fake authentication service, keyed by uid in m_accounts. An empty password
    // means that the user has no password sign-in, and signInWithPassword passes over such
    // entries.
    struct Account {
        QString email;
        QString displayName;
        QStringList providers;
        QString password;
    };

    void SetUp() override
    {
        FakeCloudServiceFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be checked here before the shared manager is used.
        if (HasFatalFailure())
            return;
        manager().reload();
        // The manager and its Google client are shared by the whole process. Dropping a directly
        // set configuration leaves the one from the file written by writeConfig() in force, which
        // the client id check in google() and the unconfigured case rely on.
        manager().googleSignIn().setConfiguration(std::nullopt);
        manager().googleSignIn().setTimeoutMsecs(5000);
        // The fixture is built anew for each test while the manager lives on, so the opener is set
        // again to capture the current fixture.
        manager().googleSignIn().setBrowserOpener([this](const QUrl& url) { return openInBrowser(url); });
        settle(30);
    }
    void configure() override { writeConfig(QStringLiteral("test-client.apps.example")); }

    // Points every endpoint at the one fake server, with the paths /st, /o/oauth2 and /oauth/token
    // keeping the services apart for answer(). An empty clientId gives an installation without
    // Google sign-in. After SetUp, a caller must also reload the backend for a new file to take
    // effect.
    void writeConfig(const QString& clientId)
    {
        const QString config = home() + "/cloud-config.json";
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral(
            R"({"projectId":"demo-project","apiKey":"k","authEndpoint":"%1","tokenEndpoint":"%1/st",)"
            R"("databaseEndpoint":"%1","listenerPollIntervalMs":100,"requestTimeoutMs":1500,)"
            R"("googleClientId":"%2","googleClientSecret":"s3cret",)"
            R"("googleAuthorizationEndpoint":"%1/o/oauth2/v2/auth","googleTokenEndpoint":"%1/oauth/token"})")
                       .arg(m_server.baseUrl(), clientId)
                       .toUtf8());
        // Closing flushes the text to disk before the environment variable leads a reader to the
        // file.
        file.close();
        qputenv("QUORVANEL_CLOUD_CONFIG", config.toLocal8Bit());
    }

    // The user's browser: loads the page and follows its redirect.
    bool openInBrowser(const QUrl& url)
    {
        // Kept so that a test can tell whether a browser was opened at all. Tests that ask this
        // about a later step must clear it first.
        m_browserOpened = url;
        // The listener waiting for the redirect must not be reachable from
        // other machines: try it on this host's non-loopback addresses.
        const QUrl redirect(QUrlQuery(url).queryItemValue("redirect_uri", QUrl::FullyDecoded));
        for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
            if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            QTcpSocket probe;
            probe.connectToHost(address, quint16(redirect.port()));
            // The result is accumulated, so one successful connection is not wiped out by a
            // refused one on the next address. Each probe blocks for up to 300 ms.
            m_listenerReachableFromNetwork |= probe.waitForConnected(300);
        }
        // get() merely starts the request. The page and its redirect are handled later by the
        // event loop, after this function has returned true and while the sign-in waits for its
        // listener to be called.
        QNetworkReply* reply = m_browser.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return true;
    }

    // Recovers the uid from a fake id token, so "id-anon1" gives "anon1". A missing or foreign
    // token gives an empty string, which signInWithIdp takes to mean that nobody is signed in yet.
    static QString uidOfToken(const QString& idToken) { return idToken.startsWith("id-") ? idToken.mid(3) : QString(); }

    // Answers the account methods of the authentication service, with the method name already
    // stripped of its "accounts:" prefix. A method not handled here is refused with
    // OPERATION_NOT_ALLOWED, so an unexpected call shows up as an error.
    FakeHttpServer::Response identity(const QString& method, const QJsonObject& body)
    {
        if (method == "signUp") {
            // Sign-up hands out the same uid each time, with a blank record: no email, name or
            // providers. Tests can therefore name "anon1" literally.
            m_accounts.insert("anon1", Account {});
            return tokensFor("anon1");
        }
        if (method == "lookup") {
            const QString uid = uidOfToken(body.value("idToken").toString());
            const Account a = m_accounts.value(uid);
            QJsonArray providers;
            for (const QString& p : a.providers)
                providers.append(QJsonObject { { "providerId", p } });
            QJsonObject info { { "localId", uid }, { "providerUserInfo", providers } };
            // Email and name are left out when empty instead of being sent as empty strings, so an
            // anonymous user's lookup has no such fields at all.
            if (!a.email.isEmpty())
                info.insert("email", a.email);
            if (!a.displayName.isEmpty())
                info.insert("displayName", a.displayName);
            return FakeHttpServer::json(200, json({ { "users", QJsonArray { info } } }));
        }
        if (method == "signInWithIdp") {
            const QUrlQuery post(body.value("postBody").toString());
            m_idpPosts.append(post);
            // The caller's own token decides the branch: with it the request links the credential
            // to that user, without it the request is a plain sign-in.
            const QString linkTo = uidOfToken(body.value("idToken").toString());
            if (!linkTo.isEmpty()) {
                if (!m_linkRefusal.isEmpty()) {
                    // A refused link comes back with status 200 and an errorMessage in the body,
                    // so a client that looks at the status alone would take it for success. The
                    // updated tokens are sent with every refusal, which lets the tests show which
                    // refusals lead to a second attempt with them.
                    return FakeHttpServer::json(200,
                        json({ { "errorMessage", m_linkRefusal }, { "oauthIdToken", "g-id-updated" },
                            { "oauthAccessToken", "g-access-updated" } }));
                }
                // Linking keeps the uid and replaces the record, so "anon1" turns into Jane's
                // Google account and later lookups report her email and name.
                m_accounts[linkTo] = Account { "jane@example.com", "Jane Doe", { "google.com" }, {} };
                return tokensFor(linkTo);
            }
            // The provider named in the post is not examined, so an Apple sign-in lands on this
            // same uid and record too.
            m_accounts.insert(m_providerUid, Account { "jane@example.com", "Jane Doe", { "google.com" }, {} });
            return tokensFor(m_providerUid);
        }
        if (method == "signInWithPassword") {
            for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it) {
                if (it->email == body.value("email").toString() && !it->password.isEmpty()) {
                    if (it->password == body.value("password").toString())
                        return tokensFor(it.key());
                    // Reached when the email is known but the password differs. The right password
                    // is accepted whatever refusal is set, which lets a test finish with a
                    // successful call without resetting it.
                    return authError(m_passwordRefusal);
                }
            }
            return authError("EMAIL_NOT_FOUND");
        }
        if (method == "update")
            return FakeHttpServer::json(200, "{}");
        if (method == "delete") {
            // The record stays in m_accounts; the counter is what tells a test whether the user's
            // deletion was requested.
            ++m_userDeletions;
            return FakeHttpServer::json(200, "{}");
        }
        return authError("OPERATION_NOT_ALLOWED");
    }

    // Plays both halves of the code flow. The authorization request is remembered so that the
    // later token request can be checked against it.
    FakeHttpServer::Response google(const FakeHttpServer::Request& r)
    {
        if (r.url.path() == "/o/oauth2/v2/auth") {
            const QUrlQuery q(r.url);
            m_authorizationQuery = q;
            const QUrl redirect(q.queryItemValue("redirect_uri", QUrl::FullyDecoded));
            QUrlQuery back;
            if (m_userDeclines) {
                back.addQueryItem("error", "access_denied");
            } else {
                // addQueryItem() expects text that is already encoded, so the code travels as
                // "4%2F0Ab-code" and the client has to decode it back to "4/0Ab-code" before
                // sending it on.
                back.addQueryItem("code", QString::fromLatin1(QUrl::toPercentEncoding(kGoogleCode)));
            }
            // The state goes back as it came, on refusal as well as on success, since it is what
            // ties a redirect to the request that caused it.
            back.addQueryItem("state", q.queryItemValue("state"));
            QUrl target = redirect;
            target.setQuery(back);
            FakeHttpServer::Response moved;
            moved.raw = "HTTP/1.1 302 Found\r\nLocation: " + target.toEncoded()
                + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            return moved;
        }
        // The token endpoint: the code, the client and PKCE must all match.
        const QUrlQuery form(QString::fromUtf8(r.body));
        m_tokenForm = form;
        // The challenge is recomputed from the verifier as PKCE defines it: SHA-256, then URL-safe
        // Base64 without padding. The 32 hash bytes give 43 characters, and a trailing "=" would
        // make the comparison below fail.
        const QByteArray verifier = form.queryItemValue("code_verifier", QUrl::FullyDecoded).toLatin1();
        const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const bool good = form.queryItemValue("grant_type") == "authorization_code"
            && form.queryItemValue("code", QUrl::FullyDecoded) == kGoogleCode
            && form.queryItemValue("client_id", QUrl::FullyDecoded) == "test-client.apps.example"
            && form.queryItemValue("redirect_uri", QUrl::FullyDecoded)
                == m_authorizationQuery.queryItemValue("redirect_uri", QUrl::FullyDecoded)
            && challenge == m_authorizationQuery.queryItemValue("code_challenge").toLatin1();
        if (!good || m_refuseTokens)
            return FakeHttpServer::json(400, R"({"error":"invalid_grant"})");
        return FakeHttpServer::json(200,
            R"({"access_token":"g-access","id_token":"g-id","token_type":"Bearer","expires_in":3599,"scope":"openid email profile"})");
    }

    FakeHttpServer::Response answer(const FakeHttpServer::Request& r) override
    {
        // The last path segment names the account method: "accounts:signUp" loses its
        // nine-character prefix and becomes "signUp". Whatever matches none of the special paths
        // falls through to the document database.
        const QString method = r.url.path().section('/', -1);
        if (r.url.path().startsWith("/o/oauth2") || r.url.path() == "/oauth/token")
            return google(r);
        if (method.startsWith("accounts:"))
            return identity(method.mid(9), QJsonDocument::fromJson(r.body).object());
        // A token refresh is answered for the user the client holds at that moment, so this path
        // requires someone to be signed in.
        if (r.url.path().startsWith("/st"))
            return tokensFor(cloud::CloudBackend::shared().auth().currentUser()->uid);
        // This fails GET requests and lets writes through, so a test can see whether the client
        // would overwrite a document that it could not read.
        if (r.method == "GET" && m_readsFail)
            return FakeHttpServer::json(
                503, R"({"error":{"code":503,"status":"UNAVAILABLE","message":"backend unavailable"}})");
        // A deletion is recognised by the "delete" key in the posted body. Other writes still
        // succeed, so sign-in and its documents are unaffected by the flag.
        if (r.method == "POST" && m_documentDeletesFail && r.body.contains("\"delete\""))
            return FakeHttpServer::json(
                503, R"({"error":{"code":503,"status":"UNAVAILABLE","message":"backend unavailable"}})");
        return m_firestore.handle(r);
    }

    static UserManager& manager() { return UserManager::shared(); }
    static cloud::AuthClient& auth() { return cloud::CloudBackend::shared().auth(); }
    static UserDefaults& defaults() { return UserDefaults::standard(); }
    // Reads one field of a user's stored document. The database wraps each value in an object
    // named after its type, such as {"stringValue":"Jane Doe"}, so the type must be given, and a
    // field that is absent or of another type yields an empty string.
    QString field(const QString& uid, const QString& name, const QString& type = "stringValue") const
    {
        return m_firestore.fieldsOf("users/" + uid).value(name).toObject().value(type).toVariant().toString();
    }
    std::optional<QVariantMap> lastEvent(const QString& name) const
    {
        // Searched from the newest entry back, so a repeated event gives its latest parameters. An
        // event that was never logged gives nullopt, which callers turn into an empty map to get a
        // failed comparison.
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
            if (it->first == name)
                return it->second;
        }
        return std::nullopt;
    }
    // An anonymous user with its document, as account set-up leaves it.
    void becomeAnonymous()
    {
        const User user = QCoro::waitFor(manager().ensureSignedInAndSync(false));
        ASSERT_EQ(user.id, "anon1");
        // The document is looked for after a pause, so that a write still under way when the call
        // returns can reach the fake.
        settle(200);
        ASSERT_TRUE(m_firestore.has("users/anon1"));
    }
    UserManager::SignInOutcome googleSignIn()
    {
        const GoogleSignInClient::Outcome tokens = QCoro::waitFor(manager().googleSignIn().signIn());
        // An EXPECT is used because ASSERT returns without a value and so cannot stand in a
        // function that returns one.
        EXPECT_TRUE(tokens.ok()) << tokens.message.toStdString();
        return QCoro::waitFor(manager().signInWithGoogle(tokens.idToken, tokens.accessToken));
    }

    QNetworkAccessManager m_browser;
    QHash<QString, Account> m_accounts;
    QString m_providerUid = QStringLiteral("uidGoogle");
    // While this is empty, linking succeeds.
    QString m_linkRefusal;
    QString m_passwordRefusal = QStringLiteral("INVALID_PASSWORD");
    bool m_userDeclines = false;
    bool m_refuseTokens = false;
    bool m_listenerReachableFromNetwork = false;
    bool m_readsFail = false;
    bool m_documentDeletesFail = false;
    int m_userDeletions = 0;
    QUrl m_browserOpened;
    QUrlQuery m_authorizationQuery;
    QUrlQuery m_tokenForm;
    QList<QUrlQuery> m_idpPosts;
};

TEST_F(UserManagerProviderSignInFakeServiceTest, GoogleInTheBrowserLinksTheAnonymousAccount)
{
    becomeAnonymous();
    const UserManager::SignInOutcome outcome = googleSignIn();
    ASSERT_TRUE(outcome.ok()) << outcome.error->description().toStdString();

    // The browser saw the loopback redirect, the scopes and a PKCE challenge.
    const QUrl redirect(m_authorizationQuery.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_EQ(redirect.scheme(), "http");
    EXPECT_EQ(redirect.host(), "127.0.0.1");
    EXPECT_FALSE(m_listenerReachableFromNetwork);
    EXPECT_EQ(m_authorizationQuery.queryItemValue("scope", QUrl::FullyDecoded), "openid email profile");
    EXPECT_EQ(m_authorizationQuery.queryItemValue("code_challenge_method"), "S256");
    // The verifier must first appear in the token request. In the browser's address it would be
    // exposed along with the code it protects.
    EXPECT_FALSE(m_authorizationQuery.hasQueryItem("code_verifier"));
    EXPECT_EQ(m_tokenForm.queryItemValue("client_secret"), "s3cret");

    // Google's tokens became the credential linked to the anonymous user.
    ASSERT_EQ(m_idpPosts.size(), 1);
    EXPECT_EQ(m_idpPosts.first().queryItemValue("id_token"), "g-id");
    EXPECT_EQ(m_idpPosts.first().queryItemValue("access_token"), "g-access");
    EXPECT_EQ(outcome.user->id, "anon1");
    EXPECT_EQ(field("anon1", "email"), "jane@example.com");
    EXPECT_EQ(field("anon1", "displayName"), "Jane Doe");
    EXPECT_EQ(manager().currentUser()->email, "jane@example.com");
    EXPECT_EQ(defaults().stringValue(UserManager::kProfileDisplayNameKey), "Jane Doe");
    EXPECT_EQ(lastEvent("login").value_or(QVariantMap()).value("method"), "google");
    EXPECT_FALSE(manager().isLoading());
}

TEST_F(UserManagerProviderSignInFakeServiceTest, CredentialInUseSignsInToTheOtherAccountWithTheUpdatedCredential)
{
    becomeAnonymous();
    m_linkRefusal = "FEDERATED_USER_ID_ALREADY_LINKED";
    User other;
    other.id = "uidGoogle";
    other.email = "jane@example.com";
    other.createdAt = other.streakStartDate = platform::Clock::now().addDays(-12);
    other.hoursPerDay = 3;
    auto config = *cloud::CloudBackend::shared().configuration();
    // A second store with a cache file of its own writes the other account's document, so the
    // manager's store has to fetch it from the server.
    cloud::RestDocumentStore otherDevice(config, nullptr, home() + "/other-cache.sqlite");
    ASSERT_TRUE(QCoro::waitFor(otherDevice.setData("users/uidGoogle", other.toDocument())));

    const UserManager::SignInOutcome outcome = QCoro::waitFor(manager().signInWithGoogle("g-id", "g-access"));
    ASSERT_TRUE(outcome.ok()) << outcome.error->description().toStdString();
    // The first post is the refused link. The second is the plain sign-in, which must carry the
    // token returned with the refusal and not the original "g-id".
    ASSERT_EQ(m_idpPosts.size(), 2);
    EXPECT_EQ(m_idpPosts.last().queryItemValue("id_token"), "g-id-updated");
    EXPECT_EQ(outcome.user->id, "uidGoogle");
    EXPECT_EQ(outcome.user->streakDays(), 12);
    EXPECT_EQ(lastEvent("login").value_or(QVariantMap()).value("method"), "google");
    EXPECT_TRUE(m_firestore.has("users/anon1")); // left behind as it was
}

TEST_F(UserManagerProviderSignInFakeServiceTest, OtherLinkRefusalsTryNoSignInAndReportTheMappedError)
{
    becomeAnonymous();
    const struct {
        const char* refusal;
        QString description;
    } cases[] = {
        { "USER_DISABLED", "This account has been disabled." },
        { "TOO_MANY_ATTEMPTS_TRY_LATER", "Too many failed attempts. Please try again in 5 minutes." },
        { "INVALID_IDP_RESPONSE",
            "Google Sign In failed (17004): The supplied auth credential is malformed or has expired." },
    };
    for (const auto& c : cases) {
        m_linkRefusal = c.refusal;
        // Cleared for every case, so a size of one below means that the link was tried and no
        // sign-in followed. The user is still "anon1" afterwards, which gives the next case the
        // same start.
        m_idpPosts.clear();
        const UserManager::SignInOutcome outcome = QCoro::waitFor(manager().signInWithGoogle("g-id", "g-access"));
        ASSERT_FALSE(outcome.ok()) << c.refusal;
        EXPECT_EQ(outcome.error->description(), c.description);
        EXPECT_EQ(m_idpPosts.size(), 1) << c.refusal;
        EXPECT_EQ(auth().currentUser()->uid, "anon1");
        EXPECT_FALSE(manager().isLoading());
    }
}

// Nobody is signed in and uidGoogle has no document, so this is a new account: the nine-day streak
// can only have come from the guest. Both guest keys must then be gone, or the guest would still
// be there after sign-up.
TEST_F(UserManagerProviderSignInFakeServiceTest, LocalGuestSigningUpCarriesItsStreakAndAnswers)
{
    const QDateTime start = platform::Clock::now().addDays(-9);
    User guest;
    guest.id = "local_guest_ABC";
    guest.createdAt = guest.streakStartDate = start;
    guest.hoursPerDay = 2.5;
    guest.personalReason = "for my kids";
    guest.hasCompletedOnboarding = true;
    manager().saveLocalGuest(guest);
    defaults().setBool(UserManager::kLocalGuestActiveKey, true);

    const UserManager::SignInOutcome outcome = QCoro::waitFor(
        manager().signInWithApple("apple-token", "raw-nonce", PersonNameComponents { {}, "Jane", {}, "Doe", {}, {} }));
    ASSERT_TRUE(outcome.ok()) << outcome.error->description().toStdString();
    settle(300);
    EXPECT_EQ(m_idpPosts.last().queryItemValue("nonce"), "raw-nonce");
    EXPECT_EQ(outcome.user->id, "uidGoogle");
    EXPECT_EQ(outcome.user->streakDays(), 9);
    EXPECT_EQ(outcome.user->displayName, "Jane Doe");
    EXPECT_EQ(field("uidGoogle", "personalReason"), "for my kids");
    EXPECT_EQ(field("uidGoogle", "hoursPerDay", "doubleValue"), "2.5");
    EXPECT_FALSE(defaults().contains(UserManager::kLocalGuestActiveKey));
    EXPECT_FALSE(defaults().contains(UserManager::kLocalGuestUserKey));
    EXPECT_TRUE(lastEvent("sign_up"));
}

TEST_F(UserManagerProviderSignInFakeServiceTest, LocalGuestSigningInFillsOnlyTheAnswersTheAccountLacks)
{
    User existing;
    existing.email = "jane@example.com";
    existing.createdAt = existing.streakStartDate = platform::Clock::now().addDays(-30);
    existing.hoursPerDay = 3;
    auto config = *cloud::CloudBackend::shared().configuration();
    cloud::RestDocumentStore otherDevice(config, nullptr, home() + "/other-cache.sqlite");
    ASSERT_TRUE(QCoro::waitFor(otherDevice.setData("users/uidGoogle", existing.toDocument())));

    User guest;
    guest.id = "local_guest_ABC";
    guest.createdAt = guest.streakStartDate = platform::Clock::now();
    // The guest disagrees with the account on the hours (5 against 3) and alone has weak moments,
    // so one answer must be dropped and the other carried over.
    guest.hoursPerDay = 5;
    guest.onboardingWeakMoments = QStringList { "late night" };
    manager().saveLocalGuest(guest);
    defaults().setBool(UserManager::kLocalGuestActiveKey, true);

    const UserManager::SignInOutcome outcome = QCoro::waitFor(manager().signInWithGoogle("g-id", "g-access"));
    ASSERT_TRUE(outcome.ok());
    settle(300);
    EXPECT_EQ(outcome.user->streakDays(), 30); // the account's streak, not the guest's
    EXPECT_EQ(outcome.user->hoursPerDay, 3);
    EXPECT_EQ(outcome.user->onboardingWeakMoments, QStringList { "late night" });
    // The number may be stored as an integer or as a double. field() gives an empty string for the
    // type not used, so the joined text is "3" in both cases.
    EXPECT_EQ(
        field("uidGoogle", "hoursPerDay", "integerValue") + field("uidGoogle", "hoursPerDay", "doubleValue"), "3");
    EXPECT_TRUE(m_firestore.fieldsOf("users/uidGoogle").contains("onboardingWeakMoments"));
    EXPECT_FALSE(defaults().contains(UserManager::kLocalGuestActiveKey));
    EXPECT_EQ(lastEvent("login").value_or(QVariantMap()).value("method"), "google");
}

TEST_F(UserManagerProviderSignInFakeServiceTest, UnreadableDocumentIsNeverOverwrittenBySignIn)
{
    User existing;
    existing.createdAt = existing.streakStartDate = platform::Clock::now().addDays(-40);
    auto config = *cloud::CloudBackend::shared().configuration();
    cloud::RestDocumentStore otherDevice(config, nullptr, home() + "/other-cache.sqlite");
    ASSERT_TRUE(QCoro::waitFor(otherDevice.setData("users/uidGoogle", existing.toDocument())));
    const QJsonObject before = m_firestore.fieldsOf("users/uidGoogle");

    // Sign-in must still succeed, but a failed read may not be taken for a missing document: that
    // would log a sign-up and restart the 40-day streak.
    m_readsFail = true;
    const UserManager::SignInOutcome outcome = QCoro::waitFor(manager().signInWithGoogle("g-id", "g-access"));
    settle(300);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(m_firestore.fieldsOf("users/uidGoogle").value("streakStartDate"), before.value("streakStartDate"));
    EXPECT_FALSE(lastEvent("sign_up"));
}

TEST_F(UserManagerProviderSignInFakeServiceTest, GoogleFlowReportsRefusalAndMissingConfiguration)
{
    m_userDeclines = true;
    const GoogleSignInClient::Outcome declined = QCoro::waitFor(manager().googleSignIn().signIn());
    EXPECT_EQ(declined.error, GoogleSignInClient::Error::Denied);
    EXPECT_EQ(declined.message, "Google sign-in was declined (access_denied).");

    // A token endpoint that refuses the code ends the attempt, not the
    // attempt's time-out (which would say TimedOut).
    m_userDeclines = false;
    m_refuseTokens = true;
    EXPECT_EQ(QCoro::waitFor(manager().googleSignIn().signIn()).error, GoogleSignInClient::Error::TokenExchangeFailed);

    manager().googleSignIn().setBrowserOpener([](const QUrl&) { return false; });
    EXPECT_EQ(QCoro::waitFor(manager().googleSignIn().signIn()).error, GoogleSignInClient::Error::BrowserUnavailable);

    // The browser opener set above still fails, so getting NotConfigured here also shows that the
    // configuration is checked before a browser is tried.
    writeConfig(QString());
    cloud::CloudBackend::shared().reload();
    const GoogleSignInClient::Outcome unconfigured = QCoro::waitFor(manager().googleSignIn().signIn());
    EXPECT_EQ(unconfigured.error, GoogleSignInClient::Error::NotConfigured);
    EXPECT_EQ(unconfigured.message, "Google sign-in is not configured for this installation.");
}

TEST_F(UserManagerProviderSignInFakeServiceTest, GoogleAccountIsConfirmedInTheBrowserAndDeletedWithItsData)
{
    ASSERT_TRUE(googleSignIn().ok());
    settle(300);
    ASSERT_TRUE(m_firestore.has("users/uidGoogle"));
    defaults().setBool("hasCompletedOnboarding_uidGoogle", true);
    defaults().setString("onboardingDraftReason", "draft");
    defaults().setString(UserManager::kProfileDisplayNameKey, "Jane Doe");
    AppGroupDefaults::open()->setString("shieldUserName", "Jane");
    // Signing in has already opened the browser once. Without clearing the address, the check
    // after the deletion would pass on that earlier visit.
    m_browserOpened.clear();

    const auto error = QCoro::waitFor(manager().deleteAccount(QString()));
    ASSERT_FALSE(error) << error->description().toStdString();
    EXPECT_TRUE(m_browserOpened.isValid()); // confirmed through Google, not a password
    EXPECT_FALSE(m_firestore.has("users/uidGoogle"));
    EXPECT_EQ(m_userDeletions, 1);
    EXPECT_FALSE(defaults().contains("hasCompletedOnboarding_uidGoogle"));
    EXPECT_FALSE(defaults().contains("onboardingDraftReason"));
    EXPECT_EQ(defaults().stringValue(UserManager::kProfileDisplayNameKey), "Jane Doe");
    EXPECT_FALSE(AppGroupDefaults::open()->stringForKey("shieldUserName"));
    EXPECT_FALSE(manager().currentUser());
    EXPECT_TRUE(lastEvent("account_deleted"));
}

TEST_F(UserManagerProviderSignInFakeServiceTest, DeletionStopsWhenTheDataCannotBeDeleted)
{
    ASSERT_TRUE(googleSignIn().ok());
    settle(300);
    m_documentDeletesFail = true;
    const auto error = QCoro::waitFor(manager().deleteAccount(QString()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), UserManagerError::Code::DeletionFailed);
    // The data goes first and the user after it. Had the user been deleted despite the failure,
    // the remaining document would have no account left to remove it.
    EXPECT_EQ(m_userDeletions, 0);
    EXPECT_TRUE(m_firestore.has("users/uidGoogle"));
    EXPECT_TRUE(auth().currentUser());
    EXPECT_FALSE(manager().isLoading());
}

TEST_F(UserManagerProviderSignInFakeServiceTest, PasswordRefusalsMapToTheAccountErrorsAndDeleteNothing)
{
    EXPECT_EQ(QCoro::waitFor(manager().deleteAccount("x"))->code(), UserManagerError::Code::NotAuthenticated);

    m_accounts.insert("uidPw", Account { "pat@example.com", "Pat", { "password" }, "right" });
    ASSERT_TRUE(QCoro::waitFor(auth().signIn(cloud::AuthCredential::emailPassword("pat@example.com", "right"))));
    const struct {
        const char* refusal;
        UserManagerError::Code code;
    } cases[] = {
        { "INVALID_PASSWORD", UserManagerError::Code::WrongPassword },
        { "INVALID_LOGIN_CREDENTIALS", UserManagerError::Code::WrongPassword },
        { "TOO_MANY_ATTEMPTS_TRY_LATER", UserManagerError::Code::TooManyAttempts }, // "... blocked ..."
        { "USER_NOT_FOUND", UserManagerError::Code::DeletionFailed },
    };
    for (const auto& c : cases) {
        m_passwordRefusal = c.refusal;
        const auto error = QCoro::waitFor(manager().deleteAccount("wrong"));
        ASSERT_TRUE(error) << c.refusal;
        EXPECT_EQ(error->code(), c.code) << c.refusal;
        EXPECT_FALSE(manager().isLoading());
    }
    // The refusal is still USER_NOT_FOUND from the last case, so this is the text for a refusal
    // without an error code of its own.
    EXPECT_EQ(QCoro::waitFor(manager().deleteAccount("wrong"))->description(),
        "Failed to delete account: Re-authentication failed. Please try again.");
    EXPECT_EQ(m_userDeletions, 0);
    EXPECT_TRUE(m_browserOpened.isEmpty()); // a password account is never sent to a provider

    EXPECT_FALSE(QCoro::waitFor(manager().deleteAccount("right")));
    EXPECT_EQ(m_userDeletions, 1);
}

} // namespace
