/*
 * Checks when the schedule enforcer asks for a reconcile and which apps it considers blocked at a
 * given time. The active schedules are reduced to a sorted signature; an ordinary evaluation asks
 * only when that differs from the last one seen, while a start, a wake or a list change asks
 * regardless. The enforcer and the schedule manager are shared objects, so SetUp sets the clock,
 * loads the list and restarts the enforcer, in that order. The remembered signature carries over
 * from one evaluation to the next, so the calls within a test depend on their order.
 */
#include "engine/MacScheduleEnforcer.h"

#include "EngineSamples.h"
#include "engine/BlocklistFolder.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/UserDefaults.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/StandInHooks.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

#include <ctime>
#include <ostream>

namespace {

// Each call makes a new id and leaves the hold unset, so a schedule is active only inside its
// hours unless a test adds a hold.
MacSchedule appSchedule(const QString& name, int start, int end, QSet<QString> apps = { QStringLiteral("app.one") })
{
    MacSchedule s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.startHour = start;
    s.endHour = end;
    s.days = kWeekdays;
    s.appBundleIDs = std::move(apps);
    return s;
}

// Handling one event can queue another, hence several rounds. It does not wait for timers that are
// not yet due.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class MacScheduleEnforcerTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // One second before the 9:00 windows used below, so their opening is still to come.
        platform::Clock::setNow(monday(8, 59, 59));
        MacScheduleManager::shared().load();
        enforcer().start(); // drops whatever an earlier test left running
        settle();
    }

    static MacScheduleEnforcer& enforcer() { return MacScheduleEnforcer::shared(); }

    // Writes the list to the defaults and has the manager read it, without going through add() or
    // update().
    static void store(const QList<MacSchedule>& list)
    {
        platform::UserDefaults::standard().setData(MacScheduleManager::kStorageKey, MacSchedule::encodeList(list));
        MacScheduleManager::shared().load();
    }

    // How many reconcile requests one evaluation at `at` makes.
    static int requestsAt(const QDateTime& at)
    {
        // The event loop does not run in here, so neither the timer nor a queued list change can
        // add to the count.
        platform::Clock::setNow(at);
        QSignalSpy spy(&enforcer(), &MacScheduleEnforcer::reconcileRequested);
        enforcer().evaluate(false);
        return spy.count();
    }
};

TEST_F(MacScheduleEnforcerTest, ActiveSchedulesNeedAppsAndAnOpenWindowOrAHold)
{
    // At 10:00 its window has been closed since 8:00, and only the hold until 11:00 keeps it
    // active.
    auto held = appSchedule("held", 6, 8, { "app.held" });
    held.holdUntil = monday(11);
    const auto open = appSchedule("open", 9, 17, { "app.one", "app.two" });
    const auto noApps = appSchedule("noApps", 9, 17, {});
    const auto closed = appSchedule("closed", 12, 13, { "app.closed" });
    store({ held, open, noApps, closed });

    const auto active = enforcer().activeSchedules(monday(10));
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active[0].name, "held");
    EXPECT_EQ(active[1].name, "open");
    EXPECT_EQ(enforcer().activeAppIDs(monday(10)), (QSet<QString> { "app.held", "app.one", "app.two" }));
    // An end hour is outside its window, so at 8:00 the hold alone counts, and the 9:00 window is
    // not open yet.
    EXPECT_EQ(enforcer().activeAppIDs(monday(8)), QSet<QString> { "app.held" });
    EXPECT_TRUE(enforcer().activeAppIDs(monday(18)).isEmpty());
}

TEST_F(MacScheduleEnforcerTest, SignatureIsSortedWhateverTheListOrder)
{
    auto a = appSchedule("a", 9, 17, { "z.app", "b.app" });
    a.id = QUuid::fromString(QStringLiteral("BBBBBBBB-0000-0000-0000-000000000000"));
    auto b = appSchedule("b", 9, 17, { "m.app" });
    b.id = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000000"));
    // Ids are written in upper case and sorted, and so are the apps within each. A QSet has no
    // fixed order, so unsorted text could look like a change when nothing changed.
    const QString expected
        = "AAAAAAAA-0000-0000-0000-000000000000:m.app|BBBBBBBB-0000-0000-0000-000000000000:b.app,z.app";
    EXPECT_EQ(MacScheduleEnforcer::signature({ a, b }), expected);
    EXPECT_EQ(MacScheduleEnforcer::signature({ b, a }), expected);
    EXPECT_EQ(MacScheduleEnforcer::signature({}), "");
}

TEST_F(MacScheduleEnforcerTest, AsksForAReconcileOnlyAtWindowEdges)
{
    store({ appSchedule("work", 9, 17) });
    // Sets the starting point, an empty signature, so the counts below show edges only.
    enforcer().evaluate(true);
    EXPECT_EQ(requestsAt(monday(8, 59, 59)), 0);
    // The start belongs to the window and the end does not: 9:00:00 and 17:00:00 each bring one
    // request, the seconds around them none.
    EXPECT_EQ(requestsAt(monday(9)), 1);
    EXPECT_EQ(requestsAt(monday(9, 0, 1)), 0);
    EXPECT_EQ(requestsAt(monday(16, 59, 59)), 0);
    EXPECT_EQ(requestsAt(monday(17)), 1);
    EXPECT_EQ(requestsAt(monday(17, 0, 1)), 0);
}

TEST_F(MacScheduleEnforcerTest, NoSchedulesNeverAskAfterTheFirstEvaluation)
{
    store({ appSchedule("appless", 9, 17, {}) });
    // An empty text means that an evaluation took place and found nothing active; an optional
    // without a value would not equal it.
    EXPECT_EQ(enforcer().lastObservedSignature(), QString());
    EXPECT_EQ(requestsAt(monday(10)), 0);
    EXPECT_EQ(requestsAt(monday(18)), 0);
}

TEST_F(MacScheduleEnforcerTest, AHoldEndingOutsideTheWindowAsksOnce)
{
    auto held = appSchedule("held", 9, 17);
    held.holdUntil = monday(18, 30);
    // At 18:00 the window is already closed, so the hold is all that keeps the schedule active
    // until 18:30.
    platform::Clock::setNow(monday(18));
    store({ held });
    enforcer().evaluate(true);
    EXPECT_EQ(requestsAt(monday(18, 29, 59)), 0);
    EXPECT_EQ(requestsAt(monday(18, 30)), 1);
    EXPECT_EQ(requestsAt(monday(18, 30, 1)), 0);
}

TEST_F(MacScheduleEnforcerTest, ListChangesForceAnEvaluationThatSeesTheNewList)
{
    auto work = appSchedule("work", 9, 17);
    platform::Clock::setNow(monday(10));
    MacScheduleManager::shared().add(work);
    settle();
    // Created after the events of add() have been handled, so that request is not counted.
    QSignalSpy spy(&enforcer(), &MacScheduleEnforcer::reconcileRequested);

    work.appBundleIDs.insert("app.two");
    // Only the local copy has changed so far; the enforcer goes by the manager's list until
    // update() succeeds, which it reports with an empty optional.
    EXPECT_EQ(enforcer().activeAppIDs(monday(10)), QSet<QString> { "app.one" });
    ASSERT_EQ(MacScheduleManager::shared().update(work), std::nullopt);
    settle();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(enforcer().lastObservedSignature()->endsWith(":app.one,app.two"));
    EXPECT_EQ(enforcer().activeAppIDs(monday(10)), (QSet<QString> { "app.one", "app.two" }));

    // A rename leaves the signature alone, but the list change still asks.
    const QString before = *enforcer().lastObservedSignature();
    work.name = "renamed";
    ASSERT_EQ(MacScheduleManager::shared().update(work), std::nullopt);
    settle();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(enforcer().lastObservedSignature(), before);
}

TEST_F(MacScheduleEnforcerTest, StartingTwiceLeavesOneTimerAndOneOfEachObserver)
{
    QSignalSpy spy(&enforcer(), &MacScheduleEnforcer::reconcileRequested);
    enforcer().start();
    enforcer().start();
    EXPECT_EQ(spy.count(), 2); // each start forgets the last signature and asks
    EXPECT_EQ(enforcer().findChildren<QTimer*>().size(), 1);

    spy.clear();
    // With SetUp this is the third start, so an observer connected again by each one would give
    // more than one request here.
    platform::SleepWakeMonitor::shared().postDidWake();
    settle();
    EXPECT_EQ(spy.count(), 1); // a wake asks even when nothing changed

    spy.clear();
    MacScheduleManager::shared().add(appSchedule("later", 20, 21));
    settle();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(MacScheduleEnforcerTest, TheTimerNoticesAWindowOpening)
{
    store({ appSchedule("work", 9, 17) });
    // Restarts while the window is still closed, so the opening is a change for the timer to find.
    enforcer().start();
    QSignalSpy spy(&enforcer(), &MacScheduleEnforcer::reconcileRequested);
    platform::Clock::setNow(monday(9));
    // Only the clock is set by hand; the timer runs in real time and has to go off within these
    // 2.5 s.
    EXPECT_TRUE(spy.wait(2500));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.wait(1300)); // the window stays open: no further request
}

} // namespace
