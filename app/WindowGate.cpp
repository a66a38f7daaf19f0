/*
 * Reduces six flags to the one screen the window shows. Each setter stores its flag, emits its own
 * signal and then has updateScreen choose again, so screenChanged follows the flag's signal. Two
 * detached coroutines feed the gate: runResolve learns whether the content filter runs, and
 * runRestore refreshes the account. Either can outlast the gate, and a resolve can also be
 * overtaken by a restart, which m_resolveGeneration detects.
 */
#include "WindowGate.h"

#include "account/MacAppState.h"
#include "account/MacOnboardingDraft.h"
#include "account/UserManager.h"
#include "platform/SessionActivityMonitor.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/StartDetached.h"
#include "webblock/MacContentFilterManager.h"

#include <QPointer>

namespace app {

WindowGate::Sources WindowGate::defaultSources()
{
    Sources sources;
    // The coroutine lambdas capture nothing on purpose: captures live in the lambda object, which
    // a suspended coroutine does not keep alive.
    sources.resolveFilter = []() -> QCoro::Task<bool> {
        auto& filter = webblock::MacContentFilterManager::shared();
        // The state must be refreshed before isFilterActive() is read, or the answer could be an
        // old one.
        co_await filter.refreshState();
        co_return filter.isFilterActive();
    };
    sources.setupDeferred = [] { return webblock::MacContentFilterManager::shared().isSetupDeferred(); };
    sources.applyOnboardingDraft = [] { MacOnboardingDraft::shared().applyToBlocklistIfNeeded(); };
    sources.isAuthenticated = [] { return UserManager::shared().currentUser().has_value(); };
    sources.restoreSession = []() -> QCoro::Task<> { co_await UserManager::shared().restoreSession(); };
    return sources;
}

WindowGate::WindowGate(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
    // With all flags false this picks Onboarding, which m_screen already holds, so no signal is
    // sent.
    updateScreen();
}

void WindowGate::attach(MacAppState& state)
{
    // The source stored below can outlive the state. Once the state is gone it answers false, and
    // refreshes stop.
    QPointer<MacAppState> watched(&state);
    m_sources.isAuthenticated = [watched] { return watched && watched->isAuthenticated(); };
    connect(&state, &MacAppState::macIntroCompletedChanged, this,
        [this, watched] { setIntroCompleted(watched->macIntroCompleted()); });
    connect(&state, &MacAppState::isLoadingChanged, this, [this, watched] { setAccountLoading(watched->isLoading()); });
    // The signals only report later changes, so the current values are copied here. Loading goes
    // first because completing the intro can start a resolve, and one that finishes at once would
    // otherwise leave the loading view too early.
    setAccountLoading(state.isLoading());
    setIntroCompleted(state.macIntroCompleted());
}

void WindowGate::watch(platform::SleepWakeMonitor& sleep, platform::SessionActivityMonitor& session)
{
    connect(&sleep, &platform::SleepWakeMonitor::willSleep, this, &WindowGate::lockIfPasscodeEnabled);
    connect(&session, &platform::SessionActivityMonitor::screenLocked, this, &WindowGate::lockIfPasscodeEnabled);
}

WindowGate::Screen WindowGate::screen() const { return m_screen; }

void WindowGate::updateScreen()
{
    // The order of the tests is the priority of the screens. For example, with the intro done, the
    // filter known, the setup unfinished and the passcode locked, the result is BlockingSetup;
    // PasscodeLock follows once the setup is finished.
    Screen next = Screen::MainWindow;
    if (!m_introCompleted)
        next = Screen::Onboarding;
    else if (m_accountLoading || !m_filterGateReady)
        next = Screen::Loading;
    else if (!m_blockingSetupFinished)
        next = Screen::BlockingSetup;
    else if (m_passcodeEnabled && m_locked)
        next = Screen::PasscodeLock;
    if (next == m_screen)
        return;
    m_screen = next;
    emit screenChanged();
}

void WindowGate::setIntroCompleted(bool value)
{
    if (m_introCompleted == value) {
        resolveFilterGate(); // the first attach starts the gate's task
        return;
    }
    m_introCompleted = value;
    // A reset intro (signing out) starts the gate over; the next completion
    // resolves the filter again. Any resolve still running is outdated.
    ++m_resolveGeneration;
    // m_introCompleted is already false here, so the screen updates inside these two setters go
    // straight to Onboarding without passing through Loading.
    if (!value) {
        setFilterGateReady(false);
        setBlockingSetupFinished(false);
    }
    emit introCompletedChanged();
    updateScreen();
    // Comes last, since it reads the new intro flag and hands the new generation to the resolve.
    resolveFilterGate();
}

void WindowGate::setAccountLoading(bool value)
{
    if (m_accountLoading == value)
        return;
    m_accountLoading = value;
    emit accountLoadingChanged();
    updateScreen();
}

void WindowGate::setPasscodeEnabled(bool value)
{
    if (m_passcodeEnabled == value)
        return;
    m_passcodeEnabled = value;
    emit passcodeEnabledChanged();
    updateScreen();
}

void WindowGate::setLocked(bool value)
{
    // This check also ends the echo between the gate and the passcode store, which write each
    // other's changes back.
    if (m_locked == value)
        return;
    m_locked = value;
    emit lockedChanged();
    updateScreen();
}

void WindowGate::setFilterGateReady(bool value)
{
    if (m_filterGateReady == value)
        return;
    m_filterGateReady = value;
    emit filterGateReadyChanged();
    updateScreen();
}

void WindowGate::setBlockingSetupFinished(bool value)
{
    if (m_blockingSetupFinished == value)
        return;
    m_blockingSetupFinished = value;
    emit blockingSetupFinishedChanged();
    updateScreen();
}

void WindowGate::finishBlockingSetup() { setBlockingSetupFinished(true); }

void WindowGate::watchMainWindow(QWindow& window)
{
    connect(&window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        if (visibility == QWindow::Hidden)
            lockIfPasscodeEnabled();
    });
}

// Merely losing focus (ApplicationInactive) neither locks nor refreshes.
void WindowGate::followApplicationState(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationHidden)
        lockIfPasscodeEnabled();
    else if (state == Qt::ApplicationActive)
        refreshOnBecomeActive();
}

void WindowGate::lockIfPasscodeEnabled()
{
    if (m_passcodeEnabled)
        setLocked(true);
}

void WindowGate::startOver()
{
    // Outdates a running resolve before the flags are cleared, so its answer cannot reopen the
    // gate. Readiness must be cleared before resolveFilterGate, which returns early on a ready
    // gate. The lock is left as it is.
    ++m_resolveGeneration;
    setFilterGateReady(false);
    setBlockingSetupFinished(false);
    ++m_contentGeneration;
    emit contentGenerationChanged();
    resolveFilterGate();
}

void WindowGate::resolveFilterGate()
{
    if (!m_introCompleted)
        return;
    // Runs before the readiness check, so the draft is applied even when the gate is already open.
    if (m_sources.applyOnboardingDraft)
        m_sources.applyOnboardingDraft();
    if (m_filterGateReady)
        return;
    platform::startDetached(runResolve(m_resolveGeneration), this);
}

// A resolve started as generation 3 finds 4 after a theme change and drops its answer; the one
// started as 4 sets the flags. Of two with the same generation, the first to finish wins.
QCoro::Task<> WindowGate::runResolve(int generation)
{
    QPointer<WindowGate> self(this);
    const bool active = m_sources.resolveFilter ? co_await m_sources.resolveFilter() : false;
    // self is tested first, because the members may no longer exist after the wait.
    if (!self || generation != m_resolveGeneration || m_filterGateReady)
        co_return;
    // The setup screen is skipped when the filter already runs, when the
    // user continued without it for a cause that has not gone, or when a
    // test or development run asks for it explicitly.
    const bool deferred = !active && m_sources.setupDeferred && m_sources.setupDeferred();
    // Set before readiness, while the screen is still Loading; the other way round the setup
    // screen would flash up even when it is to be skipped.
    setBlockingSetupFinished(active || deferred || qEnvironmentVariableIntValue(kSkipSetupVariable) == 1);
    setFilterGateReady(true);
}

void WindowGate::refreshOnBecomeActive()
{
    if (!m_sources.isAuthenticated || !m_sources.isAuthenticated() || !m_sources.restoreSession)
        return;
    // Three requests during one refresh set the same flag and so cause one further run, not three.
    if (m_restoring) {
        m_restorePending = true;
        return;
    }
    platform::startDetached(runRestore(), this);
}

QCoro::Task<> WindowGate::runRestore()
{
    QPointer<WindowGate> self(this);
    m_restoring = true;
    do {
        // Cleared before the wait, so that a request arriving during it is still seen by the
        // loop's condition.
        m_restorePending = false;
        co_await m_sources.restoreSession();
        if (!self)
            co_return;
    } while (m_restorePending);
    m_restoring = false;
}

} // namespace app
