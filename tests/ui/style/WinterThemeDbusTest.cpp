// The winter switch between two processes on a real D-Bus session bus.
#include "ui/style/WinterTheme.h"

#include "engine/SettingsBroadcast.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

using platform::DistributedNotificationCenter;

namespace {

class WinterThemeDbusTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (!DistributedNotificationCenter::shared().isConnected())
            GTEST_SKIP() << "needs a D-Bus session bus (run under dbus-run-session)";
        // The theme object outlives a single test, so it is read again from the fresh home.
        WinterTheme::shared().reload();
    }
};

// The other process: its winter theme takes the change over when the
// notice arrives.
TEST_F(WinterThemeDbusTest, OtherProcessChild)
{
    // The parent starts this same executable with the variable set; in an ordinary run the test
    // has nothing to answer to.
    if (!qEnvironmentVariableIsSet("QV_WINTER_CHILD"))
        GTEST_SKIP() << "runs only as the child of TheCardsChangeReachesTheOtherProcess";
    auto& theme = WinterTheme::shared();
    QObject::connect(&theme, &WinterTheme::enabledChanged, [&theme] {
        std::printf("enabled=%d\n", int(theme.isEnabled()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    // Printed only after the handler is connected, because the parent makes its change as soon as
    // it reads this. Output to a pipe is buffered, hence the flush.
    std::printf("ready enabled=%d\n", int(theme.isEnabled()));
    std::fflush(stdout);
    // Without a notice the child ends after 20 s with code 2, which fails the assertion below.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(2); });
    ASSERT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(WinterThemeDbusTest, TheCardsChangeReachesTheOtherProcess)
{
    QProcess child;
    QProcessEnvironment env = testsupport::childEnvironment(home());
    env.insert("QV_WINTER_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(testsupport::selfExecutable(), { "--gtest_filter=WinterThemeDbusTest.OtherProcessChild" });
    QByteArray out;
    // The line may arrive in pieces, so the output is collected until the word is complete.
    while (!out.contains("ready")) {
        ASSERT_TRUE(child.waitForReadyRead(10000));
        out += child.readAll();
    }
    EXPECT_TRUE(out.contains("ready enabled=1")) << out.toStdString();

    QSignalSpy posts(&DistributedNotificationCenter::shared(), &DistributedNotificationCenter::posted);
    WinterTheme::shared().setEnabled(false);
    ASSERT_TRUE(child.waitForFinished(20000));
    out += child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // Can only come from the change handler, since the ready line said enabled=1.
    EXPECT_TRUE(out.contains("enabled=0")) << out.toStdString();

    // Taking over another process's change posts nothing of our own.
    {
        settingsbroadcast::ReloadScope reloading;
        WinterTheme::shared().setEnabled(true);
    }
    // Gives a wrongly sent notice time to arrive before counting.
    testsupport::settle(300);
    int ours = 0;
    // The second argument of the signal is compared with our own process id as text. Only the
    // first setEnabled may have posted, which makes one.
    for (const auto& args : posts)
        ours += args.at(1).toString() == QString::number(platform::ProcessInfo::pid());
    EXPECT_EQ(ours, 1);
}

} // namespace
