/*
 * Turns a streak's day count into the distance to the next house and its wording, and puts the
 * user's note in quotes. The wording takes its number from the distance function, so the two
 * agree.
 */
#include "StreakRules.h"

#include <algorithm>
#include <array>

namespace streakrules {

int daysToNextHouse(int days)
{
    static constexpr std::array<int, 4> kThresholds { 7, 30, 60, 90 };
    if (days >= 90)
        return 0;
    for (const int t : kThresholds) {
        // Strictly greater, so day 7 already counts towards 30 and gives 23. A negative count is
        // taken as 0 and gives 7.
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
