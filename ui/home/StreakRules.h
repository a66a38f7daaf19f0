#pragma once

#include "account/User.h"

#include <QDateTime>
#include <QString>

#include <optional>

class MacAppState;

// How the home and progress screens count the streak and word it; both
// screens and the shield's cache use the same rules.
namespace streakrules {

// The account manager's user wins; the application state's is the fallback.
std::optional<User> currentUser(const MacAppState* appState);
// Whole blocks of 86,400 s since the streak began (never negative), plus a
// house floor of at least 1; 0 without a user.
int streakDays(const std::optional<User>& user, const QDateTime& now);
// Days left until the next house (thresholds 7, 30, 60, 90); 0 from 90 on.
int daysToNextHouse(int days);
// "23 days to your next house", "1 day …", or "every house is yours".
QString nextHouseText(int days);
// The note between typographic quotes; empty when it is blank.
QString quoteText(const std::optional<QString>& reason);

} // namespace streakrules
