#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// The single schedule of the earliest stored form; read once to migrate it.
struct LegacyV1Schedule {
    QString name;
    int startHour = 0;
    int endHour = 0;
    QSet<int> days;

    static std::optional<LegacyV1Schedule> decode(const QByteArray& data);
};
