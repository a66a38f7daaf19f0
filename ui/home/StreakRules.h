#pragma once

#include "account/StreakCount.h"
#include "account/User.h"

#include <QDateTime>
#include <QString>

#include <optional>

// How the home and progress screens word the streak; the count itself is the
// one the shield's cache stores.
namespace streakrules {

using streakcount::currentUser;
using streakcount::streakDays;

// Days left until the next house (thresholds 7, 30, 60, 90); 0 from 90 on.
int daysToNextHouse(int days);
// "23 days to your next house", "1 day …", or "every house is yours".
QString nextHouseText(int days);
// The note between typographic quotes; empty when it is blank.
QString quoteText(const std::optional<QString>& reason);

} // namespace streakrules
