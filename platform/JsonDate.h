#pragma once

#include <QDateTime>
#include <QJsonValue>

#include <optional>

namespace platform {

// Dates inside stored JSON are seconds since 2001-01-01 00:00:00 UTC.
class JsonDate {
public:
    static constexpr qint64 kReferenceOffset = 978307200; // Unix seconds of 2001-01-01

    static double toReferenceSeconds(const QDateTime& date);
    static QJsonValue toJson(const QDateTime& date) { return QJsonValue(toReferenceSeconds(date)); }
    // A number, clamped into the range timers and formatters survive;
    // anything else is no date.
    static std::optional<QDateTime> fromJson(const QJsonValue& value);
    static QDateTime fromReferenceSeconds(double seconds);
};

} // namespace platform
