/*
 * Finds the user whose streak counts and works out the number of days to show for it.
 */
#include "StreakCount.h"

#include "MacAppState.h"
#include "UserManager.h"

#include <algorithm>

namespace streakcount {

std::optional<User> currentUser(const MacAppState* appState)
{
    // UserManager::shared() ends the process with qFatal where the manager is not available, so
    // this test must come first.
    if (UserManager::isAvailableInThisProcess()) {
        if (const auto& user = UserManager::shared().currentUser())
            return user;
    }
    if (appState)
        return appState->currentUser();
    return std::nullopt;
}

int streakDays(const std::optional<User>& user, const QDateTime& now)
{
    if (!user)
        return 0;
    qint64 days = 0;
    if (user->streakStartDate.isValid() && now.isValid()) {
        // Truncated toward zero, so a start in the future counts as 0.
        days = std::max<qint64>(0, user->streakStartDate.secsTo(now) / 86400);
    }
    // With 216,000 s elapsed and a floor of 7, the result is 2 + 7 = 9.
    if (user->houseFloorDay && *user->houseFloorDay >= 1)
        days += *user->houseFloorDay;
    return int(std::clamp<qint64>(days, 0, 1'000'000'000));
}

} // namespace streakcount
