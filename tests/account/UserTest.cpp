/*
 * Checks how user records and community posts are turned into database documents and local JSON
 * and back, plus the count of streak days. Small helpers build the inputs: one gives the smallest
 * document that still decodes, another a richly filled guest, and each test takes a fresh copy and
 * changes just what it is about. Decoding hands back an optional, so a refusal shows as an empty
 * result and the tests assert success before they look inside. The two stored forms differ on
 * purpose: a document gets its id from outside and keeps dates as Timestamp values, while local
 * JSON carries the id itself and keeps dates as numbers.
 */
#include "account/User.h"
#include "account/CommunityPost.h"
#include "account/cloud/Timestamp.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using cloud::Timestamp;

namespace {

QDateTime at(qint64 unixSeconds, int ms = 0)
{
    // UTC is set explicitly so the expected dates don't depend on the time zone of the machine
    // that runs the tests.
    return QDateTime::fromMSecsSinceEpoch(unixSeconds * 1000 + ms, Qt::UTC);
}

QVariant ts(qint64 unixSeconds) { return QVariant::fromValue(Timestamp(unixSeconds, 0)); }

// The six required fields of a document, as the database gives them back.
QVariantMap minimalDocument()
{
    return QVariantMap {
        { "email", QString() },
        { "createdAt", ts(1700000000) },
        { "streakStartDate", ts(1700003600) },
        { "strictModeEnabled", false },
        { "vpnEnabled", false },
        { "blockedCount", qint64(0) },
    };
}

// The document test needs timesPerWeek to stay unset here, because it checks that an absent field
// is not written.
User fullGuest()
{
    User u;
    u.id = QStringLiteral("local_guest_2F1C9E0A-4B4B-4C39-9F58-0E6A9A1C8B11");
    u.email = QString();
    u.displayName = QStringLiteral("Sam");
    u.age = 34;
    // The 250 ms show whether fractions of a second survive: the document test expects them as
    // 250000000 nanoseconds.
    u.createdAt = at(1700000000, 250);
    u.streakStartDate = at(1700003600);
    u.strictModeEnabled = true;
    u.blockedCount = 12;
    u.hoursPerDay = 2.5;
    u.personalReason = QStringLiteral("More time for my kids");
    u.reasonDate = at(1700007200);
    // The first streak has every value (864000 seconds are 10 days, or 14400 minutes); the second
    // lacks its two optional ones, so both shapes go through the round trips.
    u.pastStreaks = QList<PastStreak> {
        { QStringLiteral("6C1D3A2B-0000-4000-8000-00000000000A"), at(1690000000), at(1690864000), 10, 14400,
            QStringList { QStringLiteral("Turned off adult sites") } },
        { QStringLiteral("6C1D3A2B-0000-4000-8000-00000000000B"), at(1691000000), at(1691000100), 0, std::nullopt,
            std::nullopt },
    };
    u.assessmentSymptoms = QStringList { QStringLiteral("a"), QStringLiteral("b") };
    u.hasCompletedOnboarding = true;
    // An empty list, so the round trips also cover a list without elements.
    u.onboardingWeakMoments = QStringList {};
    u.appBlockingDays = QList<qint64> { 1, 3, 5 };
    u.strictModeEndDate = at(1800000000);
    u.houseFloorDay = 7;
    return u;
}

} // namespace

TEST(UserRecord, DocumentWithOnlyTheRequiredFieldsDecodesWithEverythingElseAbsent)
{
    auto user = User::fromDocument(QStringLiteral("uid123"), minimalDocument());
    // This has to be an ASSERT: after a failed decode the lines below would dereference an empty
    // optional.
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, QStringLiteral("uid123"));
    EXPECT_EQ(user->createdAt, at(1700000000));
    EXPECT_EQ(user->streakStartDate, at(1700003600));
    EXPECT_FALSE(user->displayName);
    EXPECT_FALSE(user->pastStreaks);
    EXPECT_FALSE(user->houseFloorDay);
}

TEST(UserRecord, EachMissingRequiredFieldPreventsDecoding)
{
    for (const char* key :
        { "email", "createdAt", "streakStartDate", "strictModeEnabled", "vpnEnabled", "blockedCount" }) {
        // A fresh document for each key, so the one field taken away is the only possible reason
        // for a refusal.
        QVariantMap doc = minimalDocument();
        doc.remove(QLatin1String(key));
        EXPECT_FALSE(User::fromDocument(QStringLiteral("u"), doc)) << key;
        // The key is present again but holds null, which for a required field must count the same
        // as missing.
        doc.insert(QLatin1String(key), QVariant::fromValue(nullptr));
        EXPECT_FALSE(User::fromDocument(QStringLiteral("u"), doc)) << key << " as null";
    }
}

TEST(UserRecord, WrongTypesFailAndNullOptionalsReadAsAbsent)
{
    struct Case {
        const char* key;
        QVariant value;
        bool decodes;
    };
    // A wrong type in an optional field must refuse the whole document, not read as absent; only
    // null does that. Numbers convert one way: 3 is accepted for hoursPerDay, but 2.5 is not cut
    // down to 2 for blockedCount. One bad element is enough to refuse a list.
    const Case cases[] = {
        { "displayName", QVariant::fromValue(nullptr), true },
        { "displayName", qint64(5), false },
        { "age", QStringLiteral("34"), false },
        { "blockedCount", 2.5, false },
        { "hoursPerDay", qint64(3), true }, // a whole number is a fine decimal
        { "createdAt", 1700000000.0, false }, // a document keeps dates as timestamps
        { "reasonDate", QStringLiteral("2024-01-01"), false },
        { "hasCompletedOnboarding", qint64(1), false },
        { "onboardingWeakMoments", QVariantList { QStringLiteral("x"), qint64(1) }, false },
        { "appBlockingDays", QVariantList { qint64(1), QStringLiteral("2") }, false },
        { "pastStreaks", QVariantMap {}, false },
    };
    for (const Case& c : cases) {
        QVariantMap doc = minimalDocument();
        doc.insert(QLatin1String(c.key), c.value);
        EXPECT_EQ(User::fromDocument(QStringLiteral("u"), doc).has_value(), c.decodes) << c.key;
    }
}

TEST(UserRecord, UnknownAndRetiredFieldsAreIgnored)
{
    QVariantMap doc = minimalDocument();
    doc.insert("appVersion", QStringLiteral("1.2"));
    doc.insert("platform", QStringLiteral("macOS"));
    doc.insert("deletionSurveyAt", ts(1700000000));
    doc.insert("communityEnabled", true);
    doc.insert("lastActiveAt", ts(1700000001));
    doc.insert("macPainPoints", QVariantList { QStringLiteral("doomscrolling") });
    doc.insert("id", QStringLiteral("not-the-path")); // the path wins
    auto user = User::fromDocument(QStringLiteral("path-id"), doc);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, QStringLiteral("path-id"));
    // The lastActiveAt value inserted above must not end up in lastActive.
    EXPECT_FALSE(user->lastActive);
}

TEST(UserRecord, PastStreakElementsNeedTheirRequiredKeysOnly)
{
    QVariantMap streak { { "id", QStringLiteral("A") }, { "startDate", ts(1690000000) }, { "endDate", ts(1690086400) },
        { "days", qint64(1) } };
    QVariantMap doc = minimalDocument();
    doc.insert("pastStreaks", QVariantList { streak });
    auto user = User::fromDocument(QStringLiteral("u"), doc);
    ASSERT_TRUE(user);
    ASSERT_EQ(user->pastStreaks->size(), 1);
    EXPECT_FALSE(user->pastStreaks->first().totalMinutes);
    EXPECT_FALSE(user->pastStreaks->first().triggers);

    // The list in the document holds its own copy of the map, so the shortened streak has to be
    // inserted again to have an effect.
    streak.remove("days");
    doc.insert("pastStreaks", QVariantList { streak });
    EXPECT_FALSE(User::fromDocument(QStringLiteral("u"), doc));
}

TEST(UserRecord, DocumentFormLeavesOutIdAndAbsentFieldsAndWritesTimestamps)
{
    User user = fullGuest();
    user.displayName.reset();
    const QVariantMap doc = user.toDocument();
    EXPECT_FALSE(doc.contains("id"));
    EXPECT_FALSE(doc.contains("displayName")); // a merged write keeps the stored name
    EXPECT_FALSE(doc.contains("timesPerWeek"));
    EXPECT_EQ(doc.value("createdAt").value<Timestamp>(), Timestamp(1700000000, 250000000));
    const QVariantMap streak = doc.value("pastStreaks").toList().at(0).toMap();
    EXPECT_EQ(streak.value("startDate").value<Timestamp>(), Timestamp(1690000000, 0));
    // Absent values are left out inside nested streaks too, not written as null.
    EXPECT_FALSE(doc.value("pastStreaks").toList().at(1).toMap().contains("triggers"));

    // The document has no id, so the caller supplies it; fullGuest() gives the same one on each
    // call, which lets the result equal the user.
    auto back = User::fromDocument(*fullGuest().id, doc);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, user);
}

TEST(UserRecord, LocalGuestJsonRoundTripsEveryFieldIncludingIdAndDates)
{
    const User user = fullGuest();
    // No id is passed in here, so it can only come back from the JSON itself.
    auto back = User::fromLocalJson(user.toLocalJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, user);
    EXPECT_TRUE(back->id->startsWith(QLatin1String("local_guest_")));
}

TEST(UserRecord, LocalJsonHasTheStoredForm)
{
    // Dates are seconds since 2001-01-01 UTC; "id" is a plain field.
    const QByteArray stored = R"({"id":"local_guest_X","email":"","createdAt":721692800.5,"streakStartDate":721696400,)"
                              R"("strictModeEnabled":false,"vpnEnabled":true,"blockedCount":3,"houseFloorDay":7,)"
                              R"("pastStreaks":[{"id":"S","startDate":711692800,"endDate":712556800,"days":10}],)"
                              R"("someFutureField":{"x":1}})";
    auto user = User::fromLocalJson(stored);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, QStringLiteral("local_guest_X"));
    // The two epochs lie 978307200 seconds apart: 721692800.5 + 978307200 = 1700000000.5, hence
    // the 500 ms.
    EXPECT_EQ(user->createdAt, at(1700000000, 500));
    EXPECT_EQ(user->streakStartDate, at(1700003600));
    EXPECT_TRUE(user->vpnEnabled);
    EXPECT_EQ(user->pastStreaks->first().endDate, at(1690864000));

    const QJsonObject written = QJsonDocument::fromJson(user->toLocalJson()).object();
    // Exact comparison works because a half has an exact binary form.
    EXPECT_EQ(written.value("createdAt").toDouble(), 721692800.5);
    EXPECT_EQ(written.value("id").toString(), QStringLiteral("local_guest_X"));
    EXPECT_FALSE(written.contains("displayName"));
    // An unknown field is tolerated on reading but not kept, so loading and saving again drops it.
    EXPECT_FALSE(written.contains("someFutureField"));

    EXPECT_FALSE(User::fromLocalJson(R"({"email":""})"));
    EXPECT_FALSE(User::fromLocalJson("not json"));
    // All required fields are present here, which leaves the numeric id as the only cause of the
    // refusal.
    EXPECT_FALSE(User::fromLocalJson(R"({"id":7,"email":"","createdAt":1,"streakStartDate":1,)"
                                     R"("strictModeEnabled":false,"vpnEnabled":false,"blockedCount":0})"));
}

TEST(UserRecord, StreakDaysCountsWholeDaysAndNeverGoesNegative)
{
    User user = fullGuest();
    const QDateTime now = at(1700000000);
    struct Case {
        qint64 startOffsetSecs;
        qint64 days;
    };
    // One second short of a day counts 0 and exactly 86400 seconds count 1; three days and five
    // seconds stay at 3. A start in the future gives 0, however far ahead it is.
    for (const Case c : { Case { -86399, 0 }, Case { -86400, 1 }, Case { -3 * 86400 - 5, 3 }, Case { 3600, 0 },
             Case { 10 * 86400, 0 } }) {
        user.streakStartDate = now.addSecs(c.startOffsetSecs);
        EXPECT_EQ(user.streakDays(now), c.days) << c.startOffsetSecs;
    }
}

TEST(CommunityPostRecord, ReportCountIsOptionalBothWays)
{
    QVariantMap doc { { "authorAnonName", QStringLiteral("Quiet Fox") }, { "body", QStringLiteral("Day 3") },
        { "type", QStringLiteral("checkin") }, { "streakDays", qint64(3) },
        { "reactions", QVariantMap { { "heart", qint64(2) } } }, { "replyCount", qint64(0) },
        { "createdAt", ts(1700000000) } };
    auto post = CommunityPost::fromDocument(QStringLiteral("p1"), doc);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->id, QStringLiteral("p1"));
    EXPECT_EQ(post->type, PostType::Checkin);
    EXPECT_FALSE(post->reportCount);
    EXPECT_FALSE(post->authorId);
    EXPECT_EQ(post->reactions.value("heart"), 2);
    const QVariantMap written = post->toDocument();
    EXPECT_FALSE(written.contains("reportCount"));
    EXPECT_FALSE(written.contains("authorId"));
    EXPECT_FALSE(written.contains("id"));
    // Equality here also shows that leaving out the absent fields loses nothing.
    EXPECT_EQ(CommunityPost::fromDocument(QStringLiteral("p1"), written), post);

    // An unknown word, a known word in the wrong case and a number: the type must match exactly,
    // with no fallback.
    for (const QVariant& type :
        { QVariant(QStringLiteral("poll")), QVariant(QStringLiteral("Checkin")), QVariant(qint64(1)) }) {
        doc.insert("type", type);
        EXPECT_FALSE(CommunityPost::fromDocument(QStringLiteral("p1"), doc)) << type.toString().toStdString();
    }
    // The loop leaves a number in the type, so text goes back in first; otherwise that alone would
    // explain the refusal meant for the missing reactions.
    doc.insert("type", QStringLiteral("milestone"));
    doc.remove("reactions");
    EXPECT_FALSE(CommunityPost::fromDocument(QStringLiteral("p1"), doc));
}
