/*
 * Builds a month grid from the user's streaks and a moment handed in from outside. The shown month
 * is kept as an offset from the current one, and the title and cells are derived from it on each
 * read. A change of user, moment or offset emits the one changed() signal. Days are compared as
 * local calendar dates, not as instants.
 */
#include "ProgressCalendarModel.h"

#include "platform/Clock.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVariantMap>

namespace {
// Calendar days in the local time zone, as the user reads them.
QDate localDay(const QDateTime& instant) { return instant.toLocalTime().date(); }
} // namespace

ProgressCalendarModel::ProgressCalendarModel(QObject* parent)
    : QObject(parent)
    , m_now(platform::Clock::now())
{
}

void ProgressCalendarModel::setUser(const std::optional<User>& user)
{
    // The owner hands in the user on each refresh, so the comparison avoids rebuilding the grid
    // when nothing changed.
    if (m_user == user)
        return;
    m_user = user;
    emit changed();
}

void ProgressCalendarModel::setNow(const QDateTime& now)
{
    if (m_now == now)
        return;
    m_now = now;
    emit changed();
}

QDate ProgressCalendarModel::displayedMonth() const
{
    const QDate today = localDay(m_now);
    // Starting from the 1st keeps addMonths() from shortening the day, as it would from 31 March
    // to February. In January an offset of -1 gives December of the year before.
    return QDate(today.year(), today.month(), 1).addMonths(m_monthOffset);
}

QString ProgressCalendarModel::monthTitle() const
{
    const QDate month = displayedMonth();
    return QLocale().standaloneMonthName(month.month(), QLocale::LongFormat) + QLatin1Char(' ')
        + QString::number(month.year());
}

// Wednesday (3) becomes 4 counted from Sunday, and (4 + 5) % 7 leaves 2 blanks. Sunday (7) becomes
// 1 and leaves 6.
int ProgressCalendarModel::leadingBlanks(int dayOfWeek)
{
    // As weekday numbers that start on Sunday (1) the rule reads
    // (weekday + 5) mod 7.
    const int sundayFirst = dayOfWeek % 7 + 1;
    return (sundayFirst + 5) % 7;
}

QList<std::optional<QDate>> ProgressCalendarModel::dayCells() const
{
    QList<std::optional<QDate>> cells;
    const QDate first = displayedMonth();
    // An invalid moment gives an invalid month, and then the grid is empty.
    if (!first.isValid())
        return cells;
    for (int i = leadingBlanks(first.dayOfWeek()); i > 0; --i)
        cells << std::nullopt;
    for (int d = 0; d < first.daysInMonth(); ++d)
        cells << first.addDays(d);
    return cells;
}

ProgressCalendarModel::Mark ProgressCalendarModel::dayMark(
    const std::optional<User>& user, const QDate& day, const QDate& today)
{
    if (!user)
        return Mark::None;
    const QList<PastStreak> past = user->pastStreaks.value_or(QList<PastStreak>());
    // End days are tested first, so a day that ends one streak and starts the next is missed. With
    // a past streak from 1 to 5 March and a new one from the 5th, the 4th is clean, the 5th missed
    // and the 6th clean.
    for (const PastStreak& s : past)
        if (localDay(s.endDate) == day)
            return Mark::Missed;
    // Without a valid start date there is no running streak to mark.
    if (user->streakStartDate.isValid() && localDay(user->streakStartDate) <= day && day <= today)
        return Mark::Clean;
    for (const PastStreak& s : past)
        if (localDay(s.startDate) <= day && day < localDay(s.endDate))
            return Mark::Clean;
    return Mark::None;
}

QString ProgressCalendarModel::accessibilityLabel(const QDate& day, Mark mark)
{
    // The locale's long date with the weekday dropped and the month
    // abbreviated: "Mar 4, 2026".
    QString format = QLocale().dateFormat(QLocale::LongFormat);
    // Takes out the weekday with the comma or full stop and spaces after it: "dddd, MMMM d, yyyy"
    // becomes "MMMM d, yyyy".
    format.replace(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")), QString());
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    QString label = QLocale().toString(day, format.trimmed());
    if (mark == Mark::Clean)
        label += QStringLiteral(", clean");
    else if (mark == Mark::Missed)
        label += QStringLiteral(", missed");
    return label;
}

QVariantList ProgressCalendarModel::cells() const
{
    const QDate today = localDay(m_now);
    QVariantList list;
    for (const auto& cell : dayCells()) {
        if (!cell) {
            list << QVariantMap { { QStringLiteral("empty"), true } };
            continue;
        }
        // Future days stay in the grid but get no mark, whatever the streak dates say.
        const bool future = *cell > today;
        const Mark mark = future ? Mark::None : dayMark(m_user, *cell, today);
        list << QVariantMap { { QStringLiteral("empty"), false }, { QStringLiteral("day"), cell->day() },
            { QStringLiteral("future"), future }, { QStringLiteral("mark"), int(mark) },
            { QStringLiteral("accessibleName"), accessibilityLabel(*cell, mark) } };
    }
    return list;
}

void ProgressCalendarModel::showPreviousMonth()
{
    --m_monthOffset;
    emit changed();
}

void ProgressCalendarModel::showNextMonth()
{
    // The offset is never positive, so paging stops at the current month.
    if (m_monthOffset >= 0)
        return;
    ++m_monthOffset;
    emit changed();
}
