#pragma once

#include <QObject>
#include <QWindow>

#include <QCoroTask>

#include <functional>

class MacAppState;

namespace platform {
class SessionActivityMonitor;
class SleepWakeMonitor;
} // namespace platform

namespace app {

// Which one full-window screen the main window shows: onboarding until the
// intro is done, a loading view until the account and the content filter's
// state are known, the website-filter setup until it is passed, the passcode
// lock while a passcode is set and not entered, then the main window. Also
// locks again when the user steps away (window closed, application hidden, sleep,
// screen lock) while a passcode is on, and refreshes the account when the
// program becomes active.
//
// The passcode store is bound from outside: whoever owns it writes
// `passcodeEnabled` and `locked` here, and follows `locked` back (the lock
// screen clears it when the right passcode is entered).
class WindowGate : public QObject {
    Q_OBJECT
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(bool introCompleted READ introCompleted WRITE setIntroCompleted NOTIFY introCompletedChanged)
    Q_PROPERTY(bool accountLoading READ accountLoading WRITE setAccountLoading NOTIFY accountLoadingChanged)
    Q_PROPERTY(bool passcodeEnabled READ passcodeEnabled WRITE setPasscodeEnabled NOTIFY passcodeEnabledChanged)
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged)
    Q_PROPERTY(bool filterGateReady READ filterGateReady NOTIFY filterGateReadyChanged)
    Q_PROPERTY(bool blockingSetupFinished READ blockingSetupFinished NOTIFY blockingSetupFinishedChanged)
    // Grows each time the window's content must be built afresh (theme change).
    Q_PROPERTY(int contentGeneration READ contentGeneration NOTIFY contentGenerationChanged)
public:
    enum class Screen { Onboarding, Loading, BlockingSetup, PasscodeLock, MainWindow };
    Q_ENUM(Screen)

    // Set to 1 by tests and development runs to go past the website-filter
    // setup screen once the filter's state is known. Otherwise only a
    // running filter, or a cause the user already continued past, skips it.
    static constexpr const char* kSkipSetupVariable = "QUORVANEL_SKIP_WEBSITE_SETUP";

    struct Sources {
        // Re-reads the content filter's state; answers whether it runs.
        std::function<QCoro::Task<bool>()> resolveFilter;
        // The user went on without website blocking for a cause that still
        // holds (asked once the filter is known not to run).
        std::function<bool()> setupDeferred;
        // Puts the apps chosen during onboarding into the blocklist, once.
        std::function<void()> applyOnboardingDraft;
        std::function<bool()> isAuthenticated;
        std::function<QCoro::Task<>()> restoreSession;
    };
    // The real managers: the content-filter manager and the account manager.
    static Sources defaultSources();

    explicit WindowGate(Sources sources = defaultSources(), QObject* parent = nullptr);

    // Follows the account state's intro and loading flags.
    void attach(MacAppState& state);
    // Locks on sleep and on screen lock from these monitors.
    void watch(platform::SleepWakeMonitor& sleep, platform::SessionActivityMonitor& session);

    Screen screen() const;
    bool introCompleted() const { return m_introCompleted; }
    bool accountLoading() const { return m_accountLoading; }
    bool passcodeEnabled() const { return m_passcodeEnabled; }
    bool locked() const { return m_locked; }
    bool filterGateReady() const { return m_filterGateReady; }
    bool blockingSetupFinished() const { return m_blockingSetupFinished; }
    int contentGeneration() const { return m_contentGeneration; }

    void setIntroCompleted(bool value);
    void setAccountLoading(bool value);
    void setPasscodeEnabled(bool value);
    void setLocked(bool value);

    // The setup screen's "continue".
    Q_INVOKABLE void finishBlockingSetup();
    // Locks when the main window is closed or hidden; a minimised window
    // stays as it was, since the user still has it at hand.
    void watchMainWindow(QWindow& window);
    // Hiding the whole application locks; becoming active refreshes the account.
    void followApplicationState(Qt::ApplicationState state);
    Q_INVOKABLE void lockIfPasscodeEnabled();
    // Refreshes the account; while one refresh runs, later requests fold
    // into one more run after it, so the newest state is the last applied.
    Q_INVOKABLE void refreshOnBecomeActive();
    // The content is rebuilt (theme change): the gate starts over.
    Q_INVOKABLE void startOver();

    // Tests wait on this: a refresh is running.
    bool isRestoringSession() const { return m_restoring; }

signals:
    void screenChanged();
    void introCompletedChanged();
    void accountLoadingChanged();
    void passcodeEnabledChanged();
    void lockedChanged();
    void filterGateReadyChanged();
    void blockingSetupFinishedChanged();
    void contentGenerationChanged();

private:
    void resolveFilterGate();
    QCoro::Task<> runResolve(int generation);
    QCoro::Task<> runRestore();
    void setFilterGateReady(bool value);
    void setBlockingSetupFinished(bool value);
    void updateScreen();

    Sources m_sources;
    bool m_introCompleted = false;
    bool m_accountLoading = false;
    bool m_passcodeEnabled = false;
    bool m_locked = false;
    bool m_filterGateReady = false;
    bool m_blockingSetupFinished = false;
    int m_contentGeneration = 0;
    int m_resolveGeneration = 0;
    bool m_restoring = false;
    bool m_restorePending = false;
    Screen m_screen = Screen::Onboarding;
};

} // namespace app
