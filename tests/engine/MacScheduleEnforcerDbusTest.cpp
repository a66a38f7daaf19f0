/*
 * Checks over a real D-Bus connection that a wake signal from the login manager makes the schedule
 * enforcer ask for exactly one reconcile, while a sleep signal or a wake signal from another
 * client does not. The signal passes from a test connection through SleepWakeMonitor to the
 * enforcer. The name must be owned and the enforcer started before the spies are attached, so that
 * they count only what the signals cause.
 */
#include "engine/MacScheduleEnforcer.h"

#include "engine/MacScheduleManager.h"
#include "platform/SleepWakeMonitor.h"
#include "tests/support/StandInHooks.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>

namespace {

// The argument is true before sleep and false after waking. The bus adds the sender when the
// message goes out, so the same message differs by the connection that sends it.
QDBusMessage prepareForSleep(bool sleeping)
{
    QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    m << sleeping;
    return m;
}

// A second client on the session bus plays the login manager: the system bus
// and logind itself are not ours to drive in a test.
class MacScheduleEnforcerDbusTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a D-Bus session bus (run under dbus-run-session)";
    }
};

TEST_F(MacScheduleEnforcerDbusTest, WakeFromTheLoginManagerForcesAnEvaluation)
{
    // A connection with its own name gets its own address on the bus, which lets this process act
    // as several clients.
    QDBusConnection logind
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("logind-stand-in"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    ASSERT_TRUE(impostor.isConnected());

    auto& monitor = platform::SleepWakeMonitor::shared();
    ASSERT_TRUE(monitor.watch(QDBusConnection::sessionBus()));
    MacScheduleManager::shared().load();
    auto& enforcer = MacScheduleEnforcer::shared();
    // Starting asks for a reconcile of its own, so it happens before the spies exist.
    enforcer.start();
    QCoreApplication::processEvents();

    QSignalSpy wakes(&monitor, &platform::SleepWakeMonitor::didWake);
    QSignalSpy sleeps(&monitor, &platform::SleepWakeMonitor::willSleep);
    QSignalSpy requests(&enforcer, &MacScheduleEnforcer::reconcileRequested);

    // Only the owner of the login manager's name is believed.
    ASSERT_TRUE(impostor.send(prepareForSleep(false)));
    // Absence can only be shown by waiting out the full time.
    EXPECT_FALSE(wakes.wait(500));

    ASSERT_TRUE(logind.send(prepareForSleep(true)));
    EXPECT_TRUE(sleeps.wait(5000));
    EXPECT_EQ(requests.count(), 0);

    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    ASSERT_TRUE(wakes.wait(5000));
    // The request may already have come during the wait above; waiting again would then time out
    // for nothing.
    if (requests.isEmpty()) {
        EXPECT_TRUE(requests.wait(2000));
    }
    EXPECT_EQ(wakes.count(), 1);
    EXPECT_EQ(requests.count(), 1);

    // Qt keeps named connections until they are closed, and the first one also owns the login
    // manager's name.
    QDBusConnection::disconnectFromBus(QStringLiteral("logind-stand-in"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

} // namespace
