/*
 * Runs the browser sign-in as a coroutine driven by Qt signals. signIn() ends a running attempt,
 * sets up a listener, an OAuth flow and a timer under a fresh id, starts the grant and waits. The
 * signal handlers report through finish(), which drops the attempt, stores the outcome under its
 * id and emits attemptFinished; the waiting coroutine then takes its own entry out of m_outcomes.
 * Because finish() ignores an id that is not the current attempt's, the first report decides and
 * later ones are dropped.
 */
#include "GoogleSignInClient.h"

#include "account/cloud/CloudBackend.h"
#include "platform/NextEmission.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

Q_LOGGING_CATEGORY(lcGoogleSignIn, "com.quorvanel.GoogleSignIn")

namespace {

QByteArray base64Url(const QByteArray& bytes)
{
    // The URL alphabet without padding needs no escaping in a query: 32 bytes would give 44
    // characters ending in one "=", and dropping that leaves 43.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A PKCE code verifier: 32 random bytes as 43 unreserved characters.
QByteArray makeCodeVerifier()
{
    // The buffer may start uninitialized because the next line writes all 32 bytes. system() draws
    // from the operating system's random source, not from a seeded sequence that could be
    // repeated.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return base64Url(bytes);
}

} // namespace

// Holds what one running sign-in needs. The objects are children of the client, but destroying the
// Attempt closes the listener and schedules their deletion, so m_attempt.reset() is all it takes
// to end one.
struct GoogleSignInClient::Attempt {
    quint64 id = 0;
    QOAuth2AuthorizationCodeFlow* flow = nullptr;
    QOAuthHttpServerReplyHandler* handler = nullptr;
    QTimer* timer = nullptr;

    ~Attempt()
    {
        // The flow may be inside one of its own signals when the attempt
        // ends; it goes once control is back in the event loop.
        if (handler)
            handler->close();
        for (QObject* object :
            { static_cast<QObject*>(flow), static_cast<QObject*>(handler), static_cast<QObject*>(timer) }) {
            // An attempt that ends at the listener check has no flow or timer yet, so null entries
            // are skipped.
            if (object) {
                // Deletion waits for the event loop; disconnecting now keeps the objects from
                // reporting anything in between.
                object->disconnect();
                object->deleteLater();
            }
        }
    }
};

GoogleSignInClient::GoogleSignInClient(QObject* parent)
    : QObject(parent)
    , m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
    , m_network(new QNetworkAccessManager(this))
{
}

GoogleSignInClient::~GoogleSignInClient() = default;

void GoogleSignInClient::setBrowserOpener(BrowserOpener opener) { m_opener = std::move(opener); }

std::optional<cloud::CloudConfig> GoogleSignInClient::configuration() const
{
    // A configuration set on this client wins as a whole; its fields are not merged with the
    // backend's.
    if (m_config)
        return m_config;
    return cloud::CloudBackend::shared().configuration();
}

bool GoogleSignInClient::isConfigured() const
{
    const auto config = configuration();
    return config && !config->googleClientId.isEmpty();
}

QString GoogleSignInClient::messageFor(Error error, const QString& detail)
{
    // Only Denied uses the detail: "access_denied" gives "Google sign-in was declined
    // (access_denied)." The switch has no default, so a compiler can warn when a new enumerator
    // lacks a text.
    switch (error) {
    case Error::None:
        return {};
    case Error::NotConfigured:
        return QStringLiteral("Google sign-in is not configured for this installation.");
    case Error::BrowserUnavailable:
        return QStringLiteral("The web browser could not be opened for Google sign-in.");
    case Error::LoopbackUnavailable:
        return QStringLiteral("Google sign-in could not wait for the browser's answer on this computer.");
    case Error::Denied:
        return detail.isEmpty() ? QStringLiteral("Google sign-in was declined.")
                                : QStringLiteral("Google sign-in was declined (%1).").arg(detail);
    case Error::TokenExchangeFailed:
        return QStringLiteral("Google did not confirm the sign-in. Please try again.");
    case Error::TimedOut:
        return QStringLiteral("Google sign-in was not finished in time.");
    case Error::Cancelled:
        return QStringLiteral("Google sign-in was cancelled.");
    }
    return {};
}

void GoogleSignInClient::cancel()
{
    // Cancelling is an ordinary outcome, so a coroutine waiting in signIn() returns Cancelled;
    // with no attempt running nothing happens.
    if (m_attempt)
        finish(m_attempt->id, Outcome { Error::Cancelled, {}, {}, messageFor(Error::Cancelled) });
}

void GoogleSignInClient::finish(quint64 attempt, Outcome outcome)
{
    // One failure can be reported twice, for example by requestFailed and by the network manager's
    // finished signal. The first call clears m_attempt, so the second stops here.
    if (!m_attempt || m_attempt->id != attempt)
        return;
    // The attempt goes and the outcome is stored before the signal, so a listener that starts a
    // new sign-in finds none running and the waiting coroutine finds its entry.
    m_attempt.reset();
    m_outcomes.insert(attempt, std::move(outcome));
    emit attemptFinished(attempt);
}

QCoro::Task<GoogleSignInClient::Outcome> GoogleSignInClient::signIn()
{
    // This comes before the configuration check, so a running attempt ends even when the new call
    // then returns NotConfigured.
    cancel();
    const auto config = configuration();
    if (!config || config->googleClientId.isEmpty()) {
        Outcome notConfigured;
        notConfigured.error = Error::NotConfigured;
        notConfigured.message = messageFor(Error::NotConfigured);
        co_return notConfigured;
    }

    // The id ties signals and outcome to one call. If a second call arrives while attempt 1 waits,
    // Cancelled is stored under 1 and the second call goes on as attempt 2.
    const quint64 id = m_nextAttempt++;
    m_attempt = std::make_unique<Attempt>();
    m_attempt->id = id;

    // The answer may only come from this computer: a listener on the
    // loopback address at a port the system picks (RFC 8252).
    // (The parent-only constructor would listen on every interface.)
    auto* handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, this);
    m_attempt->handler = handler;
    handler->setCallbackText(QStringLiteral("Sign-in finished. You can close this page and return to Quorvanel."));
    if (!handler->isListening()) {
        // Nobody waits on this id yet, so the attempt is dropped without finish() and the outcome
        // is returned directly.
        m_attempt.reset();
        Outcome noListener;
        noListener.error = Error::LoopbackUnavailable;
        noListener.message = messageFor(Error::LoopbackUnavailable);
        co_return noListener;
    }

    auto* flow = new QOAuth2AuthorizationCodeFlow(
        config->googleClientId, config->googleAuthorizationEndpoint, config->googleTokenEndpoint, m_network, this);
    m_attempt->flow = flow;
    flow->setReplyHandler(handler);
    flow->setScope(QLatin1String(kScopes));
    if (!config->googleClientSecret.isEmpty())
        flow->setClientIdentifierSharedKey(config->googleClientSecret);

    // PKCE (RFC 7636): the browser sees only the challenge; the verifier
    // goes with the code to the token endpoint.
    const QByteArray verifier = makeCodeVerifier();
    // S256 hashes the verifier's text, the 43 characters, not the 32 random bytes behind it. The
    // token endpoint repeats this over the code_verifier it receives, so both must use the same
    // text.
    const QByteArray challenge = base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
    // The lambda copies both values because it runs at two later stages, the second after the user
    // has answered in the browser.
    flow->setModifyParametersFunction(
        [verifier, challenge](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->insert(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
                parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                parameters->insert(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
                // Qt 6.4 hands the code on still percent-encoded from the
                // redirect and encodes it again; Google's codes contain "/", so
                // the token endpoint would refuse it. Codes never hold a literal
                // "%", so decoding is safe where Qt already decoded.
                const QString code = parameters->value(QStringLiteral("code")).toString();
                parameters->replace(QStringLiteral("code"), QUrl::fromPercentEncoding(code.toUtf8()));
            }
        });

    // An empty opener counts as a failed one. finish() runs here inside the flow's own signal,
    // which is why the Attempt's destructor defers deletion.
    connect(flow, &QAbstractOAuth::authorizeWithBrowser, this, [this, id](const QUrl& url) {
        if (!m_opener || !m_opener(url))
            finish(id, Outcome { Error::BrowserUnavailable, {}, {}, messageFor(Error::BrowserUnavailable) });
    });
    connect(
        flow, &QAbstractOAuth2::error, this, [this, id](const QString& error, const QString& description, const QUrl&) {
            qCInfo(lcGoogleSignIn).noquote() << "Authorization refused:" << error << description;
            finish(id, Outcome { Error::Denied, {}, {}, messageFor(Error::Denied, error) });
        });
    connect(flow, &QAbstractOAuth::requestFailed, this, [this, id](QAbstractOAuth::Error error) {
        qCInfo(lcGoogleSignIn) << "Token request failed:" << int(error);
        finish(id, Outcome { Error::TokenExchangeFailed, {}, {}, messageFor(Error::TokenExchangeFailed) });
    });
    // A granted flow is a success only with both tokens; if either is empty, the whole outcome is
    // replaced, so no single token is handed out with an error.
    connect(flow, &QAbstractOAuth::granted, this, [this, id, flow] {
        Outcome outcome;
        outcome.accessToken = flow->token();
        outcome.idToken = flow->extraTokens().value(QStringLiteral("id_token")).toString();
        if (outcome.idToken.isEmpty() || outcome.accessToken.isEmpty()) {
            qCInfo(lcGoogleSignIn) << "The token answer carried no identity or access token.";
            outcome = Outcome { Error::TokenExchangeFailed, {}, {}, messageFor(Error::TokenExchangeFailed) };
        }
        finish(id, std::move(outcome));
    });

    // Qt 6.4 only logs a refused token request; without this the user
    // would wait for the time-out after Google said no.
    const QUrl tokenEndpoint = config->googleTokenEndpoint;
    // The network manager outlives each attempt, so the flow is the context object and the
    // connection ends with it. Replies from other addresses are passed over, and successful ones
    // are left to the granted handler.
    connect(m_network, &QNetworkAccessManager::finished, flow, [this, id, tokenEndpoint](QNetworkReply* reply) {
        if (reply->url().adjusted(QUrl::RemoveQuery) != tokenEndpoint || reply->error() == QNetworkReply::NoError)
            return;
        qCInfo(lcGoogleSignIn) << "Token request refused:"
                               << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        finish(id, Outcome { Error::TokenExchangeFailed, {}, {}, messageFor(Error::TokenExchangeFailed) });
    });

    auto* timer = new QTimer(this);
    m_attempt->timer = timer;
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id] {
        finish(id, Outcome { Error::TimedOut, {}, {}, messageFor(Error::TimedOut) });
    });
    // Started before the grant, so the limit covers the time in the browser as well as the token
    // request. A later setTimeoutMsecs() affects only the next attempt.
    timer->start(m_timeoutMsecs);

    flow->grant();

    QPointer<GoogleSignInClient> self(this);
    // The opener can fail while grant() is still running, so the outcome may already be stored;
    // checking before waiting avoids missing that signal. attemptFinished is shared by all
    // attempts, so a wake-up for another id goes round the loop again.
    while (self && !m_outcomes.contains(id))
        co_await platform::nextEmission(this, &GoogleSignInClient::attemptFinished);
    // With the client destroyed its members are gone too, so the answer is built from locals and
    // the static messageFor().
    if (!self) {
        Outcome gone;
        gone.error = Error::Cancelled;
        gone.message = messageFor(Error::Cancelled);
        co_return gone;
    }
    // take() removes the entry, so the tokens do not stay in m_outcomes after the caller has them.
    co_return m_outcomes.take(id);
}
