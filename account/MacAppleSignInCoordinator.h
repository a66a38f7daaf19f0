#pragma once

#include "account/AppleSignInRequest.h"
#include "account/PersonNameComponents.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>
#include <optional>
#include <variant>

// Runs one Sign in with Apple request at a time and hands its outcome to one
// completion. The sign-in screen keeps one coordinator for its whole life.
//
// Apple's sign-in sheet is part of Apple's own systems; this system has none,
// so every request ends with the `NotHandled` error ("Sign in with Apple is
// not available on this system."), delivered like any other outcome: later,
// on the main thread, to the completion stored for it.
class MacAppleSignInCoordinator : public QObject {
    Q_OBJECT
public:
    struct Authorization {
        QString userIdentifier;
        QString identityToken;
        QString authorizationCode;
        std::optional<PersonNameComponents> fullName;
        std::optional<QString> email;
    };
    // The authorization errors of Apple's sign-in (1001 is a cancellation).
    struct Error {
        enum Code { Unknown = 1000, Canceled = 1001, InvalidResponse = 1002, NotHandled = 1003, Failed = 1004 };
        int code = Unknown;
        QString localizedDescription;
    };
    using Result = std::variant<Authorization, Error>;
    using Completion = std::function<void(const Result&)>;

    static QString notAvailableMessage();
    // Whether a request can reach Apple's sheet here: never on this system.
    static bool isAvailable() { return false; }

    explicit MacAppleSignInCoordinator(QObject* parent = nullptr);

    // Replaces any completion still waiting (it is dropped, not called).
    void start(const AppleSignInRequest& request, Completion completion);
    // The two outcomes of a request; the stored completion runs at most once.
    void didCompleteWithAuthorization(const Authorization& authorization);
    void didCompleteWithError(const Error& error);

    bool hasPendingCompletion() const { return static_cast<bool>(m_completion); }
    // The window chosen when the last request started, if it still exists.
    QWindow* presentationWindow() const { return m_presentationWindow; }
    // The focused window, else the first visible top-level window, else none.
    static QWindow* bestPresentationWindow();

private:
    void finish(const Result& result);

    Completion m_completion;
    QPointer<QWindow> m_presentationWindow;
};
