/*
 * Drives the main window's model without a window. The fixture hands it callbacks that read the
 * fixture's own fields, so a test sets a field, calls the model and looks at the section, the
 * pill, the blocking page or the sheet queue. The start-up step is a coroutine that has to be
 * waited out before the queue is looked at. The clock is set to a fixed moment and moved by hand,
 * which makes countdown texts exact, while ticks arrive through the event loop. The last test
 * takes the sheet queue alone.
 */
#include "ui/shell/MainWindowModel.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace {

using Section = MainWindowModel::Section;
using Sheet = SheetQueue::Sheet;

class MainWindowModelTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        platform::Clock::setNow(QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC));
    }
    void TearDown() override
    {
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }

    // The callbacks read the fields when they are called, not when they are made, so a test can
    // change m_warning under a living model. They hold a pointer to the fixture, which outlives
    // the models because those are locals of the test bodies.
    MainWindowModel::Sources sources()
    {
        MainWindowModel::Sources s;
        s.pillInputs = [this](const QDateTime&) { return m_inputs; };
        // A coroutine lambda keeps its captures in the closure, not in the coroutine's frame, so
        // the closure must live until the task has ended. The tests see to this by waiting for the
        // step while the model still exists.
        s.shouldOfferHostsCleanup = [this]() -> QCoro::Task<bool> {
            ++m_cleanupAsked;
            co_return m_offerCleanup;
        };
        s.enforcerWarning = [this] { return m_warning; };
        s.offersFrontAppSetup = [this]() -> QCoro::Task<bool> { co_return m_offerFrontApp; };
        s.dismissFrontAppSetup = [this] { ++m_frontAppDismissed; };
        return s;
    }

    StatusPill::Inputs m_inputs;
    bool m_offerFrontApp = false;
    int m_frontAppDismissed = 0;
    bool m_offerCleanup = false;
    int m_cleanupAsked = 0;
    std::optional<QString> m_warning;
};

TEST_F(MainWindowModelTest, OpenQuickBlockNoticeSelectsHomeUnderTheBlockingPage)
{
    MainWindowModel model(sources());
    model.selectSection(Section::Progress);
    EXPECT_EQ(model.section(), Section::Progress);
    QSignalSpy page(&model, &MainWindowModel::showBlockingPageChanged);

    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(platform::NotificationCenter::kOpenQuickBlock));
    EXPECT_EQ(model.section(), Section::Home);
    EXPECT_TRUE(model.showBlockingPage());

    // Already up: it stays up, Home stays selected beneath it.
    model.selectSection(Section::Settings);
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(platform::NotificationCenter::kOpenQuickBlock));
    EXPECT_TRUE(model.showBlockingPage());
    EXPECT_EQ(model.section(), Section::Home);
    // Two notices but one change: the second finds the page already up and only moves the section
    // back to Home.
    EXPECT_EQ(page.count(), 1);

    model.closeFocusScreen();
    EXPECT_FALSE(model.showBlockingPage());
}

TEST_F(MainWindowModelTest, OnlyBlockingFilterOffAndStrictPillsOpenTheBlockingPage)
{
    struct Case {
        const char* name;
        StatusPill::Inputs inputs;
        MainWindowModel::PillKind kind;
        bool opens;
    };
    StatusPill::Inputs blocking;
    blocking.quickBlocksActive = true;
    StatusPill::Inputs filterOff;
    filterOff.protectionEnabled = filterOff.filterResolved = true;
    StatusPill::Inputs strict;
    strict.strictMode = true;
    // The same inputs as "filter off" with one flag more: protection on, the filter's state known,
    // and now the filter running. That flag alone turns the pill into one that opens nothing.
    StatusPill::Inputs shield = filterOff;
    shield.filterActive = true;
    const Case cases[] = {
        { "blocking", blocking, MainWindowModel::PillKind::Blocking, true },
        { "filter off", filterOff, MainWindowModel::PillKind::FilterOff, true },
        { "strict", strict, MainWindowModel::PillKind::Strict, true },
        { "shield on", shield, MainWindowModel::PillKind::ShieldOn, false },
        { "none", {}, MainWindowModel::PillKind::None, false },
    };
    for (const Case& c : cases) {
        // The inputs go in before the model is made, because its pill is checked straight after
        // construction, without a tick.
        m_inputs = c.inputs;
        MainWindowModel model(sources());
        EXPECT_EQ(model.pillKind(), c.kind) << c.name;
        model.pillClicked();
        EXPECT_EQ(model.showBlockingPage(), c.opens) << c.name;
    }
}

TEST_F(MainWindowModelTest, PillCountsDownWithEachTick)
{
    m_inputs.appBlockingEndDate = platform::Clock::now().addSecs(65);
    m_inputs.appsBlocked = true;
    MainWindowModel model(sources());
    EXPECT_EQ(model.pillText(), QStringLiteral("1:05"));
    QSignalSpy changed(&model, &MainWindowModel::pillChanged);
    model.setTicking(true);
    // 65 seconds left read as 1:05; after this step 64 are left, read as 1:04. The clock moves
    // before the wait so that the tick finds the new time; the 2500 ms below are real time.
    platform::Clock::advance(1000);
    ASSERT_TRUE(changed.wait(2500));
    EXPECT_EQ(model.pillText(), QStringLiteral("1:04"));
    model.setTicking(false);
}

TEST_F(MainWindowModelTest, SheetsFromTheStartUpStepShowOneAfterTheOther)
{
    // All three sources have something to show, so a single start-up step fills the queue: cleanup
    // first, then the warning, then the front-app offer. Only sheetClosed() moves it on.
    m_offerCleanup = true;
    m_offerFrontApp = true;
    m_warning = QStringLiteral("The background blocker is off.");
    MainWindowModel model(sources());
    QCoro::waitFor(model.startupStep());
    EXPECT_EQ(model.sheets()->current(), Sheet::HostsCleanup);
    EXPECT_EQ(model.enforcerWarning(), *m_warning);

    model.sheetClosed();
    EXPECT_EQ(model.sheets()->current(), Sheet::EnforcerWarning);
    model.sheetClosed();
    EXPECT_EQ(model.sheets()->current(), Sheet::FrontAppOffer);
    model.sheetClosed();
    EXPECT_EQ(m_frontAppDismissed, 1) << "closing the offer remembers it was seen";
    EXPECT_EQ(model.sheets()->current(), Sheet::None);
    EXPECT_TRUE(model.enforcerWarning().isEmpty()) << "a closed warning does not come back on its own";
}

TEST_F(MainWindowModelTest, WithoutTheOfferNeitherCleanupNorWarningIsLookedFor)
{
    m_offerCleanup = true;
    m_warning = QStringLiteral("off");
    MainWindowModel model(sources());
    // Has to come before the start-up step, which goes by this setting when it decides whether to
    // ask.
    model.setOffersHostsCleanup(false);
    QCoro::waitFor(model.startupStep());
    EXPECT_EQ(m_cleanupAsked, 0);
    // m_offerFrontApp is still false here, so the empty queue says nothing about whether that
    // offer depends on the setting.
    EXPECT_EQ(model.sheets()->current(), Sheet::None);
    EXPECT_TRUE(model.enforcerWarning().isEmpty());
}

TEST_F(MainWindowModelTest, OnlyTheStartUpStepRaisesTheWarningNeverTheTick)
{
    // A running countdown gives the pill a new text each second, and so a signal by which the loop
    // below can tell that a tick has run.
    m_inputs.appBlockingEndDate = platform::Clock::now().addSecs(65);
    m_inputs.appsBlocked = true;
    MainWindowModel model(sources());
    QCoro::waitFor(model.startupStep());
    ASSERT_EQ(model.sheets()->current(), Sheet::None);

    // The blocker stops while the window is open: the ticks that follow
    // leave the window as it is.
    m_warning = QStringLiteral("The background blocker is off.");
    QSignalSpy pill(&model, &MainWindowModel::pillChanged);
    model.setTicking(true);
    for (int tick = 0; tick < 2; ++tick) {
        platform::Clock::advance(1000);
        // wait() counts only a signal that comes after it was called, so each round stands for a
        // tick of its own.
        ASSERT_TRUE(pill.wait(2500)) << "tick " << tick;
    }
    model.setTicking(false);
    EXPECT_TRUE(model.enforcerWarning().isEmpty());
    EXPECT_EQ(model.sheets()->current(), Sheet::None);

    // The content coming on screen again runs the step, which raises it.
    QCoro::waitFor(model.startupStep());
    EXPECT_EQ(model.enforcerWarning(), *m_warning);
    EXPECT_EQ(model.sheets()->current(), Sheet::EnforcerWarning);
}

// The first sheet is shown at once and gives the one signal, the second waits, and the third is
// already on show and is not added again. With the waiting sheet taken out, removing the shown one
// leaves nothing to follow it, hence None.
TEST(SheetQueueTest, EachSheetWaitsOnceAndRemovingAWaitingSheetLeavesTheShownOne)
{
    SheetQueue queue;
    QSignalSpy current(&queue, &SheetQueue::currentChanged);
    queue.enqueue(Sheet::FilterPermission);
    queue.enqueue(Sheet::HostsCleanup);
    queue.enqueue(Sheet::FilterPermission);
    EXPECT_EQ(current.count(), 1);
    queue.remove(Sheet::HostsCleanup);
    EXPECT_EQ(queue.current(), Sheet::FilterPermission);
    EXPECT_EQ(current.count(), 1);
    queue.remove(Sheet::FilterPermission);
    EXPECT_EQ(queue.current(), Sheet::None);
}

} // namespace
