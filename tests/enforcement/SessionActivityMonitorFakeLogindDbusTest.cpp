// No login manager runs in the test session, so a stand-in answers logind's
// manager, session and user objects (and owns the screen saver's name) on the
// test's real session bus; the monitor talks to it as it would to logind.
#include "platform/SessionActivityMonitor.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <unistd.h>

using platform::SessionActivityMonitor;

namespace {

// Checks how SessionActivityMonitor finds its login session and turns bus traffic into single
// notices about activity and locking. FakeLogind sits on a bus connection of its own and answers
// method calls from its public fields, while the fixture's static helpers send signals from that
// connection or from an impostor's. A test sets XDG_SESSION_ID and the fake's fields first, then
// lets a monitor watch the ordinary session bus and waits with the event loop turning, since the
// fake answers from the same process. Both bus names must be owned before a monitor starts.
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kRoot = QStringLiteral("/org/freedesktop/login1");
const QString kUserPath = QStringLiteral("/org/freedesktop/login1/user/_1000");

QString sessionPath(const QString& id) { return kRoot + QStringLiteral("/session/") + id; }

class FakeLogind : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }

    // Records the call, then sends exactly one reply. The error is the default and a matching
    // branch replaces it, so an unknown id, pid, user or property is refused at once instead of
    // leaving the caller to wait for a timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        m_calls << message.member();
        const QString member = message.member();
        const QVariantList args = message.arguments();
        QDBusMessage reply = message.createErrorReply(
            QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("no such session"));
        if (member == QStringLiteral("GetSession") && args.value(0).toString() == sessionId) {
            reply = message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath(sessionId))));
        } else if (member == QStringLiteral("GetSessionByPID") && pidHasSession
            && args.value(0).toUInt() == quint32(QCoreApplication::applicationPid())) {
            // The monitor lives in this same process, so the pid to match is the test's own. The
            // path ends in "pid", which tells this route apart from a lookup by id.
            reply = message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath(QStringLiteral("pid")))));
        } else if (member == QStringLiteral("GetUser") && args.value(0).toUInt() == ::getuid()) {
            reply = message.createReply(QVariant::fromValue(QDBusObjectPath(kUserPath)));
        } else if (member == QStringLiteral("Get") && args.value(1).toString() == QStringLiteral("Active")) {
            // Get carries the interface name first and the property name second, hence
            // args.value(1). Neither the interface nor the object path is looked at, so all
            // sessions report the same value.
            reply = message.createReply(QVariant::fromValue(QDBusVariant(active)));
        } else if (member == QStringLiteral("Get") && args.value(1).toString() == QStringLiteral("Display")) {
            // Display is a structure of session id and object path, so it is marshalled by hand
            // and then wrapped in a variant, as a property read requires. Tests vary only the
            // path; the id stays "gui".
            QDBusArgument pair;
            pair.beginStructure();
            pair << QStringLiteral("gui") << QDBusObjectPath(displayPath);
            pair.endStructure();
            reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(pair))));
        }
        connection.send(reply);
        return true;
    }

    QString sessionId;
    bool pidHasSession = false;
    // The root path stands for a user who has no graphical session.
    QString displayPath = QStringLiteral("/");
    bool active = true;
    QStringList m_calls;
};

class SessionActivityMonitorFakeLogindDbusTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
        // A null value means the variable was not set at all; TearDown relies on that to choose
        // between unsetting and restoring it.
        m_savedSessionId = qgetenv("XDG_SESSION_ID");
        m_fake = std::make_unique<FakeLogind>();
        QDBusConnection bus = fakeBus();
        // Registered before the names are requested, so whoever sees logind's name appear also
        // finds its objects. SubPath sends calls for the session and user paths below kRoot to
        // this one object.
        ASSERT_TRUE(bus.registerVirtualObject(kRoot, m_fake.get(), QDBusConnection::SubPath));
        // Tests running side by side on one bus take turns with the names.
        for (const QString& name : { kLogind, kScreenSaver }) {
            bus.interface()->registerService(
                name, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
            // A queued request is not yet ownership. The name is ours once its owner equals this
            // connection's unique name, and up to a minute is allowed for other tests to let go.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return bus.interface()->serviceOwner(name).value() == bus.baseService(); }, 60000))
                << "another owner keeps " << name.toStdString();
        }
    }
    void TearDown() override
    {
        if (m_savedSessionId.isNull())
            qunsetenv("XDG_SESSION_ID");
        else
            qputenv("XDG_SESSION_ID", m_savedSessionId);
        QDBusConnection bus = fakeBus();
        bus.unregisterService(kLogind);
        bus.unregisterService(kScreenSaver);
        // The registration refers to the fake by plain pointer, so it has to go before m_fake is
        // reset.
        bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
        m_fake.reset();
        IsolatedHome::TearDown();
    }

    static QDBusConnection fakeBus()
    {
        // connectToBus hands back the existing connection for a name it already knows, so repeated
        // calls send from the same unique bus name, which differs from that of sessionBus().
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind"));
    }
    static QDBusConnection impostorBus()
    {
        // This connection owns neither well-known name, so its signals have the wrong sender even
        // when path and content are right.
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    }

    // Sends whatever property map it is given for the session interface; the lock test uses it for
    // LockedHint as well. A failed assertion in here leaves only this helper, not the calling
    // test.
    static void sendActiveChanged(
        QDBusConnection bus, const QString& path, const QVariantMap& changed, const QStringList& invalidated = {})
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << kSessionInterface << changed << invalidated;
        ASSERT_TRUE(bus.send(signal));
    }
    static void sendSessionSignal(const QString& path, const QString& name)
    {
        ASSERT_TRUE(fakeBus().send(QDBusMessage::createSignal(path, kSessionInterface, name)));
    }
    static void sendScreenSaverActive(bool active)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver, QStringLiteral("ActiveChanged"));
        signal << active;
        ASSERT_TRUE(fakeBus().send(signal));
    }

    // A monitor following the stand-in's session `path`, its first state read.
    std::unique_ptr<SessionActivityMonitor> followedMonitor(const QString& path)
    {
        auto monitor = std::make_unique<SessionActivityMonitor>();
        EXPECT_TRUE(monitor->watchLogind(QDBusConnection::sessionBus()));
        EXPECT_TRUE(monitor->watchScreenSaver(QDBusConnection::sessionBus()));
        // watchLogind returns before the session is known, so wait until a state has been read;
        // spies attached by the caller then start from a settled monitor. EXPECT is used because
        // ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->isSessionActive().has_value(); }, 5000));
        EXPECT_EQ(monitor->sessionPath(), path);
        return monitor;
    }

    std::unique_ptr<FakeLogind> m_fake;
    QByteArray m_savedSessionId;
};

TEST_F(SessionActivityMonitorFakeLogindDbusTest, FindsItsSessionByIdElseByPidElseTheUsersGraphicalSession)
{
    // The rows follow the order of fallback. In the third, GetSession("c9") fails because the fake
    // knows only "c7", so the pid lookup answers with the path ending in "pid". In the fourth the
    // pid has no session either, and the user's Display supplies the path ending in "gui".
    const struct {
        const char* how;
        QString envId;
        QString knownId;
        bool pidHasSession;
        QString display;
        QString expected;
    } cases[] = {
        { "by $XDG_SESSION_ID", "c7", "c7", true, "/", sessionPath("c7") },
        { "by pid, no id in the environment", "", "c7", true, "/", sessionPath("pid") },
        { "by pid, the id unknown", "c9", "c7", true, "/", sessionPath("pid") },
        { "started outside any session", "", "", false, sessionPath("gui"), sessionPath("gui") },
        { "no graphical session at all", "", "", false, "/", "" },
    };
    for (const auto& c : cases) {
        if (c.envId.isEmpty())
            qunsetenv("XDG_SESSION_ID");
        else
            qputenv("XDG_SESSION_ID", c.envId.toUtf8());
        m_fake->sessionId = c.knownId;
        m_fake->pidHasSession = c.pidHasSession;
        m_fake->displayPath = c.display;
        // Calls from the previous row would otherwise satisfy the wait for "Get" in the last row.
        m_fake->m_calls.clear();
        SessionActivityMonitor monitor;
        // Attached before watchLogind, so an early or repeated sessionFound is counted too.
        QSignalSpy found(&monitor, &SessionActivityMonitor::sessionFound);
        ASSERT_TRUE(monitor.watchLogind(QDBusConnection::sessionBus()));
        if (c.expected.isEmpty()) {
            // The last question asked is the user's display; then silence.
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_fake->m_calls.contains(QStringLiteral("Get")); }, 5000));
            // Gives a wrongly accepted "/" time to show up as a found session.
            QTest::qWait(200);
            EXPECT_TRUE(found.isEmpty()) << c.how;
            EXPECT_EQ(monitor.sessionPath(), QString()) << c.how;
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.isSessionActive().has_value(); }, 5000)) << c.how;
        EXPECT_EQ(monitor.sessionPath(), c.expected) << c.how;
        EXPECT_EQ(found.count(), 1) << c.how;
    }

    // Without a login manager, or without a bus, the monitor just stays quiet.
    fakeBus().unregisterService(kLogind);
    SessionActivityMonitor orphan;
    // Watching succeeds on a connected bus even though nobody owns logind's name; only the
    // unconnected bus further down makes it return false.
    EXPECT_TRUE(orphan.watchLogind(QDBusConnection::sessionBus()));
    QTest::qWait(300);
    EXPECT_EQ(orphan.sessionPath(), QString());
    EXPECT_FALSE(orphan.isSessionActive());
    EXPECT_FALSE(orphan.watchLogind(QDBusConnection(QStringLiteral("no-such-connection"))));
}

TEST_F(SessionActivityMonitorFakeLogindDbusTest, UserSwitchIsAnnouncedOncePerChangeAndOnlyFromOurSession)
{
    qputenv("XDG_SESSION_ID", "c7");
    m_fake->sessionId = QStringLiteral("c7");
    const auto monitor = followedMonitor(sessionPath("c7"));
    EXPECT_EQ(monitor->isSessionActive(), true);
    QSignalSpy inactive(monitor.get(), &SessionActivityMonitor::sessionBecameInactive);
    QSignalSpy active(monitor.get(), &SessionActivityMonitor::sessionBecameActive);
    const QVariantMap off { { QStringLiteral("Active"), false } };

    // Neither another client nor another session of ours is believed.
    sendActiveChanged(impostorBus(), sessionPath("c7"), off);
    sendActiveChanged(fakeBus(), sessionPath("c8"), off);
    QTest::qWait(300);
    EXPECT_TRUE(inactive.isEmpty());

    sendActiveChanged(fakeBus(), sessionPath("c7"), off);
    ASSERT_TRUE(inactive.wait(5000));
    sendActiveChanged(fakeBus(), sessionPath("c7"), off); // no change, no notice
    // Announced as invalidated only: the monitor asks for the new value.
    m_fake->active = true;
    // The map is empty and Active is only listed as invalidated, so the true value can reach the
    // monitor only through a Get answered by the fake. This signal follows the repeated "off" on
    // the same connection, so that repeat has been handled by the time the counts are compared.
    sendActiveChanged(fakeBus(), sessionPath("c7"), {}, { QStringLiteral("Active") });
    ASSERT_TRUE(active.wait(5000));
    EXPECT_EQ(inactive.count(), 1);
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(monitor->isSessionActive(), true);
}

TEST_F(SessionActivityMonitorFakeLogindDbusTest, LockFromLogindOrTheScreenSaverIsAnnouncedOnce)
{
    qputenv("XDG_SESSION_ID", "c7");
    m_fake->sessionId = QStringLiteral("c7");
    const auto monitor = followedMonitor(sessionPath("c7"));
    QSignalSpy locked(monitor.get(), &SessionActivityMonitor::screenLocked);
    QSignalSpy unlocked(monitor.get(), &SessionActivityMonitor::screenUnlocked);

    // One lock usually arrives by all three ways.
    sendSessionSignal(sessionPath("c7"), QStringLiteral("Lock"));
    sendActiveChanged(fakeBus(), sessionPath("c7"), { { QStringLiteral("LockedHint"), true } });
    sendScreenSaverActive(true);
    ASSERT_TRUE(locked.wait(5000));
    // Sent on the same connection as the three lock reports, so it arrives after them and a second
    // screenLocked would already be in the count. It also ends the lock although neither
    // LockedHint nor the screen saver was ever reported as false.
    sendSessionSignal(sessionPath("c7"), QStringLiteral("Unlock"));
    ASSERT_TRUE(unlocked.wait(5000));
    EXPECT_EQ(locked.count(), 1);
    EXPECT_FALSE(monitor->isScreenLocked());

    // The screen saver alone, as on a desktop whose locker does not tell logind.
    sendScreenSaverActive(true);
    ASSERT_TRUE(locked.wait(5000));
    sendScreenSaverActive(false);
    ASSERT_TRUE(unlocked.wait(5000));
    EXPECT_EQ(locked.count(), 2);
    EXPECT_EQ(unlocked.count(), 2);

    // A lock signal of another session is not ours.
    sendSessionSignal(sessionPath("c8"), QStringLiteral("Lock"));
    QTest::qWait(300);
    EXPECT_EQ(locked.count(), 2);
}

} // namespace
