#include "MacBlocklistManager.h"

#include "AppIdentities.h"
#include "ContentFilterBridge.h"
#include "MacProtectionEngine.h"
#include "MacScheduleEnforcer.h"
#include "SettingsBroadcast.h"

#include "platform/Clock.h"
#include "platform/DesktopEntry.h"
#include "platform/StartDetached.h"
#include "platform/UserDefaults.h"
#include "platform/WaitingWork.h"

#include <QCollator>
#include <QLocale>
#include <QLoggingCategory>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBlocklist, "com.quorvanel.MacBlocklistManager")

namespace {

QString ownBundleID() { return appidentities::kOwnID; }

// One DNS label: letters, digits, inner hyphens and underscores (which real
// DNS names carry). Letters beyond ASCII are allowed so an internationalised
// name can be typed as it reads.
bool isHostLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63 || label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-'))
        return false;
    return std::all_of(label.begin(), label.end(), [](QChar c) {
        if (c.unicode() < 0x80)
            return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || c == QLatin1Char('-') || c == QLatin1Char('_');
        return c.isLetter() || c.isDigit();
    });
}

// "host" or "host:port", already lower-cased. Empty labels ("a..b", a
// leading or trailing dot) and anything after the colon but a port are
// refused, so "://x" can never be stored as ":".
bool isHostWithOptionalPort(const QString& text)
{
    QStringView host(text);
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QStringView port = host.mid(colon + 1);
        const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
        if (port.isEmpty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit) || port.toUInt() == 0
            || port.toUInt() > 65535)
            return false;
        host = host.left(colon);
    }
    if (host.isEmpty() || host.size() > 253)
        return false;
    const auto labels = host.split(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(), isHostLabel);
}

} // namespace

MacBlocklistManager& MacBlocklistManager::shared()
{
    static MacBlocklistManager* instance = [] {
        auto* m = new MacBlocklistManager();
        // The first scan runs after creation; creation does not wait for it.
        QTimer::singleShot(0, m, [m] { platform::startDetached(m->scanInstalledApps()); });
        return m;
    }();
    return *instance;
}

MacBlocklistManager::MacBlocklistManager() { load(); }

bool MacBlocklistManager::isExcludedAppID(const QString& bundleID) { return appidentities::isExcluded(bundleID); }

QSet<QString> MacBlocklistManager::sanitizedIDs() { return appidentities::neverBlockedIDs(); }

Blocklist MacBlocklistManager::sanitized(const Blocklist& blocklist)
{
    const QSet<QString> excluded = sanitizedIDs();
    Blocklist b = blocklist;
    b.blockedAppBundleIDs.subtract(excluded);
    b.blockedAppsCache.removeIf([&](const BlocklistApp& a) { return excluded.contains(a.id); });
    return b;
}

void MacBlocklistManager::setBlocklist(const Blocklist& blocklist, bool notifyAlways)
{
    if (!notifyAlways && blocklist == m_blocklist)
        return;
    m_blocklist = blocklist;
    emit blocklistChanged();
}

void MacBlocklistManager::load()
{
    auto& defaults = platform::UserDefaults::standard();
    const auto data = defaults.dataValue(kStorageKey);
    if (!data) {
        if (defaults.contains(kStorageKey)) {
            // A value of the wrong kind is as unreadable as broken JSON.
            qCCritical(lcBlocklist).noquote() << "Failed to load blocklist: stored value is not data";
            return;
        }
        m_loadedData.reset();
        setBlocklist(Blocklist {});
        return;
    }
    // Re-read every second by the agent: decoding a large list each time
    // would cost more than everything else it does; unchanged bytes decode
    // to what is held already.
    if (m_loadedData && *m_loadedData == *data)
        return;
    const auto decoded = Blocklist::decode(*data);
    if (!decoded) {
        qCCritical(lcBlocklist).noquote() << "Failed to load blocklist: the stored value could not be read";
        return;
    }
    const Blocklist clean = sanitized(*decoded);
    m_loadedData = *data;
    if (clean == m_blocklist)
        return;
    setBlocklist(clean);
    qCInfo(lcBlocklist).noquote() << QStringLiteral("Loaded blocklist: %1 entries total")
                                         .arg(m_blocklist.blockedAppBundleIDs.size() + m_blocklist.allDomains().size());
}

void MacBlocklistManager::save()
{
    setBlocklist(sanitized(m_blocklist), true);
    auto& defaults = platform::UserDefaults::standard();
    // A stored value this version cannot read (newer version, damage) would
    // be lost by the overwrite: keep it aside first.
    if (defaults.contains(kStorageKey)) {
        const auto stored = defaults.dataValue(kStorageKey);
        if (!stored || !Blocklist::decode(*stored))
            defaults.keepAside(kStorageKey, QStringLiteral("unreadable blocklist replaced by a save"));
    }
    m_loadedData = m_blocklist.encode();
    defaults.setData(kStorageKey, *m_loadedData);
    broadcastSettingsChanged();
    qCDebug(lcBlocklist).noquote() << QStringLiteral("Saved blocklist (%1 apps, %2 categories, %3 custom)")
                                          .arg(m_blocklist.blockedAppBundleIDs.size())
                                          .arg(m_blocklist.blockedCategories.size())
                                          .arg(m_blocklist.customDomains.size());
}

void MacBlocklistManager::afterChange()
{
    MacScheduleEnforcer::shared().evaluate(true);
    MacProtectionEngine::shared().requestReconcile();
}

void MacBlocklistManager::setBlocked(const BlocklistApp& app, bool blocked)
{
    if (isExcludedAppID(app.id) || app.id == ownBundleID())
        return;
    auto& engine = MacProtectionEngine::shared();
    Blocklist b = m_blocklist;
    if (blocked) {
        b.blockedAppBundleIDs.insert(app.id);
        if (!b.blockedAppsCache.contains(app))
            b.blockedAppsCache.append(app);
        m_blocklist = b;
        if (engine.manualAppBlockingOn())
            engine.addManualBlockedApps({ app });
    } else {
        if (engine.isAppLocked(app.id, platform::Clock::now()))
            return;
        b.blockedAppBundleIDs.remove(app.id);
        b.blockedAppsCache.removeIf([&](const BlocklistApp& a) { return a.id == app.id; });
        m_blocklist = b;
    }
    save();
    afterChange();
}

QSet<QString> MacBlocklistManager::normalizedDomains(const QString& text, const QSet<QString>& alreadyStored)
{
    QSet<QString> result;
    // CR LF line ends split like LF ones, so pasted Windows text is not
    // stored as one long "host".
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QString piece : unified.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        piece = piece.trimmed().toLower();
        if (piece.isEmpty())
            continue;
        if (piece.startsWith(QLatin1String("http://")))
            piece.remove(0, 7);
        if (piece.startsWith(QLatin1String("https://")))
            piece.remove(0, 8);
        if (piece.startsWith(QLatin1String("www.")))
            piece.remove(0, 4);
        const int slash = piece.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            piece.truncate(slash);
        if (piece.isEmpty())
            continue;
        // A line that cannot be a host name would only ever sit in the list
        // matching nothing. One stored before such lines were refused stays:
        // dropping it would count as a removal, which strict mode refuses,
        // and the user could then add nothing at all.
        if (!isHostWithOptionalPort(piece) && !alreadyStored.contains(piece))
            continue;
        result.insert(piece);
    }
    return result;
}

void MacBlocklistManager::updateCustomDomains(const QString& text)
{
    const QSet<QString> next = normalizedDomains(text, m_blocklist.customDomains);
    auto& engine = MacProtectionEngine::shared();
    const QDateTime now = platform::Clock::now();
    if ((engine.isStrictModeActive(now) || engine.shouldBeActive(now)) && !next.contains(m_blocklist.customDomains))
        return;
    m_blocklist.customDomains = next;
    save();
    afterChange();
    if (engine.shouldBeActive(platform::Clock::now())) {
        platform::startDetached([]() -> QCoro::Task<> { co_await ContentFilterBridge::handOverDomainList(false); }());
    }
}

void MacBlocklistManager::saveFolder(const BlocklistFolder& folder)
{
    auto it = std::find_if(m_blocklist.customFolders.begin(), m_blocklist.customFolders.end(),
        [&](const BlocklistFolder& f) { return f.id == folder.id; });
    if (it != m_blocklist.customFolders.end())
        *it = folder;
    else
        m_blocklist.customFolders.append(folder);
    save();
}

void MacBlocklistManager::deleteFolder(const QUuid& id)
{
    m_blocklist.customFolders.removeIf([&](const BlocklistFolder& f) { return f.id == id; });
    save();
}

bool MacBlocklistManager::isFolderFullyBlocked(const BlocklistFolder& folder) const
{
    if (folder.apps.isEmpty())
        return false;
    return std::all_of(folder.apps.cbegin(), folder.apps.cend(),
        [&](const BlocklistApp& a) { return m_blocklist.blockedAppBundleIDs.contains(a.id); });
}

void MacBlocklistManager::setFolderBlocked(const BlocklistFolder& folder, bool blocked)
{
    auto& engine = MacProtectionEngine::shared();
    if (!blocked) {
        const QDateTime now = platform::Clock::now();
        for (const auto& app : folder.apps)
            if (engine.isAppLocked(app.id, now))
                return;
    }
    QList<BlocklistApp> added;
    for (const auto& app : folder.apps) {
        if (isExcludedAppID(app.id) || app.id == ownBundleID())
            continue;
        if (blocked) {
            m_blocklist.blockedAppBundleIDs.insert(app.id);
            if (!m_blocklist.blockedAppsCache.contains(app))
                m_blocklist.blockedAppsCache.append(app);
            added.append(app);
        } else {
            m_blocklist.blockedAppBundleIDs.remove(app.id);
            m_blocklist.blockedAppsCache.removeIf([&](const BlocklistApp& a) { return a.id == app.id; });
        }
    }
    if (blocked && !added.isEmpty() && engine.manualAppBlockingOn())
        engine.addManualBlockedApps(added);
    save();
    afterChange();
}

QList<BlocklistApp> MacBlocklistManager::scanApplicationFolders()
{
    const QString own = ownBundleID();
    QList<BlocklistApp> result;
    for (const auto& entry : platform::DesktopEntry::scanApplications(QLocale::system().name())) {
        if (entry.id == own || isExcludedAppID(entry.id))
            continue;
        result.append(BlocklistApp { entry.id, entry.name, entry.path });
    }
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(),
        [&](const BlocklistApp& a, const BlocklistApp& b) { return collator.compare(a.name, b.name) < 0; });
    return result;
}

QCoro::Task<> MacBlocklistManager::scanInstalledApps()
{
    // Scans can overlap (the first one runs by itself after creation). One
    // that started earlier may finish later with an older view of the
    // folders: it does not replace what a later scan already found.
    const quint64 thisScan = ++m_startedScans;
    ++m_runningScans;
    if (!m_isScanning) {
        m_isScanning = true;
        emit isScanningChanged();
    }
    auto apps = co_await QtConcurrent::run(platform::waitingPool(), &MacBlocklistManager::scanApplicationFolders);
    --m_runningScans;
    if (thisScan < m_keptScan) {
        if (m_runningScans == 0 && m_isScanning) {
            m_isScanning = false;
            emit isScanningChanged();
        }
        co_return;
    }
    m_keptScan = thisScan;
    if (apps != m_installedApps) {
        m_installedApps = std::move(apps);
        emit installedAppsChanged();
    }
    qCInfo(lcBlocklist).noquote() << QStringLiteral("Scanned %1 installed apps").arg(m_installedApps.size());
    if (m_isScanning) {
        m_isScanning = false;
        emit isScanningChanged();
    }
}
