/*
 * Checks what the sheet for turning adult sites off says and offers while the wait runs, once it
 * is over, in strict mode and when the wait is refused. A test builds a model, calls appear() to
 * request the wait, then moves the clock with advance() or changes the filter's state and reads
 * the title, body and buttons. The wait is held by the shared protection manager and not by the
 * model, so it outlives a sheet and a second model finds it again.
 */
#include "ui/website/AdultSitesOffSheetModel.h"

#include "WebsiteFixture.h"

#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "webblock/MacContentFilterManager.h"

#include <QSignalSpy>

using testsupport::settle;
using testsupport::waitUntil;
using webblock::MacContentFilterManager;
using Buttons = AdultSitesOffSheetModel::Buttons;

namespace {

// The ending shared by the expected bodies while the wait is still running; once it is over the
// sheet words the reset differently.
const QString kReset = QStringLiteral("Your days clean go back to 0 when they turn off.");

class AdultSitesOffSheetModelTest : public WebsiteFixture {
protected:
    void SetUp() override
    {
        WebsiteFixture::SetUp();
        // A wait is granted only while blocking is on, so it is switched on before each test; the
        // "already off" row below shows the refusal otherwise.
        setAdultSites(true);
    }
    static MacContentProtectionManager& protection() { return MacContentProtectionManager::shared(); }
};

TEST(AdultSitesOffRemainingTime, WholeSecondsByLargestUnit)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
    // 90061000 ms is 86400 + 3600 + 60 + 1 seconds and reads "1d 1h 1m": with days showing,
    // seconds are dropped. From an hour up it is hours and minutes, below that minutes and
    // seconds. Zero units after the largest are still written, and a moment already past reads
    // "0s".
    const struct {
        qint64 msecs;
        const char* text;
    } cases[] = {
        { 90061000, "1d 1h 1m" },
        { 86400000, "1d 0h 0m" },
        { 3600000, "1h 0m" },
        { 3599000, "59m 59s" },
        { 60000, "1m 0s" },
        { 59000, "59s" },
        { 999, "0s" }, // truncated, not rounded
        { 0, "0s" },
        { -5000, "0s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdultSitesOffSheetModel::remainingTimeText(now.addMSecs(c.msecs), now), QString::fromUtf8(c.text))
            << c.msecs;
}

TEST_F(AdultSitesOffSheetModelTest, ShowingStartsTheWaitWhichCountsDownUntilItIsOver)
{
    // The body says that sites stay blocked only if the filter is known to work, so its state is
    // arranged and read before the sheet appears.
    filterWorking();
    refresh();
    AdultSitesOffSheetModel model;
    model.appear();
    ASSERT_TRUE(protection().disableUnlocksAt().has_value());
    EXPECT_EQ(model.buttons(), Buttons::Running);
    EXPECT_EQ(model.title(), QStringLiteral("Adult sites turn off in 24 hours"));
    EXPECT_EQ(model.body(), QStringLiteral("They stay blocked until the timer ends. ") + kReset);
    EXPECT_TRUE(model.showCountdown());
    EXPECT_EQ(model.countdownText(), QStringLiteral("1d 0h 0m"));

    // The ticker redraws the countdown from the clock.
    QSignalSpy changed(&model, &AdultSitesOffSheetModel::changed);
    // advance() takes seconds: 86400 - 61 leaves 61 of the 24 hours, hence "1m 1s" below.
    advance(86400 - 61);
    // The wait here is in real time and lets the event loop run, which the ticker needs in order
    // to fire.
    ASSERT_TRUE(changed.wait(1500));
    EXPECT_EQ(model.countdownText(), QStringLiteral("1m 1s"));

    // Due exactly now counts as over.
    advance(61);
    EXPECT_EQ(model.buttons(), Buttons::WaitOver);
    EXPECT_EQ(model.title(), QStringLiteral("The wait is over."));
    EXPECT_FALSE(model.showCountdown());
    EXPECT_EQ(model.body(),
        QStringLiteral("The timer ended. Sites are still blocked until you press the button below. Turning adult "
                       "sites off resets your days clean to 0."));

    // A second showing finds the wait pending and does not restart it.
    const auto due = protection().disableUnlocksAt();
    // The clock now stands at the due moment, so a restarted wait would be due 24 hours later than
    // the stored one and the comparison would fail.
    AdultSitesOffSheetModel again;
    again.appear();
    EXPECT_EQ(protection().disableUnlocksAt(), due);
}

TEST_F(AdultSitesOffSheetModelTest, BodySaysWhetherSitesAreReallyBlocked)
{
    // The wait is requested from the manager directly and appear() is not called: the body has to
    // come from shared state, not from something the model did itself.
    protection().requestDisable();
    AdultSitesOffSheetModel model;

    // Right after a restart the filter's state is not known yet.
    MacContentFilterManager::shared().restoreAsAtStart();
    // The bodies below are read before waitUntil() runs, because the start-up sync may settle the
    // state as soon as events are processed.
    ASSERT_FALSE(MacContentFilterManager::shared().hasResolvedState());
    EXPECT_EQ(model.body(),
        QStringLiteral("The timer is running. Quorvanel is still checking whether the system allowed website "
                       "blocking. ")
            + kReset);
    // The filter's state is still unresolved here. While the timer runs that is worded as "still
    // checking", but after it ends as "not currently running".
    advance(86400);
    EXPECT_EQ(model.body(),
        QStringLiteral("The timer ended. The network filter is not currently running, so sites are not blocked. "
                       "Turning adult sites off still resets your days clean to 0."));
    // Lets the start-up sync finish first, so that its result cannot land on top of the state
    // arranged next.
    waitUntil([] { return !MacContentFilterManager::shared().isInitialSyncRunning(); });

    filterTurnedOff();
    refresh();
    // The sentence is taken from the manager, so the test pins where it stands in the body and not
    // its wording. An empty one would prove nothing.
    const QString health = MacContentFilterManager::shared().healthTitleText();
    ASSERT_FALSE(health.isEmpty());
    EXPECT_EQ(model.body(),
        QStringLiteral("The timer ended. ") + health
            + QStringLiteral(" Turning adult sites off still resets your days clean to 0."));
    // An hour back from the due moment, the same wait counts as running again, which tests the
    // other wording with the filter state unchanged.
    advance(-3600);
    EXPECT_EQ(
        model.body(), QStringLiteral("The timer is running, but sites are not blocked yet. ") + health + u' ' + kReset);
}

TEST_F(AdultSitesOffSheetModelTest, StrictModeKeepsSitesOnAndStartsNoWait)
{
    // Strict mode has to be on before appear(), since that call is what would request the wait.
    MacProtectionEngine::shared().enableStrictMode(3);
    AdultSitesOffSheetModel model;
    model.appear();
    EXPECT_FALSE(protection().disableUnlocksAt().has_value());
    EXPECT_EQ(model.buttons(), Buttons::Strict);
    EXPECT_EQ(model.title(), QStringLiteral("Adult sites stay on."));
    EXPECT_EQ(model.body(), AdultSitesOffSheetModel::strictNote());
    EXPECT_FALSE(model.showCountdown());
}

TEST_F(AdultSitesOffSheetModelTest, RefusedWaitIsSaidAndShowsNoTimer)
{
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString sentence;
    } cases[] = {
        { "already off", [] { setAdultSites(false); }, QStringLiteral("Adult-site blocking is already off.") },
        { "during a block", [] { startQuickBlock({ QStringLiteral("example.org") }); },
            QStringLiteral("Adult sites stay on during a block.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        AdultSitesOffSheetModel model;
        QSignalSpy closed(&model, &AdultSitesOffSheetModel::closeRequested);
        model.appear();
        EXPECT_FALSE(protection().disableUnlocksAt().has_value());
        EXPECT_EQ(model.buttons(), Buttons::Refused);
        EXPECT_EQ(model.title(), QStringLiteral("Adult sites can't be turned off now."));
        EXPECT_EQ(model.body(), c.sentence);
        EXPECT_FALSE(model.showCountdown());
        model.close();
        EXPECT_EQ(closed.count(), 1);
        // Undoes the "already off" row, so that the refusal in the next row comes from the running
        // block and not from the switch.
        setAdultSites(true);
    }
}

TEST_F(AdultSitesOffSheetModelTest, KeepBlockingDropsTheWaitAndCloses)
{
    AdultSitesOffSheetModel model;
    QSignalSpy closed(&model, &AdultSitesOffSheetModel::closeRequested);
    model.appear();
    ASSERT_TRUE(protection().disableUnlocksAt().has_value());
    // Two things are checked after this: the pending wait is gone, and blocking itself was left
    // on.
    model.keepBlocking();
    EXPECT_FALSE(protection().disableUnlocksAt().has_value());
    EXPECT_TRUE(protection().isEnabled());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(AdultSitesOffSheetModelTest, TwoQuickPressesTurnOffOnce)
{
    AdultSitesOffSheetModel model;
    QSignalSpy closed(&model, &AdultSitesOffSheetModel::closeRequested);
    model.appear();
    advance(86400);
    ASSERT_EQ(model.buttons(), Buttons::WaitOver);
    EXPECT_TRUE(model.turnOffEnabled());
    model.turnOff();
    // Comes before the first press has finished, as no events are processed in between; the model
    // has to ignore it.
    model.turnOff();
    ASSERT_TRUE(waitUntil([&] { return closed.count() > 0; }, 5000));
    // Gives a second closing time to arrive, so that the count of 1 is not just read too early.
    settle(200);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(protection().isEnabled());
    EXPECT_TRUE(model.turnOffEnabled());
}

} // namespace
