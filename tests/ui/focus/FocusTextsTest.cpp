#include "ui/focus/FocusTexts.h"

#include "FocusFixture.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(FocusTextsTest, ShortDurationsGiveOnlyNinetyMinutesAFractionalHour)
{
    const QList<std::pair<int, QString>> cases { { 90, "1.5h" }, { 60, "1h" }, { 360, "6h" }, { 600, "10h" },
        { 59, "59m" }, { 61, "61m" }, { 150, "150m" }, { 0, "0m" }, { -60, "-60m" } };
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(shortDurationText(minutes), text) << minutes;
}

TEST(FocusTextsTest, FromTomorrowTextOnlyWhenAChangeWaits)
{
    EXPECT_EQ(fromTomorrowText(true, std::nullopt), QStringLiteral("off from tomorrow"));
    EXPECT_EQ(fromTomorrowText(true, 45), QStringLiteral("off from tomorrow"));
    EXPECT_EQ(fromTomorrowText(false, 15), QStringLiteral("15m from tomorrow"));
    EXPECT_EQ(fromTomorrowText(false, 90), QStringLiteral("1.5h from tomorrow"));
    EXPECT_EQ(fromTomorrowText(false, std::nullopt), std::nullopt);
    EXPECT_EQ(fromTomorrowText(false, 0), std::nullopt);
    EXPECT_EQ(fromTomorrowText(false, -5), std::nullopt);
}

TEST(FocusTextsTest, HourLabelsUseTwelveHourNames)
{
    EXPECT_EQ(hourLabel(0), QStringLiteral("12am"));
    EXPECT_EQ(hourLabel(1), QStringLiteral("1am"));
    EXPECT_EQ(hourLabel(12), QStringLiteral("12pm"));
    EXPECT_EQ(hourLabel(23), QStringLiteral("11pm"));
}

// The clock part is English and lower case everywhere; the day part follows
// the locale's order and the zone decides which day it is.
TEST(FocusTextsTest, ClockTextFollowsLocaleOrderAndTimeZone)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    const QDateTime reference(QDate(2026, 12, 15), QTime(20, 0), berlin);
    const QDateTime sameDay(QDate(2026, 12, 15), QTime(17, 0), berlin);
    const QDateTime nextNight(QDate(2026, 12, 16), QTime(0, 30), berlin);

    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(clockText(sameDay, reference, berlin), QStringLiteral("5:00 pm"));
    EXPECT_EQ(clockText(nextNight, reference, berlin), QStringLiteral("dec 16, 12:30 am"));
    // 00:30 in Berlin is 18:30 the day before in New York: the same day as the reference there.
    EXPECT_EQ(clockText(nextNight, reference, newYork), QStringLiteral("6:30 pm"));
    // 17:00 Berlin on the 15th against a reference of 01:00 Berlin on the 16th:
    // in New York both fall on the 15th, in Berlin not.
    const QDateTime lateReference(QDate(2026, 12, 16), QTime(1, 0), berlin);
    EXPECT_EQ(clockText(sameDay, lateReference, newYork), QStringLiteral("11:00 am"));
    EXPECT_EQ(clockText(sameDay, lateReference, berlin), QStringLiteral("dec 15, 5:00 pm"));

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(clockText(nextNight, reference, berlin), QStringLiteral("16 dec, 12:30 am"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(clockText(nextNight, reference, berlin), QStringLiteral("16 dez., 12:30 am"));
    EXPECT_EQ(
        clockText(QDateTime(QDate(2026, 12, 15), QTime(9, 5), berlin), reference, berlin), QStringLiteral("9:05 am"));
    QLocale::setDefault(saved);
}

} // namespace
