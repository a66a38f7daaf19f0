/*
 * Formats the whole seconds left as a countdown; an invalid time on either side counts as none
 * left.
 */
#include "CountdownText.h"

QString countdownText(const QDateTime& end, const QDateTime& now)
{
    qint64 d = 0;
    if (end.isValid() && now.isValid())
        d = now.msecsTo(end) / 1000; // truncates toward zero
    const qint64 s = d < 0 ? 0 : d;
    const qint64 minutes = (s % 3600) / 60;
    const qint64 seconds = s % 60;
    // 3599 seconds give "59:59", 3600 give "1:00:00" and 90000 give "25:00:00".
    if (d < 3600)
        return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600), static_cast<long long>(minutes),
        static_cast<long long>(seconds));
}
