// No notification server runs in the test session: a small stand-in of our
// own takes org.freedesktop.Notifications on the test's session bus and
// records what reaches it.
#include "app/NotificationManager.h"

#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSignalSpy>

#include <QCoroTask>

using app::NotificationManager;

namespace {

// Checks that NotificationManager follows the coming and going of a notification server, and which
// notifications it closes. The fixture exports a recording object on a second, named bus
// connection while the manager uses the ordinary session connection, so calls between them cross
// the bus. SetUp exports the object but leaves the service name unclaimed; a test claims it
// through ownName(), and can so begin without a server. The tests then compare the manager's state
// and the stored setting with what the object recorded.
const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

class FakeNotificationServer : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QStringLiteral("Notify")) {
            // The counter is raised before use, so the first id is 41 and no early id is 0, which
            // the second test reads as "nothing shown".
            const uint id = ++m_nextId;
            // Notify carries the application name, the replaced id and the icon first; the summary
            // is argument 3.
            shown << message.arguments().value(3).toString();
            connection.send(message.createReply(QVariant::fromValue(id)));
        } else if (message.member() == QStringLiteral("CloseNotification")) {
            closed << message.arguments().value(0).toUInt();
            connection.send(message.createReply());
        } else {
            // An error reply answers other calls at once; without one the caller would wait for
            // its timeout.
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), {}));
        }
        return true;
    }
    QStringList shown;
    QList<uint> closed;

private:
    uint m_nextId = 40;
};

class NotificationManagerFakeServerDbusTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
        ASSERT_TRUE(server().registerVirtualObject(kPath, &m_server));
    }
    void TearDown() override
    {
        // Both are withdrawn before the disconnect: calling server() after it would open a new
        // connection under the same name.
        server().unregisterService(kName);
        server().unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
        IsolatedHome::TearDown();
    }
    static QDBusConnection server()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications"));
    }
    // Claims the name, queueing if another connection holds it, so the request alone proves
    // nothing. True comes only once the bus names this very connection as owner, within 30
    // seconds.
    static bool ownName()
    {
        server().interface()->registerService(
            kName, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
        return testsupport::waitUntil(
            [] { return server().interface()->serviceOwner(kName).value() == server().baseService(); }, 30000);
    }
    static bool storedEnabled()
    {
        return platform::UserDefaults::standard().boolForKey(NotificationManager::kNotificationsEnabledKey);
    }

    FakeNotificationServer m_server;
};

TEST_F(NotificationManagerFakeServerDbusTest, AuthorisedExactlyWhileAServerOwnsTheName)
{
    NotificationManager manager(QDBusConnection::sessionBus());
    QCoro::waitFor(manager.refreshAuthorization());
    EXPECT_FALSE(manager.isAuthorized());
    EXPECT_FALSE(storedEnabled());

    ASSERT_TRUE(ownName());
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager.isAuthorized(); }));
    EXPECT_TRUE(manager.notificationsEnabled());
    EXPECT_TRUE(storedEnabled());

    server().unregisterService(kName);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !manager.isAuthorized(); }));
    EXPECT_FALSE(storedEnabled());
}

TEST_F(NotificationManagerFakeServerDbusTest, CancellingMilestonesClosesOnlyTheOnesWeShowed)
{
    ASSERT_TRUE(ownName());
    NotificationManager manager(QDBusConnection::sessionBus());
    const QStringList milestones = NotificationManager::milestoneIdentifiers();
    ASSERT_EQ(milestones.size(), 10);
    EXPECT_EQ(milestones.at(2), QStringLiteral("streak-milestone-7"));
    ASSERT_TRUE(QCoro::waitFor(manager.show(milestones.at(0), QStringLiteral("1 day clean"), QString())));
    ASSERT_TRUE(QCoro::waitFor(manager.show(milestones.at(9), QStringLiteral("365 days clean"), QString())));
    ASSERT_TRUE(QCoro::waitFor(manager.show(QStringLiteral("other"), QStringLiteral("Not a milestone"), QString())));
    // Read before cancelling, because the manager then reports 0 for them. With ids handed out
    // from 41, these are 41 and 42, and "other" has 43.
    const QList<uint> sent { manager.serverId(milestones.at(0)), manager.serverId(milestones.at(9)) };

    manager.cancelMilestoneNotifications();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_server.closed.size() >= 2; }));
    // The wait above ends at the second close; this pause gives a wrong third one, for "other",
    // time to arrive.
    testsupport::settle(100);
    EXPECT_EQ(m_server.closed, sent);
    EXPECT_EQ(manager.serverId(milestones.at(0)), 0u);
    EXPECT_NE(manager.serverId(QStringLiteral("other")), 0u);

    manager.cancelMilestoneNotifications();
    testsupport::settle(100);
    EXPECT_EQ(m_server.closed.size(), 2) << "nothing left to cancel changes nothing";
}

} // namespace
