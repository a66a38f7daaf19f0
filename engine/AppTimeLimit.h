/*
 * Holds one application's daily minutes as a plain value compared field by field, with JSON
 * conversion for a whole list at once.
 */
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// A daily foreground allowance for one application.
struct AppTimeLimit {
    QString bundleID;
    QString appName;
    qint64 minutesPerDay = 0;

    bool operator==(const AppTimeLimit&) const = default;

    static std::optional<QList<AppTimeLimit>> listFromJson(const QByteArray& data);
    static QByteArray listToJson(const QList<AppTimeLimit>& limits);
};
