/*
 * Checks the countdown text for the time between a given now and an end: minutes and seconds below
 * an hour, hours in front from there on, and 0:00 once nothing is left.
 */
#include "engine/CountdownText.h"

#include <gtest/gtest.h>

TEST(CountdownText, FormatsTimeLeft)
{
    // Now is passed in, so the results do not depend on the clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const struct {
        qint64 msecsAhead;
        const char* expected;
    } cases[] = {
        { 90'000, "1:30" },
        { 59'900, "0:59" }, // truncated, never rounded up
        { 3'599'999, "59:59" },
        { 3'600'000, "1:00:00" },
        { (26 * 3600 + 3 * 60 + 9) * 1000LL, "26:03:09" }, // hours do not wrap at a day
        { 0, "0:00" },
        { -5'500, "0:00" },
        { -7200'000, "0:00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(countdownText(now.addMSecs(c.msecsAhead), now), QString::fromLatin1(c.expected)) << c.msecsAhead;
}

TEST(CountdownText, InvalidDatesReadAsNothingLeft)
{
    EXPECT_EQ(countdownText(QDateTime(), QDateTime::currentDateTime()), QStringLiteral("0:00"));
}
