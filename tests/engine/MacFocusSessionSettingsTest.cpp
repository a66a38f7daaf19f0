/*
 * Tests the focus settings: the daily app limit, the two cooldown lengths with their delayed
 * shortening, the running blocking cooldown, and what strict mode forbids. Most tests write raw
 * values to the store, call reloadManagers() so that the shared instances take them in, then issue
 * a command or tick() and compare memory with store. Time comes from a test clock and app usage
 * from a global record, so limits and deadlines can be hit to the second. Commands return an
 * optional sentence: a value is a refusal, and an empty optional means no refusal, even where the
 * input was simply ignored.
 */
#include "engine/MacFocusSessionSettings.h"

#include "EngineSamples.h"
#include "FocusSettingsStore.h"
#include "engine/Blocklist.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacSchedule.h"
#include "engine/MacScheduleManager.h"
#include "engine/SettingsBroadcast.h"
#include "engine/UsageSource.h"
#include "platform/Clock.h"
#include "platform/EnforcerProcess.h"
#include "platform/UserDefaults.h"
#include "tests/support/StandInHooks.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <ctime>

using platform::Clock;
using platform::UserDefaults;
using S = MacFocusSessionSettings;

namespace {

const QString kBpp = QStringLiteral("org.example.Video");
const QString kCpp = QStringLiteral("org.example.Game");
const QString kOwn = QStringLiteral("com.trevanholt.Quorvanel");
const QString kFinderID = QStringLiteral("com.apple.finder");

// Seconds since the epoch as the store keeps them. Dividing by 1000.0 keeps milliseconds, so 1500
// ms becomes 1.5.
double epoch(const QDateTime& t) { return double(t.toMSecsSinceEpoch()) / 1000.0; }

// Takes the display name from the last dotted part of the id: "org.example.Video" gives "Video".
// The path is made up from the id and need not exist.
BlocklistApp app(const QString& id)
{
    return BlocklistApp { id, id.section(QLatin1Char('.'), -1), QStringLiteral("/usr/share/applications/") + id };
}

QByteArray jsonArray(const QStringList& ids)
{
    // The compact form has no spaces or line breaks, which lets a test compare these bytes
    // directly with what the settings wrote.
    return QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact);
}

// Every stored value, to show that a refused command changed nothing.
QMap<QString, QVariant> snapshot()
{
    QMap<QString, QVariant> all;
    // Covers every key and not just the ones a command is expected to touch, so an added or
    // removed key also makes two snapshots differ.
    for (const QString& key : store().allKeys())
        all.insert(key, store().object(key));
    return all;
}

// Stands in for the usage tracker, which belongs to a higher layer and is
// not linked into these engine tests.
struct FakeUsage {
    QHash<QString, double> credited;
    // The app in front and the time it got there. This period is not part of `credited`, so the
    // settings have to add it themselves to get the live total.
    std::optional<QString> currentID;
    std::optional<QDateTime> currentStart;
    int rollOvers = 0;
};
FakeUsage g_usage;

// Holds no data of its own and answers from g_usage, so a test can change the usage between two
// calls without installing anything again. An id without an entry counts as 0 seconds.
class FakeUsageTracking final : public testsupport::StandInUsageTracking {
public:
    void rollOverIfNewDay() override { ++g_usage.rollOvers; }
    double secondsToday(const QString& id) override { return g_usage.credited.value(id, 0.0); }
    std::optional<QString> currentBundleID() override { return g_usage.currentID; }
    std::optional<QDateTime> currentStart() override { return g_usage.currentStart; }
};

void installFakeUsage()
{
    // Static because UsageSource is given its address and uses it after this function has
    // returned. Replacing g_usage is what clears the values of the previous test.
    static FakeUsageTracking tracking;
    g_usage = FakeUsage {};
    UsageSource::install(&tracking);
}

// Fills both the id set and the cached app details, then writes only to the store. The blocklist
// manager sees the apps after its next load(), so callers follow up with that, with
// reloadManagers() or with a new process.
void storeBlocklistApps(const QList<BlocklistApp>& apps)
{
    Blocklist list;
    for (const auto& a : apps) {
        list.blockedAppBundleIDs.insert(a.id);
        list.blockedAppsCache.append(a);
    }
    store().setData(MacBlocklistManager::kStorageKey, list.encode());
}

// Makes one evening schedule, 18 to 22 o'clock, for each weekday number given, so { 1, 5 } stores
// two schedules. Each has a fresh id, which keeps them distinct although the rest is alike.
void storeSchedules(const QList<int>& days)
{
    QList<MacSchedule> schedules;
    for (int day : days) {
        MacSchedule s;
        s.id = QUuid::createUuid();
        s.name = QStringLiteral("Evening");
        s.startHour = 18;
        s.endHour = 22;
        s.days = { day };
        s.appBundleIDs = { kApp };
        s.appsCache = { app(kApp) };
        schedules.append(s);
    }
    store().setData(MacScheduleManager::kStorageKey, MacSchedule::encodeList(schedules));
}

// Gives each test a fixed morning in a fixed time zone, empty usage and a harmless agent script.
// The helpers below write limits directly to the store, which gets round the refusals that the
// commands would apply.
class FocusSettingsTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        qputenv("TZ", "Europe/Berlin");
        // Changing the environment variable alone does not make the C library read the zone again.
        // Days and midnights in these tests are local ones, so the zone has to be in force before
        // the clock is set.
        tzset();
        // 2026-03-10 is a Tuesday.
        Clock::setNow(local(2026, 3, 10, 10, 0));
        installFakeUsage();
        // An agent start lands here instead of launching a real agent.
        m_agentScript = home() + QStringLiteral("/agent.sh");
        QFile script(m_agentScript);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // In the script $0 is its own path, so running it leaves "agent.sh.ran" in the test home.
        // agentStarted() looks for that file.
        script.write("#!/bin/sh\necho started > \"$0.ran\"\n");
        script.close();
        // The script is started directly as a program, which needs the execute permission.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        platform::EnforcerProcess::setExecutablePath(m_agentScript);
        platform::EnforcerProcess::resetSpawnThrottle();
        // The shared instance outlives each test: put back the values a
        // missing key would not reset.
        store().setInteger(S::kMinutesKey, 60);
        store().setData(S::kDailyLimitAppsKey, "[]");
        store().setData(S::kDailyLimitAppsCacheKey, "[]");
        reloadManagers();
        // Removed only after the reload: memory now holds 60 minutes and no apps, while the store
        // looks as if nothing had ever been saved. Tests can therefore check that a key is absent
        // until something writes it.
        store().removeObject(S::kMinutesKey);
        store().removeObject(S::kDailyLimitAppsKey);
        store().removeObject(S::kDailyLimitAppsCacheKey);
    }

    void TearDown() override
    {
        // Takes the usage source out before the base class clears the environment away.
        UsageSource::install(nullptr);
        IsolatedHome::TearDown();
    }

    // A limit over the given apps, on, from the store.
    void storeLimit(int minutes, const QStringList& ids)
    {
        store().setBool(S::kEnabledKey, true);
        store().setInteger(S::kMinutesKey, minutes);
        store().setData(S::kDailyLimitAppsKey, jsonArray(ids));
        // Without the reload the shared instance would go on using its old values. It also picks
        // up other keys a test wrote beforehand, such as cooldown lengths.
        reloadManagers();
    }

    // The agent runs as a separate process, so its mark may appear a little later. The file is
    // looked for every 50 ms, which is up to 100 times with the default of 5000 ms, and the wait
    // ends as soon as it is there.
    bool agentStarted(int waitMs = 5000) const
    {
        for (int waited = 0; waited < waitMs; waited += 50) {
            if (QFile::exists(m_agentScript + QStringLiteral(".ran")))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QString m_agentScript;
};

// ---- stored form ------------------------------------------------------------

// Runs in a second process, where the first use of the shared instance is
// its construction over what the parent test stored.
TEST(FocusSettingsConstructionChild, ReadsStoreAsBuilt)
{
    if (!qEnvironmentVariableIsSet("QV_FOCUS_CONSTRUCTION_CHILD"))
        GTEST_SKIP() << "runs only as the child of FocusSettingsTest.ConstructionNormalisesStoredValues";
    testsupport::StandInHooks standIns;
    // This first call constructs the instance. The checks below depend on no earlier code in the
    // process having touched it, which is why the parent runs this test alone.
    const S& f = focus();
    // The stored 0 is no usable limit and gives the default of 60. The stored 600 seconds below
    // are raised to the floor of 900, while 86401 lies just above its floor of 86400 and stays.
    EXPECT_EQ(f.limitMinutes(), 60);
    EXPECT_EQ(f.appBlockingCooldownSeconds(), 900);
    EXPECT_EQ(f.protectionCooldownSeconds(), 86401);
    EXPECT_FALSE(f.blockingUnlocksAt());
    EXPECT_FALSE(store().contains(S::kBlockingUnlockKey));
    EXPECT_FALSE(f.dailyLimitReachedDay());
    EXPECT_FALSE(f.pendingLimitMinutes());
    EXPECT_FALSE(f.pendingEffectiveDate());
    // The limit was on without its own app list: it starts from the blocklist.
    EXPECT_EQ(f.dailyLimitAppBundleIDs(), (QSet<QString> { kApp, kBpp }));
    EXPECT_EQ(f.dailyLimitAppsCache().size(), 2);
    EXPECT_TRUE(store().contains(S::kDailyLimitAppsKey));
    EXPECT_TRUE(store().contains(S::kDailyLimitAppsCacheKey));
}

TEST_F(FocusSettingsTest, ConstructionNormalisesStoredValues)
{
    store().setBool(S::kEnabledKey, true);
    store().setInteger(S::kMinutesKey, 0);
    store().setInteger(S::kAppDurationKey, 600);
    store().setInteger(S::kProtectionDurationKey, 86401);
    // Uses the real time and not the test clock, because the child never sets its clock. A minute
    // in the past makes the cooldown already over when the child reads it.
    store().setDouble(S::kBlockingUnlockKey, epoch(QDateTime::currentDateTime().addSecs(-60)));
    store().setString(S::kReachedDayKey, QStringLiteral("yesterday"));
    // A negative length and a zero date: both halves of the pending change are unusable, and the
    // child must see neither.
    store().setInteger(S::kPendingMinutesKey, -5);
    store().setDouble(S::kPendingDateKey, 0);
    storeBlocklistApps({ app(kApp), app(kBpp) });

    QProcess child;
    QProcessEnvironment env = testsupport::childEnvironment(home());
    env.insert(QStringLiteral("QV_FOCUS_CONSTRUCTION_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Puts both output channels into one stream, so a failure message shows the child's complete
    // output.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(testsupport::selfExecutable(),
        { QStringLiteral("--gtest_filter=FocusSettingsConstructionChild.ReadsStoreAsBuilt") });
    ASSERT_TRUE(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // The exit code alone is not enough: a skipped test also ends with 0. Only a test that really
    // ran and passed gives the count of 1.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST_F(FocusSettingsTest, ReloadKeepsLimitForNonPositiveMinutesAndFloorsCooldowns)
{
    storeLimit(90, { kApp });
    ASSERT_EQ(focus().limitMinutes(), 90);
    // 1LL << 40 does not fit in an int, and cutting it to 32 bits would give 0. Like zero and
    // negative values it must leave the earlier limit of 90 in place.
    for (qint64 stored : { 0LL, -5LL, 1LL << 40 }) {
        store().setInteger(S::kMinutesKey, stored);
        reloadManagers();
        EXPECT_EQ(focus().limitMinutes(), 90) << stored;
    }

    // An empty `stored` stands for a missing key. Values just above a floor, 901 and 86401, come
    // back unchanged, so reading does not round to the lengths a user can choose; a value too
    // large for an int falls back to the floor.
    const struct {
        QString key;
        std::optional<qint64> stored;
        int expected;
    } cases[] = {
        { S::kAppDurationKey, 600, 900 },
        { S::kAppDurationKey, std::nullopt, 900 },
        { S::kAppDurationKey, 901, 901 },
        { S::kAppDurationKey, 1LL << 40, 900 },
        { S::kProtectionDurationKey, 3600, 86400 },
        { S::kProtectionDurationKey, 86401, 86401 },
    };
    for (const auto& c : cases) {
        if (c.stored)
            store().setInteger(c.key, *c.stored);
        else
            store().removeObject(c.key);
        // A missing key is also read as the floor, so no value from the previous case can carry
        // over.
        reloadManagers();
        const int read
            = c.key == S::kAppDurationKey ? focus().appBlockingCooldownSeconds() : focus().protectionCooldownSeconds();
        EXPECT_EQ(read, c.expected) << c.key.toStdString() << " " << c.stored.value_or(-1);
        // A length below its floor is read as the floor, never rewritten.
        EXPECT_EQ(store().contains(c.key), c.stored.has_value());
    }
}

TEST_F(FocusSettingsTest, BadStoredDatesReadAsNone)
{
    const auto key = S::kPendingDateKey;
    // Only a positive, finite number counts as a date. A string of digits, a stored date object
    // and a Boolean are all refused, although each could be converted to a number.
    const struct {
        const char* name;
        std::function<void()> write;
        bool readsAsDate;
    } cases[] = {
        { "zero", [&] { store().setDouble(key, 0); }, false },
        { "negative", [&] { store().setInteger(key, -100); }, false },
        { "not a number", [&] { store().setDouble(key, std::nan("")); }, false },
        { "infinite", [&] { store().setDouble(key, INFINITY); }, false },
        { "string", [&] { store().setString(key, QStringLiteral("1700000000")); }, false },
        { "date object", [&] { store().setDate(key, QDateTime::currentDateTime()); }, false },
        { "Boolean", [&] { store().setBool(key, true); }, false },
        { "integer seconds", [&] { store().setInteger(key, 1'700'000'000); }, true },
        { "huge", [&] { store().setDouble(key, 1e300); }, true },
    };
    for (const auto& c : cases) {
        store().removeObject(key);
        // Also removes the copy that an earlier case may have put aside, so each case starts with
        // nothing under either key.
        store().removeObject(key + QStringLiteral(".corrupt"));
        c.write();
        const auto read = S::readEpochDate(key);
        EXPECT_EQ(read.has_value(), c.readsAsDate) << c.name;
        if (read) {
            // 1e300 seconds is far beyond what a QDateTime can represent, yet it has to come back
            // as a usable date and not as an invalid one.
            EXPECT_TRUE(read->isValid()) << c.name;
        }
    }
    // A value of the wrong kind is kept aside, not lost.
    store().setString(S::kReachedDayKey, QStringLiteral("garbage"));
    // The reload has to do two things with the bad value: treat the day as not reached and copy
    // the text to the ".corrupt" key.
    reloadManagers();
    EXPECT_FALSE(focus().dailyLimitReachedDay());
    EXPECT_EQ(store().stringForKey(S::kReachedDayKey + QStringLiteral(".corrupt")), QStringLiteral("garbage"));
    // The agent reloads every second: the store must not grow a copy each time.
    reloadManagers();
    reloadManagers();
    int copies = 0;
    // Compares only the start of the key, so copies saved under longer names would be counted too.
    for (const QString& k : store().allKeys())
        copies += k.startsWith(S::kReachedDayKey + QStringLiteral(".corrupt"));
    EXPECT_EQ(copies, 1);
}

TEST_F(FocusSettingsTest, ReloadOfCooldownEndAndLockedSet)
{
    // A running end is taken, a past one is dropped with its key, a missing one clears.
    const QDateTime now = Clock::now();
    // 300 seconds ahead is still running and is taken exactly as stored.
    store().setDouble(S::kBlockingUnlockKey, epoch(now.addSecs(300)));
    reloadManagers();
    EXPECT_EQ(focus().blockingUnlocksAt(), now.addSecs(300));
    store().setDouble(S::kBlockingUnlockKey, epoch(now.addSecs(-1)));
    reloadManagers();
    EXPECT_FALSE(focus().blockingUnlocksAt());
    EXPECT_FALSE(store().contains(S::kBlockingUnlockKey));
    store().setDouble(S::kBlockingUnlockKey, epoch(now.addSecs(300)));
    reloadManagers();
    // The key goes away while memory still holds a running end. The reload must follow the store
    // here, otherwise a cooldown cleared by another process would go on in this one.
    store().removeObject(S::kBlockingUnlockKey);
    reloadManagers();
    EXPECT_FALSE(focus().blockingUnlocksAt());

    // A reached day is stored as the start of that local day, not as the moment the limit was hit.
    store().setDouble(S::kReachedDayKey, epoch(now.date().startOfDay()));
    store().setData(S::kLockedTodayKey, jsonArray({ kApp }));
    reloadManagers();
    EXPECT_EQ(focus().dailyLimitLockedAppIDsToday(), QSet<QString> { kApp });
    // The reached day stays in the store, but the locked apps follow their own key and become
    // empty with it.
    store().removeObject(S::kLockedTodayKey);
    reloadManagers();
    EXPECT_TRUE(focus().dailyLimitLockedAppIDsToday().isEmpty());
}

TEST_F(FocusSettingsTest, UndecodableLimitAppsAreKeptAsideThenSeededFromBlocklist)
{
    storeBlocklistApps({ app(kCpp) });
    store().setBool(S::kEnabledKey, true);
    // Valid JSON of the wrong shape. The original bytes must survive under ".corrupt", because the
    // seeding that follows overwrites this key.
    store().setData(S::kDailyLimitAppsKey, "{\"not\":\"an array\"}");
    reloadManagers();
    EXPECT_EQ(focus().dailyLimitAppBundleIDs(), QSet<QString> { kCpp });
    EXPECT_EQ(store().dataForKey(S::kDailyLimitAppsKey + QStringLiteral(".corrupt")), "{\"not\":\"an array\"}");
    // The seeded list is written back at once, so later reloads find a list of the limit's own and
    // no longer depend on the blocklist.
    EXPECT_EQ(store().dataForKey(S::kDailyLimitAppsKey), jsonArray({ kCpp }));

    // With the limit off nothing is seeded.
    store().setBool(S::kEnabledKey, false);
    // An empty list is loaded first because a missing key leaves the list in memory as it was.
    // Without this step the apps seeded above would still be there and hide whether new seeding
    // took place.
    store().setData(S::kDailyLimitAppsKey, "[]");
    reloadManagers();
    store().removeObject(S::kDailyLimitAppsKey);
    reloadManagers();
    EXPECT_TRUE(focus().dailyLimitAppBundleIDs().isEmpty());
    EXPECT_FALSE(store().contains(S::kDailyLimitAppsKey));
}

// ---- daily limit --------------------------------------------------------------

TEST_F(FocusSettingsTest, FakeUsageReachedExactlyAtLimitIncludingLiveForegroundPeriod)
{
    storeLimit(15, { kApp, kBpp, kFinderID });
    // With the 59 live seconds set below, 600 + 240 + 59 = 899, one short of 15 minutes. The 5000
    // seconds of the file manager are left out although it is on the list.
    g_usage.credited = { { kApp, 600 }, { kBpp, 240 }, { kFinderID, 5000 } };
    g_usage.currentID = kBpp;
    g_usage.currentStart = Clock::now().addSecs(-59); // not yet flushed by the tracker
    EXPECT_DOUBLE_EQ(focus().computeUsedSecondsToday(), 899);
    EXPECT_FALSE(focus().isDailyLimitReached());
    EXPECT_FALSE(focus().shouldBlockForDailyLimit(kApp));

    // One more second of foreground time makes 900. Reaching the limit exactly is enough, and the
    // tracker's own figures have not changed.
    Clock::advance(1000);
    EXPECT_TRUE(focus().isDailyLimitReached());
    EXPECT_TRUE(focus().shouldBlockForDailyLimit(kApp));
    // Even with the limit reached, three ids stay free: the file manager although it is listed,
    // the app itself, and an app that is not on the list.
    EXPECT_FALSE(focus().shouldBlockForDailyLimit(kFinderID));
    EXPECT_FALSE(focus().shouldBlockForDailyLimit(kOwn));
    EXPECT_FALSE(focus().shouldBlockForDailyLimit(kCpp));

    // Until now the state was only calculated. The tick records it: the day, and the set of locked
    // apps without the file manager.
    focus().tick();
    EXPECT_EQ(focus().dailyLimitReachedDay(), QDate(2026, 3, 10).startOfDay());
    EXPECT_EQ(focus().dailyLimitLockedAppIDsToday(), (QSet<QString> { kApp, kBpp }));
    EXPECT_DOUBLE_EQ(store().doubleForKey(S::kReachedDayKey), epoch(QDate(2026, 3, 10).startOfDay()));
    EXPECT_DOUBLE_EQ(focus().usedSecondsToday(), 900);
    // The settings asked the tracker to begin a new day where needed, so yesterday's seconds are
    // not counted as today's.
    EXPECT_GT(g_usage.rollOvers, 0);
}

TEST_F(FocusSettingsTest, FakeUsageLockHoldsUntilFirstRollOverAfterMidnight)
{
    Clock::setNow(local(2026, 3, 10, 23, 50));
    storeLimit(15, { kApp, kBpp });
    // 900 seconds are exactly the 15 minutes, so the tick records the limit as reached shortly
    // before midnight.
    g_usage.credited = { { kApp, 900 } };
    focus().tick();
    ASSERT_TRUE(focus().isReachedDayToday());

    // The tracker restarts at 0 on the new day; the lock must not end before midnight.
    g_usage.credited.clear();
    // With no usage left the calculated total is 0. In this last second the lock holds only
    // because the day was recorded.
    Clock::setNow(local(2026, 3, 10, 23, 59, 59));
    focus().tick();
    EXPECT_TRUE(focus().isDailyLimitReached());
    EXPECT_TRUE(focus().shouldBlockForDailyLimit(kBpp));
    // A returned sentence means that turning off is still refused.
    EXPECT_TRUE(focus().setDailyLimitEnabled(false).has_value());

    // Midnight itself already belongs to the new day, and the first tick there removes the reached
    // day and the locked set from memory and store. The limit stays on for the new day.
    Clock::setNow(local(2026, 3, 11, 0, 0, 0));
    focus().tick();
    EXPECT_FALSE(focus().isDailyLimitReached());
    EXPECT_FALSE(focus().shouldBlockForDailyLimit(kBpp));
    EXPECT_FALSE(focus().dailyLimitReachedDay());
    EXPECT_TRUE(focus().dailyLimitLockedAppIDsToday().isEmpty());
    EXPECT_FALSE(store().contains(S::kReachedDayKey));
    EXPECT_FALSE(store().contains(S::kLockedTodayKey));
    EXPECT_TRUE(focus().dailyLimitEnabled());
}

TEST_F(FocusSettingsTest, FakeUsageReachedOnADayWhoseMidnightDoesNotExist)
{
    // Clocks there jumped from 00:00 to 01:00 on 2018-11-04.
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    Clock::setNow(local(2018, 11, 4, 10, 0));
    storeLimit(15, { kApp });
    g_usage.credited = { { kApp, 900 } };
    focus().tick();
    // The first valid moment of this day is 01:00. A midnight built by hand would not exist, so
    // the recorded day must be valid and still fall on the right date.
    ASSERT_TRUE(focus().dailyLimitReachedDay());
    EXPECT_TRUE(focus().dailyLimitReachedDay()->isValid());
    EXPECT_EQ(focus().dailyLimitReachedDay()->toLocalTime().date(), QDate(2018, 11, 4));
    EXPECT_TRUE(focus().isReachedDayToday());

    g_usage.credited.clear();
    // The following midnight exists again, and the roll-over has to work from a recorded day that
    // began at 01:00.
    Clock::setNow(local(2018, 11, 5, 0, 0));
    focus().tick();
    EXPECT_FALSE(focus().isDailyLimitReached());
}

TEST_F(FocusSettingsTest, FakeUsageRefusedCommandsReturnTheirSentenceAndChangeNothing)
{
    const QString strictRaise = QStringLiteral("Daily limit can't be raised while Strict Mode is active.");
    const QString reachedRaise = QStringLiteral("You reached your daily limit — your apps stay blocked and unlock at "
                                                "midnight. You can't raise the limit until midnight.");
    const QString strictOff = QStringLiteral("Daily limit can't be turned off while Strict Mode is active.");
    const QString reachedOff = QStringLiteral("You reached your daily limit — your apps stay blocked and unlock at "
                                              "midnight. You can't turn it off until midnight.");
    const QString reachedRemove = QStringLiteral("You reached your daily limit — these apps stay blocked and unlock "
                                                 "at midnight. You can't remove them until then.");
    const QString strictRemove = QStringLiteral(
        "You can't remove apps from the daily limit while Strict Mode is active. You can still add more.");
    const QString shorter
        = QStringLiteral("Can't make this cooldown shorter while Strict Mode is on. You can still make it longer.");
    const QString noApps = QStringLiteral("Choose at least one app for the daily limit first.");

    // Each row names the conditions to set up, the command to run and the exact sentence expected.
    // Where strict mode and a reached limit both apply, the strict mode sentence wins.
    const struct {
        const char* name;
        bool strict;
        bool reached;
        std::function<std::optional<QString>()> command;
        QString expected;
    } cases[] = {
        { "raise, strict", true, false, [] { return focus().setDailyLimitMinutes(90); }, strictRaise },
        { "raise, reached", false, true, [] { return focus().setDailyLimitMinutes(90); }, reachedRaise },
        { "raise, both", true, true, [] { return focus().setDailyLimitMinutes(90); }, strictRaise },
        { "turn on at a higher value, strict", true, false, [] { return focus().turnOnDailyLimit(120); }, strictRaise },
        { "off, strict", true, false, [] { return focus().setDailyLimitEnabled(false); }, strictOff },
        { "off, reached", false, true, [] { return focus().setDailyLimitEnabled(false); }, reachedOff },
        { "off, both", true, true, [] { return focus().setDailyLimitEnabled(false); }, strictOff },
        { "remove, reached", false, true, [] { return focus().setDailyLimitApps({ app(kApp) }); }, reachedRemove },
        { "remove, strict", true, false, [] { return focus().setDailyLimitApps({ app(kApp) }); }, strictRemove },
        { "shorter blocking cooldown, strict", true, false, [] { return focus().setBlockingCooldown(900); }, shorter },
        { "shorter protection cooldown, strict", true, false, [] { return focus().setProtectionCooldown(86400); },
            shorter },
    };
    for (const auto& c : cases) {
        // Every case begins with a fresh store and reloaded managers, so strict mode or a reached
        // limit from one row cannot cause the refusal in the next.
        SetUp();
        // Both lengths are above what the commands ask for, 900 and 86400, so those rows really
        // are shortenings. They are written before storeLimit(), whose reload takes them in.
        store().setInteger(S::kAppDurationKey, 3600);
        store().setInteger(S::kProtectionDurationKey, 172800);
        storeLimit(60, { kApp, kBpp });
        if (c.strict)
            MacProtectionEngine::shared().enableStrictMode(1);
        if (c.reached) {
            // 3600 seconds equal the limit of 60 minutes, and the tick records the day as reached.
            g_usage.credited = { { kApp, 3600 } };
            focus().tick();
        }
        // Taken after strict mode and the reached day have been stored, so any difference
        // afterwards comes from the command alone.
        const auto before = snapshot();
        EXPECT_EQ(c.command(), std::optional<QString>(c.expected)) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
        EXPECT_EQ(focus().limitMinutes(), 60) << c.name;
        EXPECT_TRUE(focus().dailyLimitEnabled()) << c.name;
        TearDown();
    }

    // Only the app itself and the file manager: nothing to limit.
    SetUp();
    // The list is not empty, but both of its entries are exempt from blocking. Turning on has to
    // be judged by the apps that can be limited, not by the length of the list.
    store().setData(S::kDailyLimitAppsKey, jsonArray({ kOwn, kFinderID }));
    reloadManagers();
    const auto before = snapshot();
    EXPECT_EQ(focus().setDailyLimitEnabled(true), std::optional<QString>(noApps));
    EXPECT_EQ(focus().turnOnDailyLimit(30), std::optional<QString>(noApps));
    EXPECT_EQ(snapshot(), before);
    // A limit without any app to block never counts as reached.
    EXPECT_FALSE(focus().isDailyLimitReached());
}

TEST_F(FocusSettingsTest, FakeUsageAllowedChangesUnderStrictModeAndReachedLimit)
{
    // Strict mode: lowering below what is used locks the apps at once; adding is fine.
    storeLimit(60, { kApp, kBpp });
    MacProtectionEngine::shared().enableStrictMode(1);
    // 45 minutes are 2700 seconds: under the limit of 60 minutes, but over the 1800 seconds of the
    // new one. The command itself has to notice this, as no tick follows.
    g_usage.credited = { { kApp, 45 * 60 } };
    EXPECT_FALSE(focus().setDailyLimitMinutes(30));
    EXPECT_EQ(focus().limitMinutes(), 30);
    EXPECT_EQ(store().integerForKey(S::kMinutesKey), 30);
    EXPECT_TRUE(focus().isReachedDayToday());
    EXPECT_EQ(focus().dailyLimitLockedAppIDsToday(), (QSet<QString> { kApp, kBpp }));

    // Reached: a new app is locked at once.
    EXPECT_FALSE(focus().setDailyLimitApps({ app(kApp), app(kBpp), app(kCpp), app(kFinderID) }));
    // The file manager was passed in as well and is dropped from the stored selection, leaving
    // three apps.
    EXPECT_EQ(focus().dailyLimitAppBundleIDs(), (QSet<QString> { kApp, kBpp, kCpp }));
    EXPECT_EQ(focus().dailyLimitLockedAppIDsToday(), (QSet<QString> { kApp, kBpp, kCpp }));
    // Two commas in the JSON array mean three ids, so the newly added app has also reached the
    // stored lock.
    EXPECT_EQ(store().dataForKey(S::kLockedTodayKey).count(','), 2);
    EXPECT_TRUE(focus().shouldBlockForDailyLimit(kCpp));
}

TEST_F(FocusSettingsTest, LimitCommandsWithoutRefusal)
{
    // Off: any table value is stored as it is; values outside the table are ignored.
    EXPECT_FALSE(focus().setDailyLimitMinutes(360));
    EXPECT_EQ(store().integerForKey(S::kMinutesKey), 360);
    // 25 is not one of the lengths on offer. The command gives no sentence and changes nothing, so
    // a caller cannot tell this from success by the return value.
    EXPECT_FALSE(focus().setDailyLimitMinutes(25));
    EXPECT_EQ(focus().limitMinutes(), 360);
    EXPECT_EQ(focus().dailyLimitLabel(), QStringLiteral("6 hours"));

    // Turning on with no list of its own takes the blocklist's apps.
    storeBlocklistApps({ app(kApp), app(kBpp) });
    // The settings take the apps from the blocklist manager, so it has to load them before the
    // limit is turned on.
    MacBlocklistManager::shared().load();
    EXPECT_FALSE(focus().turnOnDailyLimit(90));
    EXPECT_TRUE(focus().dailyLimitEnabled());
    EXPECT_EQ(focus().dailyLimitLabel(), QStringLiteral("1.5 hours"));
    EXPECT_EQ(focus().dailyLimitAppBundleIDs(), (QSet<QString> { kApp, kBpp }));
    EXPECT_TRUE(store().boolForKey(S::kEnabledKey));

    // Raising without strict mode or a reached limit drops a waiting change.
    store().setInteger(S::kPendingMinutesKey, 15);
    // The waiting change to 15 minutes is a day away. If it survived the raise to 120 below, it
    // would later undo that choice.
    store().setDouble(S::kPendingDateKey, epoch(Clock::now().addDays(1)));
    reloadManagers();
    EXPECT_FALSE(focus().setDailyLimitMinutes(120));
    EXPECT_EQ(focus().limitMinutes(), 120);
    EXPECT_FALSE(focus().pendingLimitMinutes());
    EXPECT_FALSE(store().contains(S::kPendingMinutesKey));

    // An empty list turns the limit off.
    EXPECT_FALSE(focus().setDailyLimitApps({}));
    EXPECT_FALSE(focus().dailyLimitEnabled());
    EXPECT_FALSE(store().boolForKey(S::kEnabledKey));

    // 75 minutes can come from the store although it is not offered for choice. The value is kept,
    // and the label falls back to plain minutes.
    store().setInteger(S::kMinutesKey, 75);
    reloadManagers();
    EXPECT_EQ(focus().dailyLimitLabel(), QStringLiteral("75m"));
}

TEST_F(FocusSettingsTest, FakeUsageDuePendingTurnOffEndsTheLimit)
{
    storeLimit(15, { kApp });
    g_usage.credited = { { kApp, 900 } };
    focus().tick();
    ASSERT_TRUE(focus().isDailyLimitReached());
    store().setBool(S::kPendingOffKey, true);
    // One second overdue. The waiting turn-off then goes through on the tick although the limit
    // has been reached today, which the direct command would refuse.
    store().setDouble(S::kPendingDateKey, epoch(Clock::now().addSecs(-1)));
    reloadManagers();
    focus().tick();
    EXPECT_FALSE(focus().dailyLimitEnabled());
    EXPECT_FALSE(focus().isDailyLimitReached());
    EXPECT_FALSE(store().boolForKey(S::kEnabledKey));
    // All three keys belong to one pending change and have to go together; a date left alone could
    // be joined to a later change.
    for (const QString& key : { S::kPendingOffKey, S::kPendingMinutesKey, S::kPendingDateKey })
        EXPECT_FALSE(store().contains(key)) << key.toStdString();
    EXPECT_TRUE(store().contains(S::kLockedTodayKey)); // stays until the roll-over

    // A due new value is applied as stored.
    store().setBool(S::kEnabledKey, true);
    store().setInteger(S::kPendingMinutesKey, 45);
    // Due at exactly the current time, which is already enough for the tick to apply it.
    store().setDouble(S::kPendingDateKey, epoch(Clock::now()));
    reloadManagers();
    focus().tick();
    EXPECT_EQ(focus().limitMinutes(), 45);
    EXPECT_EQ(store().integerForKey(S::kMinutesKey), 45);
}

// ---- cooldowns ------------------------------------------------------------

TEST_F(FocusSettingsTest, ShorterCooldownWaitsOneFullPeriodLongerAppliesAtOnce)
{
    // The current length is the floor of 900, so 14400 is longer and applies without waiting.
    ASSERT_FALSE(focus().setBlockingCooldown(14400));
    EXPECT_EQ(focus().blockingCooldownLabel(), QStringLiteral("4 hours"));

    EXPECT_FALSE(focus().setBlockingCooldown(3600)); // at 10:00
    EXPECT_EQ(focus().appBlockingCooldownSeconds(), 14400);
    // The wait is the length now in force, not the new one: 10:00 plus 14400 seconds is 14:00.
    EXPECT_EQ(focus().pendingAppBlockingUntil(), local(2026, 3, 10, 14, 0));

    // A second shorter choice replaces the first, dated from its own request.
    Clock::setNow(local(2026, 3, 10, 11, 0));
    EXPECT_FALSE(focus().setBlockingCooldown(1800));
    EXPECT_EQ(focus().pendingAppBlockingSeconds(), 1800);
    // Still counted with 14400 seconds, since the first shortening has not taken effect: 11:00
    // plus 4 hours is 15:00. The earlier date of 14:00 is gone.
    EXPECT_EQ(focus().pendingAppBlockingUntil(), local(2026, 3, 10, 15, 0));
    EXPECT_EQ(store().integerForKey(S::kPendingAppKey), 1800);
    EXPECT_DOUBLE_EQ(store().doubleForKey(S::kPendingAppUntilKey), epoch(local(2026, 3, 10, 15, 0)));

    Clock::setNow(local(2026, 3, 10, 14, 59, 59));
    focus().tick();
    EXPECT_EQ(focus().appBlockingCooldownSeconds(), 14400);
    Clock::setNow(local(2026, 3, 10, 15, 0));
    // At the due time the tick moves the new length into the normal key and removes both halves of
    // the pending pair.
    focus().tick();
    EXPECT_EQ(focus().appBlockingCooldownSeconds(), 1800);
    EXPECT_EQ(store().integerForKey(S::kAppDurationKey), 1800);
    EXPECT_FALSE(store().contains(S::kPendingAppKey));
    EXPECT_FALSE(store().contains(S::kPendingAppUntilKey));

    // A longer choice applies at once and cancels a waiting shortening.
    EXPECT_FALSE(focus().setProtectionCooldown(604800));
    EXPECT_FALSE(focus().setProtectionCooldown(172800));
    ASSERT_TRUE(focus().pendingProtectionSeconds());
    // This equals the length in force, as the shortening to 172800 was still waiting. Choosing it
    // again is enough to cancel the wait.
    EXPECT_FALSE(focus().setProtectionCooldown(604800));
    EXPECT_EQ(focus().protectionCooldownSeconds(), 604800);
    EXPECT_FALSE(focus().pendingProtectionSeconds());
    EXPECT_FALSE(store().contains(S::kPendingProtectionKey));
    EXPECT_EQ(focus().protectionCooldownLabel(), QStringLiteral("7 days"));

    // Values outside the tables are ignored.
    EXPECT_FALSE(focus().setBlockingCooldown(1000));
    EXPECT_EQ(focus().appBlockingCooldownSeconds(), 1800);
}

TEST_F(FocusSettingsTest, DuePendingCooldownIsRaisedToItsFloor)
{
    store().setInteger(S::kAppDurationKey, 3600);
    // 600 is under the floor of 900. Such a value could not have been chosen by command, so
    // applying it has to check the floor again.
    store().setInteger(S::kPendingAppKey, 600);
    store().setDouble(S::kPendingAppUntilKey, epoch(Clock::now()));
    // A date that has come without a length changes nothing.
    store().setDouble(S::kPendingProtectionUntilKey, epoch(Clock::now().addSecs(-5)));
    reloadManagers();
    // Called directly, without a tick, so nothing but the pending lengths is processed here.
    focus().applyDuePendingCooldowns();
    EXPECT_EQ(focus().appBlockingCooldownSeconds(), 900);
    EXPECT_EQ(store().integerForKey(S::kAppDurationKey), 900);
    EXPECT_EQ(focus().protectionCooldownSeconds(), 86400);
    EXPECT_FALSE(store().contains(S::kProtectionDurationKey));
    // The half pair does not survive the save.
    EXPECT_FALSE(store().contains(S::kPendingProtectionUntilKey));

    store().setInteger(S::kAppDurationKey, 1000);
    reloadManagers();
    // A length that is not on offer shows the label of the floor: 1000 seconds read as "15
    // minutes", and 100000 seconds below as "24 hours".
    EXPECT_EQ(focus().blockingCooldownLabel(), QStringLiteral("15 minutes"));
    store().setInteger(S::kProtectionDurationKey, 100000);
    reloadManagers();
    EXPECT_EQ(focus().protectionCooldownLabel(), QStringLiteral("24 hours"));
}

TEST_F(FocusSettingsTest, StrictModeDropsWaitingRelaxations)
{
    ASSERT_FALSE(focus().setBlockingCooldown(14400));
    ASSERT_FALSE(focus().setProtectionCooldown(259200));
    // The two longer lengths above had to come first. Only against them are 900 and 86400
    // shortenings that have to wait.
    ASSERT_FALSE(focus().setBlockingCooldown(900));
    ASSERT_FALSE(focus().setProtectionCooldown(86400));
    store().setInteger(S::kPendingMinutesKey, 240);
    store().setDouble(S::kPendingDateKey, epoch(Clock::now().addDays(1)));
    reloadManagers();
    ASSERT_TRUE(focus().pendingLimitMinutes());

    // No reload or tick follows, so switching strict mode on must itself make the settings drop
    // the waiting changes, in memory and in the store.
    MacProtectionEngine::shared().enableStrictMode(7);
    EXPECT_FALSE(focus().pendingAppBlockingSeconds());
    EXPECT_FALSE(focus().pendingProtectionSeconds());
    EXPECT_FALSE(focus().pendingLimitMinutes());
    for (const QString& key : { S::kPendingAppKey, S::kPendingAppUntilKey, S::kPendingProtectionKey,
             S::kPendingProtectionUntilKey, S::kPendingMinutesKey, S::kPendingDateKey })
        EXPECT_FALSE(store().contains(key)) << key.toStdString();
    // Only the waiting changes are lost; the longer lengths already in force remain.
    EXPECT_EQ(focus().appBlockingCooldownSeconds(), 14400);
    EXPECT_EQ(focus().protectionCooldownSeconds(), 259200);

    // Making it longer is still allowed.
    EXPECT_FALSE(focus().setBlockingCooldown(86400));
    EXPECT_EQ(focus().appBlockingCooldownSeconds(), 86400);
}

TEST_F(FocusSettingsTest, BlockingCooldownRunsOnceAndEndsOnTheTick)
{
    const QDateTime start = Clock::now();
    // With no length stored the cooldown runs for the floor of 900 seconds. The result says
    // whether a cooldown is running afterwards.
    EXPECT_TRUE(focus().startBlockingCooldown());
    EXPECT_EQ(focus().blockingUnlocksAt(), start.addSecs(900));
    EXPECT_DOUBLE_EQ(store().doubleForKey(S::kBlockingUnlockKey), epoch(start.addSecs(900)));
    // The end must be stored as a number, because a stored date object would be read back as no
    // date at all.
    EXPECT_EQ(store().typeOf(S::kBlockingUnlockKey), UserDefaults::Type::Double);
    EXPECT_TRUE(focus().isAppBlockingHeld());
    EXPECT_TRUE(agentStarted()) << "starting a cooldown must start the background enforcer";

    // Turning blocking off again within the cooldown does not move its end.
    Clock::advance(60'000);
    // Also true when a cooldown was already running. The end stays at 900 seconds after the first
    // start, although 60 seconds have passed.
    EXPECT_TRUE(focus().startBlockingCooldown());
    EXPECT_EQ(focus().blockingUnlocksAt(), start.addSecs(900));

    Clock::setNow(start.addSecs(900));
    // The end is inclusive, and it takes a tick to clear the time from memory and store.
    focus().tick();
    EXPECT_FALSE(focus().blockingUnlocksAt());
    EXPECT_FALSE(store().contains(S::kBlockingUnlockKey));
    EXPECT_FALSE(focus().isAppBlockingHeld());

    // Strict mode refuses, and clearing a cooldown that is not running is harmless.
    MacProtectionEngine::shared().enableStrictMode(1);
    // False tells the caller that blocking must not be released by way of a cooldown, and no end
    // may have been stored.
    EXPECT_FALSE(focus().startBlockingCooldown());
    EXPECT_FALSE(store().contains(S::kBlockingUnlockKey));
    focus().clearBlockingCooldown();
    EXPECT_FALSE(focus().blockingUnlocksAt());
}

TEST_F(FocusSettingsTest, ClearBlockingCooldownEndsItAtOnce)
{
    ASSERT_TRUE(focus().startBlockingCooldown());
    // Works without a tick and without waiting for the end, and removes the stored time as well,
    // so a reload cannot bring it back.
    focus().clearBlockingCooldown();
    EXPECT_FALSE(focus().blockingUnlocksAt());
    EXPECT_FALSE(store().contains(S::kBlockingUnlockKey));
}

// ---- what strict mode locks and whether an agent is needed -----------------

TEST_F(FocusSettingsTest, StrictModeSummaryLines)
{
    // The 7 only goes into the text: strict mode is not on here, and the summary describes what it
    // would lock. Each feature that is off still gets a line saying that it may be started.
    EXPECT_EQ(focus().strictModeLockSummary(7),
        (QStringList {
            QStringLiteral("For 7 days, existing schedules, blocks, and rules can't be deleted, shortened, turned "
                           "off, or have apps removed. You can still create new schedules, add apps, or make blocks "
                           "longer."),
            QStringLiteral("Block now: off (you can still start one)"),
            QStringLiteral("Schedule: none (you can still create new schedules)"),
            QStringLiteral("Adult sites: off (you can still turn them on)"),
            QStringLiteral("Daily limit: off (you can still turn it on)"),
            QStringLiteral("Blocking cooldown: 15 minutes (can't be made shorter)"),
            QStringLiteral("Protection cooldown: 24 hours (can't be made shorter)"),
        }));

    storeSchedules({ 1, 5 });
    storeLimit(90, { kApp });
    store().setBool(QStringLiteral("mac.contentProtection.enabled.v1"), true);
    reloadManagers();
    const QStringList lines = focus().strictModeLockSummary(1);
    // One line fewer than in the first summary. The lines after the first therefore move up, and
    // the schedules are now at index 1.
    ASSERT_EQ(lines.size(), 6); // no block-now line while schedules exist
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("For 1 day, existing")));
    EXPECT_EQ(lines[1],
        QStringLiteral("Schedules: 2 saved (can't be deleted or shortened; you can still add apps, extend, or create "
                       "new ones)"));
    EXPECT_EQ(lines[2], QStringLiteral("Adult sites: on (can't be turned off)"));
    EXPECT_EQ(lines[3], QStringLiteral("Daily limit: 1.5 hours (can't be turned off, raised, or have apps removed)"));

    // The result is empty, so the block was accepted. A running block brings its line back in
    // front of the schedules, and its 30 minutes appear as 30:00 because the test clock has not
    // moved.
    EXPECT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, { app(kCpp) }, {}));
    EXPECT_EQ(focus().strictModeLockSummary(2)[1],
        QStringLiteral("Block now: 30:00 left (can't be turned off or shortened)"));
}

TEST_F(FocusSettingsTest, NeedsEnforcerAgentAndAnythingToProtect)
{
    EXPECT_FALSE(focus().needsEnforcerAgent());
    EXPECT_FALSE(focus().hasAnythingToProtect());

    // Manual blocking alone (no cooldown running) needs no agent.
    storeBlocklistApps({ app(kApp) });
    MacBlocklistManager::shared().load();
    // Blocked by hand, with no cooldown running: this is worth protecting, but it has no deadline
    // that a background process would have to watch.
    MacProtectionEngine::shared().addManualBlockedApps({ app(kApp) });
    EXPECT_TRUE(focus().hasAnythingToProtect());
    EXPECT_FALSE(focus().needsEnforcerAgent());

    // A schedule for another weekday (Tuesday today, the schedule on Saturday) does.
    storeSchedules({ 6 });
    reloadManagers();
    // The need for an agent depends on a schedule being saved, not on one being active now, so the
    // agent is already running when Saturday comes.
    EXPECT_TRUE(focus().needsEnforcerAgent());
}

} // namespace
