#include "engine/MacBlocklistManager.h"
#include "engine/SettingsBroadcast.h"

#include "platform/DistributedNotificationCenter.h"
#include "platform/ProcessInfo.h"

#include "support/TestEnvironment.h"
#include "tests/support/StandInHooks.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <cstdio>

using platform::DistributedNotificationCenter;

namespace {

class SettingsBroadcastDbusTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (!DistributedNotificationCenter::shared().isConnected())
            GTEST_SKIP() << "needs a D-Bus session bus (run under dbus-run-session)";
        MacBlocklistManager::shared().load();
    }
};

// The receiving process: waits for one change from another process, reloads
// the blocklist and prints what it now holds and who sent the change.
TEST_F(SettingsBroadcastDbusTest, ReceiverChild)
{
    if (!qEnvironmentVariableIsSet("QV_RECEIVER"))
        GTEST_SKIP() << "runs only as the child of ChangesReachTheOtherProcess";
    auto& center = DistributedNotificationCenter::shared();
    QObject::connect(&center, &DistributedNotificationCenter::posted, [](const QString& name, const QString& object) {
        // Only the parent test's posts count; the bus may be shared.
        if (name != settingsbroadcast::kSettingsChangedNotification || object != qEnvironmentVariable("QV_PARENT_PID"))
            return;
        MacBlocklistManager::shared().load();
        const auto ids = MacBlocklistManager::shared().blocklist().blockedAppBundleIDs;
        std::printf(
            "sender=%s blocked=%s\n", qPrintable(object), qPrintable(QStringList(ids.begin(), ids.end()).join(',')));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(20000, [] { QCoreApplication::exit(2); });
    ASSERT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(SettingsBroadcastDbusTest, ChangesReachTheOtherProcess)
{
    QProcess receiver;
    QProcessEnvironment env = testsupport::childEnvironment(home());
    env.insert("QV_RECEIVER", "1");
    env.insert("QV_PARENT_PID", QString::number(platform::ProcessInfo::pid()));
    receiver.setProcessEnvironment(env);
    receiver.start(testsupport::selfExecutable(), { "--gtest_filter=SettingsBroadcastDbusTest.ReceiverChild" });
    while (!receiver.readAll().contains("ready"))
        ASSERT_TRUE(receiver.waitForReadyRead(10000));

    // Our own post reaches us too; the object lets receivers recognise it.
    QSignalSpy own(&DistributedNotificationCenter::shared(), &DistributedNotificationCenter::posted);
    {
        // Nothing is announced while this process reloads shared state.
        settingsbroadcast::ReloadScope reloading;
        broadcastSettingsChanged();
    }
    MacBlocklistManager::shared().setBlocked({ "org.mozilla.firefox", "Firefox", "/f.desktop" }, true);
    ASSERT_TRUE(receiver.waitForFinished(20000));
    const QString out = QString::fromUtf8(receiver.readAll());
    EXPECT_EQ(receiver.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("sender=%1 ").arg(platform::ProcessInfo::pid()))) << out.toStdString();
    EXPECT_TRUE(out.contains("blocked=org.mozilla.firefox")) << out.toStdString();

    own.wait(500);
    int ours = 0;
    for (const auto& args : own)
        ours += args.at(1).toString() == QString::number(platform::ProcessInfo::pid());
    EXPECT_EQ(ours, 1); // one post, from the save; none from the reload block
}

} // namespace
