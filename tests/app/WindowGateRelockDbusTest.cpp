// The four ways a user steps away, each sent as the desktop sends it, on the
// test's own session bus: a stand-in owns logind's and the screen saver's
// names there (no login manager runs in the test session).
#include "app/WindowGate.h"

#include "platform/SessionActivityMonitor.h"
#include "platform/SleepWakeMonitor.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>

#include <functional>
#include <memory>

using app::WindowGate;

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kRoot = QStringLiteral("/org/freedesktop/login1");
// This path lies below kRoot, so the one object registered there with SubPath answers for the
// session as well.
const QString kSession = QStringLiteral("/org/freedesktop/login1/session/gate");

// Answers just enough of logind for a monitor to find and follow its session.
class SessionLookup : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }
    // Starts from an error reply and replaces it for the two known calls, so anything else is
    // refused instead of left to time out. Get answers true whichever property is asked for,
    // wrapped in a variant as the Properties interface requires. Returning true tells Qt that the
    // message has been dealt with.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QDBusMessage reply = message.createErrorReply(
            QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("no such session"));
        if (message.member() == QStringLiteral("GetSession"))
            reply = message.createReply(QVariant::fromValue(QDBusObjectPath(kSession)));
        else if (message.member() == QStringLiteral("Get"))
            reply = message.createReply(QVariant::fromValue(QDBusVariant(true)));
        connection.send(reply);
        return true;
    }
};

class WindowGateRelockDbusTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
        qputenv("XDG_SESSION_ID", "gate");
        QDBusConnection bus = desktop();
        // The object is registered before the names are claimed, so it can already answer once a
        // name has an owner.
        ASSERT_TRUE(bus.registerVirtualObject(kRoot, &m_lookup, QDBusConnection::SubPath));
        for (const QString& name : { kLogind, kScreenSaver }) {
            // If another connection still holds a name, the request queues. The wait below
            // therefore compares the reported owner with this connection's unique name and does
            // not take the request itself as success.
            bus.interface()->registerService(
                name, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return bus.interface()->serviceOwner(name).value() == bus.baseService(); }, 60000));
        }
        QDBusConnection session = QDBusConnection::sessionBus();
        ASSERT_TRUE(platform::SleepWakeMonitor::shared().watch(session));
        m_monitor = std::make_unique<platform::SessionActivityMonitor>();
        // The spy is attached before the monitor starts looking, so the find cannot be missed. No
        // test body runs until the session has been found.
        QSignalSpy found(m_monitor.get(), &platform::SessionActivityMonitor::sessionFound);
        m_monitor->watchLogind(session);
        m_monitor->watchScreenSaver(session);
        ASSERT_TRUE(found.wait(5000));
    }
    void TearDown() override
    {
        m_monitor.reset();
        QDBusConnection bus = desktop();
        bus.unregisterService(kLogind);
        bus.unregisterService(kScreenSaver);
        bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("gate-desktop"));
        qunsetenv("XDG_SESSION_ID");
        IsolatedHome::TearDown();
    }
    static QDBusConnection desktop()
    {
        // Qt returns the existing connection when the name is already in use, so repeated calls
        // share the connection that owns the bus names until TearDown drops it.
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("gate-desktop"));
    }
    static void send(QDBusMessage signal) { ASSERT_TRUE(desktop().send(signal)); }

    // The monitor reports a lock only as a change: unlock between cases.
    static void comeBack()
    {
        send(QDBusMessage::createSignal(
            kSession, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Unlock")));
        QDBusMessage off = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver, QStringLiteral("ActiveChanged"));
        off << false;
        send(off);
        // Delivery is asynchronous. Without this pause the unlock signals could still be on their
        // way when the next round's gate starts to watch.
        testsupport::settle(150);
    }

    SessionLookup m_lookup;
    std::unique_ptr<platform::SessionActivityMonitor> m_monitor;
};

// Runs four ways with the passcode on and off, eight rounds in all. The monitors are shared
// between rounds, which is why each one ends with comeBack().
TEST_F(WindowGateRelockDbusTest, EachWayOfSteppingAwayLocksOnlyWhileAPasscodeIsOn)
{
    struct Way {
        const char* name;
        std::function<void(WindowGate&)> happen;
    };
    const Way ways[] = {
        { "application hidden", [](WindowGate& gate) { gate.followApplicationState(Qt::ApplicationHidden); } },
        { "sleep",
            [](WindowGate&) {
                QDBusMessage signal = QDBusMessage::createSignal(
                    kRoot, QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
                // PrepareForSleep carries true before the computer sleeps and false after it
                // wakes.
                signal << true;
                send(signal);
            } },
        { "session locked",
            [](WindowGate&) {
                send(QDBusMessage::createSignal(
                    kSession, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock")));
            } },
        { "screen saver on",
            [](WindowGate&) {
                QDBusMessage signal = QDBusMessage::createSignal(
                    QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver, QStringLiteral("ActiveChanged"));
                signal << true;
                send(signal);
            } },
    };
    for (const Way& way : ways) {
        for (bool passcode : { true, false }) {
            // A fresh gate for each round keeps a lock from one round out of the next.
            WindowGate gate { WindowGate::Sources {} };
            gate.watch(platform::SleepWakeMonitor::shared(), *m_monitor);
            gate.setPasscodeEnabled(passcode);
            QSignalSpy locked(&gate, &WindowGate::lockedChanged);
            way.happen(gate);
            if (passcode) {
                // The hidden case calls the gate directly and may lock before this line, while
                // wait() sees only later emissions. The count is therefore checked first, and
                // waiting is left for the ways that come over the bus.
                EXPECT_TRUE(locked.count() > 0 || locked.wait(3000)) << way.name;
                EXPECT_TRUE(gate.locked()) << way.name;
            } else {
                // There is no signal to wait for when nothing should happen, so the round allows a
                // fixed time for a wrong lock to show itself.
                testsupport::settle(200);
                EXPECT_FALSE(gate.locked()) << way.name << " without a passcode";
            }
            comeBack();
        }
    }
}

} // namespace
