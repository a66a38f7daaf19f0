#pragma once

#include "account/cloud/AuthClient.h"
#include "account/cloud/CloudConfig.h"
#include "account/cloud/HttpJsonClient.h"

#include <QDateTime>

class QNetworkAccessManager;

namespace cloud {

// The authentication service over its public REST API (account endpoints of
// the identity toolkit, token refresh at the secure-token endpoint). The
// session (user and refresh token) is kept in the keychain, never in the
// settings store, so a signed-in user stays signed in across launches and
// without a network; the short-lived ID token lives only in memory.
class RestAuthClient : public AuthClient {
    Q_OBJECT
public:
    static constexpr const char* kKeychainService = "com.trevanholt.Quorvanel.CloudAuth";

    explicit RestAuthClient(const CloudConfig& config, QObject* parent = nullptr);

    QCoro::Task<CloudResult<AuthUser>> signInAnonymously() override;
    QCoro::Task<CloudResult<AuthUser>> signIn(AuthCredential credential) override;
    QCoro::Task<CloudResult<AuthUser>> link(AuthCredential credential) override;
    QCoro::Task<CloudResult<void>> reauthenticate(AuthCredential credential) override;
    QCoro::Task<CloudResult<void>> deleteCurrentUser() override;
    QCoro::Task<CloudResult<void>> updateDisplayName(QString displayName) override;
    QCoro::Task<CloudResult<void>> sendEmailVerificationBeforeUpdatingEmail(QString newEmail) override;
    CloudResult<void> signOut() override;
    QCoro::Task<CloudResult<QString>> idToken(bool forceRefresh = false) override;

private:
    struct Tokens {
        QString uid;
        QString idToken;
        QString refreshToken;
        qint64 expiresIn = 3600;
    };

    // The signed-in user and a fresh ID token for a call on its behalf.
    struct Session {
        AuthUser user;
        QString idToken;
    };
    QCoro::Task<CloudResult<Session>> currentSession();
    QCoro::Task<CloudResult<QJsonObject>> call(QString method, QJsonObject body);
    QCoro::Task<CloudResult<QJsonObject>> credentialCall(AuthCredential credential, std::optional<QString> linkToken);
    // The steps every credential sign-in shares: the exchange, the tokens it
    // returns, the check that they belong to `expectedUid` (when given) and
    // the session taken over. With `lookUp` the user is described by the
    // service's account lookup; without it the signed-in user stays.
    QCoro::Task<CloudResult<AuthUser>> signInStep(
        AuthCredential credential, std::optional<QString> linkToken, std::optional<QString> expectedUid, bool lookUp);
    QCoro::Task<AuthUser> describe(Tokens tokens, QJsonObject answer, QString providerId);
    static AuthUser userFrom(
        const QString& uid, const QJsonObject& lookup, const QJsonObject& answer, const QString& providerId);
    static std::optional<Tokens> tokensFrom(const QJsonObject& answer);
    QUrl serviceUrl(const QUrl& endpoint, const QString& path) const;
    CloudError errorFrom(const HttpJsonClient::Answer& answer) const;
    void adopt(const Tokens& tokens, const AuthUser& user);
    void clearSession();
    void persist();

    CloudConfig m_config;
    QNetworkAccessManager* m_network;
    HttpJsonClient m_http;
    QString m_idToken;
    QString m_refreshToken;
    QDateTime m_idTokenExpiry;
};

} // namespace cloud
