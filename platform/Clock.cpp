/*
 * Serves the system time until setNow or advance freezes it; from then on the stored s_now is the
 * answer, under one mutex, until useSystemTime.
 */
#include "Clock.h"

#include <atomic>
#include <climits>
#include <mutex>

namespace platform {
namespace {
    std::mutex s_mutex;
    bool s_frozen = false;
    QDateTime s_now;
} // namespace

QDateTime Clock::now()
{
    std::lock_guard lock(s_mutex);
    return s_frozen ? s_now : QDateTime::currentDateTime();
}

qint64 Clock::msecsSinceEpoch()
{
    std::lock_guard lock(s_mutex);
    return s_frozen ? s_now.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

void Clock::setNow(const QDateTime& now)
{
    std::lock_guard lock(s_mutex);
    s_frozen = true;
    s_now = now;
}

void Clock::advance(qint64 msecs)
{
    std::lock_guard lock(s_mutex);
    // A running clock is first stopped at the present, so time stands still after the step.
    if (!s_frozen) {
        s_frozen = true;
        s_now = QDateTime::currentDateTime();
    }
    s_now = s_now.addMSecs(msecs);
}

void Clock::useSystemTime()
{
    std::lock_guard lock(s_mutex);
    s_frozen = false;
}

bool Clock::isFrozen()
{
    std::lock_guard lock(s_mutex);
    return s_frozen;
}

int Clock::msecsUntil(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    // 30 days ahead is 2592000000 ms, above INT_MAX (2147483647), so INT_MAX is returned. now()
    // takes the mutex itself; holding it here would deadlock.
    const qint64 delta = now().msecsTo(date);
    if (delta <= 0)
        return 0;
    return delta > INT_MAX ? INT_MAX : int(delta);
}

} // namespace platform
