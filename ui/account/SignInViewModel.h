#pragma once

#include "account/MacAppleSignInCoordinator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class MacAppState;

// View model of the sign-in screen: two modes that differ only in the
// subtitle, a button per provider that can sign in on this computer, one
// failure line. Apple's sign-in needs Apple's own system sheet, so its button
// shows only where that sheet exists; Google's button says so before any
// click when no Google client is configured. While a sign-in with the account
// manager runs the screen is busy; the Google step in the browser can be
// cancelled from the screen.
class SignInViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appState READ appStateObject WRITE setAppStateObject NOTIFY appStateChanged)
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QStringList modeLabels READ modeLabels CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY modeChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY messagesChanged)
    Q_PROPERTY(QString successMessage READ successMessage NOTIFY messagesChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(bool canCancelBrowser READ canCancelBrowser NOTIFY busyChanged)
    Q_PROPERTY(bool showsCloseButton READ showsCloseButton CONSTANT)
    Q_PROPERTY(bool showsApple READ showsApple CONSTANT)
    Q_PROPERTY(bool googleReady READ googleReady CONSTANT)
    Q_PROPERTY(QString googleLabel READ googleLabel NOTIFY busyChanged)
public:
    enum Mode { SignIn = 0, SignUp = 1 };
    Q_ENUM(Mode)

    static inline const QString kAppleFailedPrefix = QStringLiteral("Apple Sign In failed: ");
    static inline const QString kAppleRetry = QStringLiteral("Apple Sign In failed. Please try again.");
    static inline const QString kGoogleNotConfigured = QStringLiteral("Google Sign In is not configured.");
    static inline const QString kGoogleUnpresentable = QStringLiteral("Unable to present Google Sign In.");
    static inline const QString kGoogleFailed = QStringLiteral("Google Sign In failed. Please try again.");
    static inline const QString kGoogleNotSetUp = QStringLiteral("Google sign-in isn't set up on this computer");

    explicit SignInViewModel(QObject* parent = nullptr);

    QObject* appStateObject() const;
    void setAppStateObject(QObject* state);
    void setAppState(MacAppState* state);

    int mode() const { return m_mode; }
    void setMode(int mode);
    QStringList modeLabels() const { return { QStringLiteral("Sign In"), QStringLiteral("Create") }; }
    QString subtitle() const;
    QString errorMessage() const { return m_errorMessage; }
    QString successMessage() const { return m_successMessage; }
    bool isBusy() const { return m_busy; }
    bool canCancelBrowser() const { return m_busy && m_inBrowser; }
    bool showsCloseButton() const { return true; }
    bool showsApple() const { return MacAppleSignInCoordinator::isAvailable(); }
    // A Google client is configured, so the browser step can run.
    bool googleReady() const;
    QString googleLabel() const;

    Q_INVOKABLE void continueWithApple();
    Q_INVOKABLE void continueWithGoogle();
    // Gives up the Google step still waiting for the browser.
    Q_INVOKABLE void cancelBrowser();
    // The Close button: ignored while busy.
    Q_INVOKABLE void close();

    void handleAppleResult(const MacAppleSignInCoordinator::Result& result);
    MacAppleSignInCoordinator& appleCoordinator() { return m_apple; }

signals:
    void appStateChanged();
    void modeChanged();
    void messagesChanged();
    void busyChanged();
    // The screen closes: after Close or a successful sign-in.
    void dismissed();

private:
    void clearMessages();
    void setError(const QString& message);
    void setBusy(bool busy, bool inBrowser = false);
    QCoro::Task<> runAppleSignIn(QString identityToken, QString rawNonce, std::optional<PersonNameComponents> fullName);
    QCoro::Task<> runGoogleSignIn();
    QCoro::Task<> finishSignedIn();

    QPointer<MacAppState> m_appState;
    MacAppleSignInCoordinator m_apple;
    int m_mode = SignIn;
    QString m_errorMessage;
    QString m_successMessage;
    bool m_busy = false;
    bool m_inBrowser = false;
};
