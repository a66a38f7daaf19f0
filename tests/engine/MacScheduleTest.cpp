/*
 * Tests the schedule as a value: when its weekly window is open, when a block ends, when the next
 * one starts, and how it goes to JSON and back. The time cases run in Berlin time through a
 * LocalZone member, and some switch to another zone for a while. Around clock changes the expected
 * moments are given in UTC, because a local hour there may be missing or occur twice. The reading
 * cases also use the defaults store, since a record without an app list takes its apps from the
 * stored blocklist.
 */
#include "engine/MacSchedule.h"

#include "EngineSamples.h"
#include "engine/Blocklist.h"
#include "engine/LegacyV1Schedule.h"
#include "platform/JsonDate.h"
#include "platform/UserDefaults.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <ctime>
#include <ostream>

namespace {

// Runs a test body under one local time zone and puts the old one back.
class LocalZone {
public:
    // The old value is saved by the initialisers, before the body overwrites it. m_had is needed
    // because qgetenv() returns an empty array both for an unset variable and for an empty one.
    explicit LocalZone(const char* zone)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        // Without this the C library could go on using the zone that has just been removed. Nested
        // objects unwind in reverse order, so an inner one gives back the outer zone.
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

QDateTime utc(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC); }

// The hours go in unchecked, so tests can build windows such as 9 to 9 or 24 to 2.
MacSchedule window(int start, int end, QSet<int> days, std::optional<QDateTime> hold = std::nullopt)
{
    MacSchedule s;
    s.id = QUuid::createUuid();
    s.name = QStringLiteral("Test");
    s.startHour = start;
    s.endHour = end;
    s.days = std::move(days);
    s.holdUntil = hold;
    s.appBundleIDs = { QStringLiteral("org.mozilla.firefox") };
    return s;
}

const QSet<int> kEveryDay { 0, 1, 2, 3, 4, 5, 6 };

QDateTime tuesday(int h, int mi = 0) { return local(2026, 12, 15, h, mi); }

class MacScheduleTest : public testsupport::IsolatedHome {
protected:
    // Built with the fixture, before a test body makes its first local time.
    LocalZone m_zone { "Europe/Berlin" };
};

TEST_F(MacScheduleTest, WindowIsOpenOnlyOnItsOwnWeekdayAndHours)
{
    // The start hour belongs to the window and the end hour does not: 9 to 17 is open at 9:00 and
    // closed at 17:00. Equal hours give a window that never opens.
    const struct {
        MacSchedule schedule;
        QDateTime at;
        bool open;
    } cases[] = {
        { window(22, 7, { 1 }), monday(23, 30), true },
        // The after-midnight part needs the following day itself to be listed.
        { window(22, 7, { 1 }), tuesday(3), false }, { window(22, 7, { 1, 2 }), tuesday(3), true },
        { window(9, 17, kWeekdays), monday(17), false }, { window(9, 17, kWeekdays), monday(8, 59), false },
        { window(9, 17, kWeekdays), monday(9), true },
        { window(9, 17, kWeekdays), local(2026, 12, 13, 10), false }, // Sunday
        { window(9, 9, kEveryDay), monday(9), false },
        { window(9, 17, kWeekdays, monday(20)), monday(18), false }, // a hold is not an open window
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.schedule.isActive(c.at), c.open)
            << c.schedule.startHour << "-" << c.schedule.endHour << " at " << c.at.toString().toStdString();
}

TEST_F(MacScheduleTest, CurrentEndFollowsWindowHoldAndMidnightRule)
{
    // The later of window end and hold wins: with an end at 17:00, a hold until 19:00 gives 19:00
    // and one until 15:00 gives 17:00. An overnight window stops at midnight if the next day is
    // not listed, even with a hold until 2:00. Once a day window has closed without a hold, the
    // answer is the next day's end, so a result does not mean that the schedule is running.
    const struct {
        const char* what;
        MacSchedule schedule;
        QDateTime at;
        QDateTime end;
    } cases[] = {
        { "overnight, next day not listed", window(22, 7, { 1 }), monday(23, 30), tuesday(0) },
        { "overnight every day, before midnight", window(22, 7, kEveryDay), monday(23, 30), tuesday(7) },
        { "overnight every day, after midnight", window(22, 7, kEveryDay), tuesday(3), tuesday(7) },
        { "day window open", window(9, 17, kWeekdays), monday(10), monday(17) },
        { "day window after its end", window(9, 17, kWeekdays), monday(18), tuesday(17) },
        { "hold with window closed", window(9, 17, kWeekdays, monday(20)), monday(18), monday(20) },
        { "hold later than the window end", window(9, 17, kWeekdays, monday(19)), monday(10), monday(19) },
        { "hold earlier than the window end", window(9, 17, kWeekdays, monday(15)), monday(10), monday(17) },
        { "midnight rule ignores the hold", window(22, 7, { 1 }, tuesday(2)), monday(23, 30), tuesday(0) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.schedule.currentEnd(c.at), c.end)
            << c.what << ": got " << c.schedule.currentEnd(c.at).toString().toStdString();
}

TEST_F(MacScheduleTest, NextStartLooksAheadOverListedDays)
{
    EXPECT_EQ(window(18, 20, { 1 }).nextStart(monday(10)), monday(18));
    // Today's start has passed: the next listed day, six days ahead, or a week
    // ahead when only today is listed.
    EXPECT_EQ(window(9, 17, { 0 }).nextStart(monday(10)), local(2026, 12, 20, 9));
    EXPECT_EQ(window(9, 17, { 1 }).nextStart(monday(10)), local(2026, 12, 21, 9));
    EXPECT_EQ(window(9, 17, { 1 }).nextStart(monday(9)), local(2026, 12, 21, 9)); // not later than the date
    // Hour 24 is no time of day, so there is no start to find. An empty day set, or a day number
    // outside 0 to 6, gives none either.
    EXPECT_EQ(window(24, 2, kEveryDay).nextStart(monday(10)), std::nullopt);
    EXPECT_EQ(window(9, 17, {}).nextStart(monday(10)), std::nullopt);
    EXPECT_EQ(window(9, 17, { 9 }).nextStart(monday(10)), std::nullopt);
}

TEST_F(MacScheduleTest, HoursOfAWindow)
{
    EXPECT_EQ(hoursInRange(9, 12), (QSet<int> { 9, 10, 11 }));
    // A start after the end wraps past midnight, so 22 to 2 has four hours.
    EXPECT_EQ(hoursInRange(22, 2), (QSet<int> { 22, 23, 0, 1 }));
    EXPECT_EQ(hoursInRange(0, 23).size(), 23);
    EXPECT_TRUE(hoursInRange(5, 5).isEmpty());
    EXPECT_FALSE(hasHoursInRange(5, 5));
    // 23 to 0 is one hour long, not empty.
    EXPECT_TRUE(hasHoursInRange(23, 0));
    // 22 and 23, then 0 to 6.
    EXPECT_EQ(window(22, 7, kEveryDay).hours().size(), 9);
    // Stored values outside the clock stay bounded instead of counting forever.
    EXPECT_EQ(hoursInRange(20, 1000000), (QSet<int> { 20, 21, 22, 23 }));
    EXPECT_TRUE(hoursInRange(-1000000, -5).isEmpty());
}

TEST_F(MacScheduleTest, DaysText)
{
    // Full sets get a single word; other sets are listed from Sunday on, whatever order the days
    // were given in. Monday to Friday plus Sunday is no such set, so it is spelled out.
    const struct {
        QSet<int> days;
        const char* text;
    } cases[] = {
        { { 1, 3, 5 }, "Mon Wed Fri" },
        { { 6, 0 }, "Weekends" },
        { kEveryDay, "Every day" },
        { kWeekdays, "Weekdays" },
        { { 0, 1, 2, 3, 4, 5 }, "Sun Mon Tue Wed Thu Fri" },
        { {}, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(window(9, 17, c.days).daysText(), QString::fromLatin1(c.text));
}

// Days on which the local clock jumps: a skipped hour resolves to the first
// moment after the jump, a repeated hour to its first pass.
TEST_F(MacScheduleTest, ClockChangeDaysInTwoZones)
{
    {
        LocalZone zone("Europe/Berlin"); // 29 Mar 2026 02:00 -> 03:00; 25 Oct 2026 03:00 -> 02:00
        const auto springSunday = window(2, 5, { 0 });
        EXPECT_EQ(springSunday.nextStart(local(2026, 3, 28, 12)), utc(2026, 3, 29, 1)); // 03:00 CEST
        // The end at 02:00 does not exist that night, so the block ends at 03:00 summer time,
        // 01:00 UTC. That is half an hour after the 01:30 asked about.
        EXPECT_EQ(window(22, 2, kEveryDay).currentEnd(local(2026, 3, 29, 1, 30)), utc(2026, 3, 29, 1));
        EXPECT_TRUE(window(2, 3, { 0 }).isActive(utc(2026, 10, 25, 0, 30))); // first 02:30
        EXPECT_TRUE(window(2, 3, { 0 }).isActive(utc(2026, 10, 25, 1, 30))); // second 02:30
        EXPECT_EQ(window(2, 3, { 0 }).nextStart(local(2026, 10, 24, 12)), utc(2026, 10, 25, 0)); // first 02:00
        // The end is 03:00 winter time, 02:00 UTC. With the start at 00:00 UTC, this one-hour
        // window lasts two real hours.
        EXPECT_EQ(window(2, 3, { 0 }).currentEnd(utc(2026, 10, 25, 0, 30)), utc(2026, 10, 25, 2));
        // Only Saturday is listed, so the block ends at midnight, which is still winter time:
        // 23:00 UTC on the 28th.
        EXPECT_EQ(window(22, 7, { 6 }).currentEnd(local(2026, 3, 28, 23)), utc(2026, 3, 28, 23));
    }
    {
        LocalZone zone("America/New_York"); // 8 Mar 2026 02:00 -> 03:00; 1 Nov 2026 02:00 -> 01:00
        EXPECT_EQ(window(2, 4, { 0 }).nextStart(local(2026, 3, 7, 12)), utc(2026, 3, 8, 7)); // 03:00 EDT
        // 01:00 comes twice that night, and the start takes the first pass, four hours behind UTC.
        EXPECT_EQ(window(1, 2, { 0 }).nextStart(local(2026, 10, 31, 12)), utc(2026, 11, 1, 5)); // 01:00 EDT
        EXPECT_EQ(window(23, 2, kEveryDay).currentEnd(local(2026, 3, 8, 1, 30)), utc(2026, 3, 8, 7));
        const auto allDay = window(0, 23, kEveryDay);
        EXPECT_EQ(allDay.currentEnd(local(2026, 3, 8, 12)), utc(2026, 3, 9, 3)); // 23:00 EDT
    }
    {
        LocalZone zone("America/Santiago"); // 6 Sep 2026 begins at 01:00
        // Here midnight itself is skipped. The day begins at 01:00, three hours behind UTC, so
        // both the midnight cut and a start at hour 0 fall on 04:00 UTC.
        EXPECT_EQ(window(22, 7, { 6 }).currentEnd(local(2026, 9, 5, 23)), utc(2026, 9, 6, 4));
        EXPECT_EQ(window(0, 3, { 0 }).nextStart(local(2026, 9, 5, 12)), utc(2026, 9, 6, 4));
    }
}

TEST_F(MacScheduleTest, WritesAndReadsItsStoredForm)
{
    MacSchedule s = window(22, 7, { 5, 0 });
    // A fixed id replaces the random one from window(), so the written text can be compared
    // exactly.
    s.id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    s.name = QStringLiteral("Nights");
    s.appBundleIDs = { QStringLiteral("b.app"), QStringLiteral("a.app") };
    s.appsCache = { { "b.app", "B", "/b.desktop" }, { "a.app", "A", "/a.desktop" } };

    const QJsonObject written = s.toJson();
    EXPECT_FALSE(written.contains("holdUntil"));
    // QJsonObject keeps its keys sorted, but apps and days come from sets without a fixed order.
    // They must be sorted on writing to give the same bytes each time. The cache is a list and
    // keeps its order, "b.app" first.
    EXPECT_EQ(QJsonDocument(written).toJson(QJsonDocument::Compact),
        QByteArray(R"({"appBundleIDs":["a.app","b.app"],"appsCache":[{"id":"b.app","name":"B","path":"/b.desktop"},)"
                   R"({"id":"a.app","name":"A","path":"/a.desktop"}],"days":[0,5],"endHour":7,)"
                   R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Nights","startHour":22})"));
    EXPECT_EQ(MacSchedule::fromJson(written), s);

    s.holdUntil = utc(2026, 12, 14, 20);
    const QJsonObject held = s.toJson();
    // The hold is stored as a number of seconds, not as date text.
    EXPECT_EQ(held.value("holdUntil").toDouble(), platform::JsonDate::toReferenceSeconds(*s.holdUntil));
    EXPECT_EQ(MacSchedule::fromJson(held), s);
    EXPECT_EQ(MacSchedule::decodeList(MacSchedule::encodeList({ s, window(1, 2, { 3 }) }))->size(), 2);
}

TEST_F(MacScheduleTest, ReadingSanitisesAppsAndTrimsTheCache)
{
    // This blocklist is what fromJson() falls back on when a record has no "appBundleIDs".
    Blocklist blocklist;
    blocklist.blockedAppBundleIDs = { "org.mozilla.firefox", "com.trevanholt.Quorvanel", "com.apple.finder" };
    blocklist.blockedAppsCache
        = { { "org.mozilla.firefox", "Firefox", "/ff.desktop" }, { "com.apple.finder", "Finder", "/f" } };
    platform::UserDefaults::standard().setData(QStringLiteral("mac.blocklist.v1"), blocklist.encode());

    QJsonObject o { { "id", "6F9619FF-8B86-D011-B42D-00C04FC964FF" }, { "name", "Old" }, { "startHour", 9 },
        { "endHour", 17 }, { "days", QJsonArray { 1, 2 } },
        { "appsCache", QJsonArray { QJsonObject { { "id", "x" }, { "name", "X" }, { "path", "/x" } } } } };
    const auto fromBlocklist = MacSchedule::fromJson(o);
    ASSERT_TRUE(fromBlocklist);
    // Of the three blocked ids only Firefox is taken over. The cache comes from the blocklist too,
    // cut down to that app, and the record's own entry "x" is not used.
    EXPECT_EQ(fromBlocklist->appBundleIDs, QSet<QString> { "org.mozilla.firefox" });
    EXPECT_EQ(fromBlocklist->appsCache, (QList<BlocklistApp> { { "org.mozilla.firefox", "Firefox", "/ff.desktop" } }));

    // With a list of its own the record no longer takes the blocklist's apps, but
    // "com.apple.finder" is still dropped.
    o.insert("appBundleIDs", QJsonArray { "c", "a", "com.apple.finder" });
    o.remove("appsCache");
    const auto noCache = MacSchedule::fromJson(o);
    ASSERT_TRUE(noCache);
    EXPECT_EQ(noCache->appBundleIDs, (QSet<QString> { "a", "c" }));
    EXPECT_TRUE(noCache->appsCache.isEmpty());

    o.insert("appsCache",
        QJsonArray { QJsonObject { { "id", "c" }, { "name", "C" }, { "path", "/c" } },
            QJsonObject { { "id", "gone" }, { "name", "G" }, { "path", "/g" } },
            QJsonObject { { "id", "a" }, { "name", "A" }, { "path", "/a" } } });
    // "gone" is not among the apps, so its cache entry goes; the others keep their stored order,
    // "c" before "a".
    EXPECT_EQ(MacSchedule::fromJson(o)->appsCache, (QList<BlocklistApp> { { "c", "C", "/c" }, { "a", "A", "/a" } }));
}

TEST_F(MacScheduleTest, AnUnreadableRecordMakesTheListUnreadable)
{
    const QJsonObject good { { "id", "6F9619FF-8B86-D011-B42D-00C04FC964FF" }, { "name", "N" }, { "startHour", 9 },
        { "endHour", 17 }, { "days", QJsonArray { 1 } }, { "appBundleIDs", QJsonArray {} } };
    ASSERT_TRUE(MacSchedule::fromJson(good));
    // Each row spoils one key of a good record. Nothing is converted or rounded: the text "9", the
    // fraction 9.5 and a number too large for an int are all refused.
    const struct {
        const char* key;
        QJsonValue value;
    } breaks[] = {
        { "id", "not-a-uuid" },
        { "id", QJsonValue() },
        { "name", 3 },
        { "startHour", "9" },
        { "startHour", 9.5 },
        { "endHour", 1e300 },
        { "days", QJsonArray { "Mon" } },
        { "holdUntil", "tomorrow" },
        { "appBundleIDs", QJsonArray { 1 } },
        { "appsCache", "none" },
    };
    for (const auto& b : breaks) {
        QJsonObject o = good;
        // A null value in the table means that the key is left out altogether.
        if (b.value.isNull())
            o.remove(b.key);
        else
            o.insert(b.key, b.value);
        EXPECT_FALSE(MacSchedule::fromJson(o)) << b.key;
        // The good record comes first, and the list still fails as a whole instead of coming back
        // shortened.
        const QByteArray list = QJsonDocument(QJsonArray { good, o }).toJson();
        EXPECT_FALSE(MacSchedule::decodeList(list)) << b.key;
    }
    EXPECT_FALSE(MacSchedule::decodeList("{}"));
    EXPECT_FALSE(MacSchedule::decodeList("not json"));
    // An empty array is a valid list with nothing in it, unlike the two inputs above, which give
    // no value.
    EXPECT_EQ(MacSchedule::decodeList("[]"), QList<MacSchedule> {});
}

TEST_F(MacScheduleTest, LegacyRecordNeedsAllFourKeys)
{
    const auto legacy = LegacyV1Schedule::decode(R"({"name":"Focus","startHour":9,"endHour":17,"days":[1,2,3]})");
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->name, "Focus");
    EXPECT_EQ(legacy->days, (QSet<int> { 1, 2, 3 }));
    // In turn: "days" is missing, an hour is text, and the top level is an array. Each gives no
    // record, not one with defaults filled in.
    EXPECT_FALSE(LegacyV1Schedule::decode(R"({"name":"Focus","startHour":9,"endHour":17})"));
    EXPECT_FALSE(LegacyV1Schedule::decode(R"({"name":"Focus","startHour":"9","endHour":17,"days":[]})"));
    EXPECT_FALSE(LegacyV1Schedule::decode("[1]"));
}

TEST_F(MacScheduleTest, EqualityComparesEveryField)
{
    const MacSchedule base = window(9, 17, kWeekdays, utc(2026, 12, 14, 12));
    MacSchedule sameMoment = base;
    // Only the form changes, from UTC to local time. QDateTime compares the moment, so the two
    // schedules stay equal.
    sameMoment.holdUntil = sameMoment.holdUntil->toLocalTime();
    EXPECT_EQ(base, sameMoment);
    MacSchedule other = base;
    // A difference in the cache alone already makes two schedules unequal.
    other.appsCache = { { "org.mozilla.firefox", "Firefox", "/ff" } };
    EXPECT_NE(base, other);
    other = base;
    other.holdUntil.reset();
    EXPECT_NE(base, other);
}

} // namespace
