/*
 * Signs users in and out over HTTP and keeps the resulting session: a user, a refresh token and a
 * short-lived ID token. Sign-in, linking and reauthentication share one path: the credential is
 * exchanged, the tokens are read from the answer, the account is checked and the session is taken
 * over. Calls made on behalf of the user first obtain a session through currentSession(), which
 * renews the ID token when needed. Session changes end in adopt(), clearSession() or a direct
 * persist(), so the keychain follows what is in memory. The coroutines can outlive a change of
 * user or the client itself, so state is checked again after a suspension before it is
 * overwritten.
 */
#include "RestAuthClient.h"

#include "platform/Clock.h"
#include "platform/Keychain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrlQuery>

// The constant below is compared with the seconds left, so a token issued for 3600 seconds is
// reused while more than 300 remain, that is for a little under 3300 seconds.
Q_LOGGING_CATEGORY(lcRestAuth, "com.quorvanel.CloudAuth")

namespace cloud {

namespace {

    // An ID token is renewed this long before it runs out.
    constexpr qint64 kRefreshMarginSecs = 300;

    // Used when an answer arrived but lacks the expected shape. It stays distinct from
    // NetworkError, and its code is not among those in revokesSession(), so a garbled refresh
    // answer does not sign the user out.
    CloudError malformed()
    {
        return CloudError::auth(CloudError::InternalError,
            QStringLiteral("The authentication service gave an answer that could not be read."));
    }

    // Lists the refresh failures after which idToken() drops the stored session. Adding a code
    // here makes that failure erase the keychain entry, so temporary conditions such as a lost
    // network must stay out.
    bool revokesSession(int code)
    {
        return code == CloudError::InvalidUserToken || code == CloudError::UserTokenExpired
            || code == CloudError::UserDisabled || code == CloudError::UserNotFound;
    }

} // namespace

// Restores the previous session without any request. Only the user and refresh token are stored,
// so m_idToken starts empty and the first idToken() call has to fetch one.
RestAuthClient::RestAuthClient(const CloudConfig& config, QObject* parent)
    : AuthClient(parent)
    , m_config(config)
    , m_network(new QNetworkAccessManager(this))
    , m_http(m_network, config.requestTimeoutMs)
{
    // The project ID is the keychain account name, so sessions of different projects do not
    // overwrite each other.
    const auto stored = platform::Keychain::read(QLatin1String(kKeychainService), m_config.projectId);
    if (!stored)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(*stored);
    const QJsonObject o = doc.object();
    auto user = AuthUser::fromJson(o.value("user").toObject());
    const QString refresh = o.value("refreshToken").toString();
    // Bytes that are not JSON parse to an empty object and end up here too. Both parts are
    // required: a user without a refresh token could not obtain an ID token. The bad entry is
    // removed so that the next launch does not meet it again.
    if (!user || refresh.isEmpty()) {
        qCWarning(lcRestAuth) << "The stored sign-in could not be read; starting signed out.";
        platform::Keychain::remove(QLatin1String(kKeychainService), m_config.projectId);
        return;
    }
    // Members are set directly instead of through adopt(), which would write the same session back
    // and needs an ID token that is not available yet.
    m_refreshToken = refresh;
    setCurrentUser(user);
}

// The path is appended to the endpoint's own, so an endpoint with the path "/base" and the path
// "/v1/token" gives "/base/v1/token". setQuery() replaces any query the endpoint had, leaving the
// API key as the sole parameter.
QUrl RestAuthClient::serviceUrl(const QUrl& endpoint, const QString& path) const
{
    QUrl url = endpoint;
    url.setPath(url.path() + path);
    url.setQuery(QUrlQuery { { QStringLiteral("key"), m_config.apiKey } });
    return url;
}

// Checks for an answer first, since without one there is no body to interpret. It then tries the
// nested error message, next a plain error string, and falls back to malformed().
CloudError RestAuthClient::errorFrom(const HttpJsonClient::Answer& answer) const
{
    if (!answer.reachedServer())
        return CloudError::auth(CloudError::NetworkError);
    if (answer.json) {
        const QJsonValue message = answer.json->value("error").toObject().value("message");
        // The string form is put in upper case to match the style of the account endpoints'
        // messages, so "invalid_grant" is looked up as "INVALID_GRANT".
        if (message.isString())
            return CloudError::fromAuthServiceMessage(message.toString());
        // The token endpoint also answers {"error": "invalid_grant", ...}.
        if (answer.json->value("error").isString())
            return CloudError::fromAuthServiceMessage(answer.json->value("error").toString().toUpper());
    }
    return malformed();
}

// Posts one JSON request to an account method; "lookup" goes to "/v1/accounts:lookup". The
// parameters are taken by value because the coroutine may still need them after the caller's
// temporaries are gone.
QCoro::Task<CloudResult<QJsonObject>> RestAuthClient::call(QString method, QJsonObject body)
{
    const QUrl url = serviceUrl(m_config.authEndpoint, QStringLiteral("/v1/accounts:") + method);
    QPointer<RestAuthClient> self(this);
    const HttpJsonClient::Answer answer
        = co_await m_http.send("POST", url, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json");
    // The client may be destroyed while the request is pending. Returning an error here lets
    // callers leave through their own error branch before they touch a member.
    if (!self)
        co_return CloudError::auth(CloudError::InternalError);
    if (answer.status != 200)
        co_return errorFrom(answer);
    if (!answer.json)
        co_return malformed();
    co_return *answer.json;
}

// Reads the tokens from an account endpoint's answer. The UID and both tokens are required, while
// the lifetime is optional and falls back to an hour.
std::optional<RestAuthClient::Tokens> RestAuthClient::tokensFrom(const QJsonObject& answer)
{
    Tokens tokens;
    tokens.uid = answer.value("localId").toString();
    tokens.idToken = answer.value("idToken").toString();
    tokens.refreshToken = answer.value("refreshToken").toString();
    const QJsonValue expires = answer.value("expiresIn");
    bool ok = true;
    // The lifetime is accepted as text or as a number. If the field is absent, the default of 3600
    // from Tokens stays.
    if (expires.isString())
        tokens.expiresIn = expires.toString().toLongLong(&ok);
    else if (expires.isDouble())
        tokens.expiresIn = qint64(expires.toDouble());
    // Text such as "abc" clears ok and "0" parses to zero; both become 3600. Without this the
    // token would count as expired at once and each call would refresh it.
    if (!ok || tokens.expiresIn <= 0)
        tokens.expiresIn = 3600;
    if (tokens.uid.isEmpty() || tokens.idToken.isEmpty() || tokens.refreshToken.isEmpty())
        return std::nullopt;
    return tokens;
}

// Asks the service for the account's details after a sign-in. A failed lookup does not fail the
// sign-in: an empty object is passed on and userFrom() falls back to the sign-in answer. Since
// userFrom() is static, it needs no living client after the suspension.
QCoro::Task<AuthUser> RestAuthClient::describe(Tokens tokens, QJsonObject answer, QString providerId)
{
    QJsonObject lookupBody;
    lookupBody.insert(QStringLiteral("idToken"), tokens.idToken);
    auto lookup = co_await call(QStringLiteral("lookup"), lookupBody);
    co_return userFrom(tokens.uid, lookup ? lookup.value() : QJsonObject(), answer, providerId);
}

// Builds the user from the lookup if that describes this UID, otherwise from the sign-in answer
// and the provider used. The two sources are not mixed, so a described account without an email
// stays without one.
AuthUser RestAuthClient::userFrom(
    const QString& uid, const QJsonObject& lookup, const QJsonObject& answer, const QString& providerId)
{
    AuthUser user;
    user.uid = uid;
    // at(0) on an empty array yields an undefined value, which turns into an empty object. Its
    // localId is then empty and cannot match the UID, so a failed lookup needs no separate branch.
    const QJsonObject info = lookup.value("users").toArray().at(0).toObject();
    const bool described = info.value("localId").toString() == uid;
    const QJsonObject& source = described ? info : answer;
    if (source.value("email").isString() && !source.value("email").toString().isEmpty())
        user.email = source.value("email").toString();
    if (source.value("displayName").isString() && !source.value("displayName").toString().isEmpty())
        user.displayName = source.value("displayName").toString();
    if (described) {
        // Provider IDs are collected once each, in the order of the answer, and empty ones are
        // skipped.
        for (const QJsonValue& p : info.value("providerUserInfo").toArray()) {
            const QString id = p.toObject().value("providerId").toString();
            if (!id.isEmpty() && !user.providerIds.contains(id))
                user.providerIds.append(id);
        }
    } else if (!providerId.isEmpty()) {
        user.providerIds.append(providerId);
    }
    // Derived last because it depends on both fields above: an account with neither a provider nor
    // an email counts as anonymous.
    user.isAnonymous = user.providerIds.isEmpty() && !user.email;
    return user;
}

// Exchanges a credential for an answer with tokens. A linkToken is the ID token of the account to
// attach the credential to; without it the call is an ordinary sign-in.
QCoro::Task<CloudResult<QJsonObject>> RestAuthClient::credentialCall(
    AuthCredential credential, std::optional<QString> linkToken)
{
    if (credential.isPassword()) {
        QJsonObject body = [&] {
            return QJsonObject { { QStringLiteral("email"), credential.email() },
                { QStringLiteral("password"), credential.password() }, { QStringLiteral("returnSecureToken"), true } };
        }();
        // Linking a password means setting email and password on the existing account, so it goes
        // to "update" instead of the sign-in method.
        if (linkToken) {
            body.insert("idToken", *linkToken);
            co_return co_await call(QStringLiteral("update"), body);
        }
        co_return co_await call(QStringLiteral("signInWithPassword"), body);
    }
    // For other providers the credential travels as a form-encoded string inside the JSON body.
    // The access token and nonce are added only when present, so no empty parameters are sent.
    QUrlQuery post;
    post.addQueryItem(QStringLiteral("id_token"), credential.identityToken());
    if (!credential.accessToken().isEmpty())
        post.addQueryItem(QStringLiteral("access_token"), credential.accessToken());
    if (!credential.rawNonce().isEmpty())
        post.addQueryItem(QStringLiteral("nonce"), credential.rawNonce());
    post.addQueryItem(QStringLiteral("providerId"), credential.providerId());
    QJsonObject body = [&] {
        return QJsonObject { { QStringLiteral("postBody"), post.toString(QUrl::FullyEncoded) },
            { QStringLiteral("requestUri"), QStringLiteral("http://localhost") },
            { QStringLiteral("returnIdpCredential"), true }, { QStringLiteral("returnSecureToken"), true } };
    }();
    // Here linking uses the same method as signing in; the extra idToken is what makes the service
    // attach the credential to that account.
    if (linkToken)
        body.insert("idToken", *linkToken);
    auto answer = co_await call(QStringLiteral("signInWithIdp"), body);
    if (!answer)
        co_return answer;
    // With returnIdpCredential the service reports a credential that belongs
    // to another account inside a successful answer, with the provider's
    // tokens so the caller can sign in with them instead.
    const QString refusal = answer->value("errorMessage").toString();
    // needConfirmation can be set without an error message, so it gets its own error code. Either
    // case must leave as an error, because callers treat a returned answer as a completed
    // exchange.
    if (!refusal.isEmpty() || answer->value("needConfirmation").toBool()) {
        CloudError error = refusal.isEmpty() ? CloudError::auth(CloudError::AccountExistsWithDifferentCredential)
                                             : CloudError::fromAuthServiceMessage(refusal);
        // The replacement credential is attached only if the provider's ID token came back.
        // Apple's also carries the original raw nonce, while Google's takes the access token from
        // the answer.
        const QString oauthIdToken = answer->value("oauthIdToken").toString();
        if (!oauthIdToken.isEmpty()) {
            if (credential.providerId() == QLatin1String(AuthCredential::kAppleProviderId))
                error.setUpdatedCredential(AuthCredential::apple(oauthIdToken, credential.rawNonce()));
            else
                error.setUpdatedCredential(
                    AuthCredential::google(oauthIdToken, answer->value("oauthAccessToken").toString()));
        }
        co_return error;
    }
    co_return answer;
}

// Creates a new account without credentials. The user is built here without a lookup, as a fresh
// anonymous account has no email or provider to report.
QCoro::Task<CloudResult<AuthUser>> RestAuthClient::signInAnonymously()
{
    auto answer = co_await call(QStringLiteral("signUp"), [] {
        return QJsonObject { { QStringLiteral("returnSecureToken"), true } };
    }());
    if (!answer)
        co_return answer.error();
    auto tokens = tokensFrom(answer.value());
    if (!tokens)
        co_return malformed();
    AuthUser user;
    user.uid = tokens->uid;
    user.isAnonymous = true;
    adopt(*tokens, user);
    co_return user;
}

QCoro::Task<CloudResult<AuthUser>> RestAuthClient::signInStep(
    AuthCredential credential, std::optional<QString> linkToken, std::optional<QString> expectedUid, bool lookUp)
{
    QPointer<RestAuthClient> self(this);
    auto answer = co_await credentialCall(credential, linkToken);
    if (!answer)
        co_return answer.error();
    auto tokens = tokensFrom(answer.value());
    if (!tokens)
        co_return malformed();
    // Compared before anything is adopted, so a credential of another account leaves the current
    // session untouched.
    if (expectedUid && tokens->uid != *expectedUid)
        co_return CloudError::auth(CloudError::UserMismatch);
    if (!lookUp) {
        // Confirming a sign-in only renews the tokens of the user already
        // signed in, who must still be the one the credential names.
        const auto current = self ? currentUser() : std::nullopt;
        // The user can sign out or change while the exchange is running. Adopting the tokens then
        // would bring back a session that has already ended.
        if (!current || current->uid != tokens->uid)
            co_return CloudError::auth(CloudError::UserMismatch);
        // Keeps the known user details and replaces only the tokens, which saves the lookup
        // request.
        adopt(*tokens, *current);
        co_return *current;
    }
    const AuthUser user = co_await describe(*tokens, answer.value(), credential.providerId());
    // The lookup was another suspension, and describe() returns a user even if the client went
    // away meanwhile, so this check has to come before adopt().
    if (!self)
        co_return CloudError::auth(CloudError::InternalError);
    adopt(*tokens, user);
    co_return user;
}

// Common first step of operations that act on the signed-in account. The user is copied before the
// wait, and idToken() fails if that user is no longer the current one afterwards.
QCoro::Task<CloudResult<RestAuthClient::Session>> RestAuthClient::currentSession()
{
    const auto current = currentUser();
    if (!current)
        co_return CloudError::auth(CloudError::NoCurrentUser);
    auto token = co_await idToken();
    if (!token)
        co_return token.error();
    co_return Session { *current, token.value() };
}

QCoro::Task<CloudResult<AuthUser>> RestAuthClient::signIn(AuthCredential credential)
{
    co_return co_await signInStep(credential, std::nullopt, std::nullopt, true);
}

// The current UID is passed as the expected one, so linking cannot silently switch to another
// account.
QCoro::Task<CloudResult<AuthUser>> RestAuthClient::link(AuthCredential credential)
{
    const auto session = co_await currentSession();
    if (!session)
        co_return session.error();
    co_return co_await signInStep(credential, session->idToken, session->user.uid, true);
}

// Runs a plain sign-in with no link token, but requires the resulting UID to equal the current one
// and skips the lookup.
QCoro::Task<CloudResult<void>> RestAuthClient::reauthenticate(AuthCredential credential)
{
    const auto current = currentUser();
    if (!current)
        co_return CloudError::auth(CloudError::NoCurrentUser);
    const auto confirmed = co_await signInStep(credential, std::nullopt, current->uid, false);
    if (!confirmed)
        co_return confirmed.error();
    co_return CloudResult<void>();
}

QCoro::Task<CloudResult<void>> RestAuthClient::deleteCurrentUser()
{
    const auto session = co_await currentSession();
    if (!session)
        co_return session.error();
    const QString uid = session->user.uid;
    auto answer = co_await call(QStringLiteral("delete"), [&] {
        return QJsonObject { { QStringLiteral("idToken"), session->idToken } };
    }());
    if (!answer)
        co_return answer.error();
    // Someone else may have signed in while the request ran; only the deleted user's session is
    // cleared.
    if (currentUser() && currentUser()->uid == uid)
        clearSession();
    co_return CloudResult<void>();
}

QCoro::Task<CloudResult<void>> RestAuthClient::sendEmailVerificationBeforeUpdatingEmail(QString newEmail)
{
    const auto session = co_await currentSession();
    if (!session)
        co_return session.error();
    auto answer = co_await call(QStringLiteral("sendOobCode"), [&] {
        return QJsonObject { { QStringLiteral("requestType"), QStringLiteral("VERIFY_AND_CHANGE_EMAIL") },
            { QStringLiteral("idToken"), session->idToken }, { QStringLiteral("newEmail"), newEmail } };
    }());
    if (!answer)
        co_return answer.error();
    co_return CloudResult<void>();
}

// Changes the name on the service first and in the local user only after success. An empty name
// removes the attribute instead of storing an empty string.
QCoro::Task<CloudResult<void>> RestAuthClient::updateDisplayName(QString displayName)
{
    const auto session = co_await currentSession();
    if (!session)
        co_return session.error();
    const QString uid = session->user.uid;
    QJsonObject body = [&] {
        return QJsonObject { { QStringLiteral("idToken"), session->idToken },
            { QStringLiteral("returnSecureToken"), true } };
    }();
    if (displayName.isEmpty())
        body.insert("deleteAttribute", [] { return QJsonArray { QStringLiteral("DISPLAY_NAME") }; }());
    else
        body.insert("displayName", displayName);
    auto answer = co_await call(QStringLiteral("update"), body);
    if (!answer)
        co_return answer.error();
    // The user is read again after the wait. If another one is signed in by now, the change did
    // succeed on the service, but there is nothing local to update.
    auto user = currentUser();
    if (!user || user->uid != uid)
        co_return CloudResult<void>();
    if (displayName.isEmpty())
        user->displayName.reset();
    else
        user->displayName = displayName;
    // If the answer carries a complete set of tokens for this user, they replace the old ones.
    // Otherwise the current tokens stay and only the user is stored.
    if (auto tokens = tokensFrom(answer.value()); tokens && tokens->uid == user->uid) {
        adopt(*tokens, *user);
    } else {
        setCurrentUser(user);
        persist();
    }
    co_return CloudResult<void>();
}

// Purely local: no request is sent, so signing out works without a network.
CloudResult<void> RestAuthClient::signOut()
{
    clearSession();
    return {};
}

// Returns the ID token in memory while it is fresh enough, otherwise trades the refresh token for
// a new one. forceRefresh skips the freshness test.
QCoro::Task<CloudResult<QString>> RestAuthClient::idToken(bool forceRefresh)
{
    const auto current = currentUser();
    if (!current)
        co_return CloudError::auth(CloudError::NoCurrentUser);
    const QDateTime now = platform::Clock::now();
    // The comparison is strict, so a token with exactly 300 seconds left is renewed. After a
    // restart the token is empty, which leads to a refresh as well.
    if (!forceRefresh && !m_idToken.isEmpty() && now.secsTo(m_idTokenExpiry) > kRefreshMarginSecs)
        co_return QString(m_idToken); // a copy: GCC 12 moves from members named in co_return
    if (m_refreshToken.isEmpty()) {
        clearSession();
        co_return CloudError::auth(CloudError::InvalidUserToken);
    }
    const QUrl url = serviceUrl(m_config.tokenEndpoint, QStringLiteral("/v1/token"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    // QUrlQuery leaves a plus sign as it is, and form decoding reads that as a space. Encoding the
    // token beforehand sends it as %2B.
    form.addQueryItem(QStringLiteral("refresh_token"), QString::fromLatin1(QUrl::toPercentEncoding(m_refreshToken)));
    QPointer<RestAuthClient> self(this);
    const HttpJsonClient::Answer answer = co_await m_http.send(
        "POST", url, form.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded");
    if (!self)
        co_return CloudError::auth(CloudError::InternalError);
    // The tokens belong to the user who was current when the request started, so they are dropped
    // if that user has left.
    if (!currentUser() || currentUser()->uid != current->uid)
        co_return CloudError::auth(CloudError::NoCurrentUser);
    if (answer.status != 200) {
        const CloudError error = errorFrom(answer);
        // Failures outside this list, such as a lost network, keep the session so that a later
        // call can try again.
        if (revokesSession(error.code())) {
            qCInfo(lcRestAuth) << "The stored sign-in is no longer valid; signing out.";
            clearSession();
        }
        co_return error;
    }
    if (!answer.json)
        co_return malformed();
    // The token endpoint uses other field names than the account endpoints ("user_id",
    // "id_token"), so tokensFrom() cannot read this answer.
    Tokens tokens;
    tokens.uid = answer.json->value("user_id").toString();
    tokens.idToken = answer.json->value("id_token").toString();
    tokens.refreshToken = answer.json->value("refresh_token").toString();
    bool ok = false;
    tokens.expiresIn = answer.json->value("expires_in").toString().toLongLong(&ok);
    if (!ok || tokens.expiresIn <= 0)
        tokens.expiresIn = 3600;
    // The refresh token is replaced along with the ID token, so an answer without one is rejected
    // before it could overwrite the working one.
    if (tokens.idToken.isEmpty() || tokens.refreshToken.isEmpty() || tokens.uid != current->uid)
        co_return malformed();
    adopt(tokens, *currentUser());
    co_return QString(m_idToken); // a copy: GCC 12 moves from members named in co_return
}

// Takes over a complete session. The lifetime is turned into a point in time here, and
// setCurrentUser() must run before persist(), which reads the user back through currentUser().
void RestAuthClient::adopt(const Tokens& tokens, const AuthUser& user)
{
    m_idToken = tokens.idToken;
    m_refreshToken = tokens.refreshToken;
    m_idTokenExpiry = platform::Clock::now().addSecs(tokens.expiresIn);
    setCurrentUser(user);
    persist();
}

// Ends the session in memory and in the keychain. The tokens are cleared before the user, so code
// that reacts to the user change finds no old token.
void RestAuthClient::clearSession()
{
    m_idToken.clear();
    m_refreshToken.clear();
    m_idTokenExpiry = {};
    platform::Keychain::remove(QLatin1String(kKeychainService), m_config.projectId);
    setCurrentUser(std::nullopt);
}

// Stores the user and refresh token as one entry, in the form the constructor reads. An incomplete
// session is not written, and a failed write only costs the session at the next start.
void RestAuthClient::persist()
{
    const auto user = currentUser();
    if (!user || m_refreshToken.isEmpty())
        return;
    const QJsonObject session { { QStringLiteral("user"), user->toJson() },
        { QStringLiteral("refreshToken"), m_refreshToken } };
    if (!platform::Keychain::write(
            QLatin1String(kKeychainService), m_config.projectId, QJsonDocument(session).toJson(QJsonDocument::Compact)))
        qCWarning(lcRestAuth) << "Could not keep the sign-in in the keychain; it will not survive a restart.";
}

} // namespace cloud
