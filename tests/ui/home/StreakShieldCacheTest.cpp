// The shield's copy of the days clean follows the streak in the window
// process whether or not Home is shown, and a second process (as the
// enforcer agent is) reads the new value once the clock crosses into it.
#include "HomeFixture.h"

#include "account/StreakShieldCache.h"
#include "enforcement/MacShieldView.h"
#include "platform/UserDefaults.h"

#include <QImage>
#include <QProcess>

#include <cstdio>

namespace {

using platform::UserDefaults;

qint64 cachedDays() { return UserDefaults::standard().integerForKey(enforcement::MacShieldView::kShownDaysKey); }

class StreakShieldCacheTest : public HomeFixture {
protected:
    void TearDown() override
    {
        StreakShieldCache::shared().stop();
        HomeFixture::TearDown();
    }
};

TEST_F(StreakShieldCacheTest, AccountChangesRewriteTheDaysAndNote)
{
    StreakShieldCache::shared().start();
    EXPECT_EQ(cachedDays(), 0);
    signIn(m_now.addSecs(-12 * 86400), std::nullopt, {}, QStringLiteral(" Stay free "));
    EXPECT_EQ(cachedDays(), 12);
    EXPECT_EQ(UserDefaults::standard().stringForKey(enforcement::MacShieldView::kPersonalWhyKey),
        QStringLiteral("Stay free"));
    signIn(m_now.addSecs(-2 * 86400), 7);
    EXPECT_EQ(cachedDays(), 9);
}

// Run as a child: watches the store as the agent's shield does and prints
// "seen" once it shows "1 day clean".
TEST_F(StreakShieldCacheTest, DISABLED_AgentSideReader)
{
    enforcement::MacShieldView shield(QStringLiteral("Steam"), QImage(), QStringLiteral("is blocked"), [] {});
    std::printf("ready\n");
    std::fflush(stdout);
    const bool seen
        = testsupport::waitUntil([&] { return shield.daysText() == QStringLiteral("1 day clean"); }, 10'000);
    ASSERT_TRUE(seen) << "never saw the new day";
    std::printf("seen\n");
    std::fflush(stdout);
}

TEST_F(StreakShieldCacheTest, AgentReadsTheNewDayOnceTheClockCrossesIt)
{
    // The streak reaches its first whole day 1.5 s after the frozen now.
    const QDateTime boundary = m_now.addMSecs(1500);
    signIn(boundary.addSecs(-86400));
    StreakShieldCache::shared().start();
    ASSERT_EQ(cachedDays(), 0);

    QProcess agent;
    agent.setProcessEnvironment(testsupport::childEnvironment(home()));
    agent.start(testsupport::selfExecutable(),
        { QStringLiteral("--gtest_filter=*DISABLED_AgentSideReader"),
            QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(agent.waitForStarted());
    QByteArray out;
    const auto agentSaid = [&](const char* what) {
        return testsupport::waitUntil(
                   [&] {
                       out += agent.readAllStandardOutput();
                       return out.contains(what) || agent.state() == QProcess::NotRunning;
                   },
                   10'000)
            && out.contains(what);
    };
    ASSERT_TRUE(agentSaid("ready")) << out.constData();
    // The day timer goes off with the clock still short of the boundary:
    // the days stay as they were.
    testsupport::settle(2000);
    EXPECT_EQ(cachedDays(), 0);

    advance(2);
    EXPECT_TRUE(agentSaid("seen")) << out.constData();
    agent.waitForFinished(10'000);
    EXPECT_EQ(cachedDays(), 1);
}

} // namespace
