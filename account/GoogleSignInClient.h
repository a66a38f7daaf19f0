#pragma once

#include "account/cloud/CloudConfig.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Google sign-in for an installed desktop application: the OAuth 2.0
// authorization-code flow with PKCE, shown in the user's web browser, whose
// answer comes back to a one-time listener on 127.0.0.1 (loopback redirect).
// The result is Google's identity and access token, which the account
// manager turns into a credential of the authentication service.
//
// The client id, its secret (if one was issued) and the endpoints come from
// the cloud configuration; the tokens are handed back and never kept or logged.
class GoogleSignInClient : public QObject {
    Q_OBJECT
public:
    enum class Error {
        None,
        NotConfigured,
        BrowserUnavailable,
        LoopbackUnavailable,
        Denied,
        TokenExchangeFailed,
        TimedOut,
        Cancelled
    };

    struct Outcome {
        Error error = Error::None;
        QString idToken;
        QString accessToken;
        QString message; // for the user; empty on success
        bool ok() const { return error == Error::None; }
    };

    using BrowserOpener = std::function<bool(const QUrl&)>;

    static constexpr const char* kScopes = "openid email profile";
    static constexpr int kDefaultTimeoutMsecs = 5 * 60 * 1000;

    explicit GoogleSignInClient(QObject* parent = nullptr);
    ~GoogleSignInClient() override;

    // Opens the authorization page; QDesktopServices::openUrl by default.
    void setBrowserOpener(BrowserOpener opener);
    // How long the user has to finish in the browser.
    void setTimeoutMsecs(int msecs) { m_timeoutMsecs = msecs; }
    // Configuration other than the cloud backend's (nothing: use the backend's).
    void setConfiguration(std::optional<cloud::CloudConfig> config) { m_config = std::move(config); }

    bool isConfigured() const;
    static QString messageFor(Error error, const QString& detail = {});

    // One sign-in in the browser. A new call cancels one still running.
    QCoro::Task<Outcome> signIn();
    void cancel();

signals:
    void attemptFinished(quint64 attempt);

private:
    struct Attempt;
    std::optional<cloud::CloudConfig> configuration() const;
    void finish(quint64 attempt, Outcome outcome);

    BrowserOpener m_opener;
    int m_timeoutMsecs = kDefaultTimeoutMsecs;
    std::optional<cloud::CloudConfig> m_config;
    QNetworkAccessManager* m_network;
    std::unique_ptr<Attempt> m_attempt;
    quint64 m_nextAttempt = 1;
    QHash<quint64, Outcome> m_outcomes;
};
