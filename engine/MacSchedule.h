#pragma once

#include "BlocklistApp.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

// A repeating block of whole clock hours on chosen weekdays. Every rule below
// reads hours and weekdays in the user's local time zone.
struct MacSchedule {
    QUuid id;
    QString name;
    int startHour = 0;
    int endHour = 0; // exclusive; smaller than startHour for an overnight window
    QSet<int> days; // 0 = Sunday … 6 = Saturday
    std::optional<QDateTime> holdUntil; // keeps the schedule running past its window
    QSet<QString> appBundleIDs;
    QList<BlocklistApp> appsCache; // display records, in the user's order

    bool operator==(const MacSchedule& other) const;
    bool operator!=(const MacSchedule& other) const { return !(*this == other); }

    // The window is open at `at` (holdUntil plays no part).
    bool isActive(const QDateTime& at) const;
    // Same test on already split local components (weekday 0 = Sunday, hour 0–23),
    // for callers that check many schedules against one moment.
    bool isActiveOn(int weekday, int hour) const;
    // Open window, or held by a holdUntil later than `at`.
    bool isRunning(const QDateTime& at) const;
    // When the block this schedule causes at `at` ends.
    QDateTime currentEnd(const QDateTime& after) const;
    // The next moment the window opens after `after`, within nine days.
    std::optional<QDateTime> nextStart(const QDateTime& after) const;
    QSet<int> hours() const;
    QString daysText() const;

    // Keeps only the cache entries whose id is in appBundleIDs, order kept.
    void trimAppsCache();

    // The blocklist's apps, for schedules stored before they had apps of their own.
    static std::pair<QSet<QString>, QList<BlocklistApp>> legacyBlocklistApps();

    QJsonObject toJson() const;
    static std::optional<MacSchedule> fromJson(const QJsonValue& value);
    static QByteArray encodeList(const QList<MacSchedule>& schedules);
    static std::optional<QList<MacSchedule>> decodeList(const QByteArray& data);
};

Q_DECLARE_METATYPE(MacSchedule)

// The clock hours (0–23) a window from `start` to `end` covers.
QSet<int> hoursInRange(int start, int end);
bool hasHoursInRange(int start, int end);

// Whole numbers inside stored schedule JSON; anything else is unreadable.
namespace schedulecodec {
std::optional<int> intFromJson(const QJsonValue& value);
std::optional<QSet<int>> intSetFromJson(const QJsonValue& value);
}

// Weekday of a local date in the schedules' numbering (0 = Sunday).
int scheduleWeekday(const QDate& date);
