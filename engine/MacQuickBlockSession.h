#pragma once

#include "BlocklistApp.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// One running quick block: it blocks from its creation until `endDate`.
struct MacQuickBlockSession {
    QUuid id;
    QDateTime endDate;
    QSet<QString> appBundleIDs;
    QList<BlocklistApp> appsCache;
    QSet<QString> customDomains;

    bool operator==(const MacQuickBlockSession& other) const;

    // Something to block: at least one app or one domain.
    bool hasContent() const { return !appBundleIDs.isEmpty() || !customDomains.isEmpty(); }
    bool isActive(const QDateTime& at) const { return endDate > at && hasContent(); }

    QJsonObject toJson() const;
    // Every one of the five keys is required; a key of the wrong type makes
    // the object unreadable. Unknown keys are ignored.
    static std::optional<MacQuickBlockSession> fromJson(const QJsonValue& value);

    static QJsonArray listToJson(const QList<MacQuickBlockSession>& sessions);
    // One unreadable session makes the whole list unreadable.
    static std::optional<QList<MacQuickBlockSession>> listFromJson(const QJsonValue& value);
    static QByteArray encodeList(const QList<MacQuickBlockSession>& sessions);
    static std::optional<QList<MacQuickBlockSession>> decodeList(const QByteArray& data);
};
