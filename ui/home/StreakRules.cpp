#include "StreakRules.h"

#include "account/MacAppState.h"
#include "account/UserManager.h"

#include <algorithm>
#include <array>

namespace streakrules {

std::optional<User> currentUser(const MacAppState* appState)
{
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
    if (user->houseFloorDay && *user->houseFloorDay >= 1)
        days += *user->houseFloorDay;
    return int(std::clamp<qint64>(days, 0, 1'000'000'000));
}

int daysToNextHouse(int days)
{
    static constexpr std::array<int, 4> kThresholds { 7, 30, 60, 90 };
    if (days >= 90)
        return 0;
    for (const int t : kThresholds) {
        if (t > days)
            return t - std::max(days, 0);
    }
    return 0;
}

QString nextHouseText(int days)
{
    if (days >= 90)
        return QStringLiteral("every house is yours");
    const int n = daysToNextHouse(days);
    return QString::number(n) + (n == 1 ? QStringLiteral(" day") : QStringLiteral(" days"))
        + QStringLiteral(" to your next house");
}

QString quoteText(const std::optional<QString>& reason)
{
    const QString text = reason.value_or(QString()).trimmed();
    if (text.isEmpty())
        return {};
    return QChar(0x201C) + text + QChar(0x201D);
}

} // namespace streakrules
