/*
 * Exercises the daily allowance per app: which usage steps are counted, when a limit is reached,
 * the change of day and reloading from stored defaults. The manager is a shared singleton, so the
 * fixture writes the limits to the defaults first and then has the manager load limits and usage
 * from there. Tests then move the fixed clock, set the blocker's session or rewrite the stored
 * data, and ask the same manager again.
 */
#include "engine/MacTimeLimitManager.h"

#include "engine/AppBlockerBridge.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>

using platform::Clock;
using platform::UserDefaults;

namespace {

class MacTimeLimitManagerTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        // Midnight is a local time here, so the zone is pinned before the clock is set; tzset
        // makes the C library take up the changed variable.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        Clock::setNow(QDateTime(QDate(2026, 3, 10), QTime(14, 0)));
        m_session.reset();
        AppBlockerBridge::install(&m_blocking);
        // Allowances are in minutes while usage is in seconds: 1 allows 60 s. The second "game"
        // entry is a deliberate duplicate with a larger allowance, and "zero" allows nothing.
        setLimits({ { "game", "Game", 1 }, { "game", "Game", 100 }, { "zero", "Zero", 0 } });
        manager().loadLimits();
        manager().loadUsage();
    }
    void TearDown() override
    {
        // The installed blocker is a member of this fixture, so the bridge must let go of it
        // before the fixture is destroyed.
        AppBlockerBridge::install(nullptr);
        IsolatedHome::TearDown();
    }
    static void setLimits(const QList<AppTimeLimit>& limits)
    {
        UserDefaults::standard().setData(MacTimeLimitManager::kLimitsKey, AppTimeLimit::listToJson(limits));
    }
    static MacTimeLimitManager& manager() { return MacTimeLimitManager::shared(); }
    std::optional<std::pair<QString, double>> m_session;
    // The app blocker's running session is whatever the test sets.
    struct SessionBlocking final : testsupport::StandInAppBlocking {
        explicit SessionBlocking(const std::optional<std::pair<QString, double>>& session)
            : session(session)
        {
        }
        std::optional<std::pair<QString, double>> currentSession() override { return session; }
        // A reference, so a test that assigns m_session changes what the blocker reports at once.
        // m_session is declared before m_blocking and therefore exists when this is bound.
        const std::optional<std::pair<QString, double>>& session;
    } m_blocking { m_session };
};

TEST_F(MacTimeLimitManagerTest, CountsOnlyStepsLongerThanHalfASecond)
{
    manager().addUsage("other", 0.5);
    EXPECT_FALSE(UserDefaults::standard().contains(MacTimeLimitManager::kUsageKey));
    manager().addUsage("other", 0.51);
    EXPECT_DOUBLE_EQ(manager().usageToday().value("other"), 0.51);
    EXPECT_TRUE(UserDefaults::standard().contains(MacTimeLimitManager::kUsageKey));
    EXPECT_FALSE(manager().isLimitReached("other")); // counted, but no limit
}

TEST_F(MacTimeLimitManagerTest, LimitIsReachedAtExactlyTheAllowance)
{
    // No usage at all already meets an allowance of 0.
    EXPECT_TRUE(manager().isLimitReached("zero"));
    manager().addUsage("game", 59.9);
    EXPECT_FALSE(manager().isLimitReached("game")); // the first of two limits for one app counts
    // The step must exceed 0.5 s to be counted: 59.9 + 0.6 = 60.5, past the 60 s allowed.
    manager().addUsage("game", 0.6);
    EXPECT_TRUE(manager().isLimitReached("game"));
}

TEST_F(MacTimeLimitManagerTest, TheRunningForegroundPeriodCountsLive)
{
    manager().addUsage("game", 50);
    // 50 s recorded plus 10 s live is exactly 60 s, which is enough. A live session of another app
    // adds nothing, leaving 50 s.
    m_session = std::make_pair(QStringLiteral("game"), 10.0);
    EXPECT_TRUE(manager().isLimitReached("game"));
    m_session = std::make_pair(QStringLiteral("other"), 10.0);
    EXPECT_FALSE(manager().isLimitReached("game"));
}

TEST_F(MacTimeLimitManagerTest, RollsOverAtLocalMidnight)
{
    manager().addUsage("game", 60);
    ASSERT_TRUE(manager().isLimitReached("game"));
    Clock::setNow(QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59)));
    EXPECT_TRUE(manager().isLimitReached("game"));
    Clock::setNow(QDateTime(QDate(2026, 3, 11), QTime(0, 0, 1)));
    // No load or reload comes between the clock change and this query, so asking is itself what
    // rolls the day over and drops the stored usage.
    EXPECT_FALSE(manager().isLimitReached("game"));
    EXPECT_TRUE(manager().usageToday().isEmpty());
    EXPECT_FALSE(UserDefaults::standard().contains(MacTimeLimitManager::kUsageKey));
    // The stored date is the start of the new day, not the moment of the query one second later.
    EXPECT_EQ(*UserDefaults::standard().dateForKey(MacTimeLimitManager::kUsageDateKey),
        QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
}

TEST_F(MacTimeLimitManagerTest, ReloadTakesTheOtherProcessUsageWithoutWriting)
{
    QJsonObject o { { "game", 70.0 } };
    UserDefaults::standard().setData(MacTimeLimitManager::kUsageKey, QJsonDocument(o).toJson());
    manager().reloadFromDefaults();
    EXPECT_TRUE(manager().isLimitReached("game"));
    // Broken limits data keeps the limits we have; broken usage empties memory only.
    UserDefaults::standard().setData(MacTimeLimitManager::kLimitsKey, "[{\"bundleID\":1}]");
    UserDefaults::standard().setData(MacTimeLimitManager::kUsageKey, "garbage");
    manager().reloadFromDefaults();
    // All three entries survive, the duplicate included.
    EXPECT_EQ(manager().limits().size(), 3);
    EXPECT_TRUE(manager().usageToday().isEmpty());
    EXPECT_EQ(UserDefaults::standard().dataForKey(MacTimeLimitManager::kUsageKey), QByteArray("garbage"));
}

TEST_F(MacTimeLimitManagerTest, UsageOfAnotherDayIsNotTakenAtCreation)
{
    QJsonObject o { { "game", 70.0 } };
    UserDefaults::standard().setData(MacTimeLimitManager::kUsageKey, QJsonDocument(o).toJson());
    UserDefaults::standard().setDate(MacTimeLimitManager::kUsageDateKey, QDateTime(QDate(2026, 3, 9), QTime(0, 0)));
    // Unlike the reload above, loading usage also removes the stale entry from the defaults.
    manager().loadUsage();
    EXPECT_TRUE(manager().usageToday().isEmpty());
    EXPECT_FALSE(UserDefaults::standard().contains(MacTimeLimitManager::kUsageKey));
}

} // namespace
