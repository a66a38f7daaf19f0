#include "MacAppBlocker.h"

#include "MacShieldView.h"
#include "MacShieldWindow.h"

#include "engine/AppIdentities.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "engine/MacTimeLimitManager.h"
#include "platform/Clock.h"
#include "platform/EnforcerProcess.h"
#include "platform/ProcessInfo.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <malloc.h>

namespace enforcement {

Q_LOGGING_CATEGORY(lcAppBlocker, "com.quorvanel.MacAppBlocker")

using platform::Workspace;

namespace {

    QString standardized(const QString& path)
    {
        return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }

} // namespace

MacAppBlocker& MacAppBlocker::shared()
{
    // Set before the first activation is handled: that activation reaches
    // this blocker again through the engine's hooks.
    static MacAppBlocker* instance = nullptr;
    if (!instance) {
        instance = new MacAppBlocker();
        if (const auto front = Workspace::shared().frontmostApplication())
            instance->handleActivation(*front);
    }
    return *instance;
}

MacAppBlocker::MacAppBlocker()
{
    auto& ws = Workspace::shared();
    // A new window is not always in front (opened behind a full-screen one,
    // or on another desktop): it is checked, but only an activation starts
    // an application's time in front.
    connect(&ws, &Workspace::didLaunchApplication, this,
        [this](const RunningApplication& app) { QTimer::singleShot(0, this, [this, app] { handleLaunch(app); }); });
    connect(&ws, &Workspace::didActivateApplication, this,
        [this](const RunningApplication& app) { QTimer::singleShot(0, this, [this, app] { handleActivation(app); }); });
    connect(&ws, &Workspace::didDeactivateApplication, this,
        [this] { QTimer::singleShot(0, this, [this] { handleDeactivation(); }); });
    // A window manager that cannot keep them on every desktop leaves them
    // behind on a switch: they follow.
    connect(&ws, &Workspace::activeSpaceDidChange, this, &MacAppBlocker::bringShieldsToFront);
    // Where the desktop tells where our windows are (sway), a shield hidden
    // by a switch of workspace, moved away, closed or taken out of full
    // screen is shown again on its output.
    connect(&ws, &Workspace::ownFullScreenOutputs, this, &MacAppBlocker::keepShieldsInPlace);
    // A launch no window told of yet (a new app scope) is swept for at once.
    connect(&ws, &Workspace::applicationsMayHaveStarted, this, &MacAppBlocker::enforceRunningApps);
}

bool MacAppBlocker::guardedByEnforcer() const
{
    return !platform::ProcessInfo::isEnforcerAgent() && platform::EnforcerProcess::isEnforcerAlive();
}

namespace {

    // The program file of this process. Run from where no desktop entry
    // names it (a build folder), the window and the agent are known by it.
    QString ownProgram()
    {
        static QString path;
        if (path.isEmpty() && QCoreApplication::instance())
            path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        return path;
    }

} // namespace

bool MacAppBlocker::isOwnIdentity(const QString& identity)
{
    return !identity.isEmpty() && (identity == appidentities::kOwnID || identity == ownProgram());
}

bool MacAppBlocker::isOwnProgram(const RunningApplication& app)
{
    return app.pid == platform::ProcessInfo::pid() || isOwnIdentity(app.bundleIdentifier)
        || isOwnIdentity(app.executablePath);
}

bool MacAppBlocker::isNeverBlocked(const RunningApplication& app) const
{
    if (app.pid == platform::ProcessInfo::pid())
        return true;
    return appidentities::isNeverTerminated(app.bundleIdentifier);
}

const MacAppBlocker::BlockedSet& MacAppBlocker::blockedSet() const
{
    auto& engine = MacProtectionEngine::shared();
    if (!m_watchingRecords) {
        // Every source of the records the engine knows apps by.
        m_watchingRecords = true;
        auto stale = [this] {
            m_blockedSetStale = true;
            // What is blocked may have changed: shields of what is not go.
            const_cast<MacAppBlocker*>(this)->scheduleShieldRefresh();
        };
        auto& blocklist = MacBlocklistManager::shared();
        connect(&blocklist, &MacBlocklistManager::blocklistChanged, this, stale);
        connect(&blocklist, &MacBlocklistManager::installedAppsChanged, this, stale);
        connect(&engine, &MacProtectionEngine::manualBlockedAppsCacheChanged, this, stale);
        connect(&engine, &MacProtectionEngine::quickBlockSessionsChanged, this, stale);
        connect(&MacScheduleManager::shared(), &MacScheduleManager::schedulesChanged, this, stale);
        connect(&MacFocusSessionSettings::shared(), &MacFocusSessionSettings::dailyLimitAppsCacheChanged, this, stale);
    }
    QSet<QString> ids = engine.blockedAppIDs(platform::Clock::now());
    // The engine hands out the same set while nothing changed: compared in
    // constant time then.
    if (!m_blockedSetStale && ids == m_blockedSet.ids)
        return m_blockedSet;
    m_blockedSetStale = false;
    m_blockedSet = {};
    m_blockedSet.ids = std::move(ids);
    if (m_blockedSet.ids.isEmpty())
        return m_blockedSet;
    // An id, a desktop file or a web app's name that several records share
    // belongs to the first of them, as the engine orders them.
    for (const BlocklistApp& a : engine.knownApps()) {
        if (!m_blockedSet.ids.contains(a.id) || m_blockedSet.byId.contains(a.id))
            continue;
        m_blockedSet.byId.insert(a.id, a);
        const QString location = a.path.isEmpty() ? QString() : standardized(a.path);
        if (!location.isEmpty() && !m_blockedSet.idByLocation.contains(location))
            m_blockedSet.idByLocation.insert(location, a.id);
        const QString name = a.name.trimmed().toLower();
        if (a.id.startsWith(appidentities::kSafariWebAppID) && !name.isEmpty()
            && !m_blockedSet.webAppIdByName.contains(name))
            m_blockedSet.webAppIdByName.insert(name, a.id);
    }
    return m_blockedSet;
}

bool MacAppBlocker::anythingBlockable(const BlockedSet& set) const
{
    if (!set.ids.isEmpty() || MacFocusSessionSettings::shared().isDailyLimitReached())
        return true;
    auto& limits = MacTimeLimitManager::shared();
    for (const AppTimeLimit& limit : limits.limits())
        if (limits.isLimitReached(limit.bundleID))
            return true;
    return false;
}

std::optional<BlocklistApp> MacAppBlocker::matchBlockedApp(const RunningApplication& app) const
{
    return matchBlockedApp(app, blockedSet());
}

std::optional<BlocklistApp> MacAppBlocker::matchBlockedApp(const RunningApplication& app, const BlockedSet& set) const
{
    if (set.ids.isEmpty())
        return std::nullopt;
    const QString& bid = app.bundleIdentifier;
    if (!bid.isEmpty() && set.ids.contains(bid)) {
        const auto known = set.byId.constFind(bid);
        if (known != set.byId.constEnd())
            return *known;
        return BlocklistApp { bid, app.localizedName.isEmpty() ? bid : app.localizedName, app.bundleLocation };
    }
    if (!app.bundleLocation.isEmpty() && !set.idByLocation.isEmpty()) {
        const auto id = set.idByLocation.constFind(standardized(app.bundleLocation));
        if (id != set.idByLocation.constEnd())
            return set.byId.value(*id);
    }
    if (bid == appidentities::kSafariWebAppID || bid.startsWith(appidentities::kSafariWebAppID + u'.')) {
        const QString name = app.localizedName.trimmed().toLower();
        if (name.isEmpty())
            return std::nullopt;
        const auto id = set.webAppIdByName.constFind(name);
        if (id != set.webAppIdByName.constEnd())
            return set.byId.value(*id);
    }
    return std::nullopt;
}

QString MacAppBlocker::appIdentity(const RunningApplication& app) const
{
    return appIdentity(app, matchBlockedApp(app));
}

QString MacAppBlocker::appIdentity(const RunningApplication& app, const std::optional<BlocklistApp>& match)
{
    if (match)
        return match->id;
    if (!app.bundleIdentifier.isEmpty() && app.bundleIdentifier != appidentities::kSafariWebAppID)
        return app.bundleIdentifier;
    if (!app.bundleLocation.isEmpty())
        return standardized(app.bundleLocation);
    return app.localizedName.isEmpty() ? QStringLiteral("blocked") : app.localizedName;
}

std::optional<MacAppBlocker::BlockReason> MacAppBlocker::blockReason(
    const RunningApplication& app, const std::optional<BlocklistApp>& match) const
{
    const QString identity = match ? match->id : app.bundleIdentifier;
    if (!identity.isEmpty()) {
        if (MacFocusSessionSettings::shared().shouldBlockForDailyLimit(identity))
            return BlockReason::DailyLimit;
        if (MacTimeLimitManager::shared().isLimitReached(identity))
            return BlockReason::AppTimeLimit;
    }
    if (m_isActive && match.has_value())
        return BlockReason::Blocklist;
    return std::nullopt;
}

QString MacAppBlocker::reasonText(BlockReason reason)
{
    switch (reason) {
    case BlockReason::DailyLimit:
        return QStringLiteral("daily limit");
    case BlockReason::AppTimeLimit:
        return QStringLiteral("over daily time limit");
    case BlockReason::Blocklist:
        break;
    }
    return QStringLiteral("on blocklist");
}

bool MacAppBlocker::shouldBlock(const RunningApplication& app) const
{
    if (isNeverBlocked(app))
        return false;
    return blockReason(app, matchBlockedApp(app)).has_value();
}

std::optional<std::pair<QString, double>> MacAppBlocker::currentSession() const
{
    if (!m_currentActiveBundleID || !m_currentActiveStart)
        return std::nullopt;
    const double seconds = double(m_currentActiveStart->msecsTo(platform::Clock::now())) / 1000.0;
    return std::make_pair(*m_currentActiveBundleID, std::max(0.0, seconds));
}

void MacAppBlocker::endActivePeriod(const QDateTime& now)
{
    if (m_currentActiveBundleID && m_currentActiveStart)
        MacTimeLimitManager::shared().addUsage(
            *m_currentActiveBundleID, double(m_currentActiveStart->msecsTo(now)) / 1000.0);
    m_currentActiveBundleID.reset();
    m_currentActiveStart.reset();
}

void MacAppBlocker::handleDeactivation()
{
    if (guardedByEnforcer())
        return;
    endActivePeriod(platform::Clock::now());
}

void MacAppBlocker::handleActivation(const RunningApplication& app)
{
    if (guardedByEnforcer())
        return;
    const QDateTime now = platform::Clock::now();
    // The shield or the window in front is no application's use.
    if (isOwnProgram(app)) {
        endActivePeriod(now);
        return;
    }
    const auto match = matchBlockedApp(app);
    // A program no desktop entry names is an application of its own, known
    // by its executable: its time must not run on another application's clock.
    QString identity = match              ? match->id
        : !app.bundleIdentifier.isEmpty() ? app.bundleIdentifier
        : !app.bundleLocation.isEmpty()   ? app.bundleLocation
                                          : app.executablePath;
    std::optional<BlockReason> reason;
    if (!isNeverBlocked(app))
        reason = blockReason(app, match);
    // An application stopped as it comes forward is not used meanwhile.
    if (identity.isEmpty() || reason) {
        endActivePeriod(now);
    } else if (!m_currentActiveBundleID || *m_currentActiveBundleID != identity || !m_currentActiveStart) {
        // Another window of the same application keeps its period running.
        endActivePeriod(now);
        m_currentActiveBundleID = identity;
        m_currentActiveStart = now;
    }
    if (identity.isEmpty())
        return;
    if (!reason) {
        qCInfo(lcAppBlocker).noquote() << QStringLiteral("activation: %1 — %2")
                                              .arg(identity,
                                                  app.localizedName.isEmpty() ? QStringLiteral("?")
                                                                              : app.localizedName);
        return;
    }
    // The kill's one line says what was blocked and why.
    block(app, match, *reason, QStringLiteral("launched or brought to front"));
}

void MacAppBlocker::handleLaunch(const RunningApplication& app)
{
    if (guardedByEnforcer() || isNeverBlocked(app))
        return;
    const auto match = matchBlockedApp(app);
    const auto reason = blockReason(app, match);
    if (!reason)
        return;
    block(app, match, *reason, QStringLiteral("launched"));
}

void MacAppBlocker::start()
{
    if (guardedByEnforcer())
        return;
    if (!m_isActive) {
        m_isActive = true;
        emit isActiveChanged();
        qCInfo(lcAppBlocker) << "MacAppBlocker blocklist enforcement ON";
    }
    if (const auto front = Workspace::shared().frontmostApplication())
        handleActivation(*front);
    enforceRunningApps();
}

void MacAppBlocker::enforceRunningApps()
{
    if (guardedByEnforcer())
        return;
    refreshShields();
    // Every tick while shields are up: a shield lost without an event of the
    // desktop's is found too.
    if (!m_shieldWindows.isEmpty())
        Workspace::shared().checkOwnWindows();
    if (!m_isActive && !MacFocusSessionSettings::shared().isDailyLimitReached()
        && MacTimeLimitManager::shared().limits().isEmpty())
        return;
    auto& workspace = Workspace::shared();
    const BlockedSet& set = blockedSet();
    // Nothing can be blocked right now: no process needs looking at.
    if (!anythingBlockable(set))
        return;
    // An id the blocklist has and no entry here names may belong to an entry
    // installed since the entries were last read (the workspace asks once per id).
    workspace.refreshForUnknownIds(set.ids);
    for (const RunningApplication& app : workspace.runningApplications()) {
        if (isNeverBlocked(app))
            continue;
        const auto match = matchBlockedApp(app, set);
        const auto reason = blockReason(app, match);
        if (reason && !app.isTerminated())
            block(app, match, *reason, QStringLiteral("found running"));
    }
}

void MacAppBlocker::stop()
{
    if (!m_isActive)
        return;
    m_isActive = false;
    emit isActiveChanged();
    qCInfo(lcAppBlocker) << "MacAppBlocker blocklist enforcement OFF";
    m_shielded.clear();
    dismissShieldWindows();
}

void MacAppBlocker::terminateApp(const RunningApplication& app, const QString& cause)
{
    stopProcess(app, QStringLiteral("killing pid %1 (%2) — %3").arg(app.pid).arg(app.executablePath, cause));
}

void MacAppBlocker::stopProcess(const RunningApplication& app, const QString& line)
{
    if (app.pid < 2 || app.pid == platform::ProcessInfo::pid())
        return;
    // A process is stopped by its launch, its activation and the sweep alike,
    // each repeating the kill: the log tells of it once.
    const std::pair<qint64, quint64> process { app.pid, app.startTime };
    if (!m_loggedKills.contains(process)) {
        qCInfo(lcAppBlocker).noquote() << line;
        if (m_loggedKills.size() >= 64)
            m_loggedKills.removeFirst();
        m_loggedKills.append(process);
    }
    auto& ws = Workspace::shared();
    ws.forceTerminate(app);
    if (!app.isTerminated())
        ws.terminate(app);
    QTimer::singleShot(150, this, [this, app] { killIfStillRunning(app); });
    QTimer::singleShot(450, this, [this, app] { killIfStillRunning(app); });
}

void MacAppBlocker::killIfStillRunning(const RunningApplication& app)
{
    if (app.isTerminated())
        return;
    qCInfo(lcAppBlocker).noquote() << QStringLiteral("pid %1 still running: killing it again").arg(app.pid);
    // Both requests go through a pidfd bound to this exact process.
    Workspace::shared().forceTerminate(app);
}

QList<MacShieldWindow*> MacAppBlocker::shieldWindows(const QString& identity) const
{
    QList<MacShieldWindow*> out;
    if (!m_shielded.contains(identity))
        return out;
    for (const auto& w : m_shieldWindows)
        if (w)
            out << w.data();
    return out;
}

void MacAppBlocker::block(const RunningApplication& app)
{
    const auto match = matchBlockedApp(app);
    block(app, match, blockReason(app, match).value_or(BlockReason::Blocklist), QStringLiteral("blocked"));
}

void MacAppBlocker::block(
    const RunningApplication& app, const std::optional<BlocklistApp>& match, BlockReason reason, const QString& how)
{
    const QString identity = appIdentity(app, match);
    const QString line = QStringLiteral("BLOCKING %1 — %2: killing pid %3 (%4), %5")
                             .arg(identity, reasonText(reason))
                             .arg(app.pid)
                             .arg(app.executablePath, how);
    const auto existing = m_shielded.find(identity);
    if (existing != m_shielded.end() && !shieldWindows(identity).isEmpty()) {
        // Stopped again: the shield shows it, as the application stopped last.
        existing->app = app;
        existing->stoppedAt = ++m_stops;
        showLatestShielded();
        bringShieldsToFront();
        if (m_shieldWindows.first())
            m_shieldWindows.first()->requestActivate();
        stopProcess(app, line);
        return;
    }
    ++m_blockedEventsToday;
    emit blockedEventsTodayChanged();
    Shielded shielded;
    shielded.app = app;
    shielded.name = app.localizedName;
    if (shielded.name.isEmpty())
        shielded.name = match ? match->name : QStringLiteral("This app");
    // The engine's name for it: the shield counts down its own block.
    shielded.blockedId = match ? match->id : app.bundleIdentifier;
    stopProcess(app, line);
    shielded.subtitle = reason == BlockReason::DailyLimit ? kDailyLimitSubtitle : kBlocklistSubtitle;
    shielded.stoppedAt = ++m_stops;
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui) {
        // Looked up only now: reading icon files must not hold back the first kill.
        // The running application's own entry first, then the blocklist's record of it.
        shielded.icon = MacShieldView::iconForDesktopEntry(app.bundleLocation);
        if (shielded.icon.isNull() && match && match->path != app.bundleLocation)
            shielded.icon = MacShieldView::iconForDesktopEntry(match->path);
    }
    m_shielded.insert(identity, shielded);
    if (gui && !m_shieldView) {
        QPointer<MacAppBlocker> self(this);
        m_shieldView = new MacShieldView(
            shielded.name, {}, shielded.subtitle,
            [self] {
                if (self)
                    self->closeShownShield();
            },
            this);
    }
    showLatestShielded();
    m_shieldWindows.removeAll(nullptr);
    if (gui && m_shieldWindows.isEmpty()) {
        // One window per screen, shared by every application stopped.
        QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.isEmpty() && QGuiApplication::primaryScreen())
            screens << QGuiApplication::primaryScreen();
        if (!m_shieldEngine) {
            m_shieldEngine = new QQmlEngine(this);
            MacShieldWindow::prepareEngine(m_shieldEngine, m_shieldView);
        }
        for (QScreen* screen : screens)
            m_shieldWindows << new MacShieldWindow(screen, m_shieldView, m_shieldEngine);
    }
    bringShieldsToFront();
    if (!m_shieldWindows.isEmpty())
        m_shieldWindows.first()->requestActivate();
    stopProcess(app, line);
}

void MacAppBlocker::showLatestShielded()
{
    if (m_shielded.isEmpty()) {
        dismissShieldWindows();
        return;
    }
    auto latest = m_shielded.constBegin();
    for (auto it = m_shielded.constBegin(); it != m_shielded.constEnd(); ++it)
        if (it->stoppedAt > latest->stoppedAt)
            latest = it;
    if (latest.key() == m_shownIdentity)
        return;
    m_shownIdentity = latest.key();
    if (m_shieldView)
        m_shieldView->showApp(latest->name, latest->icon, latest->subtitle, latest->blockedId);
}

void MacAppBlocker::dismissShieldWindows()
{
    m_shownIdentity.clear();
    const auto windows = std::exchange(m_shieldWindows, {});
    for (const auto& w : windows)
        if (w)
            w->dismiss();
    // After the windows, whose scenes still read it until they go.
    if (m_shieldView)
        m_shieldView->deleteLater();
    m_shieldView = nullptr;
    if (m_shieldEngine)
        m_shieldEngine->deleteLater();
    m_shieldEngine = nullptr;
    if (!windows.isEmpty())
        releaseShieldMemory();
}

void MacAppBlocker::closeShield(const QString& identity, const RunningApplication& app)
{
    const auto shielded = m_shielded.take(identity);
    terminateApp(app.pid >= 2 ? app : shielded.app, QStringLiteral("shield closed"));
    showLatestShielded();
}

void MacAppBlocker::closeShownShield()
{
    if (!m_shownIdentity.isEmpty())
        closeShield(m_shownIdentity, {});
}

void MacAppBlocker::scheduleShieldRefresh()
{
    if (m_shieldRefreshPending || m_shielded.isEmpty())
        return;
    m_shieldRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_shieldRefreshPending = false;
        if (!guardedByEnforcer())
            refreshShields();
    });
}

void MacAppBlocker::refreshShields()
{
    if (m_shielded.isEmpty())
        return;
    const BlockedSet& set = blockedSet();
    bool changed = false;
    for (auto it = m_shielded.begin(); it != m_shielded.end();) {
        if (blockReason(it->app, matchBlockedApp(it->app, set))) {
            ++it;
            continue;
        }
        qCInfo(lcAppBlocker).noquote() << QStringLiteral("%1 is no longer blocked: off the shield").arg(it.key());
        it = m_shielded.erase(it);
        changed = true;
    }
    if (changed) {
        m_shownIdentity.clear();
        showLatestShielded();
    }
}

void MacAppBlocker::releaseShieldMemory()
{
    // The scene and window go with deleteLater; what they freed is handed
    // back to the system once they are gone, not kept in the heap for good.
    QTimer::singleShot(0, this, [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ::malloc_trim(0);
    });
}

void MacAppBlocker::keepShieldsInPlace(const QStringList& outputs)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    for (const auto& w : std::as_const(m_shieldWindows)) {
        if (!w || !w->homeScreen() || outputs.contains(w->homeScreen()->name()))
            continue;
        if (w->showAnew())
            qCInfo(lcAppBlocker).noquote()
                << QStringLiteral("the shield on %1 was hidden, moved or closed by the desktop: shown again")
                       .arg(w->homeScreen()->name());
    }
}

void MacAppBlocker::bringShieldsToFront()
{
    for (const auto& w : std::as_const(m_shieldWindows))
        if (w)
            w->bringToFront();
}

} // namespace enforcement
