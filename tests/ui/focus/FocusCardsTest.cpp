/*
 * Checks the texts and switches of the three Focus cards against the real engine and managers, on
 * a clock the test moves by hand. The cards share one screen model, which collects their hints and
 * the flags for the sheets to open. Most tests store a blocklist or start a block, call tickAt so
 * the models read the new state, then compare the exact wording. The expected times show that the
 * clock starts at noon on March 4. Engine calls that start a block return something only when they
 * refuse, hence the ASSERT_FALSE around them.
 */
#include "ui/focus/ActiveBlockCardModel.h"
#include "ui/focus/AdultSitesCardModel.h"
#include "ui/focus/AppBlockingCardModel.h"
#include "ui/focus/FocusScreenModel.h"

#include "FocusFixture.h"

#include "engine/Blocklist.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/UserDefaults.h"
#include "webblock/MacContentFilterManager.h"

#include <memory>

namespace {

// The Focus tab's three cards over the real managers.
class FocusCardsTest : public FocusFixture {
protected:
    void SetUp() override
    {
        FocusFixture::SetUp();
        m_screen = std::make_unique<FocusScreenModel>();
        m_active.setScreen(m_screen.get());
        m_apps.setScreen(m_screen.get());
        m_adult.setScreen(m_screen.get());
    }
    void TearDown() override
    {
        // The cards are members and outlive the screen, so each lets go of its pointer before the
        // screen is destroyed.
        m_active.setScreen(nullptr);
        m_apps.setScreen(nullptr);
        m_adult.setScreen(nullptr);
        m_screen.reset();
        FocusFixture::TearDown();
    }
    // Moves the clock on from where it stands, so the seconds of several calls add up; with 0 it
    // only refreshes. The screen ticks before the cards, which read from it.
    void tickAt(qint64 secondsLater = 0)
    {
        advance(secondsLater);
        m_screen->tick();
        m_active.refresh();
        m_apps.refresh();
        m_adult.refresh();
    }
    // Needs a running quick block, as first() on an empty list is undefined. The id has no braces
    // because that is the form extend() is given.
    QString sessionId() const { return engine().activeQuickBlocks(m_now).first().id.toString(QUuid::WithoutBraces); }

    std::unique_ptr<FocusScreenModel> m_screen;
    ActiveBlockCardModel m_active;
    AppBlockingCardModel m_apps;
    AdultSitesCardModel m_adult;
};

TEST_F(FocusCardsTest, NothingBlockingHidesTheCard)
{
    EXPECT_FALSE(m_active.visible());
    EXPECT_FALSE(m_screen->isAnythingBlocking(m_now));
    EXPECT_EQ(m_apps.chosenAppsText(), QStringLiteral("No apps chosen yet"));
}

TEST_F(FocusCardsTest, TheChosenRowCountsListedSitesWithTheApps)
{
    const struct {
        QList<BlocklistApp> apps;
        QSet<QString> sites;
        const char* text;
    } cases[] = {
        { { kFirefox, kMaps }, { "reddit.com" }, "2 apps + 1 site chosen" },
        { { kFirefox }, { "a.example", "b.example" }, "1 app + 2 sites chosen" },
        { {}, { "a.example" }, "1 site chosen" },
        { { kFirefox, kMaps }, {}, "2 apps chosen" },
    };
    for (const auto& c : cases) {
        // Each round replaces the stored list, so no case adds to the one before it.
        storeBlocklist(c.apps, c.sites);
        tickAt();
        EXPECT_EQ(m_apps.chosenAppsText(), QString::fromUtf8(c.text));
    }
}

TEST_F(FocusCardsTest, ManualBlockingWithAScheduleReadsUntilOff)
{
    storeBlocklist({ kFirefox });
    // Noon lies between 9 and 17 on day 3, so the schedule is already running and adds Maps to the
    // hand-blocked Firefox.
    storeSchedules({ schedule("Work", 9, 17, { 3 }, { kMaps }) });
    ASSERT_FALSE(engine().turnOnAppBlocking());
    tickAt();
    EXPECT_TRUE(m_active.visible());
    EXPECT_EQ(m_active.title(), QStringLiteral("Schedule · Work"));
    // Blocking by hand has no end, so it outlasts the schedule's 5:00 PM, which shows only in the
    // schedule's own row.
    EXPECT_EQ(m_active.endText(), QStringLiteral("Until off"));
    EXPECT_TRUE(m_active.untilOff());
    EXPECT_EQ(m_active.status(), QStringLiteral("Stays blocked until you turn blocking off (15 minutes cooldown)."));
    EXPECT_EQ(m_active.summary(), QStringLiteral("Firefox, Maps"));
    EXPECT_TRUE(m_apps.isOn());
    EXPECT_EQ(m_apps.statusText(), QStringLiteral("On · until turned off"));
    ASSERT_EQ(m_active.scheduleRows().size(), 1);
    const auto row = m_active.scheduleRows().first().toMap();
    EXPECT_EQ(row["text"].toString(), QStringLiteral("Work · Maps"));
    EXPECT_EQ(row["until"].toString(), QStringLiteral("until 5:00 PM"));
    EXPECT_EQ(row["icon"].toString(), QStringLiteral("MomentLaptop3D"));
}

TEST_F(FocusCardsTest, TurningOffStartsTheCooldownAndTheSwitchShowsOff)
{
    storeBlocklist({ kFirefox });
    m_apps.setAppBlocking(true);
    EXPECT_TRUE(m_apps.isOn());
    EXPECT_FALSE(m_screen->hasHint());
    m_apps.setAppBlocking(false);
    EXPECT_EQ(m_screen->hint(), QStringLiteral("Cooldown started. Apps stay blocked for 15 minutes."));
    tickAt();
    // The switch shows what was asked for, not what is enforced: it reads off while the apps stay
    // blocked until 12:00 plus 15 minutes.
    EXPECT_FALSE(m_apps.isOn());
    EXPECT_EQ(m_active.title(), QStringLiteral("Blocking cooldown"));
    EXPECT_EQ(m_active.status(),
        QStringLiteral("Your apps stay blocked until 12:15 PM. Turn App blocking back on to cancel."));
    EXPECT_EQ(m_apps.statusText(), QStringLiteral("Stays blocked · 15m left"));
}

TEST_F(FocusCardsTest, CooldownBeforeAScheduleClaimsNeitherItsAppsNorItsEnd)
{
    // Switched off at 12:50 with Sleep Mode (13:00 to 07:00) still to come:
    // the cooldown holds Firefox, Maps and the site until 13:05, and nothing
    // on the card may read as the night's block yet.
    storeBlocklist({ kFirefox, kMaps }, { "reddit.com" });
    // The end hour is smaller than the start hour, so the schedule runs past midnight into the
    // next morning.
    storeSchedules({ schedule("Sleep Mode", 13, 7, { 0, 1, 2, 3, 4, 5, 6 }, { kMaps, kSteam }) });
    // 50 * 60 seconds takes the clock from noon to 12:50, ten minutes before the schedule starts.
    tickAt(50 * 60);
    m_apps.setAppBlocking(true);
    m_apps.setAppBlocking(false);
    ASSERT_EQ(m_screen->hint(), QStringLiteral("Cooldown started. Apps stay blocked for 15 minutes."));
    tickAt();
    EXPECT_EQ(m_active.title(), QStringLiteral("Blocking cooldown"));
    // This is time left, 15 minutes and 0 seconds, not a time of day.
    EXPECT_EQ(m_active.endText(), QStringLiteral("15:00"));
    EXPECT_EQ(m_active.summary(), QStringLiteral("Firefox, Maps + 1 site"));
    EXPECT_EQ(m_active.status(),
        QStringLiteral("Your apps stay blocked until 1:05 PM. Turn App blocking back on to cancel."));
    EXPECT_EQ(m_apps.statusText(), QStringLiteral("Stays blocked · 15m left"));
    EXPECT_TRUE(m_active.scheduleRows().isEmpty());

    // At 13:00 the schedule runs: its apps and its end join the card.
    tickAt(10 * 60);
    EXPECT_EQ(m_active.title(), QStringLiteral("Schedule · Sleep Mode"));
    // From 13:00 to 07:00 is 18 hours. The cooldown would end at 13:05, so the later end is the
    // one shown.
    EXPECT_EQ(m_active.endText(), QStringLiteral("18:00:00"));
    // Firefox and Maps come from the cooldown, Maps and Steam from the schedule. Maps counts once,
    // which makes three, and three apps are counted where two were named.
    EXPECT_EQ(m_active.summary(), QStringLiteral("3 apps + 1 site"));
}

TEST_F(FocusCardsTest, RefusedTurnOffLeavesTheSwitchOn)
{
    storeBlocklist({ kFirefox });
    m_apps.setAppBlocking(true);
    engine().enableStrictMode(1);
    m_apps.setAppBlocking(false);
    EXPECT_EQ(m_screen->hint(), QStringLiteral("Strict mode keeps app blocking on until it ends."));
    EXPECT_TRUE(m_apps.isOn());
    // Clears the strict mode answer, so the next hint can only come from the new card.
    m_screen->setHint(std::nullopt);
    storeBlocklist(Blocklist {});
    // A local card is destroyed at the end of the test body, before TearDown resets the screen it
    // points to.
    AppBlockingCardModel fresh;
    fresh.setScreen(m_screen.get());
    fresh.setAppBlocking(true);
    EXPECT_EQ(m_screen->hint(), QStringLiteral("Choose an app first."));
}

TEST_F(FocusCardsTest, ReachedLimitWithAndWithoutCooldown)
{
    reachDailyLimit({ kSteam });
    tickAt();
    EXPECT_EQ(m_active.title(), QStringLiteral("Daily limit reached"));
    EXPECT_EQ(m_active.status(), QStringLiteral("Your apps stay blocked until midnight."));
    // The cooldown ends at 12:30 but the limit holds until midnight. The title follows the
    // cooldown while the status keeps the later end, now written with its date.
    setBlockingCooldownEnd(m_now.addSecs(1800));
    tickAt();
    EXPECT_EQ(m_active.title(), QStringLiteral("Blocking cooldown"));
    EXPECT_EQ(m_active.status(), QStringLiteral("Your apps stay blocked until Mar 5, 12:00 AM."));
}

TEST_F(FocusCardsTest, EndTextCountsDownAndSwitchesToHoursLeftAtADay)
{
    storeBlocklist({ kFirefox });
    // 1440 minutes is exactly 24 hours, the point where the text still uses whole hours; one
    // second less and it becomes a countdown.
    ASSERT_FALSE(engine().startQuickBlock(1440, { kFirefox }, {}));
    tickAt();
    EXPECT_EQ(m_active.endText(), QStringLiteral("24h left"));
    tickAt(1);
    EXPECT_EQ(m_active.endText(), QStringLiteral("23:59:59"));
    tickAt(82800);
    // 86400 - 1 - 82800 leaves 3599 seconds, which is 59:59 with no hour part.
    EXPECT_EQ(m_active.endText(), QStringLiteral("59:59"));
    EXPECT_EQ(m_active.title(), QStringLiteral("Timed block"));
    EXPECT_EQ(m_active.quickBlockRows().first().toMap()["text"].toString(), QStringLiteral("Quick block · Firefox"));
}

TEST_F(FocusCardsTest, SummariesAndShortAppLists)
{
    ASSERT_FALSE(engine().startQuickBlock(30, { kFirefox, kMaps }, { "reddit.com" }));
    tickAt();
    EXPECT_EQ(m_active.summary(), QStringLiteral("Firefox, Maps + 1 site"));
    // Overlaps the first block on Firefox and Maps, so the two together hold four different apps,
    // not six.
    ASSERT_FALSE(engine().startQuickBlock(20, { kSteam, kTelegram, kMaps, kFirefox }, {}));
    tickAt();
    EXPECT_EQ(m_active.title(), QStringLiteral("2 timed blocks"));
    EXPECT_EQ(m_active.summary(), QStringLiteral("4 apps + 1 site"));
    // The second row is the block started later, though it ends sooner. It names two apps and
    // counts the other two, and the names do not follow the order passed in.
    EXPECT_EQ(
        m_active.quickBlockRows().at(1).toMap()["text"].toString(), QStringLiteral("Quick block · Firefox, Maps +2"));
    EXPECT_TRUE(m_active.hasDetails());
}

// A quick block of websites alone shows when it ends and how many sites,
// not a block that lasts until turned off.
TEST_F(FocusCardsTest, WebsitesOnlyQuickBlockShowsItsRealEnd)
{
    // The same sites are on the blocklist too, which must not make the block look open-ended.
    storeBlocklist({}, { "reddit.com", "youtube.com" });
    ASSERT_FALSE(engine().startQuickBlock(30, {}, { "reddit.com", "youtube.com" }));
    tickAt();
    EXPECT_EQ(m_active.title(), QStringLiteral("Timed block"));
    EXPECT_EQ(m_active.endText(), QStringLiteral("30:00"));
    EXPECT_EQ(m_active.summary(), QStringLiteral("2 sites"));
    EXPECT_EQ(m_active.status(), QStringLiteral("Sites stay blocked until 12:30 PM."));
    EXPECT_EQ(m_active.quickBlockRows().first().toMap()["text"].toString(), QStringLiteral("Quick block · 2 site(s)"));
}

TEST_F(FocusCardsTest, UninstalledIdsAreNotCounted)
{
    Blocklist b;
    // Three ids are blocked but the cache describes only Firefox, so the other two stand for apps
    // no longer installed and the card counts one.
    b.blockedAppBundleIDs = { kFirefox.id, "gone.app", "also.gone" };
    b.blockedAppsCache = { kFirefox };
    // Writes the encoded list straight to storage and has the manager load it, as a list saved in
    // an earlier run would arrive.
    platform::UserDefaults::standard().setData(MacBlocklistManager::kStorageKey, b.encode());
    MacBlocklistManager::shared().load();
    tickAt();
    EXPECT_EQ(m_apps.chosenAppsText(), QStringLiteral("1 app chosen"));
    storeBlocklist({ kFirefox, kMaps });
    tickAt();
    EXPECT_EQ(m_apps.chosenAppsText(), QStringLiteral("2 apps chosen"));
}

TEST_F(FocusCardsTest, ExtendAnswersGoToTheHint)
{
    ASSERT_FALSE(engine().startQuickBlock(30, { kFirefox }, {}));
    // The minutes count from now, not from the block's end: 12:15 is earlier than 12:30, so the
    // call is refused. With 60 the new end is 13:00, which is accepted.
    m_active.extend(sessionId(), 15);
    EXPECT_EQ(m_screen->hint(), QStringLiteral("Already blocked until 12:30 PM. Pick a longer time to extend."));
    m_active.extend(sessionId(), 60);
    EXPECT_FALSE(m_screen->hasHint());
    EXPECT_EQ(engine().activeQuickBlocks(m_now).first().endDate, m_now.addSecs(3600));
    const auto options = ActiveBlockCardModel::extendOptions();
    ASSERT_EQ(options.size(), 4);
    EXPECT_EQ(options.first().toMap()["label"].toString(), QStringLiteral("Extend to 15 min"));
    EXPECT_EQ(options.last().toMap()["label"].toString(), QStringLiteral("Extend to 1 hour"));
}

TEST_F(FocusCardsTest, AdultSitesStayOnInStrictMode)
{
    setAdultSites(true);
    tickAt();
    EXPECT_TRUE(m_adult.isOn());
    engine().enableStrictMode(1);
    m_adult.setAdultSitesOn(false);
    EXPECT_EQ(m_screen->hint(), QStringLiteral("Strict mode keeps adult sites on."));
    // A refusal must not start the wait either, so there is no unlock time.
    EXPECT_FALSE(MacContentProtectionManager::shared().disableUnlocksAt());
    EXPECT_FALSE(m_screen->showAdultOff());
}

TEST_F(FocusCardsTest, AdultSitesOffRefusedDuringABlockThenWaits)
{
    setAdultSites(true);
    ASSERT_FALSE(engine().startQuickBlock(30, { kFirefox }, {}));
    m_adult.setAdultSitesOn(false);
    // The filter does not run here: its own sentence follows and the help opens.
    const auto health = webblock::MacContentFilterManager::shared().healthTitle();
    // The title is optional and is dereferenced just below, so the test stops here without one.
    ASSERT_TRUE(health);
    EXPECT_EQ(m_screen->hint(), QStringLiteral("Adult sites stay on during a block. ") + *health);
    EXPECT_TRUE(m_screen->showFilterHelp());
    EXPECT_TRUE(MacContentProtectionManager::shared().isEnabled());
    EXPECT_TRUE(m_adult.showFilterWarning());
    m_screen->setShowFilterHelp(false);

    // The block lasts 30 * 60 = 1800 seconds, so this is one second past its end. Expiring it then
    // lifts the refusal.
    advance(1801);
    engine().expire(m_now);
    m_adult.setAdultSitesOn(false);
    EXPECT_TRUE(m_screen->showAdultOff());
    // This time the request is accepted: an unlock time is set and the sheet opens.
    EXPECT_TRUE(MacContentProtectionManager::shared().disableUnlocksAt());
    tickAt();
    EXPECT_FALSE(m_adult.isOn()) << "off while the turn-off waits";
    // A build-tree copy whose filter does not run: the filter's sentence in
    // amber, and the offer to open the installed copy only where there is
    // one (no relaunch can help otherwise).
    EXPECT_EQ(m_adult.statusText(), *health + QStringLiteral(" Wait running · 24h left"));
    EXPECT_TRUE(m_adult.statusWarning());
    EXPECT_EQ(m_adult.showRelaunchButton(), !webblock::MacContentFilterManager::installedCopy().isEmpty());

    // The wait is over: switching on opens the turn-off sheet instead.
    m_screen->setShowAdultOff(false);
    // 86400 seconds is the full 24 hours shown as left above, so the wait ends exactly now.
    tickAt(86400);
    EXPECT_TRUE(m_adult.showTurnOffButton());
    m_adult.setAdultSitesOn(true);
    EXPECT_TRUE(m_screen->showAdultOff());
    // Opening the sheet keeps the finished wait. Switching on while the wait still runs drops it,
    // as the next test shows.
    EXPECT_TRUE(MacContentProtectionManager::shared().disableUnlocksAt());
}

TEST_F(FocusCardsTest, AdultSitesSwitchOnDuringAWaitDropsIt)
{
    setAdultSites(true);
    m_adult.setAdultSitesOn(false);
    ASSERT_TRUE(MacContentProtectionManager::shared().disableUnlocksAt());
    m_screen->setHint(QStringLiteral("old"));
    m_adult.setAdultSitesOn(true);
    // Switching on finishes later, so the unlock time is checked only once the manager has stopped
    // working.
    ASSERT_TRUE(testsupport::waitUntil([] { return !MacContentProtectionManager::shared().isWorking(); }));
    EXPECT_FALSE(MacContentProtectionManager::shared().disableUnlocksAt());
    // Once on, the filter that does not run explains itself and its help opens.
    EXPECT_EQ(m_screen->hint(), webblock::MacContentFilterManager::shared().healthTitle());
    EXPECT_TRUE(m_screen->showFilterHelp());
    tickAt();
    EXPECT_TRUE(m_adult.isOn());
}

} // namespace
