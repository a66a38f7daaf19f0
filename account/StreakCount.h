#pragma once

#include "User.h"

#include <QDateTime>

#include <optional>

class MacAppState;

// How many days clean the streak has, in one place: the home and progress
// screens word it and the shield's cache stores it for the agent.
namespace streakcount {

// The account manager's user wins; the application state's is the fallback.
std::optional<User> currentUser(const MacAppState* appState);
// Whole blocks of 86,400 s since the streak began (never negative), plus a
// house floor of at least 1; 0 without a user.
int streakDays(const std::optional<User>& user, const QDateTime& now);

} // namespace streakcount
