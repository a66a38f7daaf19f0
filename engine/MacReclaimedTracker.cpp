/*
 * Adds up the seconds that sessions have run today and keeps a per-day history in the user
 * defaults. startSession only marks a start time; the period since then reaches m_secondsToday
 * when endSession, another startSession or a change of day closes it. Both session calls run
 * rollOverIfNewDay first, so that the stored date is today's before anything is counted.
 */
#include "MacReclaimedTracker.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

#include <cmath>

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// The first moment of the local day, which is later than 00:00 where a clock change skips
// midnight.
QDateTime dayStart(const QDateTime& date) { return date.toLocalTime().date().startOfDay(); }

} // namespace

MacReclaimedTracker& MacReclaimedTracker::shared()
{
    static MacReclaimedTracker* instance = new MacReclaimedTracker();
    return *instance;
}

MacReclaimedTracker::MacReclaimedTracker()
{
    load();
    // A period still running when the process quits would otherwise be lost.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { endSession(); });
}

QString MacReclaimedTracker::reclaimedDayKey(const QDateTime& date)
{
    // The key is the local start of day in epoch seconds, so the same calendar date gets a
    // different key in another time zone.
    return QString::number(dayStart(date).toSecsSinceEpoch());
}

void MacReclaimedTracker::setSecondsToday(double seconds)
{
    if (seconds == m_secondsToday)
        return;
    m_secondsToday = seconds;
    emit secondsTodayChanged();
}

void MacReclaimedTracker::storeSeconds()
{
    // A clock set back during a session must not leave a negative day.
    defaults().setDouble(kSecondsKey, std::max(0.0, m_secondsToday));
}

void MacReclaimedTracker::load()
{
    const QDateTime now = platform::Clock::now();
    const auto stored = defaults().dateForKey(kDateKey);
    if (stored && dayStart(*stored) == dayStart(now)) {
        setSecondsToday(std::max(0.0, defaults().numberValue(kSecondsKey).value_or(0.0)));
        return;
    }
    // The last day this user was protected is closed into the history
    // rather than dropped.
    if (stored) {
        if (const auto seconds = defaults().numberValue(kSecondsKey); seconds && *seconds > 0)
            recordDay(*stored, *seconds);
    }
    setSecondsToday(0);
    defaults().setDate(kDateKey, dayStart(now));
    defaults().setDouble(kSecondsKey, 0);
}

void MacReclaimedTracker::addRunningPeriod(const QDateTime& now)
{
    if (m_sessionStart)
        setSecondsToday(std::max(0.0, m_secondsToday + double(m_sessionStart->msecsTo(now)) / 1000.0));
}

void MacReclaimedTracker::rollOverIfNewDay()
{
    const QDateTime now = platform::Clock::now();
    const auto stored = defaults().dateForKey(kDateKey);
    if (stored && dayStart(*stored) == dayStart(now))
        return;
    // A running period is split at the moment of this call, not at midnight: begun at 23:00 and
    // rolled over at 00:30, it gives 5400 seconds to the stored day and goes on from 00:30.
    if (m_sessionStart) {
        addRunningPeriod(now);
        m_sessionStart = now;
    }
    if (stored)
        recordDay(dayStart(*stored), m_secondsToday);
    setSecondsToday(0);
    defaults().setDate(kDateKey, dayStart(now));
    defaults().setDouble(kSecondsKey, 0);
}

void MacReclaimedTracker::startSession()
{
    rollOverIfNewDay();
    const QDateTime now = platform::Clock::now();
    if (m_sessionStart) {
        addRunningPeriod(now);
        storeSeconds();
    }
    m_sessionStart = now;
}

void MacReclaimedTracker::endSession()
{
    // After a roll-over the period restarts at the current time, so the new day gets only what has
    // passed since. A second call finds no start time and adds nothing.
    rollOverIfNewDay();
    if (!m_sessionStart)
        return;
    addRunningPeriod(platform::Clock::now());
    m_sessionStart.reset();
    storeSeconds();
}

QHash<QString, double> MacReclaimedTracker::readHistory() const
{
    return defaults().doubleMapForKey(kHistoryKey).value_or(QHash<QString, double> {});
}

void MacReclaimedTracker::recordDay(const QDateTime& day, double seconds)
{
    QHash<QString, double> h = readHistory();
    // insert replaces a value already held for that day, so callers pass the day's total and not
    // an increment.
    h.insert(reclaimedDayKey(day), std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0);
    const QDateTime now = platform::Clock::now();
    QDateTime cutoff = now.addDays(-21);
    if (!cutoff.isValid())
        cutoff = now;
    // The day just inserted is pruned by the same rule. The cutoff keeps the time of day: at 15:00
    // on the 22nd it is 15:00 on the 1st, so the 1st, keyed at its start, goes and the 2nd stays.
    // Keys that are not numbers go too.
    for (auto it = h.begin(); it != h.end();) {
        bool ok = false;
        const qint64 secs = it.key().toLongLong(&ok);
        if (!ok || QDateTime::fromSecsSinceEpoch(secs) < cutoff)
            it = h.erase(it);
        else
            ++it;
    }
    defaults().setDoubleMap(kHistoryKey, h);
}
