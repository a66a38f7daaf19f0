/*
 * Drives the commands that turn manual app blocking on and off and start strict mode, and checks
 * each result in three places: the returned text, the engine's live state and the stored keys. The
 * commands return an empty value when there is nothing to tell the user, and a sentence both for a
 * refusal and for a started cooldown. Turning on seeds the manual set from the blocklist, turning
 * off keeps that set through a cooldown, and clearStaleManualApps empties it later. Several tests
 * call restoreFromDefaults to prove that the stored state gives the same answer as the live one.
 */
#include "engine/MacProtectionEngine.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"

#include "EngineFixture.h"
#include "EngineSamples.h"

namespace {

using E = MacProtectionEngine;

// Manual blocking and strict mode, against the real focus settings,
// blocklist and content-protection managers over a private store.
class MacProtectionEngineCommandsTest : public testsupport::EngineFixture { };

TEST_F(MacProtectionEngineCommandsTest, TurningOnNeedsSomethingInTheBlocklist)
{
    EXPECT_EQ(engine().turnOnAppBlocking(), QStringLiteral("Choose an app first."));
    EXPECT_FALSE(engine().manualAppBlockingOn());
    // A refusal leaves the key absent, not stored as false.
    EXPECT_FALSE(defaults().contains(E::kManualAppsKey));

    // One website is enough to turn on, but only apps are seeded, so the manual set stays empty.
    storeBlocklist({}, { "reddit.com" });
    EXPECT_FALSE(engine().turnOnAppBlocking());
    EXPECT_TRUE(engine().manualAppBlockingOn());
    EXPECT_TRUE(engine().manualBlockedAppIDs().isEmpty());
    EXPECT_EQ(defaults().boolValue(E::kManualAppsKey), true);
}

TEST_F(MacProtectionEngineCommandsTest, TurningOnTwiceKeepsOneRecordPerApp)
{
    storeBlocklist({ kFirefox, kMaps });
    ASSERT_FALSE(engine().turnOnAppBlocking());
    ASSERT_FALSE(engine().turnOnAppBlocking());
    EXPECT_EQ(engine().manualBlockedAppIDs(), (QSet<QString> { kFirefox.id, kMaps.id }));
    // The cache is a list, so a second record for an app would show here, while the set above
    // would hide it.
    EXPECT_EQ(engine().manualBlockedAppsCache(), (QList<BlocklistApp> { kFirefox, kMaps }));
    // What the other process restores is the same.
    engine().restoreFromDefaults();
    EXPECT_EQ(engine().manualBlockedAppsCache(), (QList<BlocklistApp> { kFirefox, kMaps }));
}

TEST_F(MacProtectionEngineCommandsTest, TurningOffStartsACooldownThatKeepsTheAppsUntilItEnds)
{
    storeBlocklist({ kFirefox, kMaps });
    ASSERT_FALSE(engine().turnOnAppBlocking());

    // The sentence here reports success: the switch goes off and the cooldown begins.
    EXPECT_EQ(engine().turnOffAppBlocking(),
        QStringLiteral("Cooldown started. Apps stay blocked for ") + focus().blockingCooldownLabel()
            + QStringLiteral("."));
    EXPECT_FALSE(engine().manualAppBlockingOn());
    EXPECT_EQ(defaults().boolValue(E::kManualAppsKey), false);
    ASSERT_TRUE(focus().blockingUnlocksAt());
    EXPECT_EQ(engine().manualBlockedAppIDs().size(), 2);
    // The switch is off, yet both apps still count as blocked because the cooldown holds the
    // manual set.
    EXPECT_EQ(engine().blockedAppIDs(m_now).size(), 2);

    // While it runs the cleanup leaves the apps alone.
    engine().clearStaleManualApps();
    EXPECT_EQ(engine().manualBlockedAppIDs().size(), 2);

    // Turning on again ends the cooldown.
    ASSERT_FALSE(engine().turnOnAppBlocking());
    EXPECT_FALSE(focus().blockingUnlocksAt());
    EXPECT_FALSE(defaults().contains(MacFocusSessionSettings::kBlockingUnlockKey));

    // Off again, then the first check after the cooldown empties the set.
    ASSERT_TRUE(engine().turnOffAppBlocking());
    const QDateTime unlocks = *focus().blockingUnlocksAt();
    // The order matters: the clock reaches the unlock moment, the reload lets the focus settings
    // drop the ended cooldown, and then the cleanup finds nothing holding the apps.
    platform::Clock::setNow(unlocks);
    focus().reloadFromDefaults();
    engine().clearStaleManualApps();
    EXPECT_TRUE(engine().manualBlockedAppIDs().isEmpty());
    EXPECT_TRUE(engine().manualBlockedAppsCache().isEmpty());
    // A restore would bring the apps back if the cleanup had emptied only the live set.
    engine().restoreFromDefaults();
    EXPECT_TRUE(engine().manualBlockedAppIDs().isEmpty());
}

TEST_F(MacProtectionEngineCommandsTest, TurningOffIsRefusedWhileADatedBlockRuns)
{
    storeBlocklist({ kFirefox });
    ASSERT_FALSE(engine().turnOnAppBlocking());
    // Thirty minutes from noon gives the 12:30 PM in the refusal below. The quick block names a
    // different app, so any dated block is enough to hold the switch.
    ASSERT_FALSE(engine().startQuickBlock(30, { kMaps }, {}));

    EXPECT_EQ(engine().turnOffAppBlocking(), QStringLiteral("Apps are blocked until 12:30 PM."));
    EXPECT_TRUE(engine().manualAppBlockingOn());
    EXPECT_EQ(defaults().boolValue(E::kManualAppsKey), true);
    // A refused turn-off must not start a cooldown, or the manual block would have an end while
    // its switch is still on.
    EXPECT_FALSE(focus().blockingUnlocksAt());
}

TEST_F(MacProtectionEngineCommandsTest, StrictModeKeepsTheSwitchOnAndItsAppsLocked)
{
    storeBlocklist({ kFirefox });
    ASSERT_FALSE(engine().turnOnAppBlocking());
    engine().enableStrictMode(1);

    EXPECT_EQ(engine().turnOffAppBlocking(), QStringLiteral("Strict mode keeps app blocking on until it ends."));
    EXPECT_TRUE(engine().manualAppBlockingOn());
    EXPECT_FALSE(focus().blockingUnlocksAt());
}

TEST_F(MacProtectionEngineCommandsTest, TurningOffWhenAlreadyOffDoesNothing)
{
    storeBlocklist({ kFirefox });
    EXPECT_FALSE(engine().turnOffAppBlocking());
    EXPECT_FALSE(defaults().contains(E::kManualAppsKey));
    EXPECT_FALSE(focus().blockingUnlocksAt());
}

TEST_F(MacProtectionEngineCommandsTest, NewlyBlockedAppsJoinOnlyARunningManualBlock)
{
    storeBlocklist({ kFirefox });
    // With the switch off the call is ignored and writes nothing.
    engine().addManualBlockedApps({ kMaps });
    EXPECT_TRUE(engine().manualBlockedAppIDs().isEmpty());
    EXPECT_FALSE(defaults().contains(E::kManualAppIDsKey));

    ASSERT_FALSE(engine().turnOnAppBlocking());
    // Of the three, kMaps is new, kFinder is left out of the set, and kFirefox is already there
    // and gains no second record.
    engine().addManualBlockedApps({ kMaps, kFinder, kFirefox });
    EXPECT_EQ(engine().manualBlockedAppIDs(), (QSet<QString> { kFirefox.id, kMaps.id }));
    EXPECT_EQ(engine().manualBlockedAppsCache(), (QList<BlocklistApp> { kFirefox, kMaps }));
    engine().restoreFromDefaults();
    EXPECT_EQ(engine().manualBlockedAppIDs(), (QSet<QString> { kFirefox.id, kMaps.id }));
}

TEST_F(MacProtectionEngineCommandsTest, StrictModeIsOnlyEverLengthened)
{
    engine().enableStrictMode(7);
    const QDateTime week = m_now.addDays(7);
    EXPECT_EQ(engine().strictModeEndDate(), week);
    EXPECT_EQ(defaults().dateForKey(E::kStrictEndKey), week);
    EXPECT_EQ(defaults().integerForKey(E::kStrictPassesKey), 0);
    EXPECT_EQ(engine().emergencyPassesRemaining(), 0);
    EXPECT_TRUE(platform::Keychain::read(E::kKeychainService, E::kKeychainStrictEndAccount));

    // Starting strict mode writes this key, so removing it first turns it into a marker: if it is
    // still absent after the shorter request, that request wrote nothing.
    defaults().removeObject(E::kStrictPassesKey);
    engine().enableStrictMode(3);
    EXPECT_EQ(engine().strictModeEndDate(), week);
    // Refused without any write.
    EXPECT_FALSE(defaults().contains(E::kStrictPassesKey));

    // The new end counts from now, not from the old end: 14 days from today, not 7 + 14 = 21.
    engine().enableStrictMode(14);
    EXPECT_EQ(engine().strictModeEndDate(), m_now.addDays(14));
    EXPECT_EQ(defaults().dateForKey(E::kStrictEndKey), m_now.addDays(14));
}

TEST_F(MacProtectionEngineCommandsTest, ANonPositiveDayCountStartsNothingAndDropsNothing)
{
    // A pending relaxation, open for another hour, is the witness that a rejected day count
    // returns before strict mode's side effects.
    defaults().setInteger(MacFocusSessionSettings::kPendingAppKey, 900);
    defaults().setDouble(MacFocusSessionSettings::kPendingAppUntilKey, epoch(m_now.addSecs(3600)));
    focus().reloadFromDefaults();
    ASSERT_TRUE(focus().pendingAppBlockingSeconds());

    for (int days : { 0, -3 }) {
        engine().enableStrictMode(days);
        EXPECT_FALSE(engine().strictModeEndDate()) << days;
        EXPECT_FALSE(defaults().contains(E::kStrictEndKey)) << days;
    }
    EXPECT_TRUE(focus().pendingAppBlockingSeconds());
}

TEST_F(MacProtectionEngineCommandsTest, StrictModeDropsPendingRelaxationsAndAPendingAdultSiteTurnOff)
{
    defaults().setInteger(MacFocusSessionSettings::kPendingAppKey, 900);
    defaults().setDouble(MacFocusSessionSettings::kPendingAppUntilKey, epoch(m_now.addSecs(3600)));
    focus().reloadFromDefaults();
    defaults().setBool(MacContentProtectionManager::kEnabledKey, true);
    defaults().setDouble(MacContentProtectionManager::kUnlockKey, epoch(m_now.addSecs(86400)));
    MacContentProtectionManager::shared().reloadFromDefaults();
    ASSERT_TRUE(focus().pendingAppBlockingSeconds());
    ASSERT_TRUE(MacContentProtectionManager::shared().disableUnlocksAt());

    // Both pending changes would loosen blocking during strict mode, so they must go from memory
    // and from the store; a stored one would return at the next reload.
    engine().enableStrictMode(2);
    EXPECT_FALSE(focus().pendingAppBlockingSeconds());
    EXPECT_FALSE(defaults().contains(MacFocusSessionSettings::kPendingAppKey));
    EXPECT_FALSE(MacContentProtectionManager::shared().disableUnlocksAt());
    EXPECT_FALSE(defaults().contains(MacContentProtectionManager::kUnlockKey));
}

TEST_F(MacProtectionEngineCommandsTest, CleanupLeavesTheManualAppsAloneUnderStrictMode)
{
    storeBlocklist({ kFirefox });
    ASSERT_FALSE(engine().turnOnAppBlocking());
    // Turning off has to come before strict mode, which would refuse it.
    ASSERT_TRUE(engine().turnOffAppBlocking());
    engine().enableStrictMode(1);
    // With the cooldown over and the switch off, strict mode is the one thing left that keeps the
    // cleanup from emptying the set.
    platform::Clock::setNow(*focus().blockingUnlocksAt());
    focus().reloadFromDefaults();
    ASSERT_FALSE(focus().blockingUnlocksAt());
    engine().clearStaleManualApps();
    EXPECT_EQ(engine().manualBlockedAppIDs(), QSet<QString> { kFirefox.id });
    // Strict mode still locks the app although nothing blocks it.
    EXPECT_TRUE(engine().isAppLocked(kFirefox.id, platform::Clock::now()));
}

} // namespace
