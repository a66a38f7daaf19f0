#pragma once

#include <QDateTime>

namespace platform {

// Every read of "now" goes through here so tests can freeze and move time.
class Clock {
public:
    static QDateTime now();
    static void setNow(const QDateTime& now);
    static void advance(qint64 msecs);
    static void useSystemTime();
    static bool isFrozen();

    // Milliseconds from now until `date`, clamped to what a QTimer accepts,
    // so a far-future date stored by mistake cannot overflow a timer.
    static int msecsUntil(const QDateTime& date);
};

} // namespace platform
