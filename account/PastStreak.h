#pragma once

#include "account/RecordFields.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The record of an ended streak, kept in the user record's "pastStreaks".
struct PastStreak {
    QString id; // upper-case UUID text
    QDateTime startDate;
    QDateTime endDate;
    qint64 days = 0;
    std::optional<qint64> totalMinutes;
    std::optional<QStringList> triggers;

    bool operator==(const PastStreak&) const = default;

    // A map with the record's keys, dates in the given form; absent fields
    // are left out. Used for the array union of a streak reset.
    QVariantMap toMap(RecordFields::Form form = RecordFields::Form::Document) const;
    static std::optional<PastStreak> fromMap(const QVariantMap& map, RecordFields::Form form);
};
