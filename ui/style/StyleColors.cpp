#include "StyleColors.h"

#include "platform/UserDefaults.h"

namespace stylecolors {

QColor colorFromHex(const QString& hex)
{
    qsizetype start = 0, end = hex.size();
    while (start < end && !hex.at(start).isLetterOrNumber())
        ++start;
    while (end > start && !hex.at(end - 1).isLetterOrNumber())
        --end;
    const QString digits = hex.mid(start, end - start);
    bool ok = false;
    const quint64 v = digits.toULongLong(&ok, 16);
    // A text that is not hexadecimal reads as 0, as a scanner that finds no digits would.
    const quint64 value = ok ? v : 0;
    if (digits.size() == 6)
        return QColor::fromRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff), 255);
    if (digits.size() == 8)
        return QColor::fromRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff),
            int((value >> 24) & 0xff));
    return QColor::fromRgb(0, 0, 0, 255);
}

QColor macNavy() { return colorFromHex(QStringLiteral("0F1438")); }
QColor macPeach() { return colorFromHex(QStringLiteral("F2B48C")); }
QColor macCopper() { return colorFromHex(QStringLiteral("C48462")); }
QColor macInk() { return colorFromHex(QStringLiteral("0B0D1F")); }
QColor macAccent() { return colorFromHex(QStringLiteral("F4B48C")); }

QString houseImageName(int days)
{
    if (days < 7)
        return QStringLiteral("house_0");
    if (days < 30)
        return QStringLiteral("house_7");
    if (days < 60)
        return QStringLiteral("house_30");
    if (days < 90)
        return QStringLiteral("house_60");
    return QStringLiteral("house_90");
}

bool isWinterSeason(const QDate& d)
{
    return d.month() == 12 || (d.month() == 11 && d.day() >= 25) || (d.month() == 1 && d.day() <= 15);
}

bool isWinterThemeActive(std::optional<bool> override, const QDateTime& date)
{
    if (!isWinterSeason(date.toLocalTime().date()))
        return false;
    if (override)
        return *override;
    return platform::UserDefaults::standard().boolValue(kWinterThemeKey).value_or(true);
}

QString seasonalHouseImageName(const QString& name, std::optional<bool> override, const QDateTime& date)
{
    static const QStringList houses { QStringLiteral("house_0"), QStringLiteral("house_7"), QStringLiteral("house_30"),
        QStringLiteral("house_60"), QStringLiteral("house_90") };
    if (!houses.contains(name) || !isWinterThemeActive(override, date))
        return name;
    return name + QStringLiteral("_snow");
}

} // namespace stylecolors
