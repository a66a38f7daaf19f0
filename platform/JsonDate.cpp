/*
 * Converts between QDateTime and stored seconds by shifting Unix time by kReferenceOffset,
 * clamping only when reading.
 */
#include "JsonDate.h"

#include "UserDefaults.h"

namespace platform {

double JsonDate::toReferenceSeconds(const QDateTime& date)
{
    // Dividing as double keeps the milliseconds: Unix time 978307201.5 becomes 1.5.
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(kReferenceOffset);
}

QDateTime JsonDate::fromReferenceSeconds(double seconds)
{
    return UserDefaults::clampedDate(seconds + double(kReferenceOffset));
}

std::optional<QDateTime> JsonDate::fromJson(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return fromReferenceSeconds(value.toDouble());
}

} // namespace platform
