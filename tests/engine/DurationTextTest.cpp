/*
 * Checks three texts about time: a length in minutes, the time remaining until an end, and the
 * moment a block ends. The first two are plain tables of input and output. The last depends on the
 * process's time zone and default locale, so its tests run in a fixture that sets the zone first
 * and puts the default locale back afterwards.
 */
#include "engine/DurationText.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(DurationTextTest, MinutesHoursAndTheBoundariesBetweenThem)
{
    const struct {
        qint64 minutes;
        const char* text;
    } cases[] = {
        { 45, "45m" },
        { 0, "0m" },
        { 59, "59m" },
        { 60, "1h" },
        { 61, "1h 1m" },
        { 90, "1h 30m" },
        { 1440, "24h" },
        { 1505, "25h 5m" },
        { -5, "-5m" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(durationText(c.minutes), QString::fromLatin1(c.text)) << c.minutes;
}

TEST(DurationTextTest, RemainingTimeRoundsUpAndNeverShowsLessThanAMinute)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // Seconds go up to whole minutes before hours are split off: 59 * 60 + 1 seconds is 60 minutes
    // and reads 1h, not 59m. Zero and past ends are held at one minute.
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {
        { 1, "1m left" },
        { 60, "1m left" },
        { 61, "2m left" },
        { 59 * 60 + 1, "1h left" },
        { 5400, "1h 30m left" },
        { 119 * 60 + 1, "2h left" },
        { -3600, "1m left" },
        { 0, "1m left" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(remainingTimeText(now.addSecs(c.seconds), now), QString::fromLatin1(c.text)) << c.seconds;
    // A fraction of a second past a whole minute still counts as the next minute.
    EXPECT_EQ(remainingTimeText(now.addMSecs(60'001), now), QStringLiteral("2m left"));
}

class BlockTimeTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tz = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        // The C library keeps the zone it last read, so it has to be told that TZ changed.
        tzset();
    }
    void TearDown() override
    {
        qputenv("TZ", m_tz);
        tzset();
        // The default locale belongs to the whole process and would otherwise reach later tests.
        QLocale::setDefault(QLocale::system());
    }
    QByteArray m_tz;
};

TEST_F(BlockTimeTextTest, SameDayIsTheClockTimeInEveryLocale)
{
    const QDateTime reference(QDate(2026, 3, 5), QTime(8, 0));
    const QDateTime evening(QDate(2026, 3, 5), QTime(21, 5));
    EXPECT_EQ(blockTimeText(evening, reference), QStringLiteral("9:05 PM"));
    EXPECT_EQ(blockTimeText(QDateTime(QDate(2026, 3, 5), QTime(0, 0)), reference), QStringLiteral("12:00 AM"));
    // The time text is written in the local zone, whatever zone the date carries.
    EXPECT_EQ(blockTimeText(evening.toUTC(), reference), QStringLiteral("9:05 PM"));
}

TEST_F(BlockTimeTextTest, AnotherDayPrefixesMonthAndDayInTheUsersLocale)
{
    // Only ten hours lie between the two moments, so it is the change of calendar day that brings
    // in the date.
    const QDateTime reference(QDate(2026, 3, 4), QTime(23, 0));
    const QDateTime tomorrowMorning(QDate(2026, 3, 5), QTime(9, 0));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(blockTimeText(tomorrowMorning, reference), QStringLiteral("Mar 5, 9:00 AM"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = blockTimeText(tomorrowMorning, reference);
    // Only the day in front and the time at the end are checked, which leaves the month's spelling
    // to the locale data.
    EXPECT_TRUE(german.startsWith(QStringLiteral("5 "))) << german.toStdString();
    EXPECT_TRUE(german.endsWith(QStringLiteral(", 9:00 AM"))) << german.toStdString();
}

} // namespace
