/*
 * Turns stored JSON into a schedule, all or nothing: unless all four fields can be read, the
 * result is empty.
 */
#include "LegacyV1Schedule.h"

#include "BlocklistApp.h"
#include "MacSchedule.h"

#include <QJsonArray>
#include <QJsonObject>

std::optional<LegacyV1Schedule> LegacyV1Schedule::decode(const QByteArray& data)
{
    const auto value = jsoncodec::parse(data);
    if (!value || !value->isObject())
        return std::nullopt;
    const QJsonObject o = value->toObject();
    const QJsonValue name = o.value("name");
    const auto start = schedulecodec::intFromJson(o.value("startHour"));
    const auto end = schedulecodec::intFromJson(o.value("endHour"));
    const auto days = schedulecodec::intSetFromJson(o.value("days"));
    // An empty name is still a string and passes; a missing or non-string one does not.
    if (!name.isString() || !start || !end || !days)
        return std::nullopt;
    return LegacyV1Schedule { name.toString(), *start, *end, *days };
}
