#pragma once

#include "BlocklistApp.h"

#include <QUuid>

// A named group of applications made by the user.
struct BlocklistFolder {
    QUuid id;
    QString name;
    QList<BlocklistApp> apps;

    bool operator==(const BlocklistFolder&) const = default;

    QJsonObject toJson() const;
    static std::optional<BlocklistFolder> fromJson(const QJsonValue& value);
};

size_t qHash(const BlocklistFolder& folder, size_t seed = 0) noexcept;

// The standard 36-character UUID text; anything else is no UUID.
std::optional<QUuid> uuidFromText(const QJsonValue& value);
QString uuidText(const QUuid& id);
