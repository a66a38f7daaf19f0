#include "DurationText.h"

#include <QLocale>

QString durationText(qint64 minutes)
{
    if (minutes <= 59)
        return QString::number(minutes) + QLatin1Char('m');
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QLatin1Char('h');
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + QLatin1Char('m');
}

QString remainingTimeText(const QDateTime& end, const QDateTime& now)
{
    const qint64 msecs = now.msecsTo(end);
    // Rounded up so "1m left" shows until the very end, and never less.
    qint64 minutes = msecs > 0 ? msecs / 60000 + (msecs % 60000 != 0 ? 1 : 0) : 1;
    if (minutes < 1)
        minutes = 1;
    return durationText(minutes) + QStringLiteral(" left");
}

namespace {

// Month and day in the user's own order ("Mar 5" or "5 Mar"), taken from the
// locale's short date format since Qt has no date templates.
QString monthDayFormat(const QLocale& locale)
{
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype day = shortFormat.indexOf(QLatin1Char('d'));
    const qsizetype month = shortFormat.indexOf(QLatin1Char('M'));
    if (day >= 0 && month >= 0 && day < month)
        return QStringLiteral("d MMM");
    return QStringLiteral("MMM d");
}

} // namespace

QString blockTimeText(const QDateTime& date, const QDateTime& reference)
{
    const QDateTime local = date.toLocalTime();
    // The clock time reads the same in every locale, as the messages are English.
    const QString time
        = QLocale(QLocale::English, QLocale::UnitedStates).toString(local.time(), QStringLiteral("h:mm AP"));
    if (local.date() == reference.toLocalTime().date())
        return time;
    const QLocale locale;
    return locale.toString(local.date(), monthDayFormat(locale)) + QStringLiteral(", ") + time;
}
