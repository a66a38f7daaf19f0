/*
 * Asks the engine what is blocked, what is locked and until when, with blocking rules from several
 * sources in force at once. The helpers write each source to the private store and then reload its
 * manager or the engine, since a stored value has no effect until it is read again. Most questions
 * take the moment as an argument, so a test can look ahead or back without moving the clock.
 * Blocked ids and domains are the union of the manual block, cooldown, quick blocks, schedules and
 * daily limit, less the excluded apps. Times are worked out from noon, the fixture's starting
 * moment.
 */
#include "engine/BlockingNow.h"
#include "engine/MacProtectionEngine.h"

#include "engine/DurationText.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"

#include "EngineFixture.h"
#include "EngineSamples.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

using E = MacProtectionEngine;

// A third app beside the shared samples, used where a test needs an id that a source must add on
// its own.
const BlocklistApp kChat { "org.telegram.desktop", "Telegram", "/apps/telegram.desktop" };

// Blocking rules read together: blocklist, schedules, focus settings and the
// engine's own state, all from a private store, in a fixed time zone.
class MacProtectionEngineDecisionTest : public testsupport::EngineFixture {
protected:
    // Runs on all seven days. An end hour at or before the start hour means the window crosses
    // midnight, as 22 to 7 does. Each call makes a new id, so to edit a schedule in place a test
    // must keep the returned value.
    static MacSchedule schedule(int start, int end, QSet<QString> ids, QString name = QStringLiteral("Focus"))
    {
        MacSchedule s;
        s.id = QUuid::createUuid();
        s.name = name;
        s.startHour = start;
        s.endHour = end;
        s.days = { 0, 1, 2, 3, 4, 5, 6 };
        s.appBundleIDs = ids;
        return s;
    }
    // Replaces the whole stored list; an empty list removes every schedule.
    static void storeSchedules(const QList<MacSchedule>& schedules)
    {
        defaults().setData(MacScheduleManager::kStorageKey, MacSchedule::encodeList(schedules));
        MacScheduleManager::shared().load();
    }
    // Replaces all sessions. The restore also rereads the engine's other keys, so a switch value
    // written just before takes effect here too.
    static void storeSessions(const QList<MacQuickBlockSession>& sessions)
    {
        defaults().setData(E::kQuickSessionsKey, MacQuickBlockSession::encodeList(sessions));
        engine().restoreFromDefaults();
    }
    static MacQuickBlockSession session(const QDateTime& end, QSet<QString> ids, QSet<QString> domains = {})
    {
        return MacQuickBlockSession { QUuid::createUuid(), end, ids, {}, domains };
    }
    // Writes the unlock moment directly, so a test can pick the end and needs no manual block to
    // turn off first.
    static void startCooldownUntil(const QDateTime& end)
    {
        defaults().setDouble(MacFocusSessionSettings::kBlockingUnlockKey, epoch(end));
        MacFocusSessionSettings::shared().reloadFromDefaults();
    }
    // The limit counts as reached for the day of m_now, so m_now and the clock must be on the same
    // day. The apps under the limit and those locked today are separate sets, and both end up
    // blocked.
    void reachDailyLimit(QSet<QString> limitApps, QSet<QString> lockedToday)
    {
        defaults().setBool(MacFocusSessionSettings::kEnabledKey, true);
        defaults().setData(
            MacFocusSessionSettings::kDailyLimitAppsKey, jsoncodec::compact(jsoncodec::stringsToJson(limitApps)));
        defaults().setDouble(MacFocusSessionSettings::kReachedDayKey, epoch(m_now.date().startOfDay()));
        defaults().setData(
            MacFocusSessionSettings::kLockedTodayKey, jsoncodec::compact(jsoncodec::stringsToJson(lockedToday)));
        MacFocusSessionSettings::shared().reloadFromDefaults();
        ASSERT_TRUE(MacFocusSessionSettings::shared().isDailyLimitReached());
    }
    // Sets an end in seconds, which enableStrictMode can't do because it takes days. The keychain
    // copy is removed first so that an end left by an earlier call can't compete with the new one.
    static void strictModeFor(qint64 seconds)
    {
        platform::Keychain::remove(E::kKeychainService, E::kKeychainStrictEndAccount);
        defaults().setDate(E::kStrictEndKey, platform::Clock::now().addSecs(seconds));
        engine().restoreFromDefaults();
    }
    QDateTime at(int hour, int minute = 0, int dayOffset = 0) const
    {
        return QDateTime(m_now.date().addDays(dayOffset), QTime(hour, minute));
    }
};

QStringList domainsOf(WebsiteCategory c) { return websitecategory::domains(c); }

TEST_F(MacProtectionEngineDecisionTest, ManualBlockWithNoOwnAppsStandsForTheWholeBlocklist)
{
    // Stored on while the blocklist held only a website, so nothing was seeded.
    storeBlocklist({}, { "reddit.com" });
    // Writing the switch directly skips the seeding that turnOnAppBlocking does, which leaves the
    // manual set empty even after apps join the blocklist.
    defaults().setBool(E::kManualAppsKey, true);
    engine().restoreFromDefaults();
    storeBlocklist({ kFirefox, kMaps }, { "reddit.com" });
    ASSERT_TRUE(engine().manualBlockedAppIDs().isEmpty());

    EXPECT_EQ(engine().blockedAppIDs(m_now), (QSet<QString> { kFirefox.id, kMaps.id }));
    EXPECT_EQ(engine().blockedDomains(m_now), QSet<QString> { "reddit.com" });
    EXPECT_TRUE(engine().isAppLocked(kFirefox.id, m_now));
    EXPECT_TRUE(engine().isAppLocked(kMaps.id, m_now));
    // Standing for the whole blocklist still excludes an app that is not on it.
    EXPECT_FALSE(engine().isAppLocked(kChat.id, m_now));
    EXPECT_TRUE(engine().isAppBlockingOn());
    // A manual block has no end of its own, so the far future stands for until turned off.
    EXPECT_EQ(engine().appBlockingEndDate(m_now), E::distantFuture());
    EXPECT_EQ(engine().blockEndDate(kFirefox.id, m_now), E::distantFuture());
}

TEST_F(MacProtectionEngineDecisionTest, CooldownKeepsTheManualSetAndWebsitesBlockedWithTheSwitchOff)
{
    storeBlocklist({ kFirefox, kMaps }, { "reddit.com" });
    defaults().setBool(E::kManualAppsKey, false);
    // Only one of the two blocklist apps is in the manual set. The set is not empty, so it does
    // not widen to the whole blocklist, and kMaps stays free.
    defaults().setData(E::kManualAppIDsKey, jsoncodec::compact(jsoncodec::stringsToJson({ kFirefox.id })));
    engine().restoreFromDefaults();
    const QDateTime unlocks = m_now.addSecs(600);
    startCooldownUntil(unlocks);

    EXPECT_EQ(engine().blockedAppIDs(m_now), QSet<QString> { kFirefox.id });
    EXPECT_EQ(engine().blockedDomains(m_now), QSet<QString> { "reddit.com" });
    EXPECT_TRUE(engine().isAppLocked(kFirefox.id, m_now));
    EXPECT_FALSE(engine().isAppLocked(kMaps.id, m_now));
    // The switch state and the need to enforce differ during a cooldown: the switch reads off, but
    // the engine must stay active until 12:10.
    EXPECT_FALSE(engine().isAppBlockingOn());
    EXPECT_TRUE(engine().shouldBeActive());
    EXPECT_EQ(engine().blockEndDate(kFirefox.id, m_now), unlocks);
    EXPECT_EQ(engine().appBlockingEndDate(m_now), unlocks);
    // A cooldown is no reason to refuse turning the switch off.
    EXPECT_FALSE(engine().appBlockingLockReason(m_now));
    // At the unlock moment the hold is over.
    EXPECT_TRUE(engine().blockedAppIDs(unlocks).isEmpty());
}

TEST_F(MacProtectionEngineDecisionTest, StrictModeBlocksNothingButLocksTheManualApps)
{
    storeBlocklist({ kFirefox, kMaps });
    defaults().setData(E::kManualAppIDsKey, jsoncodec::compact(jsoncodec::stringsToJson({ kFirefox.id })));
    // The switch was never turned on, so the stored set blocks nothing; strict mode just keeps its
    // apps from being changed.
    strictModeFor(3600);

    EXPECT_TRUE(engine().blockedAppIDs(m_now).isEmpty());
    EXPECT_TRUE(engine().blockedDomains(m_now).isEmpty());
    EXPECT_FALSE(engine().shouldBeActive());
    EXPECT_TRUE(engine().isAppLocked(kFirefox.id, m_now));
    EXPECT_FALSE(engine().isAppLocked(kMaps.id, m_now));
}

TEST_F(MacProtectionEngineDecisionTest, DailyLimitBlocksItsAppsTheLockedOnesAndEveryBlocklistWebsite)
{
    storeBlocklist({ kFirefox }, { "reddit.com" }, { WebsiteCategory::news });
    reachDailyLimit({ kMaps.id }, { kChat.id });

    // kFirefox is on the blocklist but not blocked: a reached limit adds its own app sets and
    // takes only websites from the blocklist.
    EXPECT_EQ(engine().blockedAppIDs(m_now), (QSet<QString> { kMaps.id, kChat.id }));
    // The blocklist's websites are its single domains plus all domains of its categories.
    QSet<QString> expected { "reddit.com" };
    for (const auto& d : domainsOf(WebsiteCategory::news))
        expected.insert(d);
    EXPECT_EQ(engine().blockedDomains(m_now), expected);
    EXPECT_TRUE(engine().isAppBlockingOn());
    EXPECT_TRUE(engine().isAnyBlockActive(m_now));

    // Under strict mode a reached limit alone is no running block.
    strictModeFor(3600);
    EXPECT_FALSE(engine().isAnyBlockActive(m_now));
}

TEST_F(MacProtectionEngineDecisionTest, QuickBlocksCountUntilTheirEndAndOnlyWithContent)
{
    const QDateTime end = m_now.addSecs(600);
    // The second session outlasts the first by a minute but holds nothing. At 12:10 it is the only
    // one still running, so the empty answers below also show that a session without content does
    // not count.
    storeSessions({ session(end, { kFirefox.id }, { "a.example" }), session(end.addSecs(60), {}, {}) });

    EXPECT_EQ(engine().blockedAppIDs(end.addSecs(-1)), QSet<QString> { kFirefox.id });
    EXPECT_EQ(engine().blockedDomains(end.addSecs(-1)), QSet<QString> { "a.example" });
    // The end is exclusive: blocked at 12:09:59, free at 12:10:00.
    EXPECT_TRUE(engine().blockedAppIDs(end).isEmpty());
    EXPECT_TRUE(engine().blockedDomains(end).isEmpty());
    EXPECT_TRUE(engine().activeQuickBlocks(end).isEmpty());
    EXPECT_TRUE(engine().isAnyBlockActive(m_now));
    EXPECT_TRUE(engine().isAppBlockingOn());
}

TEST_F(MacProtectionEngineDecisionTest, EveryChangeIsSeenByTheVeryNextAnswer)
{
    storeBlocklist({ kFirefox }, { "a.example" });
    ASSERT_FALSE(engine().turnOnAppBlocking());
    EXPECT_EQ(engine().blockedAppIDs(m_now), QSet<QString> { kFirefox.id });
    EXPECT_EQ(engine().blockedDomains(m_now), QSet<QString> { "a.example" });

    // The blocklist grows: the seeded manual set stays, the websites follow.
    storeBlocklist({ kFirefox, kMaps }, { "a.example", "b.example" });
    EXPECT_EQ(engine().blockedAppIDs(m_now), QSet<QString> { kFirefox.id });
    EXPECT_EQ(engine().blockedDomains(m_now), (QSet<QString> { "a.example", "b.example" }));
    engine().addManualBlockedApps({ kMaps });
    EXPECT_EQ(engine().blockedAppIDs(m_now), (QSet<QString> { kFirefox.id, kMaps.id }));

    ASSERT_FALSE(engine().startQuickBlock(10, { kChat }, { "c.example" }));
    EXPECT_TRUE(engine().blockedAppIDs(m_now).contains(kChat.id));
    EXPECT_TRUE(engine().blockedDomains(m_now).contains("c.example"));
    // 600 seconds is the exact end of the ten-minute block, so both the app and the site are
    // already free.
    EXPECT_FALSE(engine().blockedAppIDs(m_now.addSecs(600)).contains(kChat.id));
    EXPECT_FALSE(engine().blockedDomains(m_now.addSecs(600)).contains("c.example"));

    // Noon lies inside 9 to 17 and 18:00 does not, so one stored schedule gives both answers.
    storeSchedules({ schedule(9, 17, { "org.example.Scheduled" }) });
    EXPECT_TRUE(engine().blockedAppIDs(m_now).contains("org.example.Scheduled"));
    EXPECT_FALSE(engine().blockedAppIDs(at(18)).contains("org.example.Scheduled"));

    reachDailyLimit({ "org.example.Limited" }, { "org.example.Locked" });
    EXPECT_TRUE(engine().blockedAppIDs(m_now).contains("org.example.Limited"));
    EXPECT_TRUE(engine().blockedAppIDs(m_now).contains("org.example.Locked"));

    // Switch off with no cooldown behind it: only the dated sources remain.
    defaults().setBool(E::kManualAppsKey, false);
    // The quick block started by command survives this restore, which shows that it was stored and
    // not just held in memory.
    engine().restoreFromDefaults();
    const QSet<QString> apps = engine().blockedAppIDs(m_now);
    // Only the manual block named this app, so it goes with the switch although it is still on the
    // blocklist.
    EXPECT_FALSE(apps.contains(kFirefox.id));
    EXPECT_TRUE(apps.contains(kChat.id));
    EXPECT_TRUE(engine().blockedDomains(m_now).contains("a.example")) << "the reached limit blocks the websites";
}

// Apps and sites the manual block already covers must stay blocked by the
// quick block and schedule that name them once the manual block ends, and a
// schedule edited in place must count with its new apps.
TEST_F(MacProtectionEngineDecisionTest, SourcesCoveredByTheManualBlockCountOnTheirOwnAfterIt)
{
    storeBlocklist({ kFirefox, kChat, kMaps }, { "c.example", "d.example" });
    // Kept in a variable so that the later edit stores the same id with other apps.
    MacSchedule focus = schedule(9, 17, { kMaps.id });
    storeSchedules({ focus });
    storeSessions({ session(m_now.addSecs(600), { kChat.id }, { "c.example" }) });
    ASSERT_FALSE(engine().turnOnAppBlocking());
    EXPECT_EQ(engine().blockedAppIDs(m_now), (QSet<QString> { kFirefox.id, kChat.id, kMaps.id }));
    EXPECT_EQ(engine().blockedDomains(m_now), (QSet<QString> { "c.example", "d.example" }));

    defaults().setBool(E::kManualAppsKey, false);
    engine().restoreFromDefaults();
    // kChat is held by the quick block and kMaps by the schedule. kFirefox and d.example had the
    // manual block alone, so they are free.
    EXPECT_EQ(engine().blockedAppIDs(m_now), (QSet<QString> { kChat.id, kMaps.id }));
    EXPECT_EQ(engine().blockedDomains(m_now), QSet<QString> { "c.example" });
    // At 12:10 the quick block ends and only the schedule's app is left.
    EXPECT_EQ(engine().blockedAppIDs(m_now.addSecs(600)), QSet<QString> { kMaps.id });

    focus.appBundleIDs = { kFirefox.id };
    storeSchedules({ focus });
    // The edit swaps kMaps for kFirefox under an unchanged id, so an answer that recognised
    // schedules by id alone would still show kMaps.
    EXPECT_EQ(engine().blockedAppIDs(m_now), (QSet<QString> { kChat.id, kFirefox.id }));
}

// Answers are worked out from the one before: an id two sources name, or
// that the manual block gained while a quick block named it, stays blocked
// while any one of them still holds it, whichever ends first.
TEST_F(MacProtectionEngineDecisionTest, AnIdStaysBlockedWhileAnySourceStillHoldsIt)
{
    const QString x = QStringLiteral("org.example.X");
    const QString y = QStringLiteral("org.example.Y");
    storeBlocklist({ kFirefox }, {});
    storeSchedules({ schedule(9, 17, { x }) });
    // The sessions end at 12:20 and 12:10. Both name y and x.example, so the earlier end must not
    // free them; y.example belongs to the shorter one alone.
    storeSessions({ session(m_now.addSecs(1200), { x, y }, { "x.example" }),
        session(m_now.addSecs(600), { y }, { "x.example", "y.example" }) });
    ASSERT_FALSE(engine().turnOnAppBlocking());
    struct Step {
        QDateTime at;
        QSet<QString> apps;
        QSet<QString> domains;
    };
    const auto check = [](const QList<Step>& steps) {
        for (const Step& step : steps) {
            // Each earlier answer is still held, as the app blocker holds its own.
            static QList<QSet<QString>> held;
            held.append(engine().blockedAppIDs(step.at));
            EXPECT_EQ(held.last(), step.apps) << step.at.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(engine().blockedDomains(step.at), step.domains) << step.at.toString(Qt::ISODate).toStdString();
        }
    };
    // The third step goes back to noon and expects y.example again, so an answer worked out for a
    // later moment must not lose what still holds earlier.
    check({ { m_now, { kFirefox.id, x, y }, { "x.example", "y.example" } },
        { m_now.addSecs(600), { kFirefox.id, x, y }, { "x.example" } },
        { m_now, { kFirefox.id, x, y }, { "x.example", "y.example" } } });
    engine().addManualBlockedApps({ { y, y, QString() } });
    // y is now in the manual set as well. At 12:20 both sessions are over and x rests on the
    // schedule alone; at 18:00 that has ended too, while y stays.
    check({ { m_now, { kFirefox.id, x, y }, { "x.example", "y.example" } },
        { m_now.addSecs(1200), { kFirefox.id, x, y }, {} }, { at(18), { kFirefox.id, y }, {} },
        { m_now, { kFirefox.id, x, y }, { "x.example", "y.example" } } });
    defaults().setBool(E::kManualAppsKey, false);
    engine().restoreFromDefaults();
    // Without the manual block, y lasts only as long as the longer session: present at 12:10, gone
    // at 12:20. x then goes with the schedule.
    check(
        { { m_now.addSecs(600), { x, y }, { "x.example" } }, { m_now.addSecs(1200), { x }, {} }, { at(18), {}, {} } });
}

// The first answer after each change is asked one app at a time, as a
// launch asks it, before anything reads it whole: every rule in force must
// already be in it, and nothing else.
TEST_F(MacProtectionEngineDecisionTest, TheFirstAnswerAfterEachChangeHoldsEveryRuleInForce)
{
    const QString own = QStringLiteral("com.trevanholt.Quorvanel");
    const QString x = QStringLiteral("org.example.X");
    // An app that must never be blocked. It is offered to the quick block, the manual block and
    // the schedule in turn, and it is in none of the expected sets.
    const BlocklistApp excluded { own, own, QString() };
    storeBlocklist({ kFirefox }, {});
    struct Step {
        const char* name;
        std::function<void()> change;
        QDateTime at;
        QSet<QString> apps;
    };
    // Changes add up from step to step. The steps with an empty change only ask about another
    // moment, so any difference there comes from time alone.
    const QList<Step> steps {
        { "nothing blocks", [] {}, m_now, {} },
        { "manual block on", [] { ASSERT_FALSE(engine().turnOnAppBlocking()); }, m_now, { kFirefox.id } },
        { "a quick block starts",
            [&] {
                // An excluded app is dropped in silence; the command still succeeds for the
                // others.
                ASSERT_FALSE(engine().startQuickBlock(30, { kChat, excluded }, { "c.example" }));
            },
            m_now, { kFirefox.id, kChat.id } },
        { "an app joins the manual block",
            [&] {
                engine().addManualBlockedApps({ kMaps, excluded });
            },
            m_now, { kFirefox.id, kChat.id, kMaps.id } },
        { "a schedule is saved",
            [&] {
                // Saved at noon for 13 to 17, so the answer must not change yet. It names kChat
                // too, which returns at 13:00 after the quick block frees it at 12:30.
                storeSchedules({ schedule(13, 17, { x, kChat.id, own }) });
            },
            m_now, { kFirefox.id, kChat.id, kMaps.id } },
        { "the quick block ends", [] {}, at(12, 30), { kFirefox.id, kMaps.id } },
        { "the schedule starts", [] {}, at(13), { kFirefox.id, kChat.id, kMaps.id, x } },
        { "the schedule ends", [] {}, at(17), { kFirefox.id, kMaps.id } },
        { "back before the schedule", [] {}, m_now.addSecs(60), { kFirefox.id, kChat.id, kMaps.id } },
    };
    // Includes ids that no step expects, so an id blocked by mistake shows up as well as one that
    // is missing.
    const QStringList asked { kFirefox.id, kChat.id, kMaps.id, x, own, QStringLiteral("org.example.none") };
    QList<QSet<QString>> held;
    for (const Step& step : steps) {
        step.change();
        // The single lookups run on this answer before the set comparison below reads it whole;
        // comparing first could hide an answer that is completed late.
        const BlockedIDs first = engine().blockedAppIDs(step.at);
        for (const QString& id : asked)
            EXPECT_EQ(first.contains(id), step.apps.contains(id)) << step.name << ": " << id.toStdString();
        EXPECT_EQ(engine().blockedAppIDs(step.at).isEmpty(), step.apps.isEmpty()) << step.name;
        held.append(engine().blockedAppIDs(step.at));
        EXPECT_EQ(held.last(), step.apps) << step.name;
    }
}

TEST_F(MacProtectionEngineDecisionTest, ExcludedIdentitiesAreNeverBlocked)
{
    const QString own = QStringLiteral("com.trevanholt.Quorvanel");
    const QString finder = QStringLiteral("com.apple.finder");
    // Both dated sources name the excluded ids next to an ordinary app, so the filter has to cover
    // each source and keep the rest.
    storeSchedules({ schedule(9, 17, { finder, own, kMaps.id }) });
    storeSessions({ session(m_now.addSecs(600), { finder, own, kFirefox.id }) });

    EXPECT_EQ(engine().blockedAppIDs(m_now), (QSet<QString> { kMaps.id, kFirefox.id }));
}

TEST_F(MacProtectionEngineDecisionTest, ManualBlockOverACategoryOnlyBlocklistShouldBeActive)
{
    storeBlocklist({}, {}, { WebsiteCategory::social });
    EXPECT_FALSE(engine().shouldBeActive());
    ASSERT_FALSE(engine().turnOnAppBlocking());
    // No app is blocked, yet the engine must be active because the category's websites are.
    EXPECT_TRUE(engine().blockedAppIDs(m_now).isEmpty());
    EXPECT_TRUE(engine().shouldBeActive());
}

TEST_F(MacProtectionEngineDecisionTest, ScheduleRunningOrHeldDecidesSwitchAndAnyBlock)
{
    storeSchedules({ schedule(9, 17, { kMaps.id }) });
    EXPECT_EQ(engine().blockedAppIDs(m_now), QSet<QString> { kMaps.id });
    EXPECT_TRUE(engine().blockedDomains(m_now).isEmpty());
    EXPECT_TRUE(engine().isAppBlockingOn());
    EXPECT_TRUE(engine().isAnyBlockActive(m_now));
    EXPECT_EQ(engine().latestScheduleEnd(m_now), at(17));

    // Closed window, but held until 18:30.
    auto held = schedule(6, 8, { kMaps.id });
    held.holdUntil = at(18, 30);
    storeSchedules({ held });
    EXPECT_EQ(engine().blockedAppIDs(m_now), QSet<QString> { kMaps.id });
    EXPECT_TRUE(engine().isAnyBlockActive(m_now));

    // A schedule without apps blocks nothing and has no end.
    storeSchedules({ schedule(9, 17, {}) });
    EXPECT_FALSE(engine().latestScheduleEnd(m_now));
    EXPECT_FALSE(engine().isAnyBlockActive(m_now));
    EXPECT_FALSE(engine().isAppBlockingOn());
}

TEST_F(MacProtectionEngineDecisionTest, AppRecordsComeFromKnownAppsSortedByName)
{
    // Stored in reverse order, so the sorted result can't come from the storage order. An id that
    // nothing knows yields no record.
    storeBlocklist({ { "app.zeta", "zeta", "/z" }, { "app.alpha", "Alpha", "/a" } });
    const auto records = engine().apps({ "app.zeta", "app.alpha", "app.nobody.knows" });
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(records[1].name, QStringLiteral("zeta"));
    EXPECT_TRUE(engine().apps({}).isEmpty());
}

TEST_F(MacProtectionEngineDecisionTest, InstalledRecordsComeFirstAndUnknownIdsAreLookedUpOnDisk)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath("applications"));
    // The file name without its suffix is the app id that the lookups below use.
    auto writeEntry = [&](const QString& id, const QString& name) {
        QFile f(data.path() + "/applications/" + id + ".desktop");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/true\n").toUtf8());
    };
    writeEntry("test.quorvanel.installed", "Installed Name");
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    // The scan reads desktop entries under this directory, so the variable must be set before the
    // scan runs.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QCoro::waitFor(MacBlocklistManager::shared().scanInstalledApps());

    auto s = schedule(9, 17, { "test.quorvanel.installed" });
    // The schedule carries its own record for the installed app under another name. The scanned
    // record must win, and the two must merge into one.
    s.appsCache = { { "test.quorvanel.installed", "Schedule Name", "/elsewhere" } };
    storeSchedules({ s });
    const auto known = engine().knownApps();
    int seen = 0;
    for (const auto& app : known) {
        if (app.id == QStringLiteral("test.quorvanel.installed")) {
            ++seen;
            EXPECT_EQ(app.name, QStringLiteral("Installed Name"));
        }
    }
    EXPECT_EQ(seen, 1);

    // Installed after the last scan: found through its desktop entry.
    writeEntry("test.quorvanel.later", "Later App");
    const auto records = engine().apps({ "test.quorvanel.later" });
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].name, QStringLiteral("Later App"));
    EXPECT_TRUE(records[0].path.endsWith(QStringLiteral("test.quorvanel.later.desktop")));

    // The blocklist manager is shared between tests, so it is scanned again once the old directory
    // is back; otherwise it would keep entries from the temporary one.
    qputenv("XDG_DATA_HOME", oldHome);
    QCoro::waitFor(MacBlocklistManager::shared().scanInstalledApps());
}

TEST_F(MacProtectionEngineDecisionTest, AnAppsEndFollowsAScheduleThatStartsWhenItsQuickBlockEnds)
{
    storeSessions({ session(at(14), { kFirefox.id }) });
    // The schedule starts at the very minute the quick block ends, so the app is never free in
    // between and its end moves from 14:00 to 16:00.
    storeSchedules({ schedule(14, 16, { kFirefox.id }) });
    EXPECT_EQ(engine().blockEndDate(kFirefox.id, m_now), at(16));
    EXPECT_EQ(engine().appBlockingEndDate(m_now), at(16));

    // An hour's gap breaks the chain.
    storeSchedules({ schedule(15, 17, { kFirefox.id }) });
    EXPECT_EQ(engine().blockEndDate(kFirefox.id, m_now), at(14));
}

TEST_F(MacProtectionEngineDecisionTest, ChainedEndsStopWithinAWeekAndAfterSixteenSteps)
{
    // Day and night windows back to back: each step adds twelve hours, and
    // the last end inside seven days from noon is 08:00 a week later.
    storeSchedules({ schedule(8, 20, { kMaps.id }, "Day"), schedule(20, 8, { kMaps.id }, "Night") });
    // From noon the first end is 20:00 today. Thirteen more steps of twelve hours reach 08:00 on
    // day seven; the next would be 20:00, past the limit at noon. Thirteen is under sixteen, so
    // the week does the cutting here.
    EXPECT_EQ(engine().blockEndDate(kMaps.id, m_now), at(8, 0, 7));

    // Twenty-four one-hour windows: one hour per step, cut after sixteen.
    QList<MacSchedule> hours;
    for (int h = 0; h < 24; ++h)
        hours.append(schedule(h, (h + 1) % 24, { kMaps.id }, QStringLiteral("H%1").arg(h)));
    storeSchedules(hours);
    // The window around noon ends at 13:00, and sixteen more hours give 05:00 tomorrow, well
    // inside the week.
    EXPECT_EQ(engine().blockEndDate(kMaps.id, m_now), at(13).addSecs(16 * 3600));
}

TEST_F(MacProtectionEngineDecisionTest, BlockingNowNamesOnlyWhatRunsAndItsOwnEnd)
{
    // App blocking switched off at noon: a 15-minute cooldown holds Firefox
    // and the site; an evening schedule (not running yet) covers Maps, and a
    // second one from 12:10 covers Firefox as well.
    storeBlocklist({ kFirefox }, { "reddit.com" });
    defaults().setData(E::kManualAppIDsKey, jsoncodec::compact(jsoncodec::stringsToJson({ kFirefox.id })));
    engine().restoreFromDefaults();
    startCooldownUntil(at(12, 15));
    // Neither schedule runs at noon: one starts at 22:00, the other at 13:00, after the cooldown
    // has ended at 12:15. Their apps and ends must stay out of the first answer.
    storeSchedules({ schedule(22, 7, { kMaps.id }, "Sleep Mode"), schedule(13, 15, { kFirefox.id }, "Work") });

    auto now = BlockingNow::at(m_now);
    EXPECT_EQ(now.appIDs, QSet<QString> { kFirefox.id });
    EXPECT_EQ(now.domains, QSet<QString> { "reddit.com" });
    EXPECT_EQ(now.end, at(12, 15));
    EXPECT_TRUE(now.isBlocking());
    // A cooldown has a date, so the block does not count as lasting until it is turned off.
    EXPECT_FALSE(now.untilOff());

    // Once a schedule runs, its apps and its end are part of the answer.
    now = BlockingNow::at(at(22, 30));
    // At 22:30 the cooldown is long over, so kFirefox and the website are gone and the overnight
    // window ends at 07:00 the next day.
    EXPECT_EQ(now.appIDs, QSet<QString> { kMaps.id });
    EXPECT_TRUE(now.domains.isEmpty());
    EXPECT_EQ(now.end, at(7, 0, 1));

    // At 20:00 the day's schedule is over and the night's has not begun, so there is no block and
    // no end.
    EXPECT_FALSE(BlockingNow::at(at(20)).isBlocking());
    EXPECT_FALSE(BlockingNow::at(at(20)).end);
}

TEST_F(MacProtectionEngineDecisionTest, BlockingNowEndsOfEachRunningReason)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QDateTime end;
    };
    // The expected ends are computed here, before any case is set up again, so they rely on SetUp
    // giving the same day each time.
    const QList<Case> cases {
        { "manual block until turned off",
            [this] {
                storeBlocklist({ kFirefox });
                ASSERT_FALSE(engine().turnOnAppBlocking());
            },
            E::distantFuture() },
        { "a quick block of websites alone", [this] { storeSessions({ session(at(15), {}, { "news.example" }) }); },
            at(15) },
        { "the latest of two quick blocks",
            [this] {
                storeSessions({ session(at(13), { kFirefox.id }), session(at(14), { kMaps.id }) });
            },
            at(14) },
        { "a running schedule", [this] { storeSchedules({ schedule(11, 13, { kChat.id }) }); }, at(13) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty store, or the manual block of the first would give all later
        // ones its far-future end. The last SetUp is paired with the test's own TearDown.
        TearDown();
        SetUp();
        c.arrange();
        // The latest end wins where several blocks run: 14:00 for the two sessions ending at 13:00
        // and 14:00.
        EXPECT_EQ(BlockingNow::at(m_now).end, c.end);
    }
}

TEST_F(MacProtectionEngineDecisionTest, EndDatesOfWebsiteBlocksDailyLimitAndAnEmptyManualBlock)
{
    // Manual block on over an empty blocklist: not forever; nothing else runs.
    defaults().setBool(E::kManualAppsKey, true);
    engine().restoreFromDefaults();
    // With no app or website to block, the switch alone gives no end, unlike the far future it
    // gives over a filled blocklist.
    EXPECT_FALSE(engine().appBlockingEndDate(m_now));

    storeSessions({ session(at(15), {}, { "news.example" }) });
    EXPECT_EQ(engine().appBlockingEndDate(m_now), at(15));

    defaults().setBool(E::kManualAppsKey, false);
    // This call restores the engine, so it applies the switch written above as well as the empty
    // list.
    storeSessions({});
    platform::Clock::setNow(at(22, 10));
    // The clock and m_now move together, because reachDailyLimit dates the limit from m_now while
    // the engine also reads the clock.
    m_now = at(22, 10);
    reachDailyLimit({ kMaps.id }, { kMaps.id });
    // A daily limit holds until the day is over: hour 0 of the next day, an hour and fifty minutes
    // after 22:10.
    EXPECT_EQ(engine().appBlockingEndDate(m_now), at(0, 0, 1));
    EXPECT_EQ(engine().blockEndDate(kMaps.id, m_now), at(0, 0, 1));
    EXPECT_EQ(engine().appBlockingLockReason(m_now), QStringLiteral("Apps are blocked until midnight."));
}

TEST_F(MacProtectionEngineDecisionTest, TheLockReasonNamesTheLatestRunningBlock)
{
    storeSessions({ session(at(18), { kFirefox.id }) });
    EXPECT_EQ(engine().appBlockingLockReason(m_now), QStringLiteral("Apps are blocked until 6:00 PM."));

    // 20:00 is later than the quick block's 18:00, so the schedule now supplies both the time and
    // the wording.
    storeSchedules({ schedule(9, 20, { kMaps.id }) });
    EXPECT_EQ(
        engine().appBlockingLockReason(m_now), QStringLiteral("Apps are blocked until the schedule ends at 8:00 PM."));

    // Equal ends: the quick block's sentence.
    storeSessions({ session(at(20), { kFirefox.id }) });
    EXPECT_EQ(engine().appBlockingLockReason(m_now), QStringLiteral("Apps are blocked until 8:00 PM."));

    // Ends on another day carry the date.
    storeSchedules({});
    // 09:00 tomorrow is an earlier hour than now but a later moment; ends are compared as dates,
    // and the text must show which day is meant.
    storeSessions({ session(at(9, 0, 1), { kFirefox.id }) });
    EXPECT_EQ(engine().appBlockingLockReason(m_now),
        QStringLiteral("Apps are blocked until ") + blockTimeText(at(9, 0, 1), m_now) + ".");
}

TEST_F(MacProtectionEngineDecisionTest, StrictModeHoldsTheSwitchOnlyWhileItIsOn)
{
    storeBlocklist({ kFirefox });
    strictModeFor(86400);
    // Strict mode has nothing to hold while the switch is off, and it does not stop the user from
    // turning blocking on.
    EXPECT_FALSE(engine().appBlockingLockReason(m_now));
    ASSERT_FALSE(engine().turnOnAppBlocking());
    EXPECT_EQ(
        engine().appBlockingLockReason(m_now), QStringLiteral("Strict mode keeps app blocking on until it ends."));
}

TEST_F(MacProtectionEngineDecisionTest, StrictModeStatusText)
{
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = { { 59, "1m remaining" }, { 40, "1m remaining" }, { 3599, "59m remaining" },
        { 3600, "1h 0m remaining" }, { 86399, "23h 59m remaining" }, { 86400, "1d 0h remaining" },
        { 2 * 86400 + 5 * 3600 + 59, "2d 5h remaining" } };
    for (const auto& c : cases) {
        strictModeFor(c.seconds);
        EXPECT_EQ(engine().strictModeStatusText(), QString::fromLatin1(c.text)) << c.seconds;
    }
    // Both stored copies of the end must go before the restore. With no end to count down to, the
    // text falls back to a plain word.
    defaults().removeObject(E::kStrictEndKey);
    platform::Keychain::remove(E::kKeychainService, E::kKeychainStrictEndAccount);
    engine().restoreFromDefaults();
    EXPECT_EQ(engine().strictModeStatusText(), QStringLiteral("Active"));
}

} // namespace
