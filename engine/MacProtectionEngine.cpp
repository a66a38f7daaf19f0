/*
 * Works out which apps and domains are blocked at a given moment and keeps the app blocker in line
 * with the answer. Manual blocking, quick blocks, schedules, a running cooldown and the daily
 * limit feed blockedAppIDs(), blockedDomains() and shouldBeActive(), and reconcile() connects or
 * disconnects to match. An action such as starting a quick block changes the fields through their
 * setters, stores them, broadcasts, and then requests a reconcile, in that order. Decisions are
 * memoized, so a rule they depend on must change through its setter, which drops the old answers.
 * Nothing here takes a lock; the state belongs to the event loop's thread.
 */
#include "MacProtectionEngine.h"
#include "MacProtectionEngine_p.h"

#include "MacReclaimedTracker.h"

#include "AppBlockerBridge.h"
#include "AppIdentities.h"
#include "ContentFilterBridge.h"
#include "DurationText.h"
#include "MacBlocklistManager.h"
#include "MacContentProtectionManager.h"
#include "MacFocusSessionSettings.h"
#include "MacScheduleEnforcer.h"
#include "MacScheduleManager.h"
#include "SettingsBroadcast.h"

#include "platform/Clock.h"
#include "platform/DesktopEntry.h"
#include "platform/EnforcerProcess.h"
#include "platform/Paths.h"
#include "platform/ProcessInfo.h"
#include "platform/StartDetached.h"
#include "platform/UserDefaults.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcEngine, "com.quorvanel.MacProtectionEngine")

using namespace protectionengine;

namespace {

MacFocusSessionSettings& focus() { return MacFocusSessionSettings::shared(); }

// Stays null until shared() first runs. The object is not deleted here, so references handed out
// remain usable for the rest of the process.
MacProtectionEngine* s_instance = nullptr;

// The desktop's own record of an application it has installed under `id`.
std::optional<BlocklistApp> lookUpInstalledApp(const QString& id)
{
    // The id becomes a file name inside each application directory. With a slash in it, "a/b"
    // would name a file in a subfolder instead, and an empty id would look for a bare ".desktop".
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString locale = QLocale::system().name();
    // Directories are tried in the order given, and the first usable entry wins. A missing,
    // unparsable or hidden entry does not end the search, because a later directory may still hold
    // a usable one.
    for (const QString& dir : platform::DesktopEntry::applicationDirectories()) {
        const QString path = QDir(dir).filePath(id + QStringLiteral(".desktop"));
        if (!QFileInfo::exists(path))
            continue;
        const auto entry = platform::DesktopEntry::parse(path, id, locale);
        if (!entry || entry->hidden)
            continue;
        // The base name loses just its last suffix, so an unnamed entry in
        // "org.example.App.desktop" is shown as "org.example.App".
        const QString name = entry->name.isEmpty() ? QFileInfo(path).completeBaseName() : entry->name;
        return BlocklistApp { id, name, path };
    }
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and fields

MacProtectionEngine& MacProtectionEngine::shared()
{
    // The first call should come from the thread that runs the event loop, because the expiry
    // timer made with the engine belongs to the thread that creates it.
    if (!s_instance) {
        // Published before restoring, so a manager that asks the engine while
        // the engine is being created gets this instance instead of a second one.
        s_instance = new MacProtectionEngine();
        s_instance->restoreFromDefaults();
        // The first reconcile waits for the event loop, so managers that are still being
        // constructed further up the call stack are finished before it asks them anything.
        QTimer::singleShot(0, s_instance, [] { s_instance->requestReconcile(); });
    }
    return *s_instance;
}

// Holds the last answers next to the inputs they were made from. The engine keeps it behind a
// pointer, which lets the const decision methods update it.
struct MacProtectionEngine::DecisionMemo {
    // A decision is the union of layers (the manual block, each quick block,
    // each schedule, the daily limit) over a large base. An answer names
    // those parts without merging them, so a new answer costs as little as
    // naming them; the last one is handed out again while its parts are
    // unchanged, so its flat set, once built, is built only once.
    struct Apps {
        // False until a first answer exists and again after releaseAnswers(). Without it the empty
        // default inputs would match a state where nothing is blocked and pass off a default
        // result as an answer.
        bool valid = false;
        QSet<QString> manual;
        // Stands in for the whole session list: comparing one number replaces comparing every
        // session's sets. It works because setQuickBlockSessions() raises the version with each
        // change of the list.
        quint64 sessionsVersion = 0;
        // One flag per quick block, at the same index as in the session list. The version alone is
        // not enough, since a session also ends by time passing, without the list changing.
        QList<bool> activeSessions;
        QList<QSet<QString>> schedules;
        QSet<QString> dailyLimit;
        QSet<QString> lockedToday;
        BlockedIDs result;
    } apps;
    struct Domains {
        bool valid = false;
        bool wholeBlocklist = false;
        QSet<QString> customDomains;
        QSet<WebsiteCategory> categories;
        quint64 sessionsVersion = 0;
        QList<bool> activeSessions;
        BlockedIDs result;
    } domains;
    QList<QDateTime> sessionEnds; // by quick block
    // The flags together with the span they are good for, the start included and the end excluded.
    // A missing bound leaves that side open.
    struct SessionWindow {
        bool valid = false;
        quint64 sessionsVersion = 0;
        std::optional<QDateTime> from;
        std::optional<QDateTime> until;
        QList<bool> active;
    } sessionWindow;
    // The blocklist's own domains as a set, rebuilt only when its sites or
    // categories change (not at every moment a quick block starts or ends).
    struct BlocklistDomains {
        bool valid = false;
        QSet<QString> customDomains;
        QSet<WebsiteCategory> categories;
        QSet<QString> all;
    } blocklistDomains;

    // The last answers hold the rules they were made from (the previous
    // session list, the previous manual set): let go of them with the change
    // that replaced those rules, not inside the next decision.
    void releaseAnswers()
    {
        // The session window and the blocklist domains are kept, because each checks its own
        // version or inputs before it is used again.
        apps = {};
        domains = {};
    }
};

// Reads no stored state. That is left to restoreFromDefaults(), which shared() calls once the
// instance pointer is set.
MacProtectionEngine::MacProtectionEngine()
    : m_memo(std::make_shared<DecisionMemo>())
{
    // The timer fires once per wait. refreshQuickBlockState() arms it for the next end, and
    // onExpiryTimer() arms it again when a wait was too short.
    m_quickBlockExpiryTimer.setSingleShot(true);
    QObject::connect(&m_quickBlockExpiryTimer, &QTimer::timeout, this, &MacProtectionEngine::onExpiryTimer);
    qCInfo(lcEngine) << "MacProtectionEngine initialized";
}

QStringList MacProtectionEngine::manualBlockedAppIDList() const
{
    QStringList ids(m_manualBlockedAppIDs.begin(), m_manualBlockedAppIDs.end());
    // A set's iteration order can differ from run to run, so the ids are sorted to give QML a
    // steady list.
    ids.sort();
    return ids;
}

void MacProtectionEngine::setStatus(ProtectionStatus status)
{
    // The signal goes out on a real change alone. Callers can therefore set a value without
    // checking it first, and bindings are not re-evaluated for nothing. The other setters work the
    // same way.
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void MacProtectionEngine::setIsQuickBlockActive(bool active)
{
    if (m_isQuickBlockActive == active)
        return;
    m_isQuickBlockActive = active;
    emit isQuickBlockActiveChanged();
}

void MacProtectionEngine::setQuickBlockEndDate(const std::optional<QDateTime>& date)
{
    if (m_quickBlockEndDate == date)
        return;
    m_quickBlockEndDate = date;
    emit quickBlockEndDateChanged();
}

void MacProtectionEngine::setQuickBlockSessions(const QList<MacQuickBlockSession>& sessions)
{
    if (m_quickBlockSessions == sessions)
        return;
    m_quickBlockSessions = sessions;
    // List, version and end dates must agree before the signal below is sent, because a listener
    // may ask for a blocking decision straight away.
    ++m_sessionsVersion;
    m_memo->releaseAnswers();
    // Until when each session blocks (invalid: never, it names nothing), so
    // a decision compares dates in one short list instead of visiting every
    // session's sets.
    auto& ends = m_memo->sessionEnds;
    ends.clear();
    ends.reserve(sessions.size());
    // Sessions without content still get an entry. The flags derived from this list are matched to
    // the session list by position, so skipping one would shift the rest.
    for (const auto& session : sessions)
        ends.append(session.hasContent() ? session.endDate : QDateTime());
    emit quickBlockSessionsChanged();
}

void MacProtectionEngine::setStrictModeEndDate(const std::optional<QDateTime>& date)
{
    if (m_strictModeEndDate == date)
        return;
    m_strictModeEndDate = date;
    emit strictModeEndDateChanged();
}

void MacProtectionEngine::setEmergencyPassesRemaining(int passes)
{
    if (m_emergencyPassesRemaining == passes)
        return;
    m_emergencyPassesRemaining = passes;
    emit emergencyPassesRemainingChanged();
}

void MacProtectionEngine::setManualAppBlockingOn(bool on)
{
    if (m_manualAppBlockingOn == on)
        return;
    m_manualAppBlockingOn = on;
    // The switch decides whether the manual set and the blocklist's domains count at all, so
    // answers made under the old value are dropped.
    m_memo->releaseAnswers();
    emit manualAppBlockingOnChanged();
}

void MacProtectionEngine::setManualBlockedAppIDs(const QSet<QString>& ids)
{
    if (m_manualBlockedAppIDs == ids)
        return;
    m_manualBlockedAppIDs = ids;
    m_memo->releaseAnswers();
    emit manualBlockedAppIDsChanged();
}

void MacProtectionEngine::setManualBlockedAppsCache(const QList<BlocklistApp>& apps)
{
    if (m_manualBlockedAppsCache == apps)
        return;
    // These records supply names and paths, not blocking rules, so the remembered decisions stay
    // valid.
    m_manualBlockedAppsCache = apps;
    emit manualBlockedAppsCacheChanged();
}

// ---------------------------------------------------------------------------
// Blocking decision

QSet<QString> MacProtectionEngine::excludedIDs() { return appidentities::neverBlockedIDs(); }

// An empty own set does not mean that nothing is blocked by hand: it falls back to the apps of the
// shared blocklist. Code that needs just the engine's own ids has to read m_manualBlockedAppIDs
// directly.
QSet<QString> MacProtectionEngine::manualSet() const
{
    return m_manualBlockedAppIDs.isEmpty() ? sharedBlocklist().blockedAppBundleIDs : m_manualBlockedAppIDs;
}

// The hold ends at the stored moment itself, since an end equal to the asked moment no longer
// counts.
bool MacProtectionEngine::cooldownHold(const QDateTime& at) const
{
    const auto unlocks = focus().blockingUnlocksAt();
    return unlocks && *unlocks > at;
}

QList<bool> MacProtectionEngine::activeSessionFlags(const QDateTime& at) const
{
    // Both answers ask at the same moment, and the flags hold from the last
    // session end at or before it until the next one after it.
    auto& window = m_memo->sessionWindow;
    if (window.valid && window.sessionsVersion == m_sessionsVersion && (!window.from || *window.from <= at)
        && (!window.until || at < *window.until))
        return window.active;
    const QList<QDateTime>& ends = m_memo->sessionEnds;
    QList<bool> active(ends.size());
    std::optional<QDateTime> from;
    std::optional<QDateTime> until;
    // One pass sets the flags and narrows the window. With ends at 10:00 and 11:00 and a question
    // at 10:30, the first flag stays false and from becomes 10:00, the second flag is set and
    // until becomes 11:00. The flags then serve any moment from 10:00 up to, but not including,
    // 11:00.
    for (qsizetype i = 0; i < ends.size(); ++i) {
        const QDateTime& end = ends.at(i);
        // An invalid date marks a session that names nothing. It stays inactive and must not
        // become a bound of the window.
        if (!end.isValid())
            continue;
        if (end > at) {
            active[i] = true;
            if (!until || end < *until)
                until = end;
        } else if (!from || end > *from) {
            from = end;
        }
    }
    // A moment that is no moment is not remembered.
    window = { at.isValid(), m_sessionsVersion, from, until, active };
    return active;
}

BlockedIDs MacProtectionEngine::blockedAppIDs(const QDateTime& at) const
{
    // A cooldown keeps the manual set in force after the switch has gone off, which is what makes
    // turning it off take time.
    const QSet<QString> manual = (m_manualAppBlockingOn || cooldownHold(at)) ? manualSet() : QSet<QString>();
    const QList<bool> activeSessions = activeSessionFlags(at);
    // The same ids as the enforcer's activeAppIDs, taken per schedule so the
    // sets stay shared with the schedule list and compare in constant time.
    const QList<QSet<QString>> schedules = MacScheduleEnforcer::shared().activeAppIDSets(at);
    auto& f = focus();
    // Until the limit is reached both sets stay empty, so editing the limit apps earlier in the
    // day does not disturb the remembered answer. Once it is reached, an app in either set is
    // blocked.
    const bool limitReached = f.isDailyLimitReached();
    const QSet<QString> dailyLimit = limitReached ? f.effectiveDailyLimitAppIDs() : QSet<QString>();
    const QSet<QString> lockedToday = limitReached ? f.dailyLimitLockedAppIDsToday() : QSet<QString>();

    auto& memo = m_memo->apps;
    // The cheap comparisons come first. If a new source is added to the decision it must be
    // compared here as well, or a stale answer would be handed out.
    if (memo.valid && memo.sessionsVersion == m_sessionsVersion && memo.activeSessions == activeSessions
        && memo.manual == manual && memo.schedules == schedules && memo.dailyLimit == dailyLimit
        && memo.lockedToday == lockedToday)
        return memo.result;

    // Fetched once and kept for the life of the process. The excluded ids go into the parts beside
    // the sources, so an app on that list stays usable even when a source names it.
    static const QSet<QString> excluded = excludedIDs();
    // The member pointer tells BlockedIDs which set of a session to use, so the same type serves
    // apps here and domains in blockedDomains(). Sessions and flags are handed over together
    // because they are paired by index.
    BlockedIDs::Parts parts { manual, excluded, m_quickBlockSessions, activeSessions,
        &MacQuickBlockSession::appBundleIDs, { schedules, { dailyLimit, lockedToday } } };
    memo = { true, manual, m_sessionsVersion, activeSessions, schedules, dailyLimit, lockedToday,
        BlockedIDs(std::move(parts)) };
    return memo.result;
}

BlockedIDs MacProtectionEngine::blockedDomains(const QDateTime& at) const
{
    // Three sources bring in the full blocklist of sites: the manual switch, a running cooldown
    // and a reached daily limit. Schedules add no domains here, and quick blocks bring their own
    // below.
    const bool wholeBlocklist = m_manualAppBlockingOn || cooldownHold(at) || focus().isDailyLimitReached();
    const Blocklist& blocklist = sharedBlocklist();
    const QList<bool> activeSessions = activeSessionFlags(at);

    auto& memo = m_memo->domains;
    // The blocklist's content is compared only when it is part of the answer. While just quick
    // blocks are running, editing the blocklist leaves the remembered result in use.
    if (memo.valid && memo.wholeBlocklist == wholeBlocklist && memo.sessionsVersion == m_sessionsVersion
        && memo.activeSessions == activeSessions
        && (!wholeBlocklist
            || (memo.customDomains == blocklist.customDomains && memo.categories == blocklist.blockedCategories)))
        return memo.result;

    QSet<QString> base;
    if (wholeBlocklist) {
        // This cache survives releaseAnswers(), so toggling the manual switch does not flatten an
        // unchanged blocklist again.
        auto& cached = m_memo->blocklistDomains;
        if (!cached.valid || cached.customDomains != blocklist.customDomains
            || cached.categories != blocklist.blockedCategories) {
            const QStringList all = blocklist.allDomains();
            cached
                = { true, blocklist.customDomains, blocklist.blockedCategories, QSet<QString>(all.begin(), all.end()) };
        }
        // Copying a QSet shares its data, so a long domain list costs no more here than a short
        // one.
        base = cached.all;
    }
    BlockedIDs::Parts parts { base, {}, m_quickBlockSessions, activeSessions, &MacQuickBlockSession::customDomains,
        {} };
    memo = { true, wholeBlocklist, blocklist.customDomains, blocklist.blockedCategories, m_sessionsVersion,
        activeSessions, BlockedIDs(std::move(parts)) };
    return memo.result;
}

QList<MacQuickBlockSession> MacProtectionEngine::activeQuickBlocks(const QDateTime& at) const
{
    QList<MacQuickBlockSession> active;
    for (const auto& s : m_quickBlockSessions) {
        if (s.isActive(at))
            active.append(s);
    }
    return active;
}

bool MacProtectionEngine::shouldBeActive() const { return shouldBeActive(platform::Clock::now()); }

// The checks after the two sets catch sources that are running although their ids come out empty,
// for example a manual block whose selection consists of excluded apps. Without them reconcile()
// would disconnect while such a source is still on.
bool MacProtectionEngine::shouldBeActive(const QDateTime& now) const
{
    if (!blockedAppIDs(now).isEmpty())
        return true;
    if (!blockedDomains(now).isEmpty())
        return true;
    if (!activeQuickBlocks(now).isEmpty())
        return true;
    if (m_manualAppBlockingOn && blocklistHasSelection())
        return true;
    if (!MacScheduleEnforcer::shared().activeSchedules(now).isEmpty())
        return true;
    return focus().isAppBlockingHeld();
}

bool MacProtectionEngine::isAppLocked(const QString& bundleID, const QDateTime& at) const
{
    // Quick blocks, schedules and the daily limit are not considered: the question is whether the
    // app is tied to the manual block.
    if (m_manualAppBlockingOn || cooldownHold(at))
        return manualSet().contains(bundleID);
    // With strict mode as the sole reason, the engine's own set is used without the fallback to
    // the shared blocklist, so an empty own set locks nothing.
    if (isStrictModeActive())
        return m_manualBlockedAppIDs.contains(bundleID);
    return false;
}

bool MacProtectionEngine::isStrictModeActive() const { return isStrictModeActive(platform::Clock::now()); }

bool MacProtectionEngine::isStrictModeActive(const QDateTime& now) const
{
    return m_strictModeEndDate && *m_strictModeEndDate > now;
}

bool MacProtectionEngine::isAnyBlockActive(const QDateTime& at) const
{
    // Manual blocking does not count here. Schedules count through their end date, and
    // latestScheduleEnd() passes over those that name no apps.
    if (!activeQuickBlocks(at).isEmpty() || latestScheduleEnd(at))
        return true;
    // While strict mode runs, a reached daily limit alone is not reported as an active block. A
    // quick block or a schedule has already returned true above.
    if (isStrictModeActive())
        return false;
    return focus().isDailyLimitReached();
}

bool MacProtectionEngine::isAppBlockingOn() const
{
    const QDateTime now = platform::Clock::now();
    if (!MacScheduleEnforcer::shared().activeSchedules(now).isEmpty())
        return true;
    if (focus().isDailyLimitReached())
        return true;
    if (!activeQuickBlocks(now).isEmpty())
        return true;
    if (m_manualAppBlockingOn)
        return true;
    // During a cooldown the engine stays connected although the user has switched blocking off.
    // This test must come before the status check, or the switch would still read as on.
    if (cooldownHold(now))
        return false;
    return m_status == ProtectionStatus::active || m_status == ProtectionStatus::activating;
}

bool MacProtectionEngine::blocklistHasSelection()
{
    const Blocklist& b = sharedBlocklist();
    if (!b.blockedAppBundleIDs.isEmpty())
        return true;
    if (!b.customDomains.isEmpty())
        return true;
    // Catches a blocklist that has neither apps nor own sites but whose chosen categories still
    // yield domains. It is asked last because it builds the whole list.
    return !b.allDomains().isEmpty();
}

// Gathers app records from the places that keep them. The first record found for an id wins, so an
// installed app's current name and path take precedence over an older copy cached in a session or
// schedule.
QList<BlocklistApp> MacProtectionEngine::knownApps() const
{
    QList<BlocklistApp> known;
    QSet<QString> seen;
    const auto& manager = MacBlocklistManager::shared();
    // An estimate from the two lists read first. The other sources mostly repeat those ids, and
    // the containers grow if they do not.
    const qsizetype expected = manager.installedApps().size() + manager.blocklist().blockedAppsCache.size();
    known.reserve(expected);
    seen.reserve(expected);
    auto take = [&](const QList<BlocklistApp>& apps) {
        for (const auto& app : apps) {
            if (!seen.contains(app.id)) {
                seen.insert(app.id);
                known.append(app);
            }
        }
    };
    take(manager.installedApps());
    take(manager.blocklist().blockedAppsCache);
    for (const auto& folder : manager.blocklist().customFolders)
        take(folder.apps);
    take(m_manualBlockedAppsCache);
    for (const auto& s : m_quickBlockSessions)
        take(s.appsCache);
    for (const auto& schedule : MacScheduleManager::shared().schedules())
        take(schedule.appsCache);
    take(focus().dailyLimitAppsCache());
    return known;
}

QList<BlocklistApp> MacProtectionEngine::apps(const QSet<QString>& forBundleIDs) const
{
    if (forBundleIDs.isEmpty())
        return {};
    QHash<QString, BlocklistApp> byID;
    for (const auto& app : knownApps())
        byID.insert(app.id, app);
    QList<BlocklistApp> result;
    // An id that is neither known nor installed is left out, so the result can be shorter than the
    // set passed in.
    for (const QString& id : forBundleIDs) {
        const auto known = byID.constFind(id);
        if (known != byID.constEnd()) {
            result.append(*known);
        } else if (auto installed = lookUpInstalledApp(id)) {
            result.append(*installed);
        }
    }
    // Names are ordered by the user's language and without regard to case. A plain comparison
    // would put "Mail" before "calendar", because capital letters have lower codes.
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(),
        [&](const BlocklistApp& a, const BlocklistApp& b) { return collator.compare(a.name, b.name) < 0; });
    return result;
}

// ---------------------------------------------------------------------------
// Quick blocks

std::optional<QString> MacProtectionEngine::startQuickBlock(
    int minutes, const QList<BlocklistApp>& apps, const QSet<QString>& domains)
{
    // Excluded apps are dropped before the empty check, so a choice made up of nothing else is
    // refused unless domains were given too.
    const QSet<QString> excluded = excludedIDs();
    QList<BlocklistApp> chosen;
    QSet<QString> chosenIDs;
    for (const auto& app : apps) {
        if (excluded.contains(app.id))
            continue;
        chosen.append(app);
        chosenIDs.insert(app.id);
    }
    if (chosenIDs.isEmpty() && domains.isEmpty())
        return QStringLiteral("Choose an app first.");

    const QDateTime now = platform::Clock::now();
    // Multiplying in double keeps a very large number of minutes from overflowing an int. 90
    // minutes becomes 5400.0 seconds.
    const QDateTime end = addSecondsClamped(now, double(minutes) * 60.0);

    // The changes are made on a copy because setQuickBlockSessions() compares the new list with
    // the current one. Edited in place, the two would be equal, and neither the signal nor the
    // memo reset would follow.
    QList<MacQuickBlockSession> sessions = m_quickBlockSessions;
    // Just a running session with exactly the same apps and domains is extended. A choice that
    // merely overlaps starts a session of its own, and the two then end independently.
    auto same = std::find_if(sessions.begin(), sessions.end(), [&](const MacQuickBlockSession& s) {
        return s.endDate > now && s.appBundleIDs == chosenIDs && s.customDomains == domains;
    });
    if (same != sessions.end()) {
        // A repeated start can lengthen a block but not shorten it. At 14:00, with a session until
        // 15:00, asking for 30 minutes gives 14:30 and is refused, while 90 minutes moves the end
        // to 15:30.
        if (end <= same->endDate) {
            return QStringLiteral("These apps are already blocked until ") + blockTimeText(same->endDate, now)
                + QStringLiteral(". Pick a longer time to extend.");
        }
        same->endDate = end;
        for (const auto& app : chosen) {
            const bool cached = std::any_of(same->appsCache.cbegin(), same->appsCache.cend(),
                [&](const BlocklistApp& a) { return a.id == app.id; });
            if (!cached)
                same->appsCache.append(app);
        }
    } else {
        MacQuickBlockSession s;
        s.id = QUuid::createUuid();
        s.endDate = end;
        s.appBundleIDs = chosenIDs;
        for (const auto& app : chosen) {
            if (s.appBundleIDs.contains(app.id))
                s.appsCache.append(app);
        }
        s.customDomains = domains;
        sessions.append(s);
    }
    // Sessions that have ended leave the list here too, so they are not stored again. Removing
    // items invalidates the iterator found above, which is not used after this point.
    sessions.removeIf([&](const MacQuickBlockSession& s) { return s.endDate <= now; });
    setQuickBlockSessions(sessions);

    // Storing comes before the broadcast because the other process answers the notice by reloading
    // from storage. Sent earlier, the notice would make it read the old list.
    persistQuickBlockSessions();
    refreshQuickBlockState(now);
    focus().registerEnforcerAgent();
    broadcastSettingsChanged();
    requestReconcile();
    return std::nullopt;
}

std::optional<QString> MacProtectionEngine::extendQuickBlock(const QUuid& sessionID, int minutes)
{
    const QDateTime now = platform::Clock::now();
    // Turned into an index so that the same position can be used in the copy made below. If
    // nothing matches, the index equals the size.
    const auto index = std::find_if(m_quickBlockSessions.cbegin(), m_quickBlockSessions.cend(),
                           [&](const MacQuickBlockSession& s) { return s.id == sessionID && s.endDate > now; })
        - m_quickBlockSessions.cbegin();
    // An unknown or ended session returns no text, the same result as a successful extension. A
    // caller cannot tell the two apart from the return value.
    if (index >= m_quickBlockSessions.size())
        return std::nullopt;
    const QDateTime end = addSecondsClamped(now, double(minutes) * 60.0);
    const QDateTime current = m_quickBlockSessions.at(index).endDate;
    if (end <= current) {
        return QStringLiteral("Already blocked until ") + blockTimeText(current, now)
            + QStringLiteral(". Pick a longer time to extend.");
    }
    QList<MacQuickBlockSession> sessions = m_quickBlockSessions;
    sessions[index].endDate = end;
    setQuickBlockSessions(sessions);
    persistQuickBlockSessions();
    refreshQuickBlockState(now);
    broadcastSettingsChanged();
    requestReconcile();
    return std::nullopt;
}

void MacProtectionEngine::addApps(const QList<BlocklistApp>& apps, const MacQuickBlockSession& toQuickBlock)
{
    QList<MacQuickBlockSession> sessions = m_quickBlockSessions;
    auto stored = std::find_if(
        sessions.begin(), sessions.end(), [&](const MacQuickBlockSession& s) { return s.id == toQuickBlock.id; });
    // The caller's session may be an old copy. It is looked up by id and the stored one is edited;
    // if that has gone, nothing happens.
    if (stored == sessions.end())
        return;
    const QSet<QString> excluded = excludedIDs();
    bool changed = false;
    for (const auto& app : apps) {
        if (excluded.contains(app.id))
            continue;
        if (!stored->appBundleIDs.contains(app.id)) {
            stored->appBundleIDs.insert(app.id);
            changed = true;
        }
        // The id and its record are checked separately, since a session can hold an id without
        // having a record for it. In that case the record is filled in even though the blocked set
        // stays the same.
        const bool cached = std::any_of(stored->appsCache.cbegin(), stored->appsCache.cend(),
            [&](const BlocklistApp& a) { return a.id == app.id; });
        if (!cached) {
            stored->appsCache.append(app);
            changed = true;
        }
    }
    if (!changed)
        return;
    // No end date changes here, so the expiry timer is left as it is.
    setQuickBlockSessions(sessions);
    persistQuickBlockSessions();
    broadcastSettingsChanged();
    requestReconcile();
}

void MacProtectionEngine::expire(const QDateTime& now)
{
    bool changed = false;
    QList<MacQuickBlockSession> kept;
    for (const auto& s : m_quickBlockSessions) {
        // Keeps what is still active at the moment given; a session counts as expired when this
        // test fails, not just when the timer fires for it.
        if (s.isActive(now))
            kept.append(s);
    }
    if (kept.size() < m_quickBlockSessions.size()) {
        qCInfo(lcEngine).noquote()
            << QStringLiteral("Expired %1 quick block session(s)").arg(m_quickBlockSessions.size() - kept.size());
        setQuickBlockSessions(kept);
        persistQuickBlockSessions();
        refreshQuickBlockState(now);
        changed = true;
    }
    // An end equal to now counts as over, matching isStrictModeActive(), which needs a later date.
    // There is no moment at which strict mode is neither active nor expired.
    if (m_strictModeEndDate && *m_strictModeEndDate <= now) {
        qCInfo(lcEngine) << "Strict mode reached end date — unlocking edits";
        setStrictModeEndDate(std::nullopt);
        setEmergencyPassesRemaining(0);
        persistStrictMode();
        changed = true;
    }
    if (!changed)
        return;
    // Sent once, even when quick blocks and strict mode end in the same call, and not at all when
    // nothing ended.
    broadcastSettingsChanged();
    requestReconcile();
}

// Derives the two published values and the timer from the sessions. The latest end is what users
// are shown, while the earliest one sets the timer. With ends at 15:00 and 16:00 the date shown is
// 16:00 and the timer waits for 15:00; expire() then calls this again and the timer moves on to
// 16:00.
void MacProtectionEngine::refreshQuickBlockState(const QDateTime& now)
{
    std::optional<QDateTime> latest;
    std::optional<QDateTime> earliest;
    bool any = false;
    for (const auto& s : m_quickBlockSessions) {
        if (!s.isActive(now))
            continue;
        any = true;
        laterInto(latest, s.endDate);
        if (!earliest || s.endDate < *earliest)
            earliest = s.endDate;
    }
    setIsQuickBlockActive(any);
    setQuickBlockEndDate(latest);
    if (!earliest) {
        m_quickBlockExpiryTimer.stop();
        // Clearing the date along with the timer keeps a timeout that is already on its way from
        // treating an old end as still ahead.
        m_scheduledQuickEnd.reset();
        return;
    }
    scheduleQuickBlockExpiry(*earliest);
}

void MacProtectionEngine::scheduleQuickBlockExpiry(const QDateTime& date)
{
    // The same end is often scheduled again after an unrelated change. A timer already waiting for
    // it is left to run.
    if (m_scheduledQuickEnd == date && m_quickBlockExpiryTimer.isActive())
        return;
    m_scheduledQuickEnd = date;
    m_quickBlockExpiryTimer.stop();
    m_quickBlockExpiryTimer.start(platform::Clock::msecsUntil(date));
}

void MacProtectionEngine::onExpiryTimer()
{
    // A timer can only wait about 24 days; a later end is reached in steps.
    if (m_scheduledQuickEnd && platform::Clock::msecsUntil(*m_scheduledQuickEnd) > 0) {
        // The same path covers a timer that fires slightly early. Going straight to expire() would
        // find nothing ended and leave the single-shot timer stopped, with no one to end the
        // block.
        m_quickBlockExpiryTimer.start(platform::Clock::msecsUntil(*m_scheduledQuickEnd));
        return;
    }
    expire(platform::Clock::now());
}

// ---------------------------------------------------------------------------
// Connection and reconcile

void MacProtectionEngine::requestReconcile()
{
    // Deferred to the event loop so that the caller finishes its changes before the state is
    // judged. The engine is the context object, so a pending call would be dropped with it.
    QTimer::singleShot(0, this, [this] { platform::startDetached(runReconcileLoop(), this); });
}

// Lets one pass run at a time. Three requests that arrive while a pass is suspended set the same
// flag and lead to a single further pass, which sees the state left by the last of them.
QCoro::Task<> MacProtectionEngine::runReconcileLoop()
{
    if (m_isReconciling) {
        m_needsAnotherReconcile = true;
        co_return;
    }
    m_isReconciling = true;
    m_needsAnotherReconcile = false;
    co_await reconcile();
    while (m_needsAnotherReconcile) {
        // Cleared before the pass, not after it. A request arriving while the pass is suspended
        // would otherwise be wiped out and its change never applied.
        m_needsAnotherReconcile = false;
        co_await reconcile();
    }
    m_isReconciling = false;
}

QCoro::Task<> MacProtectionEngine::refreshDomainList() { co_await ContentFilterBridge::handOverDomainList(false); }

QCoro::Task<> MacProtectionEngine::reconcile()
{
    const bool want = shouldBeActive();
    // Activating counts as running, so a connection being set up is not started a second time.
    const bool running = m_status == ProtectionStatus::active || m_status == ProtectionStatus::activating;
    if (want) {
        if (running) {
            // A running blocker is started and swept again because the set of blocked apps may
            // have grown since the last pass, and an app that is now blocked may already be open.
            AppBlockerBridge::start();
            AppBlockerBridge::enforceRunningApps();
            co_await refreshDomainList();
        } else {
            co_await connect();
        }
    } else if (running) {
        co_await disconnect(true);
    } else {
        // The sweep still applies the per-app checks that need no connection.
        AppBlockerBridge::enforceRunningApps();
        co_await refreshDomainList();
    }
}

QCoro::Task<> MacProtectionEngine::connect()
{
    qCInfo(lcEngine) << "connect() — real app blocking ON";
    // The background enforcer is seen to before anything else, so that blocking does not depend on
    // this process alone.
    platform::EnforcerProcess::ensureEnforcerRunning();
    setStatus(ProtectionStatus::activating);
    {
        // What is blocked now, from every source (a quick block may name
        // apps the shared blocklist does not hold).
        const QDateTime now = platform::Clock::now();
        QStringList apps = blockedAppIDs(now).values();
        // Sorted so that log lines for the same set of apps can be compared.
        apps.sort();
        qCInfo(lcEngine).noquote() << QStringLiteral("Enabling protection: %1 apps, %2 domains%3")
                                          .arg(apps.size())
                                          .arg(blockedDomains(now).size())
                                          .arg(apps.isEmpty() ? QString()
                                                              : QStringLiteral(" — apps: ") + apps.join(u", "));
    }
    AppBlockerBridge::start();
    AppBlockerBridge::enforceRunningApps();
    // The protected period starts (after the tracker's day check).
    MacReclaimedTracker::shared().startSession();
    // Set once the blocker has been started and before the single suspension point below. Code
    // that runs while the domain list is handed over therefore finds the engine active and does
    // not connect again.
    setStatus(ProtectionStatus::active);
    co_await refreshDomainList();
}

QCoro::Task<> MacProtectionEngine::disconnect(bool force)
{
    qCInfo(lcEngine).noquote() << QStringLiteral("disconnect(force: %1) — real app blocking OFF").arg(force ? 1 : 0);
    auto& d = defaults();
    const bool stored = d.boolValue(kManualAppsKey).value_or(false);
    // The agent, or a process where something still blocks, takes the stored switch as it is.
    // Otherwise nothing is left to block, and the switch is cleared both in memory and in storage
    // so it does not come back on at the next start.
    if (platform::ProcessInfo::isEnforcerAgent() || shouldBeActive()) {
        setManualAppBlockingOn(stored);
    } else {
        setManualAppBlockingOn(false);
        if (stored)
            d.setBool(kManualAppsKey, false);
    }
    // The status changes, the blocker's stop and the end of the protected period run without
    // suspending, so other code on the event loop does not see a half-finished shutdown.
    setStatus(ProtectionStatus::deactivating);
    AppBlockerBridge::stop();
    MacReclaimedTracker::shared().endSession();
    setStatus(ProtectionStatus::inactive);
    co_await refreshDomainList();
}

// ---------------------------------------------------------------------------
// Manual blocking and strict mode

std::optional<QString> MacProtectionEngine::turnOnAppBlocking()
{
    if (!blocklistHasSelection())
        return QStringLiteral("Choose an app first.");
    // A copy of the ids is taken, so the steps below work with one fixed set even if a signal
    // handler changes the blocklist meanwhile.
    const QSet<QString> ids = sharedBlocklist().blockedAppBundleIDs;
    const QList<BlocklistApp> records = apps(ids);

    setManualAppBlockingOn(true);
    // Adds to the set already held instead of replacing it. An app blocked by hand earlier stays
    // blocked even if it has since left the shared blocklist.
    setManualBlockedAppIDs(m_manualBlockedAppIDs | ids);
    QList<BlocklistApp> cache = m_manualBlockedAppsCache;
    for (const auto& app : records) {
        const bool cached
            = std::any_of(cache.cbegin(), cache.cend(), [&](const BlocklistApp& a) { return a.id == app.id; });
        if (!cached)
            cache.append(app);
    }
    setManualBlockedAppsCache(cache);

    defaults().setBool(kManualAppsKey, true);
    persistManualState();
    auto& f = focus();
    // The switch now holds the apps by itself. A cooldown left over from an earlier turn-off would
    // otherwise go on running towards an end that no longer applies.
    if (f.blockingUnlocksAt())
        f.clearBlockingCooldown();
    broadcastSettingsChanged();
    requestReconcile();
    return std::nullopt;
}

std::optional<QString> MacProtectionEngine::turnOffAppBlocking()
{
    // Blocks with an end of their own, and strict mode, come first. While one of them applies the
    // switch is not touched and its reason is returned.
    if (auto reason = appBlockingLockReason(platform::Clock::now()))
        return reason;
    if (!m_manualAppBlockingOn) {
        // The switch is already off but the engine may still be connected, so a reconcile lets it
        // disconnect if nothing else needs it.
        if (m_status == ProtectionStatus::active || m_status == ProtectionStatus::activating)
            requestReconcile();
        return std::nullopt;
    }
    auto& d = defaults();
    // The switch goes off before the cooldown is asked for, and is put back below if none starts.
    setManualAppBlockingOn(false);
    d.setBool(kManualAppsKey, false);
    auto& f = focus();
    if (f.startBlockingCooldown()) {
        // No reconcile is needed: cooldownHold() now keeps the same manual set blocked that the
        // switch did. The text returned here reports what happened and is not a refusal.
        broadcastSettingsChanged();
        return QStringLiteral("Cooldown started. Apps stay blocked for ") + f.blockingCooldownLabel()
            + QStringLiteral(".");
    }
    // Field and stored value are both restored, so the short time spent off leaves no trace in
    // storage.
    setManualAppBlockingOn(true);
    d.setBool(kManualAppsKey, true);
    return QStringLiteral("Strict mode keeps app blocking on until it ends.");
}

void MacProtectionEngine::addManualBlockedApps(const QList<BlocklistApp>& apps)
{
    // The list can be added to just while manual blocking is on; at other times the call does
    // nothing.
    if (!m_manualAppBlockingOn)
        return;
    const QSet<QString> excluded = excludedIDs();
    QSet<QString> ids = m_manualBlockedAppIDs;
    QList<BlocklistApp> cache = m_manualBlockedAppsCache;
    bool changed = false;
    for (const auto& app : apps) {
        if (excluded.contains(app.id))
            continue;
        if (!ids.contains(app.id)) {
            ids.insert(app.id);
            changed = true;
        }
        const bool cached
            = std::any_of(cache.cbegin(), cache.cend(), [&](const BlocklistApp& a) { return a.id == app.id; });
        if (!cached) {
            cache.append(app);
            changed = true;
        }
    }
    // When every app was excluded or already present, nothing is written and the other process is
    // not woken.
    if (!changed)
        return;
    setManualBlockedAppIDs(ids);
    setManualBlockedAppsCache(cache);
    persistManualState();
    broadcastSettingsChanged();
    requestReconcile();
}

void MacProtectionEngine::enableStrictMode(int days)
{
    qCInfo(lcEngine).noquote() << QStringLiteral("enableStrictMode(days: %1)").arg(days);
    // A period of no days would start nothing, yet would still drop the
    // user's pending changes below; it is ignored instead.
    if (days <= 0)
        return;
    // A day counts as 86400 seconds from now, not as a calendar day, so three days started at
    // 15:20 are 259200 seconds long.
    const QDateTime end = addSecondsClamped(platform::Clock::now(), double(days) * 86400.0);
    // A new period cannot shorten one that is running. With five days left, a call for three is
    // ignored and changes nothing else either.
    if (m_strictModeEndDate && *m_strictModeEndDate > end)
        return;
    setStrictModeEndDate(end);
    setEmergencyPassesRemaining(0);
    persistStrictMode();
    // A switch-off of content protection or an easier rule that was already waiting is withdrawn,
    // so it cannot take effect in the middle of the strict period.
    MacContentProtectionManager::shared().cancelDisable();
    auto& f = focus();
    f.cancelPendingRelaxations();
    f.registerEnforcerAgent();
    broadcastSettingsChanged();
    requestReconcile();
}

void MacProtectionEngine::clearStaleManualApps()
{
    const QDateTime now = platform::Clock::now();
    const auto unlocks = focus().blockingUnlocksAt();
    const bool cooldownRunning = unlocks && *unlocks > now;
    // The set is kept for as long as something reads it: the switch and a cooldown block with it,
    // and isAppLocked() consults it in strict mode. With none of these in force, clearing it
    // changes no decision, so no reconcile follows.
    if (m_manualAppBlockingOn || cooldownRunning || isStrictModeActive() || m_manualBlockedAppIDs.isEmpty())
        return;
    setManualBlockedAppIDs({});
    setManualBlockedAppsCache({});
    persistManualState();
}

// ---------------------------------------------------------------------------
// End dates and lock reasons

QDateTime MacProtectionEngine::distantFuture()
{
    // Stands for a block without a known end. appBlockingEndDate() recognises it by equality, so
    // code that means "no end" must return this exact value.
    static const QDateTime future(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
    return future;
}

QDateTime MacProtectionEngine::nextMidnight(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    // Uses the calendar day in local time, not 24 hours: 14:30 leads to 00:00 of the next day, and
    // exactly 00:00 leads to the midnight after it. startOfDay() also copes with days on which
    // clock changes skip midnight.
    const QDateTime midnight = local.date().addDays(1).startOfDay();
    // If no start of day can be worked out, 24 hours from the given moment serves instead, so
    // callers still get a later date.
    if (!midnight.isValid())
        return date.addSecs(86400);
    return midnight;
}

// Gives the moment at which the last block lets go, taken as the latest end over the blocked apps.
// No value means that no block with an end after the asked moment was found.
std::optional<QDateTime> MacProtectionEngine::appBlockingEndDate(const QDateTime& at) const
{
    if (m_manualAppBlockingOn && (!m_manualBlockedAppIDs.isEmpty() || blocklistHasSelection()))
        return distantFuture();
    std::optional<QDateTime> end;
    const QDateTime future = distantFuture();
    for (const QString& id : blockedAppIDs(at)) {
        const auto appEnd = blockEndDate(id, at);
        if (!appEnd)
            continue;
        // Nothing can be later than this, so the remaining apps need not be examined.
        if (*appEnd == future)
            return future;
        laterInto(end, *appEnd);
    }
    // A quick block may name sites alone. It would not show up among the app ids above, so
    // sessions with domains are added here.
    for (const auto& s : m_quickBlockSessions) {
        if (s.isActive(at) && !s.customDomains.isEmpty())
            laterInto(end, s.endDate);
    }
    auto& f = focus();
    if (const auto unlocks = f.blockingUnlocksAt(); unlocks && *unlocks > at)
        laterInto(end, *unlocks);
    if (f.isDailyLimitReached())
        laterInto(end, nextMidnight(at));
    if (end && *end > at)
        return end;
    return std::nullopt;
}

std::optional<QDateTime> MacProtectionEngine::blockEndDate(const QString& forApp, const QDateTime& at) const
{
    const QString& b = forApp;
    if (m_manualAppBlockingOn && manualSet().contains(b))
        return distantFuture();
    std::optional<QDateTime> end;
    auto& f = focus();
    // A cooldown covers just the apps of the manual set; an app blocked by a schedule alone is not
    // held by it.
    if (const auto unlocks = f.blockingUnlocksAt(); unlocks && *unlocks > at && manualSet().contains(b))
        laterInto(end, *unlocks);
    if (f.isDailyLimitReached()
        && (f.effectiveDailyLimitAppIDs().contains(b) || f.dailyLimitLockedAppIDsToday().contains(b)))
        laterInto(end, nextMidnight(at));

    QList<MacQuickBlockSession> quick;
    for (const auto& s : m_quickBlockSessions) {
        if (s.isActive(at) && s.appBundleIDs.contains(b))
            quick.append(s);
    }
    for (const auto& s : quick)
        laterInto(end, s.endDate);

    QList<MacSchedule> schedules;
    // Schedules that are not running now are collected as well, because one of them may begin
    // before the present block ends and carry it further.
    for (const auto& schedule : MacScheduleManager::shared().schedules()) {
        if (schedule.appBundleIDs.contains(b))
            schedules.append(schedule);
    }
    // A schedule can hold its apps beyond its normal hours. Such a hold counts like an active
    // schedule, both now and at the later moments tried below.
    auto heldAt = [](const MacSchedule& s, const QDateTime& when) { return s.holdUntil && *s.holdUntil > when; };
    for (const auto& s : schedules) {
        if (s.isActive(at) || heldAt(s, at)) {
            const QDateTime c = s.currentEnd(at);
            if (c > at)
                laterInto(end, c);
        }
    }
    if (!end || *end <= at)
        return std::nullopt;

    // Blocks that begin before the end found so far carry it on, within a
    // week and a bounded number of steps.
    const QDateTime limit = at.addSecs(kMaxEndExtensionSeconds);
    QDateTime e = *end;
    // Each round looks for a block that reaches past the end found so far. Asked at 09:00 with a
    // quick block until 10:00 and a schedule from 09:30 to 12:00, the first round moves the end
    // from 10:00 to 12:00. A second schedule from 12:00 to 13:00 then moves it to 13:00, since
    // starting exactly at the end counts as a continuation.
    for (int step = 0; step < kMaxEndExtensions; ++step) {
        QDateTime next = e;
        for (const auto& s : quick) {
            if (s.endDate > next)
                next = s.endDate;
        }
        for (const auto& s : schedules) {
            std::optional<QDateTime> c;
            if (s.isActive(e) || heldAt(s, e)) {
                c = s.currentEnd(e);
            } else if (const auto start = s.nextStart(at); start && *start <= e) {
                c = s.currentEnd(*start);
            }
            if (c && *c > next)
                next = *c;
        }
        // Stops when a round brings nothing later or would go beyond the limit. In the second case
        // that step is dropped as a whole and the end found before it is returned, not the limit.
        if (next <= e || next > limit)
            break;
        e = next;
    }
    return e;
}

std::optional<QDateTime> MacProtectionEngine::latestScheduleEnd(const QDateTime& at) const
{
    std::optional<QDateTime> latest;
    for (const auto& s : MacScheduleManager::shared().schedules()) {
        // A schedule that names no apps does not hold app blocking. websiteHold() does count such
        // schedules.
        if (s.appBundleIDs.isEmpty())
            continue;
        if (!(s.isActive(at) || (s.holdUntil && *s.holdUntil > at)))
            continue;
        const QDateTime c = s.currentEnd(at);
        // An end that is not in the future is ignored, so a result here is later than the moment
        // asked about.
        if (c > at)
            laterInto(latest, c);
    }
    return latest;
}

std::optional<MacProtectionEngine::WebsiteHold> MacProtectionEngine::websiteHold(const QDateTime& at) const
{
    std::optional<QDateTime> end;
    // Strict mode holds the websites even when nothing is being blocked, which is why it is looked
    // at before shouldBeActive().
    if (isStrictModeActive(at) && m_strictModeEndDate)
        laterInto(end, *m_strictModeEndDate);
    if (!shouldBeActive(at))
        return end ? std::optional<WebsiteHold>(WebsiteHold { *end }) : std::nullopt;
    for (const auto& s : m_quickBlockSessions) {
        if (s.isActive(at))
            laterInto(end, s.endDate);
    }
    for (const auto& s : MacScheduleManager::shared().schedules()) {
        if (s.isActive(at) || (s.holdUntil && *s.holdUntil > at)) {
            const QDateTime c = s.currentEnd(at);
            if (c > at)
                laterInto(end, c);
        }
    }
    auto& f = focus();
    if (const auto unlocks = f.blockingUnlocksAt(); unlocks && *unlocks > at)
        laterInto(end, *unlocks);
    if (f.isDailyLimitReached())
        laterInto(end, nextMidnight(at));
    // Blocking that runs until it is turned off ends a cooldown after the
    // turn-off at the earliest; so does any block whose end is not known.
    const qint64 cooldown = f.appBlockingCooldownSeconds();
    // Handles holds that move along with the clock. At 12:00 with a cooldown of 900 seconds,
    // manual blocking alone gives 12:15 and the length is returned too, since the same question at
    // 12:05 would give 12:20. If a schedule already holds until 14:00, that fixed end is later and
    // is returned without a length.
    if (m_manualAppBlockingOn || !end || *end <= at) {
        const QDateTime rolling = at.addSecs(cooldown);
        if (!end || rolling > *end)
            return WebsiteHold { rolling, cooldown };
    }
    return WebsiteHold { *end };
}

std::optional<QString> MacProtectionEngine::appBlockingLockReason(const QDateTime& at) const
{
    // Pairs an end with the sentence that explains it, so the text shown belongs to the block that
    // lasts longest.
    struct Candidate {
        QDateTime date;
        QString text;
    };
    QList<Candidate> candidates;
    std::optional<QDateTime> quickEnd;
    for (const auto& s : m_quickBlockSessions) {
        if (s.isActive(at))
            laterInto(quickEnd, s.endDate);
    }
    if (quickEnd)
        candidates.append(
            { *quickEnd, QStringLiteral("Apps are blocked until ") + blockTimeText(*quickEnd, at) + "." });
    if (const auto scheduleEnd = latestScheduleEnd(at); scheduleEnd && *scheduleEnd > at) {
        candidates.append({ *scheduleEnd,
            QStringLiteral("Apps are blocked until the schedule ends at ") + blockTimeText(*scheduleEnd, at) + "." });
    }
    if (focus().isDailyLimitReached()) {
        const QDateTime midnight = nextMidnight(at);
        if (midnight > at)
            candidates.append({ midnight, QStringLiteral("Apps are blocked until midnight.") });
    }
    if (!candidates.isEmpty()) {
        const Candidate* best = &candidates.first();
        for (const auto& c : candidates) {
            // On equal ends the earlier entry stays, because just a later date replaces it. Quick
            // blocks are therefore named before schedules, and schedules before the daily limit.
            if (c.date > best->date)
                best = &c;
        }
        return best->text;
    }
    // Reached when no block with an end of its own applies. Strict mode matters here only if the
    // manual switch is on, since otherwise there is nothing to keep on.
    if (isStrictModeActive() && m_manualAppBlockingOn)
        return QStringLiteral("Strict mode keeps app blocking on until it ends.");
    return std::nullopt;
}

QString MacProtectionEngine::strictModeStatusText() const
{
    const QDateTime now = platform::Clock::now();
    if (!m_strictModeEndDate || *m_strictModeEndDate <= now)
        return QStringLiteral("Active");
    // Whole seconds, rounded down. 93784 seconds gives "1d 2h remaining" with the minutes left
    // out, and 7384 seconds gives "2h 3m remaining".
    const qint64 s = now.msecsTo(*m_strictModeEndDate) / 1000;
    if (s >= 86400)
        return QStringLiteral("%1d %2h remaining").arg(s / 86400).arg((s % 86400) / 3600);
    if (s >= 3600)
        return QStringLiteral("%1h %2m remaining").arg(s / 3600).arg((s % 3600) / 60);
    // Less than a minute is shown as one, so 45 seconds reads "1m remaining" and not "0m
    // remaining" while strict mode is still on.
    return QStringLiteral("%1m remaining").arg(std::max<qint64>(1, s / 60));
}
