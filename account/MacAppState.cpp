/*
 * Turns the account manager's records into the properties the screens bind to. Records arrive by
 * two paths: refreshFromAccount() awaits the restored session, and accountUserChanged() receives
 * each published record through the event loop. Both store the record first and then derive the
 * flags from it. signOut() clears this state at once and lets the manager follow on a later turn.
 */
#include "MacAppState.h"

#include "account/CrashReportingClient.h"
#include "account/MacLocalProfile.h"
#include "account/MacPostHog.h"
#include "account/UserManager.h"
#include "platform/UserDefaults.h"

#include <QTimer>

namespace {

// Empty text stands for both no user and a user without an id, so callers test only isEmpty().
QString idOf(const std::optional<User>& user) { return user && user->id ? *user->id : QString(); }

} // namespace

MacAppState::MacAppState(QObject* parent)
    : QObject(parent)
{
    auto& defaults = platform::UserDefaults::standard();
    // The member is set directly, without the setter, because nothing can be connected to this
    // object's signals during construction.
    m_macIntroCompleted = defaults.boolForKey(kIntroCompletedKey);
    m_userManager = &UserManager::shared();
    // After the relaunch that moved the program, the introduction is over.
    if (defaults.boolForKey(kResumeBlockingSetupKey))
        m_macIntroCompleted = true;

    // Each published record is delivered on a later turn of the event loop,
    // with the value it had when it was published.
    UserManager* manager = m_userManager.data();
    // The record is copied when the signal arrives, so two quick changes are delivered as two
    // records, not as the latest one twice. With this object as context, a queued call is dropped
    // if it is destroyed first.
    auto deliver = [this, manager] {
        const std::optional<User> user = manager->currentUser();
        QMetaObject::invokeMethod(
            this, [this, user] { accountUserChanged(user); }, Qt::QueuedConnection);
    };
    connect(manager, &UserManager::currentUserChanged, this, deliver);
    // Covers a record published before the connection was made.
    deliver();

    QTimer::singleShot(0, this, [this] { refreshFromAccount(); });
}

MacAppState::~MacAppState() = default;

QVariant MacAppState::currentUserValue() const
{
    if (!m_currentUser)
        return QVariant();
    return m_currentUser->toMap(RecordFields::Form::LocalJson);
}

QString MacAppState::currentUserId() const { return idOf(m_currentUser); }

QCoro::Task<> MacAppState::refreshFromAccount()
{
    setIsLoading(true);
    QPointer<MacAppState> self(this);
    QPointer<UserManager> manager = m_userManager;
    std::optional<User> user;
    // Without a manager the user stays empty and the refresh ends as signed out.
    if (manager)
        user = co_await manager->restoreSession();
    // The object may be destroyed during the wait, so self is checked before any member is
    // touched; the same holds after the second await.
    if (!self)
        co_return;
    setCurrentUser(user);
    if (!user) {
        clearFlags();
    } else {
        applyFlags(*user);
        const QString id = idOf(user);
        CrashReportingClient::setUserId(id);
        if (!id.isEmpty())
            co_await identifyAccount(id);
        if (!self)
            co_return;
    }
    // Loading ends last, so whoever reacts to it finds the record and flags already in place.
    setIsLoading(false);
}

// The id is taken by value, so the coroutine owns its copy however the caller's text ends.
QCoro::Task<> MacAppState::identifyAccount(QString id)
{
    std::optional<QString> email;
    if (m_currentUser)
        email = m_currentUser->email;
    MacPostHog::identify(id, email);
    co_return;
}

void MacAppState::accountUserChanged(const std::optional<User>& user)
{
    // Read before setCurrentUser() overwrites the record; afterwards the old and new id could not
    // be told apart.
    const QString previousId = idOf(m_currentUser);
    setCurrentUser(user);
    if (!user) {
        // A refresh under way decides the flags.
        if (m_isLoading)
            return;
        clearFlags();
        CrashReportingClient::setUserId(QString());
        return;
    }
    applyFlags(*user);
    MacLocalProfile::shared().applyUser(*user);
    const QString id = idOf(user);
    // Only a change of account is identified: a new name on the same id is not, nor is a record
    // whose id refreshFromAccount() has already stored.
    if (!id.isEmpty() && id != previousId) {
        QPointer<MacAppState> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, id] {
                if (self)
                    self->identifyAccount(id);
            },
            Qt::QueuedConnection);
    }
    CrashReportingClient::setUserId(id);
}

void MacAppState::applyFlags(const User& user)
{
    setIsAuthenticated(true);
    // A record that does not say whether onboarding was completed counts as not completed.
    setHasCompletedOnboarding(user.hasCompletedOnboarding.value_or(false));
    setNeedsOnboarding(false);
}

void MacAppState::clearFlags()
{
    setIsAuthenticated(false);
    setHasCompletedOnboarding(false);
    setNeedsOnboarding(false);
}

void MacAppState::completeIntro()
{
    auto& defaults = platform::UserDefaults::standard();
    // The flag is stored before the property changes, so a screen reacting to the change finds it
    // already in the defaults.
    defaults.setBool(kIntroCompletedKey, true);
    defaults.synchronize();
    setMacIntroCompleted(true);
}

void MacAppState::signOut()
{
    QPointer<UserManager> manager = m_userManager;
    // The manager is captured as a QPointer because it may be gone by the time the timer fires.
    QTimer::singleShot(0, this, [manager] {
        if (manager)
            manager->signOut();
    });
    // These setters signal only real changes, so an empty record published later by the manager
    // repeats none of them.
    setCurrentUser(std::nullopt);
    clearFlags();
    CrashReportingClient::setUserId(QString());
    // The signed-out account's note stays in its record, not on this computer.
    MacLocalProfile::shared().forgetAccountNote();
}

void MacAppState::setIsAuthenticated(bool value)
{
    if (m_isAuthenticated == value)
        return;
    // As in the setters below, the value is stored before the signal, so a listener reading the
    // property gets the new one.
    m_isAuthenticated = value;
    emit isAuthenticatedChanged();
}

void MacAppState::setHasCompletedOnboarding(bool value)
{
    if (m_hasCompletedOnboarding == value)
        return;
    m_hasCompletedOnboarding = value;
    emit hasCompletedOnboardingChanged();
}

void MacAppState::setNeedsOnboarding(bool value)
{
    if (m_needsOnboarding == value)
        return;
    m_needsOnboarding = value;
    emit needsOnboardingChanged();
}

void MacAppState::setCurrentUser(const std::optional<User>& user)
{
    // The whole record is compared, so a changed field within the same account still signals.
    if (m_currentUser == user)
        return;
    m_currentUser = user;
    emit currentUserChanged();
}

void MacAppState::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged();
}

void MacAppState::setMacIntroCompleted(bool value)
{
    if (m_macIntroCompleted == value)
        return;
    m_macIntroCompleted = value;
    emit macIntroCompletedChanged();
}
