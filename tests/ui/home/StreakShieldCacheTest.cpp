// The shield's copy of the days clean follows the streak in the window
// process whether or not Home is shown, and a second process (as the
// enforcer agent is) reads the new value within a second of the change.
#include "HomeFixture.h"

#include "account/StreakShieldCache.h"
#include "enforcement/MacShieldView.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>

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
// the wall-clock time at which it first shows "1 day clean".
TEST_F(StreakShieldCacheTest, DISABLED_AgentSideReader)
{
    platform::Clock::useSystemTime();
    enforcement::MacShieldView shield(QStringLiteral("Steam"), QImage(), QStringLiteral("is blocked"), [] {});
    std::printf("ready\n");
    std::fflush(stdout);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10'000) {
        if (shield.daysText() == QStringLiteral("1 day clean")) {
            std::printf("seen %lld\n", QDateTime::currentMSecsSinceEpoch());
            std::fflush(stdout);
            return;
        }
        QThread::msleep(20);
    }
    FAIL() << "never saw the new day";
}

TEST_F(StreakShieldCacheTest, AgentReadsTheNewDayWithinASecondOfTheStreakChange)
{
    platform::Clock::useSystemTime();
    // The streak reaches its first whole day 1.5 s from now.
    const QDateTime boundary = QDateTime::currentDateTimeUtc().addMSecs(1500);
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
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            out += agent.readAllStandardOutput();
            return out.contains("seen ") || agent.state() == QProcess::NotRunning;
        },
        12'000))
        << out.constData();
    agent.waitForFinished(5000);
    out += agent.readAllStandardOutput();
    const qsizetype at = out.indexOf("seen ");
    ASSERT_GE(at, 0) << out.constData();
    const qint64 seen = out.mid(at + 5, out.indexOf('\n', at) - at - 5).trimmed().toLongLong();
    EXPECT_EQ(cachedDays(), 1);
    EXPECT_GE(seen, boundary.toMSecsSinceEpoch());
    EXPECT_LT(seen - boundary.toMSecsSinceEpoch(), 1000);
}

} // namespace
