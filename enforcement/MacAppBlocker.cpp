#include "MacAppBlocker.h"

#include "MacShieldView.h"
#include "MacShieldWindow.h"

#include "engine/AppBlockerBridge.h"
#include "engine/AppIdentities.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacTimeLimitManager.h"
#include "platform/Clock.h"
#include "platform/EnforcerProcess.h"
#include "platform/ProcessInfo.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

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
    static MacAppBlocker* instance = [] {
        auto* b = new MacAppBlocker();
        if (const auto front = Workspace::shared().frontmostApplication())
            b->handleActivation(*front);
        return b;
    }();
    return *instance;
}

MacAppBlocker::MacAppBlocker()
{
    auto& ws = Workspace::shared();
    // A launch is handled exactly like an activation.
    connect(&ws, &Workspace::didLaunchApplication, this,
        [this](const RunningApplication& app) { QTimer::singleShot(0, this, [this, app] { handleActivation(app); }); });
    connect(&ws, &Workspace::didActivateApplication, this,
        [this](const RunningApplication& app) { QTimer::singleShot(0, this, [this, app] { handleActivation(app); }); });
    AppBlockerBridge::install({ [this] { start(); }, [this] { stop(); }, [this] { enforceRunningApps(); },
        [this] { return currentSession(); } });
}

bool MacAppBlocker::guardedByEnforcer() const
{
    return !platform::ProcessInfo::isEnforcerAgent() && platform::EnforcerProcess::isEnforcerAlive();
}

bool MacAppBlocker::isNeverBlocked(const RunningApplication& app) const
{
    if (app.pid == platform::ProcessInfo::pid())
        return true;
    const QString& id = app.bundleIdentifier;
    if (id == platform::ProcessInfo::bundleIdentifier() || id == appidentities::kOwnID
        || appidentities::fileManagerIDs().contains(id) || id == QLatin1String("com.apple.loginwindow")
        || id.startsWith(QLatin1String("com.apple.systempreferences"))
        || id.startsWith(QLatin1String("com.apple.SystemSettings")))
        return true;
    // The desktop's own session and settings tools stand in for the login window and System Settings.
    return appidentities::isExcluded(id) && !id.startsWith(QLatin1String("com.apple."));
}

std::optional<BlocklistApp> MacAppBlocker::matchBlockedApp(const RunningApplication& app) const
{
    auto& engine = MacProtectionEngine::shared();
    const QSet<QString> blocked = engine.blockedAppIDs(platform::Clock::now());
    if (blocked.isEmpty())
        return std::nullopt;
    const QString& bid = app.bundleIdentifier;
    QList<BlocklistApp> candidates;
    for (const BlocklistApp& a : engine.knownApps())
        if (blocked.contains(a.id))
            candidates.append(a);
    if (!bid.isEmpty() && blocked.contains(bid)) {
        for (const auto& c : candidates)
            if (c.id == bid)
                return c;
        return BlocklistApp { bid, app.localizedName.isEmpty() ? bid : app.localizedName, app.bundleLocation };
    }
    if (!app.bundleLocation.isEmpty()) {
        const QString location = standardized(app.bundleLocation);
        for (const auto& c : candidates)
            if (!c.path.isEmpty() && standardized(c.path) == location)
                return c;
    }
    if (bid == QLatin1String("com.apple.Safari.WebApp") || bid.startsWith(QLatin1String("com.apple.Safari.WebApp."))) {
        const QString name = app.localizedName.trimmed().toLower();
        if (name.isEmpty())
            return std::nullopt;
        for (const auto& c : candidates)
            if (c.id.startsWith(QLatin1String("com.apple.Safari.WebApp")) && c.name.trimmed().toLower() == name)
                return c;
    }
    return std::nullopt;
}

QString MacAppBlocker::appIdentity(const RunningApplication& app) const
{
    if (const auto match = matchBlockedApp(app))
        return match->id;
    if (!app.bundleIdentifier.isEmpty() && app.bundleIdentifier != QLatin1String("com.apple.Safari.WebApp"))
        return app.bundleIdentifier;
    if (!app.bundleLocation.isEmpty())
        return standardized(app.bundleLocation);
    return app.localizedName.isEmpty() ? QStringLiteral("blocked") : app.localizedName;
}

QString MacAppBlocker::limitIdentity(const RunningApplication& app, const std::optional<BlocklistApp>& match) const
{
    return match ? match->id : app.bundleIdentifier;
}

bool MacAppBlocker::blocksForLimitOrList(const RunningApplication& app) const
{
    const auto match = matchBlockedApp(app);
    const QString identity = limitIdentity(app, match);
    if (!identity.isEmpty()) {
        if (MacFocusSessionSettings::shared().shouldBlockForDailyLimit(identity))
            return true;
        if (MacTimeLimitManager::shared().isLimitReached(identity))
            return true;
    }
    return m_isActive && match.has_value();
}

bool MacAppBlocker::shouldBlock(const RunningApplication& app) const
{
    if (isNeverBlocked(app))
        return false;
    return blocksForLimitOrList(app);
}

std::optional<std::pair<QString, double>> MacAppBlocker::currentSession() const
{
    if (!m_currentActiveBundleID || !m_currentActiveStart)
        return std::nullopt;
    const double seconds = double(m_currentActiveStart->msecsTo(platform::Clock::now())) / 1000.0;
    return std::make_pair(*m_currentActiveBundleID, std::max(0.0, seconds));
}

void MacAppBlocker::handleActivation(const RunningApplication& app)
{
    if (guardedByEnforcer())
        return;
    QString identity = !app.bundleIdentifier.isEmpty() ? app.bundleIdentifier : app.bundleLocation;
    if (identity.isEmpty())
        return;
    if (const auto match = matchBlockedApp(app))
        identity = match->id;
    const QDateTime now = platform::Clock::now();
    if (m_currentActiveBundleID && m_currentActiveStart && *m_currentActiveBundleID != identity)
        MacTimeLimitManager::shared().addUsage(*m_currentActiveBundleID,
            double(m_currentActiveStart->msecsTo(now)) / 1000.0);
    m_currentActiveBundleID = identity;
    m_currentActiveStart = now;
    qCInfo(lcAppBlocker).noquote() << QStringLiteral("activation: %1 — %2")
                                          .arg(identity, app.localizedName.isEmpty() ? QStringLiteral("?")
                                                                                     : app.localizedName);
    if (!shouldBlock(app))
        return;
    if (MacFocusSessionSettings::shared().shouldBlockForDailyLimit(identity))
        qCInfo(lcAppBlocker).noquote() << QStringLiteral("BLOCKING %1 — daily limit").arg(identity);
    else if (MacTimeLimitManager::shared().isLimitReached(identity))
        qCInfo(lcAppBlocker).noquote() << QStringLiteral("BLOCKING %1 — over daily time limit").arg(identity);
    else if (m_isActive)
        qCInfo(lcAppBlocker).noquote() << QStringLiteral("BLOCKING %1 — on blocklist").arg(identity);
    else
        return;
    block(app);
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
    if (!m_isActive && !MacFocusSessionSettings::shared().isDailyLimitReached()
        && MacTimeLimitManager::shared().limits().isEmpty())
        return;
    for (const RunningApplication& app : Workspace::shared().runningApplications()) {
        if (app.isTerminated() || isNeverBlocked(app))
            continue;
        if (blocksForLimitOrList(app))
            block(app);
    }
}

void MacAppBlocker::stop()
{
    if (!m_isActive)
        return;
    m_isActive = false;
    emit isActiveChanged();
    qCInfo(lcAppBlocker) << "MacAppBlocker blocklist enforcement OFF";
    const auto all = m_shieldWindows;
    m_shieldWindows.clear();
    for (const auto& list : all)
        for (const auto& w : list)
            if (w)
                w->dismiss();
}

void MacAppBlocker::terminateApp(const RunningApplication& app)
{
    if (app.pid < 2 || app.pid == platform::ProcessInfo::pid())
        return;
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
    // Both requests go through a pidfd bound to this exact process.
    Workspace::shared().forceTerminate(app);
}

QList<MacShieldWindow*> MacAppBlocker::shieldWindows(const QString& identity) const
{
    QList<MacShieldWindow*> out;
    for (const auto& w : m_shieldWindows.value(identity))
        if (w)
            out << w.data();
    return out;
}

void MacAppBlocker::block(const RunningApplication& app)
{
    const QString identity = appIdentity(app);
    const auto existing = shieldWindows(identity);
    if (!existing.isEmpty()) {
        for (auto* w : existing)
            w->bringToFront();
        existing.first()->requestActivate();
        terminateApp(app);
        return;
    }
    ++m_blockedEventsToday;
    emit blockedEventsTodayChanged();
    const auto match = matchBlockedApp(app);
    const QString limitID = limitIdentity(app, match);
    QString appName = app.localizedName;
    if (appName.isEmpty())
        appName = match ? match->name : QStringLiteral("This app");
    terminateApp(app);
    const QString subtitle = !limitID.isEmpty() && MacFocusSessionSettings::shared().shouldBlockForDailyLimit(limitID)
        ? kDailyLimitSubtitle
        : kBlocklistSubtitle;
    QList<QPointer<MacShieldWindow>> windows;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Looked up only now: reading icon files must not hold back the first kill.
        // The running application's own entry first, then the blocklist's record of it.
        QImage icon = MacShieldView::iconForDesktopEntry(app.bundleLocation);
        if (icon.isNull() && match && match->path != app.bundleLocation)
            icon = MacShieldView::iconForDesktopEntry(match->path);
        QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.isEmpty() && QGuiApplication::primaryScreen())
            screens << QGuiApplication::primaryScreen();
        QPointer<MacAppBlocker> self(this);
        for (QScreen* screen : screens) {
            auto* w = new MacShieldWindow(screen, appName, icon, subtitle, [self, identity, app] {
                if (self)
                    self->closeShield(identity, app);
            });
            w->bringToFront();
            windows << w;
        }
        if (!windows.isEmpty())
            windows.first()->requestActivate();
    }
    m_shieldWindows.insert(identity, windows);
    terminateApp(app);
}

void MacAppBlocker::closeShield(const QString& identity, const RunningApplication& app)
{
    const auto list = m_shieldWindows.take(identity);
    for (const auto& w : list)
        if (w)
            w->dismiss();
    terminateApp(app);
}
