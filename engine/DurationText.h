#pragma once

#include <QDateTime>
#include <QString>

// Short time texts shown next to running blocks and inside "until" sentences.

// "45m", "1h", "1h 1m"; hours are never turned into days.
QString durationText(qint64 minutes);

// The minutes to `end`, rounded up and never below one, as "… left".
QString remainingTimeText(const QDateTime& end, const QDateTime& now);

// "9:05 PM" on the reference's day, else "Mar 5, 9:05 PM" (month and day in
// the user's locale), both in the local time zone.
QString blockTimeText(const QDateTime& date, const QDateTime& reference);
