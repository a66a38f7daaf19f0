/*
 * Runs the Rules tab's cards against the live settings and engine singletons and checks both the
 * texts they show and what lands in the store. A choice goes through a card to the settings or the
 * engine; a refusal or a question comes back on the one FocusScreenModel the cards share, as a
 * hint, a lock alert or a confirmation. A test that writes limit keys straight into the store has
 * to call reloadFromDefaults before it reads the card. The stored block duration needs no such
 * call, and the Strict Mode sheet is tested without a screen.
 */
#include "ui/focus/CooldownCardModel.h"
#include "ui/focus/DailyLimitCardModel.h"
#include "ui/focus/FocusScreenModel.h"
#include "ui/focus/QuickBlockDurationCardModel.h"
#include "ui/focus/StrictModeCardModel.h"
#include "ui/focus/StrictSheetModel.h"

#include "FocusFixture.h"

#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/UsageSource.h"
#include "platform/UserDefaults.h"

#include <memory>

namespace {

using S = MacFocusSessionSettings;

// The Rules tab's cards over the real focus settings and engine.
class RulesCardsTest : public FocusFixture {
protected:
    // The base fixture is set up first; then the screen is built and handed to the four cards as a
    // plain pointer, while m_screen stays its owner.
    void SetUp() override
    {
        FocusFixture::SetUp();
        m_screen = std::make_unique<FocusScreenModel>();
        for (FocusCardModel* card : cards())
            card->setScreen(m_screen.get());
    }
    // Undoes SetUp in reverse. The cards are members and outlive the screen, so they let go of it
    // before reset() destroys it; otherwise they would be left with a dangling pointer.
    void TearDown() override
    {
        for (FocusCardModel* card : cards())
            card->setScreen(nullptr);
        m_screen.reset();
        FocusFixture::TearDown();
    }
    QList<FocusCardModel*> cards() { return { &m_duration, &m_limit, &m_cooldown, &m_strict }; }
    static platform::UserDefaults& store() { return platform::UserDefaults::standard(); }
    // Stores two apps before turning the limit on, because a limit without apps is refused. A
    // falsy result from turnOnDailyLimit means success. A failed ASSERT returns from this helper
    // alone, so the calling test would still run on.
    static void limitOn(int minutes)
    {
        storeBlocklist({ kFirefox, kMaps });
        ASSERT_FALSE(S::shared().turnOnDailyLimit(minutes));
    }
    // Which option ids are shown locked.
    QList<int> lockedIds() const
    {
        // The ids keep the order of the options, so tests can compare them with an ordered list.
        QList<int> ids;
        for (const auto& option : m_limit.options())
            if (option.toMap()["isLocked"].toBool())
                ids << option.toMap()["id"].toInt();
        return ids;
    }

    // Built in SetUp instead of with the fixture object, so that the base fixture's SetUp has
    // already run.
    std::unique_ptr<FocusScreenModel> m_screen;
    QuickBlockDurationCardModel m_duration;
    DailyLimitCardModel m_limit;
    CooldownCardModel m_cooldown;
    StrictModeCardModel m_strict;
};

TEST_F(RulesCardsTest, DurationChoiceIsStoredAndClearsTheHint)
{
    EXPECT_EQ(m_duration.selectedIndex(), 4) << "Until off with nothing stored";
    const QVariantList choices = QuickBlockDurationCardModel::choices();
    QStringList labels;
    for (const auto& c : choices)
        labels << c.toMap()["label"].toString();
    EXPECT_EQ(labels, (QStringList { "15m", "30m", "45m", "1h", "Until off" }));
    // A leftover hint is planted so that the check below proves the selection cleared it.
    m_screen->setHint(QStringLiteral("old"));
    m_duration.select(45);
    EXPECT_EQ(store().integerForKey(FocusScreenModel::kQuickBlockMinutesKey), 45);
    EXPECT_EQ(m_duration.selectedIndex(), 2);
    EXPECT_FALSE(m_screen->hasHint());
    // Choosing "Until off" writes an explicit 0. The contains check is what proves that the key
    // was written and not removed.
    m_duration.select(0);
    EXPECT_EQ(store().integerForKey(FocusScreenModel::kQuickBlockMinutesKey), 0);
    EXPECT_TRUE(store().contains(FocusScreenModel::kQuickBlockMinutesKey));
}

// A stored length that is no choice is shown as it is and no segment is
// marked, since Start uses the stored length.
TEST_F(RulesCardsTest, DurationOutsideTheChoicesShowsItself)
{
    // A negative length reads "Until off" like a stored 0, yet it still marks no segment: the
    // index is -1, not 4.
    const QList<std::pair<int, QString>> cases { { 90, "1h 30m" }, { 7, "7m" }, { -5, "Until off" } };
    for (const auto& [minutes, label] : cases) {
        store().setInteger(FocusScreenModel::kQuickBlockMinutesKey, minutes);
        EXPECT_EQ(m_duration.selectedIndex(), -1) << minutes;
        EXPECT_EQ(m_duration.storedLabel(), label) << minutes;
    }
    // 30 is one of the choices, so a segment shows it and the separate label stays empty.
    store().setInteger(FocusScreenModel::kQuickBlockMinutesKey, 30);
    EXPECT_EQ(m_duration.storedLabel(), QString());
}

// With the limit off, nothing is locked in the picker, and the eleven options include id 0 for
// Off. Picking a length without any apps is answered by a hint alone, not by the lock alert that
// Strict Mode raises.
TEST_F(RulesCardsTest, LimitOffOffersEveryLengthAndNeedsApps)
{
    EXPECT_EQ(m_limit.pickerLabel(), QStringLiteral("Off"));
    EXPECT_EQ(m_limit.selectedId(), 0);
    EXPECT_TRUE(lockedIds().isEmpty());
    EXPECT_EQ(m_limit.options().size(), 11);
    EXPECT_EQ(m_limit.subtitle(), QStringLiteral("Cap daily time on selected apps"));
    m_limit.selectDailyLimit(30);
    EXPECT_EQ(m_screen->hint(), QStringLiteral("Choose at least one app for the daily limit first."));
    EXPECT_FALSE(m_screen->showLockAlert());
    EXPECT_EQ(m_limit.appsText(), QStringLiteral("Choose daily limit apps"));
    EXPECT_EQ(m_limit.appsButtonText(), QStringLiteral("Select"));
}

// Going from 60 to 30 just opens the confirmation, and the stored limit stays 60 until it is
// answered. Going from 60 to 90 takes effect at once and clears the old hint. Outside Strict Mode,
// Off (id 0) also applies straight away.
TEST_F(RulesCardsTest, LimitOnLowersWithConfirmationRaisesAtOnce)
{
    limitOn(60);
    EXPECT_EQ(m_limit.pickerLabel(), QStringLiteral("1 hour"));
    EXPECT_EQ(m_limit.subtitle(), QStringLiteral("Resets automatically at midnight"));
    EXPECT_EQ(m_limit.appsText(), QStringLiteral("2 apps tracked"));
    m_limit.selectDailyLimit(30);
    EXPECT_TRUE(m_screen->showLowerConfirm());
    EXPECT_EQ(S::shared().limitMinutes(), 60);
    m_screen->cancelLowerLimit();
    m_screen->setHint(QStringLiteral("old"));
    m_limit.selectDailyLimit(90);
    EXPECT_EQ(S::shared().limitMinutes(), 90);
    EXPECT_FALSE(m_screen->hasHint());
    EXPECT_EQ(m_limit.pickerLabel(), QStringLiteral("1.5 hours"));
    m_limit.selectDailyLimit(0);
    EXPECT_FALSE(S::shared().dailyLimitEnabled());
}

// With 60 minutes on, Off and the lengths above 60 are locked, since either would loosen the
// limit; 60 and the shorter ones stay free. Trying 90 puts the same refusal in the hint and in the
// alert, and the limit remains 60.
TEST_F(RulesCardsTest, StrictModeLocksOffAndLongerLengths)
{
    limitOn(60);
    MacProtectionEngine::shared().enableStrictMode(3);
    m_screen->tick();
    EXPECT_TRUE(m_limit.locked());
    EXPECT_EQ(lockedIds(), (QList<int> { 0, 90, 120, 180, 240, 300, 360 }));
    EXPECT_EQ(m_limit.tagText(), QStringLiteral("Strict · lower or add apps only"));
    m_limit.selectDailyLimit(90);
    const QString refusal = QStringLiteral("Daily limit can't be raised while Strict Mode is active.");
    EXPECT_EQ(m_screen->hint(), refusal);
    EXPECT_EQ(m_screen->lockAlertTitle(), QStringLiteral("Locked During Strict Mode"));
    EXPECT_EQ(m_screen->lockAlertMessage(), refusal);
    EXPECT_EQ(S::shared().limitMinutes(), 60);
    EXPECT_TRUE(m_limit.appsLocked());
}

// An inactive limit has nothing to loosen, so even under Strict Mode a first length is accepted
// directly: 45 is stored without a refusal.
TEST_F(RulesCardsTest, StrictModeWithTheLimitOffLocksNothing)
{
    storeBlocklist({ kFirefox });
    MacProtectionEngine::shared().enableStrictMode(3);
    EXPECT_TRUE(lockedIds().isEmpty());
    m_limit.selectDailyLimit(45);
    EXPECT_TRUE(S::shared().dailyLimitEnabled());
    EXPECT_EQ(S::shared().limitMinutes(), 45);
}

TEST_F(RulesCardsTest, PendingTurnOffReadsOffAndA45KeepsTheLimitWithoutAsking)
{
    limitOn(60);
    // The pending change is written by key, with its date as epoch seconds in a double. The shared
    // settings pick it up at the reload below.
    store().setBool(S::kPendingOffKey, true);
    store().setDouble(S::kPendingDateKey, double(at(0, 0, 1).toSecsSinceEpoch()));
    S::shared().reloadFromDefaults();
    EXPECT_EQ(m_limit.pickerLabel(), QStringLiteral("Off"));
    EXPECT_EQ(m_limit.selectedId(), 0);
    EXPECT_EQ(m_limit.topActionTitle(), QStringLiteral("Cancel tomorrow's change"));
    // 45 is below the stored 60 and would normally ask for confirmation. Because a pending
    // turn-off already makes the picker read Off, the choice applies at once and drops the pending
    // change.
    m_limit.selectDailyLimit(45);
    EXPECT_FALSE(m_screen->showLowerConfirm());
    EXPECT_TRUE(S::shared().dailyLimitEnabled());
    EXPECT_FALSE(S::shared().pendingTurnsOff());
    EXPECT_EQ(S::shared().limitMinutes(), 45);
    EXPECT_EQ(m_limit.topActionTitle(), QString());
}

// Cancelling has to clear the change in both places, the loaded settings and the store; a key left
// in the store would bring the change back at the next reload.
TEST_F(RulesCardsTest, CancellingTomorrowsChangeDropsIt)
{
    limitOn(60);
    store().setInteger(S::kPendingMinutesKey, 30);
    store().setDouble(S::kPendingDateKey, double(at(0, 0, 1).toSecsSinceEpoch()));
    S::shared().reloadFromDefaults();
    ASSERT_EQ(m_limit.topActionTitle(), QStringLiteral("Cancel tomorrow's change"));
    m_screen->setHint(QStringLiteral("old"));
    m_limit.cancelTomorrowsChange();
    EXPECT_FALSE(S::shared().pendingLimitMinutes());
    EXPECT_FALSE(store().contains(S::kPendingMinutesKey));
    EXPECT_FALSE(m_screen->hasHint());
}

// A change to 15 minutes is waiting here too, yet the card offers no cancel action once the limit
// is reached. Choosing Off raises the alert and leaves the limit on.
TEST_F(RulesCardsTest, ReachedLimitFillsTheBarAndHidesTheCancel)
{
    reachDailyLimit({ kSteam });
    store().setInteger(S::kPendingMinutesKey, 15);
    store().setDouble(S::kPendingDateKey, double(at(0, 0, 1).toSecsSinceEpoch()));
    S::shared().reloadFromDefaults();
    EXPECT_TRUE(m_limit.reached());
    EXPECT_DOUBLE_EQ(m_limit.progress(), 1.0);
    EXPECT_EQ(m_limit.usageText(), QStringLiteral("Daily limit reached"));
    EXPECT_EQ(m_limit.tagText(), QStringLiteral("Unlocks at 12:00 AM"));
    EXPECT_EQ(m_limit.topActionTitle(), QString());
    EXPECT_TRUE(m_limit.appsLocked());
    m_limit.selectDailyLimit(0);
    EXPECT_EQ(m_screen->lockAlertTitle(), QStringLiteral("Daily Limit Reached"));
    EXPECT_TRUE(S::shared().dailyLimitEnabled());
}

TEST_F(RulesCardsTest, UsageTextAndBar)
{
    struct Case {
        double seconds;
        QString label;
        QString text;
    };
    // Seconds are cut down to whole minutes: 754 s is 12 min 34 s and reads 12m, and 59 s reads
    // 0m. From an hour up, the minutes are shown even when zero, so 3600 s reads 1h 0m. Infinity
    // has to be caught before any conversion to an integer, which would be undefined, and reads
    // 0m.
    const QList<Case> cases {
        { 754, "30 min", "12m / 30 min used today" },
        { 3900, "1.5 hours", "1h 5m / 1.5 hours used today" },
        { 3600, "1 hour", "1h 0m / 1 hour used today" },
        { 59, "15 min", "0m / 15 min used today" },
        { 0.4, "15 min", "0m / 15 min used today" },
        { std::numeric_limits<double>::infinity(), "15 min", "0m / 15 min used today" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailyLimitCardModel::usageText(c.seconds, false, c.label), c.text) << c.seconds;
    EXPECT_EQ(DailyLimitCardModel::fillWidth(300, 0), 0);
    // Any small use stays visible: 300 × 0.001 is 0.3, which is raised to 8. Exactly zero use
    // still gives an empty bar.
    EXPECT_EQ(DailyLimitCardModel::fillWidth(300, 0.001), 8);
    EXPECT_EQ(DailyLimitCardModel::fillWidth(300, 0.5), 150);
    EXPECT_EQ(DailyLimitCardModel::fillWidth(300, 1), 300);

    // Real use of the limit apps as the usage source reports it.
    struct FirefoxUsage final : testsupport::StandInUsageTracking {
        // Firefox alone reports time, so the two apps stored by limitOn add up to 754 s. Against
        // 30 × 60 = 1800 s the bar stands at about 0.42.
        double secondsToday(const QString& id) override { return id == kFirefox.id ? 754.0 : 0.0; }
    } usage;
    UsageSource::install(&usage);
    limitOn(30);
    S::shared().reloadFromDefaults();
    EXPECT_EQ(m_limit.usageText(), QStringLiteral("12m / 30 min used today"));
    EXPECT_NEAR(m_limit.progress(), 754.0 / 1800.0, 1e-9);
    // The fixture's own source goes back in before the local one leaves scope, since it was
    // installed by address.
    UsageSource::install(&m_standIns.usage);
}

TEST_F(RulesCardsTest, LimitOutsideTheTableShowsItsMinutes)
{
    limitOn(60);
    // 50 minutes is not among the options, so the label falls back to the plain minutes and the
    // loop below finds no option with the selected id.
    store().setInteger(S::kMinutesKey, 50);
    S::shared().reloadFromDefaults();
    EXPECT_EQ(m_limit.pickerLabel(), QStringLiteral("50m"));
    bool anySelected = false;
    for (const auto& option : m_limit.options())
        anySelected |= option.toMap()["id"].toInt() == m_limit.selectedId();
    EXPECT_FALSE(anySelected);
}

// Starting from 4 hours, 15 minutes is merely noted as pending and 4 hours stays in force. Picking
// 8 hours (28800 s) then applies at once and cancels that note. Protection follows the same rule
// in days: 3 days stays while 2 days waits.
TEST_F(RulesCardsTest, CooldownsApplyLongerAtOnceAndShorterAfterTheWait)
{
    m_cooldown.selectBlocking(3600);
    EXPECT_EQ(m_cooldown.blockingLabel(), QStringLiteral("1 hour"));
    m_cooldown.selectBlocking(14400);
    EXPECT_EQ(m_cooldown.blockingLabel(), QStringLiteral("4 hours"));
    EXPECT_EQ(m_cooldown.blockingPendingLine(), QString());
    m_cooldown.selectBlocking(900);
    EXPECT_EQ(m_cooldown.blockingLabel(), QStringLiteral("4 hours"));
    EXPECT_EQ(m_cooldown.blockingSeconds(), 14400);
    EXPECT_EQ(m_cooldown.blockingPendingLine(), QStringLiteral("Changing to 15 min after this wait"));
    m_cooldown.selectBlocking(28800);
    EXPECT_EQ(m_cooldown.blockingPendingLine(), QString());

    m_cooldown.selectProtection(259200);
    m_cooldown.selectProtection(172800);
    EXPECT_EQ(m_cooldown.protectionLabel(), QStringLiteral("3 days"));
    EXPECT_EQ(m_cooldown.protectionPendingLine(), QStringLiteral("Changing to 2 days after this wait"));
    EXPECT_EQ(CooldownCardModel::protectionOptions().first().toMap()["label"].toString(), QStringLiteral("24 hours"));

    storeBlocklist({ kFirefox });
    MacProtectionEngine::shared().enableStrictMode(1);
    // Under Strict Mode a shorter value is refused outright instead of being queued: 1 hour
    // against the current 8 leaves 28800 in place.
    m_cooldown.selectBlocking(3600);
    EXPECT_EQ(m_screen->hint(),
        QStringLiteral("Can't make this cooldown shorter while Strict Mode is on. You can still make it longer."));
    EXPECT_EQ(m_cooldown.blockingSeconds(), 28800);
}

TEST_F(RulesCardsTest, StrictSwitchNeedsSomethingToProtect)
{
    // With an empty blocklist the request ends in a hint and no warning appears.
    m_strict.requestStrictMode(true);
    EXPECT_EQ(m_screen->hint(), QStringLiteral("Choose what to block before Strict Mode."));
    EXPECT_FALSE(m_screen->showStrictWarning());
    EXPECT_FALSE(m_strict.active());
    storeBlocklist({ kFirefox });
    m_strict.requestStrictMode(true);
    EXPECT_TRUE(m_screen->showStrictWarning());
    EXPECT_FALSE(m_strict.active()) << "the switch keeps reading the engine";
    // The switch merely asks for the warning; Strict Mode starts here, when the screen is told the
    // number of days.
    m_screen->enableStrictMode(7);
    EXPECT_TRUE(m_strict.active());
    EXPECT_EQ(m_strict.statusText(), QStringLiteral("7d 0h remaining"));
    EXPECT_EQ(m_strict.subtitle(),
        QStringLiteral("Protection sealed · add apps, create schedules, or extend blocks anytime"));
}

TEST_F(RulesCardsTest, StrictSheetFollowsTheChosenDays)
{
    StrictSheetModel sheet;
    EXPECT_EQ(sheet.days(), 1);
    EXPECT_TRUE(sheet.leadLine().contains(QStringLiteral("1 day, existing schedules, blocks, and rules")));
    EXPECT_EQ(sheet.enableTitle(), QStringLiteral("Enable for 1 day"));
    EXPECT_EQ(sheet.detailLines().size(), 6);
    sheet.setDays(30);
    EXPECT_TRUE(sheet.leadLine().contains(QStringLiteral("30 days, existing")));
    EXPECT_EQ(sheet.enableTitle(), QStringLiteral("Enable for 30 days"));
    EXPECT_EQ(StrictSheetModel::options().size(), 5);
    // The second column begins exactly at 224, with 223 still giving one. Narrow widths such as
    // 100 keep one column, and 424 is wide enough for three.
    EXPECT_EQ(StrictSheetModel::pillColumns(100), 1);
    EXPECT_EQ(StrictSheetModel::pillColumns(223), 1);
    EXPECT_EQ(StrictSheetModel::pillColumns(224), 2);
    EXPECT_EQ(StrictSheetModel::pillColumns(424), 3);
}

} // namespace
