/*
 * Decides from the local date, an optional override and the stored switch whether house pictures
 * get their snowy variant.
 */
#include "WinterSeason.h"

#include "platform/UserDefaults.h"

bool isHolidaySeason(const QDate& d)
{
    // The season wraps over the year's end, hence three tests: 24 November and 16 January are out,
    // 25 November and 15 January are in.
    return d.month() == 12 || (d.month() == 11 && d.day() >= 25) || (d.month() == 1 && d.day() <= 15);
}

bool isWinterThemeActive(std::optional<bool> override, const QDateTime& date)
{
    if (!isHolidaySeason(date.toLocalTime().date()))
        return false;
    if (override)
        return *override;
    return platform::UserDefaults::standard().boolValue(kWinterThemeKey).value_or(true);
}

QString seasonalHouseImageName(const QString& name, std::optional<bool> override, const QDateTime& date)
{
    static const QStringList houses { QStringLiteral("house_0"), QStringLiteral("house_7"), QStringLiteral("house_30"),
        QStringLiteral("house_60"), QStringLiteral("house_90") };
    // The name is tested first, so other pictures cost no settings read.
    if (!houses.contains(name) || !isWinterThemeActive(override, date))
        return name;
    return name + QStringLiteral("_snow");
}
