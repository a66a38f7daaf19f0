#pragma once

#include "account/User.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <QCoroTask>

#include <optional>

class UserManager;

// The application-wide account and first-run state the screens bind to:
// whether the introduction is done, whether the account is still being
// restored, and which account record is in use. It restores the account once
// when created, then follows every record the account manager publishes,
// keeping the personal note, the crash reports' user and analytics in step.
// The application object owns the one instance of the window process.
class MacAppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)
    Q_PROPERTY(bool needsOnboarding READ needsOnboarding NOTIFY needsOnboardingChanged)
    Q_PROPERTY(QVariant currentUser READ currentUserValue NOTIFY currentUserChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY currentUserChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool macIntroCompleted READ macIntroCompleted NOTIFY macIntroCompletedChanged)
public:
    static inline const QString kIntroCompletedKey = QStringLiteral("mac.intro.completed");
    static inline const QString kResumeBlockingSetupKey = QStringLiteral("mac.resume.blockingSetup");

    explicit MacAppState(QObject* parent = nullptr);
    ~MacAppState() override;

    bool isAuthenticated() const { return m_isAuthenticated; }
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    bool needsOnboarding() const { return m_needsOnboarding; }
    const std::optional<User>& currentUser() const { return m_currentUser; }
    // The record in its local JSON form for QML; null when there is none.
    QVariant currentUserValue() const;
    QString currentUserId() const;
    bool isLoading() const { return m_isLoading; }
    bool macIntroCompleted() const { return m_macIntroCompleted; }

    // Restores the account and applies it; the sign-in screen awaits it
    // after a successful sign-in.
    QCoro::Task<> refreshFromAccount();

    Q_INVOKABLE void completeIntro();
    // Ends the account in use at once; the manager's sign-out follows.
    Q_INVOKABLE void signOut();

signals:
    void isAuthenticatedChanged();
    void hasCompletedOnboardingChanged();
    void needsOnboardingChanged();
    void currentUserChanged();
    void isLoadingChanged();
    void macIntroCompletedChanged();

private:
    void accountUserChanged(const std::optional<User>& user);
    QCoro::Task<> identifyAccount(QString id);
    void applyFlags(const User& user);
    void clearFlags();

    void setIsAuthenticated(bool value);
    void setHasCompletedOnboarding(bool value);
    void setNeedsOnboarding(bool value);
    void setCurrentUser(const std::optional<User>& user);
    void setIsLoading(bool value);
    void setMacIntroCompleted(bool value);

    bool m_isAuthenticated = false;
    bool m_hasCompletedOnboarding = false;
    bool m_needsOnboarding = false;
    std::optional<User> m_currentUser;
    bool m_isLoading = true;
    bool m_macIntroCompleted = false;
    QPointer<UserManager> m_userManager;
};
