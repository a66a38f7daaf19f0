#pragma once

#include "BlocklistApp.h"
#include "BlocklistFolder.h"
#include "WebsiteCategory.h"

#include <QByteArray>
#include <QSet>

// The user's standing blocklist, stored whole as JSON under "mac.blocklist.v1".
struct Blocklist {
    QSet<QString> blockedAppBundleIDs;
    QList<BlocklistApp> blockedAppsCache;
    QSet<WebsiteCategory> blockedCategories;
    QSet<QString> customDomains;
    QList<BlocklistFolder> customFolders;

    bool operator==(const Blocklist&) const = default;

    // Every website the blocklist names, categories expanded, sorted, no repeats.
    QStringList allDomains() const;

    QJsonObject toJson() const;
    static std::optional<Blocklist> fromJson(const QJsonValue& value);
    QByteArray encode() const;
    static std::optional<Blocklist> decode(const QByteArray& data);
};
