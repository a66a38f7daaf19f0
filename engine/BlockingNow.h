#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

// What blocks at a moment and until when, as every screen words it: the apps
// and websites blocked then, and the latest end of the reasons running then
// (quick blocks, running schedules, the cooldown, a reached daily limit; the
// distant future for blocking until turned off). A block that has not begun
// yet adds neither apps nor time, so a cooldown before an evening schedule
// reads as the cooldown, not as the night.
struct BlockingNow {
    QSet<QString> appIDs;
    QSet<QString> domains;
    // Absent while nothing runs.
    std::optional<QDateTime> end;

    bool isBlocking() const { return end || !appIDs.isEmpty() || !domains.isEmpty(); }
    bool untilOff() const;

    // The shared engine's answer for `moment`.
    static BlockingNow at(const QDateTime& moment);
};
