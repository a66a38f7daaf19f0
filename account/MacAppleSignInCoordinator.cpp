#include "MacAppleSignInCoordinator.h"

#include <QGuiApplication>
#include <QTimer>

QString MacAppleSignInCoordinator::notAvailableMessage()
{
    return QStringLiteral("Sign in with Apple is not available on this system.");
}

MacAppleSignInCoordinator::MacAppleSignInCoordinator(QObject* parent)
    : QObject(parent)
{
}

void MacAppleSignInCoordinator::start(const AppleSignInRequest& request, Completion completion)
{
    Q_UNUSED(request);
    m_completion = std::move(completion);
    m_presentationWindow = bestPresentationWindow();
    // No system sheet can perform the request here; its answer still comes
    // back asynchronously, as the platform's would.
    QTimer::singleShot(0, this, [this] {
        Error error;
        error.code = Error::NotHandled;
        error.localizedDescription = notAvailableMessage();
        didCompleteWithError(error);
    });
}

void MacAppleSignInCoordinator::didCompleteWithAuthorization(const Authorization& authorization)
{
    finish(authorization);
}

void MacAppleSignInCoordinator::didCompleteWithError(const Error& error) { finish(error); }

void MacAppleSignInCoordinator::finish(const Result& result)
{
    if (!m_completion)
        return;
    // Cleared before the call, so a completion that starts a new request
    // keeps that request's completion.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    completion(result);
}

QWindow* MacAppleSignInCoordinator::bestPresentationWindow()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (QWindow* focused = QGuiApplication::focusWindow())
        return focused;
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->isVisible())
            return window;
    }
    return nullptr;
}
