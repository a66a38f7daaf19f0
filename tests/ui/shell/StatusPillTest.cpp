/*
 * Checks the pill's rules as plain functions: kind() picks one kind from a set of inputs,
 * blockingText() turns an end date into a countdown or a label, and text() gives the wording for a
 * kind. The moment is passed in as an argument, so no clock has to be set and no case affects the
 * next.
 */
#include "ui/shell/StatusPill.h"

#include "engine/MacProtectionEngine.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);

StatusPill::Inputs blockingUntil(qint64 seconds)
{
    StatusPill::Inputs inputs;
    inputs.appBlockingEndDate = kNow.addSecs(seconds);
    inputs.appsBlocked = true;
    return inputs;
}

TEST(StatusPillTest, KindFollowsBlockingFilterAndStrictInOrder)
{
    using Kind = StatusPill::Kind;
    struct Case {
        const char* name;
        StatusPill::Inputs inputs;
        Kind expected;
    };
    StatusPill::Inputs none;
    StatusPill::Inputs protectionUnresolved;
    protectionUnresolved.protectionEnabled = true;
    // Sets such as filterOff, filterOffStrict and shield are copies of another with one flag
    // added, so a different result can only come from that flag.
    StatusPill::Inputs filterOff = protectionUnresolved;
    filterOff.filterResolved = true;
    StatusPill::Inputs filterOffStrict = filterOff;
    filterOffStrict.strictMode = true;
    StatusPill::Inputs filterOffBlocking = filterOff;
    filterOffBlocking.quickBlocksActive = true;
    StatusPill::Inputs shield = filterOff;
    shield.filterActive = true;
    StatusPill::Inputs shieldStrict = shield;
    shieldStrict.strictMode = true;
    StatusPill::Inputs filterRunsProtectionOff;
    filterRunsProtectionOff.filterResolved = true;
    filterRunsProtectionOff.filterActive = true;
    // An unlock time counts only while it lies ahead: 30 seconds from now is Blocking, 30 seconds
    // ago is None.
    StatusPill::Inputs cooldown;
    cooldown.blockingUnlocksAt = kNow.addSecs(30);
    StatusPill::Inputs pastCooldown;
    pastCooldown.blockingUnlocksAt = kNow.addSecs(-30);
    StatusPill::Inputs dailyLimit;
    dailyLimit.dailyLimitReached = true;
    StatusPill::Inputs endOnly;
    endOnly.appBlockingEndDate = kNow.addSecs(60);

    // Taken together the cases fix the order Blocking, FilterOff, Strict, ShieldOn, None. Each
    // "wins over" case sets the inputs of two kinds at once, so swapping two checks in kind()
    // makes one of them fail.
    const Case cases[] = {
        { "nothing at all", none, Kind::None },
        { "protection on, filter state unknown", protectionUnresolved, Kind::None },
        { "protection on, filter known and stopped", filterOff, Kind::FilterOff },
        { "filter off wins over strict", filterOffStrict, Kind::FilterOff },
        { "blocking wins over filter off", filterOffBlocking, Kind::Blocking },
        { "protection on, filter running", shield, Kind::ShieldOn },
        { "strict wins over shield", shieldStrict, Kind::Strict },
        { "filter running but protection off", filterRunsProtectionOff, Kind::None },
        { "cooldown still running", cooldown, Kind::Blocking },
        { "cooldown over", pastCooldown, Kind::None },
        { "daily limit reached", dailyLimit, Kind::Blocking },
        { "an end date alone", endOnly, Kind::Blocking },
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusPill::kind(c.inputs, kNow), c.expected) << c.name;
}

TEST(StatusPillTest, BlockingTextCountsDownAndTurnsToHoursFromADay)
{
    struct Case {
        const char* name;
        std::optional<QDateTime> end;
        QString expected;
    };
    // 3725 seconds are 3600 + 120 + 5, so 1:02:05, with the minutes padded once there are hours.
    // 86399 still counts down; 86400 is 24 × 3600 and switches to whole hours. An end 400 ms ago
    // stays at 0:00 and does not go negative, and the distant future reads like no end at all.
    const Case cases[] = {
        { "no end date", std::nullopt, QStringLiteral("Blocking") },
        { "until turned off", MacProtectionEngine::distantFuture(), QStringLiteral("Blocking") },
        { "65 seconds", kNow.addSecs(65), QStringLiteral("1:05") },
        { "1 h 2 m 5 s", kNow.addSecs(3725), QStringLiteral("1:02:05") },
        { "last second of a day", kNow.addSecs(86399), QStringLiteral("23:59:59") },
        { "a whole day", kNow.addSecs(86400), QStringLiteral("24h left") },
        { "just past", kNow.addMSecs(-400), QStringLiteral("0:00") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusPill::blockingText(c.end, kNow), c.expected) << c.name;
    EXPECT_EQ(StatusPill::text(StatusPill::Kind::Blocking, blockingUntil(65), kNow), QStringLiteral("1:05"));
    // text() takes the kind as given and does not work it out again: for these empty inputs kind()
    // would say None.
    EXPECT_EQ(StatusPill::text(StatusPill::Kind::ShieldOn, {}, kNow), QStringLiteral("Shield on"));
}

} // namespace
