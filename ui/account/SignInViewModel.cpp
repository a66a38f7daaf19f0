/*
 * Drives the sign-in screen: its texts, its messages and the Apple and Google flows. Each flow
 * first obtains tokens from its provider, then hands them to the account manager, and both end in
 * the same closing step, which refreshes the account state and dismisses the screen. The busy flag
 * blocks new attempts and closing, and each way out of a flow clears it. Coroutines and callbacks
 * hold a guard, because the view model can be destroyed while they wait.
 */
#include "SignInViewModel.h"

#include "account/GoogleSignInClient.h"
#include "account/MacAppState.h"
#include "account/UserManager.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMacAuth, "com.quorvanel.MacAuth")

SignInViewModel::SignInViewModel(QObject* parent)
    : QObject(parent)
{
}

QObject* SignInViewModel::appStateObject() const { return m_appState; }

void SignInViewModel::setAppStateObject(QObject* state) { setAppState(qobject_cast<MacAppState*>(state)); }

void SignInViewModel::setAppState(MacAppState* state)
{
    if (m_appState == state)
        return;
    m_appState = state;
    emit appStateChanged();
}

void SignInViewModel::setMode(int mode)
{
    // QML passes a plain int, so a value outside the two modes is ignored.
    if (mode != SignIn && mode != SignUp)
        return;
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
    // A message belongs to the mode it arose in. Setting the current mode again returned earlier,
    // so it keeps its message.
    clearMessages();
}

QString SignInViewModel::subtitle() const
{
    // This sentence does not depend on which providers are ready; the sign-in texts below cover
    // the four combinations of Apple and Google.
    if (m_mode == SignUp)
        return QStringLiteral("Create your Quorvanel account in one tap to sync this computer & your phone.");
    const bool google = googleReady();
    if (showsApple() && google)
        return QStringLiteral("Sign in with the same Apple or Google account as on your phone.");
    if (showsApple())
        return QStringLiteral("Sign in with the same Apple account as on your phone.");
    if (google)
        return QStringLiteral("Sign in with the same Google account as on your phone.");
    return QStringLiteral("Sign-in isn't set up on this computer, so your account stays here.");
}

bool SignInViewModel::googleReady() const { return UserManager::shared().googleSignIn().isConfigured(); }

QString SignInViewModel::googleLabel() const
{
    // Waiting comes first, so the label changes for the length of the browser step.
    if (canCancelBrowser())
        return QStringLiteral("Waiting for your browser…");
    return googleReady() ? QStringLiteral("Continue with Google") : kGoogleNotSetUp;
}

void SignInViewModel::clearMessages()
{
    // Both messages share one signal, which is sent only if there was text to remove.
    if (m_errorMessage.isEmpty() && m_successMessage.isEmpty())
        return;
    m_errorMessage.clear();
    m_successMessage.clear();
    emit messagesChanged();
}

void SignInViewModel::setError(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit messagesChanged();
}

void SignInViewModel::setBusy(bool busy, bool inBrowser)
{
    // The two flags change as a pair with one signal, so a move from the browser step to the
    // account step is reported although busy stays true.
    if (m_busy == busy && m_inBrowser == inBrowser)
        return;
    m_busy = busy;
    m_inBrowser = inBrowser;
    emit busyChanged();
}

void SignInViewModel::close()
{
    // Ignored during a sign-in. The closing step therefore sends the signal itself, as busy is
    // still set then.
    if (!m_busy)
        emit dismissed();
}

void SignInViewModel::continueWithApple()
{
    if (m_busy)
        return;
    clearMessages();
    UserManager& manager = UserManager::shared();
    const QString rawNonce = UserManager::makeNonce(32);
    // Stored before the request starts, since the answer is handled by reading it back; the same
    // raw value goes into the request and to the account manager.
    manager.setCurrentNonce(rawNonce);
    // The screen stays enabled until the credential arrives: the request
    // may be answered by a sheet of its own.
    QPointer<SignInViewModel> self(this);
    m_apple.start(AppleSignInRequest::withRawNonce(rawNonce), [self](const MacAppleSignInCoordinator::Result& result) {
        if (self)
            self->handleAppleResult(result);
    });
}

void SignInViewModel::handleAppleResult(const MacAppleSignInCoordinator::Result& result)
{
    clearMessages();
    if (const auto* error = std::get_if<MacAppleSignInCoordinator::Error>(&result)) {
        // Cancelling is the user's choice, so it leaves no message and no log line.
        if (error->code == MacAppleSignInCoordinator::Error::Canceled)
            return;
        qCCritical(lcMacAuth, "apple auth: %s", qUtf8Printable(error->localizedDescription));
        setError(kAppleFailedPrefix + error->localizedDescription);
        return;
    }
    const auto& authorization = std::get<MacAppleSignInCoordinator::Authorization>(result);
    const std::optional<QString> nonce = UserManager::shared().currentNonce();
    // Signing in needs both the token and the remembered nonce. Lacking either, this stops before
    // the screen goes busy.
    if (authorization.identityToken.isEmpty() || !nonce) {
        setError(kAppleRetry);
        return;
    }
    setBusy(true);
    runAppleSignIn(authorization.identityToken, *nonce, authorization.fullName);
}

QCoro::Task<> SignInViewModel::runAppleSignIn(
    QString identityToken, QString rawNonce, std::optional<PersonNameComponents> fullName)
{
    QPointer<SignInViewModel> self(this);
    const UserManager::SignInOutcome outcome
        = co_await UserManager::shared().signInWithApple(identityToken, rawNonce, fullName);
    if (!self)
        co_return;
    if (!outcome.ok()) {
        // A failed outcome may carry no error; the message is then the prefix alone.
        const QString description = outcome.error ? outcome.error->description() : QString();
        qCCritical(lcMacAuth, "apple sign-in failed: %s", qUtf8Printable(description));
        setError(kAppleFailedPrefix + description);
        setBusy(false);
        co_return;
    }
    co_await finishSignedIn();
}

void SignInViewModel::continueWithGoogle()
{
    if (m_busy)
        return;
    clearMessages();
    GoogleSignInClient& google = UserManager::shared().googleSignIn();
    // Tested before going busy, so the screen stays usable. The client can still report the same
    // error later, which the switch below handles.
    if (!google.isConfigured()) {
        setError(kGoogleNotConfigured);
        return;
    }
    // Set before the coroutine is called: it runs at once up to its first wait, and a quick
    // failure there clears the flag. Set afterwards, the flag would stay on.
    setBusy(true, true);
    runGoogleSignIn();
}

void SignInViewModel::cancelBrowser()
{
    // Only asks the client to stop. Busy is cleared by the waiting coroutine once its call
    // returns.
    if (canCancelBrowser())
        UserManager::shared().googleSignIn().cancel();
}

QCoro::Task<> SignInViewModel::runGoogleSignIn()
{
    QPointer<SignInViewModel> self(this);
    const GoogleSignInClient::Outcome tokens = co_await UserManager::shared().googleSignIn().signIn();
    if (!self)
        co_return;
    if (!tokens.ok()) {
        switch (tokens.error) {
        case GoogleSignInClient::Error::Cancelled:
            break;
        case GoogleSignInClient::Error::NotConfigured:
            setError(kGoogleNotConfigured);
            break;
        case GoogleSignInClient::Error::BrowserUnavailable:
            // The browser is where the Google step is shown.
            setError(kGoogleUnpresentable);
            break;
        default:
            // The details go to the log, while the screen shows a fixed sentence.
            qCCritical(lcMacAuth, "google sign-in: %s", qUtf8Printable(tokens.message));
            setError(kGoogleFailed);
            break;
        }
        setBusy(false);
        co_return;
    }
    // A successful browser step can still lack the ID token, which the account manager is given to
    // sign in with.
    if (tokens.idToken.isEmpty()) {
        setError(kGoogleFailed);
        setBusy(false);
        co_return;
    }
    // The browser step is over but the sign-in is not: busy stays on without a gap, so the screen
    // cannot be closed in between.
    setBusy(true, false);
    const UserManager::SignInOutcome outcome
        = co_await UserManager::shared().signInWithGoogle(tokens.idToken, tokens.accessToken);
    if (!self)
        co_return;
    if (!outcome.ok()) {
        qCCritical(
            lcMacAuth, "google sign-in: %s", qUtf8Printable(outcome.error ? outcome.error->description() : QString()));
        setError(kGoogleFailed);
        setBusy(false);
        co_return;
    }
    // Nothing may follow this call, since the view model may be gone when it returns.
    co_await finishSignedIn();
}

QCoro::Task<> SignInViewModel::finishSignedIn()
{
    QPointer<SignInViewModel> self(this);
    // Refreshed before the screen closes, so what lies behind it finds the account state already
    // updated. Without an account state this step is skipped.
    if (QPointer<MacAppState> state = m_appState)
        co_await state->refreshFromAccount();
    if (!self)
        co_return;
    // Closing the screen may destroy this view model.
    emit dismissed();
    if (self)
        setBusy(false);
}
