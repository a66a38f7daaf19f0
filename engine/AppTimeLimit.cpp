/*
 * Reads and writes the list of daily app limits as a compact JSON array. Reading is all or
 * nothing: one bad entry rejects the whole list, while an empty array gives an empty list rather
 * than no value.
 */
#include "AppTimeLimit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

std::optional<QList<AppTimeLimit>> AppTimeLimit::listFromJson(const QByteArray& data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isArray())
        return std::nullopt;
    QList<AppTimeLimit> out;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        const QJsonValue id = o.value("bundleID"), name = o.value("appName"), minutes = o.value("minutesPerDay");
        if (!v.isObject() || !id.isString() || !name.isString() || !minutes.isDouble())
            return std::nullopt;
        // 30.5 fails the whole-number test. The bound keeps seconds within 64 bits: 1.5e17 times
        // 60 is 9e18, under the limit of about 9.22e18. Zero and negative whole numbers pass.
        const double m = minutes.toDouble();
        // An integer that a minute count times 60 can still hold.
        if (m != std::floor(m) || std::abs(m) > 1.5e17)
            return std::nullopt;
        out.append({ id.toString(), name.toString(), qint64(m) });
    }
    return out;
}

QByteArray AppTimeLimit::listToJson(const QList<AppTimeLimit>& limits)
{
    QJsonArray a;
    for (const auto& l : limits)
        a.append(QJsonObject {
            { "bundleID", l.bundleID }, { "appName", l.appName }, { "minutesPerDay", double(l.minutesPerDay) } });
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}
