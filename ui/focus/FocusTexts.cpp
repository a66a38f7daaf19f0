#include "FocusTexts.h"

#include <QLocale>

QString shortDurationText(int minutes)
{
    if (minutes == 90)
        return QStringLiteral("1.5h");
    if (minutes > 0 && minutes % 60 == 0)
        return QString::number(minutes / 60) + QLatin1Char('h');
    return QString::number(minutes) + QLatin1Char('m');
}

std::optional<QString> fromTomorrowText(bool turnsOff, std::optional<int> minutes)
{
    if (turnsOff)
        return QStringLiteral("off from tomorrow");
    if (minutes && *minutes > 0)
        return shortDurationText(*minutes) + QStringLiteral(" from tomorrow");
    return std::nullopt;
}

QString clockText(const QDateTime& date, const QDateTime& reference, const QTimeZone& zone)
{
    const QDateTime at = date.toTimeZone(zone);
    // The clock reads in English in every locale, like the sentences around it.
    const QString time
        = QLocale(QLocale::English, QLocale::UnitedStates).toString(at.time(), QStringLiteral("h:mm AP")).toLower();
    if (at.date() == reference.toTimeZone(zone).date())
        return time;
    // Qt has no date templates: the locale's short date tells whether it
    // writes the day or the month first.
    const QLocale locale;
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype day = shortFormat.indexOf(QLatin1Char('d'));
    const qsizetype month = shortFormat.indexOf(QLatin1Char('M'));
    const QString format = day >= 0 && month >= 0 && day < month ? QStringLiteral("d MMM") : QStringLiteral("MMM d");
    return locale.toString(at.date(), format).toLower() + QStringLiteral(", ") + time;
}

QString hourLabel(int hour)
{
    const int h = ((hour % 24) + 24) % 24;
    const int twelve = h % 12 == 0 ? 12 : h % 12;
    return QString::number(twelve) + (h < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}
