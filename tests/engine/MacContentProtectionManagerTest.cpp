#include "engine/MacContentProtectionManager.h"

#include "engine/AccountBridge.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <QProcess>

#include <cstdio>

using platform::Clock;
using platform::UserDefaults;

namespace {

class MacContentProtectionManagerTest : public testsupport::IsolatedHome
{
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        m_resets = 0;
        AccountBridge::install({ [this](const QStringList&, bool) -> QCoro::Task<std::optional<QString>> {
                                    ++m_resets;
                                    co_return std::nullopt;
                                },
            {} });
        MacProtectionEngine::shared().restoreFromDefaults();
        MacFocusSessionSettings::shared().reloadFromDefaults();
        MacBlocklistManager::shared().load();
        manager().restoreAsAtStart();
    }
    static MacContentProtectionManager& manager() { return MacContentProtectionManager::shared(); }
    static void storePendingTurnOff(const QDateTime& unlocks)
    {
        UserDefaults::standard().setBool(MacContentProtectionManager::enabledKey, true);
        UserDefaults::standard().setDouble(MacContentProtectionManager::unlockKey,
            double(unlocks.toMSecsSinceEpoch()) / 1000.0);
    }
    int m_resets = 0;
};

TEST_F(MacContentProtectionManagerTest, TurnOffNeedsARequestAndTheCooldown)
{
    QCoro::waitFor(manager().enable());
    ASSERT_TRUE(manager().isEnabled());
    EXPECT_TRUE(UserDefaults::standard().boolForKey(MacContentProtectionManager::websiteOptInKey));
    ASSERT_TRUE(manager().requestDisable());
    const QDateTime unlocks = *manager().disableUnlocksAt();
    EXPECT_FALSE(manager().requestDisable()); // a second request neither restarts nor moves it
    EXPECT_EQ(*manager().disableUnlocksAt(), unlocks);

    Clock::setNow(unlocks.addSecs(-1));
    EXPECT_FALSE(QCoro::waitFor(manager().completeDisable()));
    Clock::setNow(unlocks);
    EXPECT_TRUE(QCoro::waitFor(manager().completeDisable()));
    EXPECT_FALSE(manager().isEnabled());
    EXPECT_EQ(m_resets, 1);
    EXPECT_FALSE(UserDefaults::standard().contains(MacContentProtectionManager::unlockKey));
    EXPECT_FALSE(UserDefaults::standard().boolForKey(MacContentProtectionManager::websiteOptInKey));
}

TEST_F(MacContentProtectionManagerTest, RequestIsRefusedUnderStrictModeOrARunningBlock)
{
    QCoro::waitFor(manager().enable());
    MacProtectionEngine::shared().enableStrictMode(1);
    EXPECT_FALSE(manager().requestDisable());
    EXPECT_FALSE(UserDefaults::standard().contains(MacContentProtectionManager::unlockKey));
}

TEST_F(MacContentProtectionManagerTest, EnablingAgainCancelsAPendingTurnOff)
{
    storePendingTurnOff(Clock::now().addSecs(600));
    manager().restoreAsAtStart();
    ASSERT_TRUE(manager().disableUnlocksAt());
    QCoro::waitFor(manager().enable());
    EXPECT_FALSE(manager().disableUnlocksAt());
}

TEST_F(MacContentProtectionManagerTest, AStoredUnlockWithTheSwitchOffIsDiscarded)
{
    storePendingTurnOff(Clock::now().addSecs(600));
    UserDefaults::standard().setBool(MacContentProtectionManager::enabledKey, false);
    manager().reloadFromDefaults();
    EXPECT_FALSE(manager().disableUnlocksAt());
    EXPECT_TRUE(UserDefaults::standard().contains(MacContentProtectionManager::unlockKey)); // reload removes nothing
    manager().restoreAsAtStart();
    EXPECT_FALSE(UserDefaults::standard().contains(MacContentProtectionManager::unlockKey));
    // Junk under the key reads as no pending turn-off.
    UserDefaults::standard().setBool(MacContentProtectionManager::enabledKey, true);
    UserDefaults::standard().setString(MacContentProtectionManager::unlockKey, "soon");
    manager().reloadFromDefaults();
    EXPECT_FALSE(manager().disableUnlocksAt());
}

// One of two processes completing the same due turn-off wins; the streak is
// reset exactly once.
TEST_F(MacContentProtectionManagerTest, CompleterChild)
{
    if (!qEnvironmentVariableIsSet("QV_COMPLETER"))
        GTEST_SKIP() << "runs only as a child of TwoProcessesCompleteATurnOffOnce";
    manager().restoreAsAtStart();
    const bool done = QCoro::waitFor(manager().completeDisable());
    std::printf("completed=%d resets=%d\n", done ? 1 : 0, m_resets);
}

TEST_F(MacContentProtectionManagerTest, TwoProcessesCompleteATurnOffOnce)
{
    storePendingTurnOff(Clock::now().addSecs(-5));
    QProcess a, b;
    for (QProcess* p : { &a, &b }) {
        QProcessEnvironment env = testsupport::childEnvironment(home());
        env.insert("QV_COMPLETER", "1");
        p->setProcessEnvironment(env);
        p->start(testsupport::selfExecutable(), { "--gtest_filter=*.CompleterChild" });
    }
    ASSERT_TRUE(a.waitForFinished(30000) && b.waitForFinished(30000));
    const QString out = QString::fromUtf8(a.readAllStandardOutput() + b.readAllStandardOutput());
    EXPECT_EQ(out.count("completed=1 resets=1"), 1) << out.toStdString();
    EXPECT_EQ(out.count("completed=0 resets=0"), 1) << out.toStdString();
    EXPECT_FALSE(UserDefaults::standard().boolForKey(MacContentProtectionManager::enabledKey));
}

} // namespace
