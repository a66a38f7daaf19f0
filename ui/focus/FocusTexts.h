#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Short texts of the focus screen's rules and schedules.

// 30 → "30m", 60 → "1h", 90 → "1.5h"; no other value gets a fractional hour.
QString shortDurationText(int minutes);

// "off from tomorrow", "1.5h from tomorrow", or none when no change waits.
std::optional<QString> fromTomorrowText(bool turnsOff, std::optional<int> minutes);

// "5:00 pm" on the reference's day in `zone`, else the day first in the
// user's locale order ("dec 16, 5:00 pm" or "16 dec, 5:00 pm").
QString clockText(
    const QDateTime& date, const QDateTime& reference, const QTimeZone& zone = QTimeZone::systemTimeZone());

// An hour of the day as the schedule editor names it: 0 → "12am", 13 → "1pm".
QString hourLabel(int hour);
