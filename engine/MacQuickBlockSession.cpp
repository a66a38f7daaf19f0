/*
 * Converts quick block sessions to JSON and back, and compares them. Writing runs from encodeList
 * through listToJson to toJson and ends in compact bytes; reading runs the other way through
 * decodeList, listFromJson and fromJson. Each reading step returns nullopt as soon as its input
 * fails, so a caller gets either the complete list or nothing.
 */
#include "MacQuickBlockSession.h"

#include "BlocklistFolder.h"

#include "platform/JsonDate.h"

// The sets compare without regard to order, but appsCache is a list: the same apps in another
// order make two sessions unequal.
bool MacQuickBlockSession::operator==(const MacQuickBlockSession& other) const
{
    return id == other.id && endDate == other.endDate && appBundleIDs == other.appBundleIDs
        && appsCache == other.appsCache && customDomains == other.customDomains;
}

QJsonObject MacQuickBlockSession::toJson() const
{
    return QJsonObject {
        { "id", uuidText(id) },
        { "endDate", platform::JsonDate::toJson(endDate) },
        { "appBundleIDs", jsoncodec::stringsToJson(appBundleIDs) },
        { "appsCache", BlocklistApp::listToJson(appsCache) },
        { "customDomains", jsoncodec::stringsToJson(customDomains) },
    };
}

std::optional<MacQuickBlockSession> MacQuickBlockSession::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = uuidFromText(o.value("id"));
    const auto end = platform::JsonDate::fromJson(o.value("endDate"));
    const auto ids = jsoncodec::stringSetFromJson(o.value("appBundleIDs"));
    const auto apps = BlocklistApp::listFromJson(o.value("appsCache"));
    const auto domains = jsoncodec::stringSetFromJson(o.value("customDomains"));
    // This only tests that each key could be read; whether the end has already passed is left to
    // isActive.
    if (!id || !end || !ids || !apps || !domains)
        return std::nullopt;
    return MacQuickBlockSession { *id, *end, *ids, *apps, *domains };
}

QJsonArray MacQuickBlockSession::listToJson(const QList<MacQuickBlockSession>& sessions)
{
    QJsonArray a;
    for (const auto& s : sessions)
        a.append(s.toJson());
    return a;
}

std::optional<QList<MacQuickBlockSession>> MacQuickBlockSession::listFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<MacQuickBlockSession> sessions;
    for (const QJsonValue& v : value.toArray()) {
        auto s = fromJson(v);
        if (!s)
            return std::nullopt;
        sessions.append(*s);
    }
    // An empty array gives an empty list rather than nullopt, which keeps "no sessions" apart from
    // "unreadable".
    return sessions;
}

QByteArray MacQuickBlockSession::encodeList(const QList<MacQuickBlockSession>& sessions)
{
    return jsoncodec::compact(listToJson(sessions));
}

std::optional<QList<MacQuickBlockSession>> MacQuickBlockSession::decodeList(const QByteArray& data)
{
    const auto parsed = jsoncodec::parse(data);
    if (!parsed)
        return std::nullopt;
    return listFromJson(*parsed);
}
