#pragma once

#include <QDateTime>

namespace platform {

// Every read of "now" goes through here so tests can freeze and move time.
class Clock {
public:
    static QDateTime now();
    // The same instant as milliseconds since 1970 UTC, without the time
    // zone look-up a local date and time costs (a file's status each time):
    // for what asks many times a second.
    static qint64 msecsSinceEpoch();
    static void setNow(const QDateTime& now);
    static void advance(qint64 msecs);
    static void useSystemTime();
    static bool isFrozen();

    // Milliseconds from now until `date`, clamped to what a QTimer accepts,
    // so a far-future date stored by mistake cannot overflow a timer.
    static int msecsUntil(const QDateTime& date);
};

} // namespace platform
