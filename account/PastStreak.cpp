/*
 * Converts an ended streak to and from a record map, with RecordFields handling the date form.
 * Both directions must use the same form.
 */
#include "PastStreak.h"

QVariantMap PastStreak::toMap(RecordFields::Form form) const
{
    QVariantMap map {
        { "id", id },
        { "startDate", RecordFields::dateValue(startDate, form) },
        { "endDate", RecordFields::dateValue(endDate, form) },
        { "days", days },
    };
    if (totalMinutes)
        map.insert("totalMinutes", *totalMinutes);
    // A present but empty list is still written; only an absent one is left out.
    if (triggers)
        map.insert("triggers", *triggers);
    return map;
}

std::optional<PastStreak> PastStreak::fromMap(const QVariantMap& map, RecordFields::Form form)
{
    const RecordFields fields(map, form);
    PastStreak streak;
    // The member's type decides the rule: a plain member must be present, an optional one may be
    // missing, but a value of the wrong type in either rejects the whole streak.
    if (!fields.read("id", streak.id) || !fields.read("startDate", streak.startDate)
        || !fields.read("endDate", streak.endDate) || !fields.read("days", streak.days)
        || !fields.read("totalMinutes", streak.totalMinutes) || !fields.read("triggers", streak.triggers))
        return std::nullopt;
    return streak;
}
