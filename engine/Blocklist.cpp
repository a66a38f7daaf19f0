/*
 * Expands the blocklist into a sorted list of websites and converts it to JSON and back. encode()
 * and decode() add the byte form around toJson() and fromJson(), while apps and folders convert
 * through their own types. Reading is all or nothing: one malformed part makes the whole result
 * absent.
 */
#include "Blocklist.h"

#include <algorithm>

QStringList Blocklist::allDomains() const
{
    // A set drops a website named both by the user and by a category, or by two categories; the
    // insertions leave customDomains itself unchanged.
    QSet<QString> set = customDomains;
    for (WebsiteCategory c : blockedCategories)
        for (const QString& d : websitecategory::domains(c))
            set.insert(d);
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

QJsonObject Blocklist::toJson() const
{
    QJsonArray categories;
    // Walking allCases() instead of the set gives a steady order, since a QSet has none, so the
    // same choice of categories is written the same way.
    for (WebsiteCategory c : websitecategory::allCases())
        if (blockedCategories.contains(c))
            categories.append(websitecategory::rawValue(c));
    QJsonArray folders;
    for (const auto& f : customFolders)
        folders.append(f.toJson());
    return QJsonObject {
        { "blockedAppBundleIDs", jsoncodec::stringsToJson(blockedAppBundleIDs) },
        { "blockedAppsCache", BlocklistApp::listToJson(blockedAppsCache) },
        { "blockedCategories", categories },
        { "customDomains", jsoncodec::stringsToJson(customDomains) },
        { "customFolders", folders },
    };
}

std::optional<Blocklist> Blocklist::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Blocklist b;
    const auto ids = jsoncodec::stringSetFromJson(o.value("blockedAppBundleIDs"));
    const auto cache = BlocklistApp::listFromJson(o.value("blockedAppsCache"));
    const auto domains = jsoncodec::stringSetFromJson(o.value("customDomains"));
    const QJsonValue cats = o.value("blockedCategories");
    const QJsonValue folders = o.value("customFolders");
    // A missing key fails here like a wrong type, so all five keys must be present, even when
    // their arrays are empty.
    if (!ids || !cache || !domains || !cats.isArray() || !folders.isArray())
        return std::nullopt;
    b.blockedAppBundleIDs = *ids;
    b.blockedAppsCache = *cache;
    b.customDomains = *domains;
    for (const QJsonValue& v : cats.toArray()) {
        const auto c = v.isString() ? websitecategory::fromRawValue(v.toString()) : std::nullopt;
        // An unknown category rejects the whole blocklist; it is not skipped, which would quietly
        // shorten it.
        if (!c)
            return std::nullopt;
        b.blockedCategories.insert(*c);
    }
    for (const QJsonValue& v : folders.toArray()) {
        const auto f = BlocklistFolder::fromJson(v);
        if (!f)
            return std::nullopt;
        b.customFolders.append(*f);
    }
    return b;
}

QByteArray Blocklist::encode() const { return jsoncodec::compact(toJson()); }

std::optional<Blocklist> Blocklist::decode(const QByteArray& data)
{
    const auto v = jsoncodec::parse(data);
    return v ? fromJson(*v) : std::nullopt;
}
