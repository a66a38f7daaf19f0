/*
 * Tests the shared schedule manager against the defaults store: validation, ordering, saving,
 * migration from the older key, unreadable data, and the limits on edits and deletes while a
 * schedule blocks or strict mode is on. Many tests write an encoded list to the store, call load()
 * and then compare the manager's list in memory with what stored() decodes. The clock is set to
 * Monday 10:00 Berlin time, so whether a schedule runs follows from its hours, days and hold.
 * Manager, engine and clock are shared by the tests, so SetUp sets the time first and then makes
 * engine and manager reread the store.
 */
#include "engine/MacScheduleManager.h"

#include "EngineSamples.h"
#include "engine/DurationText.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>

#include <ctime>
#include <ostream>

namespace {

// Both keys are spelled out here, not taken from the manager, so changing a key there makes tests
// fail. Lists already stored under the old name would no longer be found.
const QString kKey = QStringLiteral("mac.schedules.v2");
const QString kLegacyKey = QStringLiteral("mac.schedule.v1");

// The defaults, Monday to Friday and one app, pass the day and app checks, so a test names only
// what it varies. Each call makes a new id, so equal names still mean different schedules.
MacSchedule schedule(const QString& name, int start, int end, QSet<int> days = { 1, 2, 3, 4, 5 },
    QSet<QString> apps = { QStringLiteral("org.mozilla.firefox") })
{
    MacSchedule s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.startHour = start;
    s.endHour = end;
    s.days = std::move(days);
    s.appBundleIDs = std::move(apps);
    return s;
}

QStringList names(const QList<MacSchedule>& list)
{
    QStringList n;
    for (const auto& s : list)
        n << s.name;
    return n;
}

class MacScheduleManagerTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        qputenv("TZ", "Europe/Berlin");
        // tzset() makes the C library reread TZ. It comes before the clock is set, because the
        // sample times are local times.
        tzset();
        platform::Clock::setNow(monday(10));
        // The engine keeps its state between tests, so it must reread the defaults, or strict mode
        // from an earlier test could still be active in memory.
        MacProtectionEngine::shared().restoreFromDefaults();
        manager().load();
    }

    static MacScheduleManager& manager() { return MacScheduleManager::shared(); }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    static void turnOnStrictMode()
    {
        defaults().setDate(MacProtectionEngine::kStrictEndKey, platform::Clock::now().addDays(3));
        MacProtectionEngine::shared().restoreFromDefaults();
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(MacProtectionEngine::shared().isStrictModeActive());
    }

    // Decodes the store without going through the manager, so it shows what was really saved. A
    // missing or unreadable list also comes back as an empty one.
    static QList<MacSchedule> stored()
    {
        return MacSchedule::decodeList(defaults().dataForKey(kKey)).value_or(QList<MacSchedule> {});
    }
};

TEST_F(MacScheduleManagerTest, AddChecksInOrderAndChangesNothingWhenRefused)
{
    // Each row mends one fault of the row before. The first has no days, no apps and no length,
    // and only the days are reported; the last has just the zero length of 9 to 9 left.
    const struct {
        MacSchedule s;
        const char* message;
    } cases[] = {
        { schedule("x", 9, 9, {}, {}), "Pick at least one day." },
        { schedule("x", 9, 9, { 1 }, {}), "Choose at least one app for this schedule." },
        { schedule("x", 9, 9, { 1 }), "A schedule needs to last at least 1 hour." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager().add(c.s), QString::fromUtf8(c.message));
        EXPECT_EQ(manager().update(c.s), QString::fromUtf8(c.message));
    }
    EXPECT_TRUE(manager().schedules().isEmpty());
    // A refused change must not even create the key.
    EXPECT_FALSE(defaults().contains(kKey));
}

TEST_F(MacScheduleManagerTest, KeepsScheduleOrderAndStoresIt)
{
    QSignalSpy changed(&manager(), &MacScheduleManager::schedulesChanged);
    EXPECT_EQ(manager().add(schedule("b", 9, 17)), std::nullopt);
    EXPECT_EQ(manager().add(schedule("A", 9, 17)), std::nullopt);
    EXPECT_EQ(manager().add(schedule("early", 8, 12)), std::nullopt);
    EXPECT_EQ(manager().add(schedule("a", 9, 10)), std::nullopt); // equal to "A" ignoring case: after it
    // Sorted by start hour, then by name ignoring case. "early" leads because it starts at 8. The
    // end hour does not come before the name: "a" ends at 10 and still follows "A", which ends at
    // 17.
    EXPECT_EQ(names(manager().schedules()), (QStringList { "early", "A", "a", "b" }));
    EXPECT_EQ(stored(), manager().schedules());
    EXPECT_EQ(changed.count(), 4);

    // Adding is allowed under strict mode.
    turnOnStrictMode();
    EXPECT_EQ(manager().add(schedule("late", 20, 21)), std::nullopt);

    // A stored list is put in order; names equal but for case keep their stored order.
    auto list = manager().schedules();
    // The reversed list is late, b, a, A, early. A stable sort keeps "a" before "A", the opposite
    // of the order before.
    std::reverse(list.begin(), list.end());
    defaults().setData(kKey, MacSchedule::encodeList(list));
    manager().load();
    EXPECT_EQ(names(manager().schedules()), (QStringList { "early", "a", "A", "b", "late" }));
}

TEST_F(MacScheduleManagerTest, LoadClearsPassedHoldsAndPublishesOnlyChanges)
{
    // At 10:00 the hold until 9:00 has passed and the one until 12:00 has not. The list is stored
    // with the later start first, so load() has to sort it as well.
    auto past = schedule("past", 9, 17);
    past.holdUntil = monday(9);
    auto future = schedule("future", 12, 13);
    future.holdUntil = monday(12);
    defaults().setData(kKey, MacSchedule::encodeList({ future, past }));

    QSignalSpy changed(&manager(), &MacScheduleManager::schedulesChanged);
    manager().load();
    ASSERT_EQ(manager().schedules().size(), 2);
    EXPECT_EQ(manager().schedules()[0].holdUntil, std::nullopt);
    EXPECT_EQ(manager().schedules()[1].holdUntil, monday(12));
    EXPECT_EQ(stored(), manager().schedules()); // rewritten in order, without the passed hold
    // The second load finds nothing to repair and the same list, so the signal count stays at one.
    manager().load();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MacScheduleManagerTest, MigratesTheLegacyScheduleOnce)
{
    // The older record has neither an id nor apps. Migration must make an id and leave the app set
    // empty.
    defaults().setData(kLegacyKey, R"({"name":"Focus","startHour":9,"endHour":17,"days":[1,2,3,4,5]})");
    manager().load();
    ASSERT_EQ(manager().schedules().size(), 1);
    const MacSchedule migrated = manager().schedules().first();
    EXPECT_EQ(migrated.name, "Focus");
    EXPECT_EQ(migrated.startHour, 9);
    EXPECT_EQ(migrated.endHour, 17);
    EXPECT_EQ(migrated.days, kWeekdays);
    EXPECT_FALSE(migrated.id.isNull());
    EXPECT_TRUE(migrated.appBundleIDs.isEmpty());
    EXPECT_FALSE(migrated.holdUntil);
    EXPECT_EQ(stored(), manager().schedules());
    EXPECT_FALSE(defaults().contains(kLegacyKey));

    // The old key is gone, so this load reads the migrated list. The comparison includes the id,
    // which would differ if the migration ran again.
    manager().load();
    EXPECT_EQ(manager().schedules(), QList<MacSchedule> { migrated });
}

TEST_F(MacScheduleManagerTest, UnreadableStoredListIsKeptAsideNotLost)
{
    // Valid JSON, but the record lacks required fields, and one bad record makes the whole list
    // unreadable.
    const QByteArray corrupt = R"([{"id":"broken"}])";
    defaults().setData(kKey, corrupt);
    manager().add(schedule("gone", 9, 17)); // a list in memory that must not survive the load
    // add() has just saved its own list over the bad value, so the bad value is written again.
    defaults().setData(kKey, corrupt);

    manager().load();
    EXPECT_TRUE(manager().schedules().isEmpty());
    // Loading leaves the bad value under its own key as well; only a later save replaces it.
    EXPECT_EQ(defaults().dataValue(kKey), corrupt);
    EXPECT_EQ(defaults().dataValue(kKey + ".corrupt"), corrupt);

    // The agent reloads every second: still one copy.
    const int keys = defaults().allKeys().size();
    manager().load();
    manager().load();
    EXPECT_EQ(defaults().allKeys().size(), keys);

    // The next save replaces the unreadable list; the copy stays.
    EXPECT_EQ(manager().add(schedule("new", 9, 17)), std::nullopt);
    EXPECT_EQ(names(stored()), QStringList { "new" });
    EXPECT_EQ(defaults().dataValue(kKey + ".corrupt"), corrupt);
}

TEST_F(MacScheduleManagerTest, UnreadableListWithLegacyValueMigratesAndKeepsACopy)
{
    // Stored as a string, not as data. The copy is read back as a string too, so the kind of value
    // survives.
    defaults().setString(kKey, QStringLiteral("not even data"));
    defaults().setData(kLegacyKey, R"({"name":"Focus","startHour":9,"endHour":17,"days":[1]})");
    manager().load();
    EXPECT_EQ(names(manager().schedules()), QStringList { "Focus" });
    EXPECT_EQ(defaults().stringValue(kKey + ".corrupt"), QStringLiteral("not even data"));

    // A legacy value that cannot be read stays where it is.
    defaults().removeObject(kKey);
    defaults().setData(kLegacyKey, "{");
    manager().load();
    // The migrated "Focus" schedule must also leave memory, though nothing could be read in its
    // place.
    EXPECT_TRUE(manager().schedules().isEmpty());
    EXPECT_EQ(defaults().dataValue(kLegacyKey), QByteArray("{"));
}

TEST_F(MacScheduleManagerTest, DeleteRefusesUnderStrictModeAndWhileBlocking)
{
    // All three differ in one respect at Monday 10:00: "running" blocks, "empty" has an open
    // window but no apps to block, and "idle" starts only at 18:00.
    const auto running = schedule("running", 9, 17);
    const auto runningNoApps = schedule("empty", 9, 17, kWeekdays, {});
    const auto idle = schedule("idle", 18, 20);
    defaults().setData(kKey, MacSchedule::encodeList({ running, runningNoApps, idle }));
    manager().load();

    EXPECT_EQ(manager().deleteSchedule(running.id),
        "This schedule is running until " + blockTimeText(monday(17), monday(10)) + ".");
    EXPECT_EQ(manager().deleteSchedule(runningNoApps.id), std::nullopt);
    // Deleting an unknown id counts as success, not as an error.
    EXPECT_EQ(manager().deleteSchedule(QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(names(manager().schedules()), (QStringList { "running", "idle" }));

    turnOnStrictMode();
    // Not running, yet refused: strict mode alone is enough.
    EXPECT_EQ(manager().deleteSchedule(idle.id), "Can't delete a schedule while strict mode is active.");
    EXPECT_EQ(names(stored()), (QStringList { "running", "idle" }));
}

TEST_F(MacScheduleManagerTest, EditsOfARunningScheduleMayOnlyExtendIt)
{
    // This schedule is never stored. editRestriction() judges the one it is given, at the time it
    // is given.
    auto existing = schedule("Work", 9, 17);
    existing.appBundleIDs = { "a", "b" };
    const QString t = blockTimeText(monday(17), monday(10));
    const QSet<QString> apps { "a", "b" };
    // Each row edits the 9 to 17 weekday schedule at Monday 10:00. Longer hours, Saturday or a
    // third app are additions and pass. 10 to 17 is refused although it is open at 10:00, because
    // it drops the hour from 9. Leaving out Friday or app "b" is refused too, and the day rule
    // holds even when no app set is given. 9 to 9 gets the plain length message, not the one about
    // running.
    const struct {
        int start, end;
        QSet<int> days;
        std::optional<QSet<QString>> apps;
        std::optional<QString> answer;
    } cases[] = {
        { 9, 18, kWeekdays, apps, std::nullopt },
        { 8, 17, { 1, 2, 3, 4, 5, 6 }, QSet<QString> { "a", "b", "c" }, std::nullopt },
        { 10, 17, kWeekdays, apps,
            "Running until " + t
                + " — you can only make this schedule longer (earlier start or later end) while it's active." },
        { 9, 17, { 1, 2, 3, 4 }, apps,
            "This schedule is running until " + t
                + ". You can add days, but can't remove existing days while it's active." },
        { 9, 17, kWeekdays, QSet<QString> { "a" },
            "You can't remove an app while this schedule is blocking it. You can still add more." },
        { 9, 17, { 1, 2, 3, 4 }, std::nullopt,
            "This schedule is running until " + t
                + ". You can add days, but can't remove existing days while it's active." },
        { 9, 9, kWeekdays, apps, "A schedule needs to last at least 1 hour." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager().editRestriction(existing, c.start, c.end, c.days, c.apps, monday(10)), c.answer)
            << c.start << "-" << c.end;

    // Held past its window: the edited window must be open now and end no earlier.
    existing.holdUntil = monday(19);
    const QString held = blockTimeText(monday(19), monday(18));
    EXPECT_EQ(manager().editRestriction(existing, 9, 17, kWeekdays, apps, monday(18)),
        "Running until " + held + " — you can only extend it while it's active.");
    // 9 to 20 is open at 18:00 and ends after the hold, so it passes. In the next check 9 to 18 is
    // open at 10:00 but would end an hour before the hold.
    EXPECT_EQ(manager().editRestriction(existing, 9, 20, kWeekdays, apps, monday(18)), std::nullopt);
    EXPECT_EQ(manager().editRestriction(existing, 9, 18, kWeekdays, apps, monday(10)),
        "Running until " + blockTimeText(monday(19), monday(10)) + " — you can only extend it while it's active.");

    // Without apps it never blocks.
    existing.appBundleIDs.clear();
    EXPECT_EQ(manager().editRestriction(existing, 10, 11, { 3 }, QSet<QString> {}, monday(10)), std::nullopt);
}

TEST_F(MacScheduleManagerTest, StrictModeForbidsTakingAnythingAway)
{
    turnOnStrictMode();
    // 22 to 7 is closed at Monday 10:00, so the refusals below come from strict mode and not from
    // a running block.
    auto nights = schedule("Nights", 22, 7);
    nights.appBundleIDs = { "a", "b" };
    const QSet<QString> apps { "a", "b" };
    // Starting at 21 adds an hour across midnight. Ending at 8 does the same, while starting at 23
    // would lose the hour from 22.
    EXPECT_EQ(manager().editRestriction(nights, 21, 7, kWeekdays, apps, monday(10)), std::nullopt);
    EXPECT_EQ(
        manager().editRestriction(nights, 22, 8, { 0, 1, 2, 3, 4, 5 }, QSet<QString> { "a", "b", "c" }, monday(10)),
        std::nullopt);
    EXPECT_EQ(manager().editRestriction(nights, 23, 7, kWeekdays, apps, monday(10)),
        "You can't shorten a schedule while strict mode is active. You can only make it longer (earlier start or later "
        "end).");
    EXPECT_EQ(manager().editRestriction(nights, 22, 7, { 1, 2 }, apps, monday(10)),
        "You can't remove days from a schedule while strict mode is active. You can still add more.");
    EXPECT_EQ(manager().editRestriction(nights, 22, 7, kWeekdays, QSet<QString> { "a" }, monday(10)),
        "You can't remove apps from a schedule while strict mode is active. You can still add more.");
}

TEST_F(MacScheduleManagerTest, UpdateReplacesClearsTheHoldAndReorders)
{
    auto first = schedule("first", 6, 8);
    auto second = schedule("second", 18, 20);
    // The hold outlasts the window's end at 20:00 and is still ahead at 10:00, so load() keeps it.
    second.holdUntil = monday(21);
    defaults().setData(kKey, MacSchedule::encodeList({ first, second }));
    manager().load();
    ASSERT_TRUE(manager().schedules()[1].holdUntil);

    // first is not running at 19:00: any valid change goes through.
    platform::Clock::setNow(monday(19));
    first.startHour = 19;
    first.endHour = 20;
    first.days = { 0 };
    first.appBundleIDs = { "other" };
    EXPECT_EQ(manager().update(first), std::nullopt);
    // The edit moved "first" from 6:00 to 19:00, behind the schedule that starts at 18:00.
    EXPECT_EQ(names(manager().schedules()), (QStringList { "second", "first" }));

    // second runs, held to 21:00: keeping its hours would end the block early.
    second.name = "renamed";
    EXPECT_EQ(manager().update(second),
        "Running until " + blockTimeText(monday(21), monday(19)) + " — you can only extend it while it's active.");
    // 18 to 22 is open at 19:00 and ends after the hold at 21:00, so the rename now goes through
    // with it.
    second.endHour = 22;
    EXPECT_EQ(manager().update(second), std::nullopt);
    // The schedule passed in still carried its hold; update() drops it, and the new window covers
    // that time.
    EXPECT_FALSE(manager().schedules()[0].holdUntil);
    EXPECT_EQ(manager().schedules()[0].name, "renamed");

    // An update for an id nobody has adds the schedule.
    EXPECT_EQ(manager().update(schedule("fresh", 1, 2)), std::nullopt);
    EXPECT_EQ(names(stored()), (QStringList { "fresh", "renamed", "first" }));
}

} // namespace
