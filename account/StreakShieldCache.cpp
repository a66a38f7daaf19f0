/*
 * Recomputes the day count and the note on each signal or timer tick and hands the changed values
 * on to the shield's cache. start connects the sources and forces a first write; later triggers
 * end in refresh, which compares with the last values and arms the day timer again. stop undoes
 * this and forgets the last values.
 */
#include "StreakShieldCache.h"

#include "MacAppState.h"
#include "MacLocalProfile.h"
#include "StreakCount.h"
#include "UserManager.h"

#include "enforcement/MacShieldView.h"
#include "platform/Clock.h"

#include <algorithm>

namespace {
// Past the boundary by a little, so the new day has surely begun when it fires.
constexpr qint64 kBoundarySlackMsecs = 20;
// The clock may be set by hand; a slow check catches what the day timer missed.
constexpr int kSafetyIntervalMsecs = 60'000;
} // namespace

StreakShieldCache& StreakShieldCache::shared()
{
    static StreakShieldCache* instance = new StreakShieldCache;
    return *instance;
}

StreakShieldCache::StreakShieldCache()
{
    m_dayTimer.setSingleShot(true);
    connect(&m_dayTimer, &QTimer::timeout, this, &StreakShieldCache::refresh);
    m_safetyTimer.setInterval(kSafetyIntervalMsecs);
    connect(&m_safetyTimer, &QTimer::timeout, this, &StreakShieldCache::refresh);
}

void StreakShieldCache::start(MacAppState* appState)
{
    // Drops the connections of an earlier start, which would otherwise call refresh twice per
    // signal. m_running must be set before writeAll, because refresh arms the day timer only while
    // it is set.
    stop();
    m_appState = appState;
    m_running = true;
    if (UserManager::isAvailableInThisProcess())
        m_connections << connect(
            &UserManager::shared(), &UserManager::currentUserChanged, this, &StreakShieldCache::refresh);
    m_connections << connect(
        &MacLocalProfile::shared(), &MacLocalProfile::localReasonChanged, this, &StreakShieldCache::refresh);
    m_connections << connect(
        &MacLocalProfile::shared(), &MacLocalProfile::hasPendingSyncChanged, this, &StreakShieldCache::refresh);
    if (appState)
        m_connections << connect(appState, &MacAppState::currentUserChanged, this, &StreakShieldCache::refresh);
    m_safetyTimer.start();
    writeAll();
}

void StreakShieldCache::stop()
{
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dayTimer.stop();
    m_safetyTimer.stop();
    m_running = false;
    m_lastDays.reset();
    m_lastNote.reset();
}

void StreakShieldCache::writeAll()
{
    m_lastDays.reset();
    m_lastNote.reset();
    refresh();
}

void StreakShieldCache::refresh()
{
    const auto user = streakcount::currentUser(m_appState);
    const int days = streakcount::streakDays(user, platform::Clock::now());
    const QString note = MacLocalProfile::shared().effectiveReason(user).value_or(QString()).trimmed();
    std::optional<int> newDays;
    std::optional<QString> newNote;
    // An empty m_lastDays or m_lastNote differs from any value, so after the reset in writeAll
    // both are written.
    if (m_lastDays != days)
        newDays = days;
    if (m_lastNote != note)
        newNote = note;
    if (newDays || newNote)
        enforcement::MacShieldView::cacheShieldInfo(newDays, newNote);
    m_lastDays = days;
    m_lastNote = note;
    if (m_running)
        armDayTimer();
}

void StreakShieldCache::armDayTimer()
{
    const auto user = streakcount::currentUser(m_appState);
    if (!user || !user->streakStartDate.isValid()) {
        m_dayTimer.stop();
        return;
    }
    const QDateTime now = platform::Clock::now();
    const qint64 elapsed = user->streakStartDate.secsTo(now);
    // A start in the future reaches day 1 a whole day after it begins.
    const qint64 nextBoundary = elapsed < 0 ? 86400 : (elapsed / 86400 + 1) * 86400;
    // With 200,000 s elapsed, the next boundary is (2 + 1) * 86,400 = 259,200 s, so the wait is
    // about 59,200 s.
    const qint64 wait = now.msecsTo(user->streakStartDate.addSecs(nextBoundary)) + kBoundarySlackMsecs;
    // A start in the future can put the boundary more than a day away; the cap then makes the
    // timer fire early, and refresh arms it again.
    m_dayTimer.start(int(std::clamp<qint64>(wait, 0, 86'400'000)));
}
