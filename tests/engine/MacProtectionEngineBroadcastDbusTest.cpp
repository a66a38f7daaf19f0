/*
 * Counts the settings-changed posts that engine commands put on the session bus. A listener on the
 * shared notification center updates two fixture members, a post counter and a sentinel flag.
 * postsOf drains earlier traffic, zeroes the counter, runs the command, then posts a sentinel and
 * pumps events until it returns. The tests expect one post for a real change, and none for a
 * command that changes nothing or runs inside a reload scope.
 */
#include "engine/MacProtectionEngine.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacScheduleManager.h"
#include "engine/SettingsBroadcast.h"
#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/ProcessInfo.h"

#include "EngineSamples.h"
#include "support/TestEnvironment.h"
#include "tests/support/StandInHooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

using platform::DistributedNotificationCenter;

namespace {

using E = MacProtectionEngine;

// Which engine commands announce a change to the other process, counted on
// the real session bus (a process hears its own posts).
class MacProtectionEngineBroadcastDbusTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        auto& center = DistributedNotificationCenter::shared();
        if (!center.isConnected())
            GTEST_SKIP() << "needs a D-Bus session bus (run under dbus-run-session)";
        platform::Clock::setNow(QDateTime(QDate(2026, 3, 4), QTime(12, 0)));
        MacBlocklistManager::shared().load();
        MacScheduleManager::shared().load();
        MacFocusSessionSettings::shared().reloadFromDefaults();
        E::shared().restoreFromDefaults();
        // The shared center outlives the fixture and the lambda captures this, so the handle is
        // kept for TearDown to disconnect.
        m_connection = QObject::connect(
            &center, &DistributedNotificationCenter::posted, [this](const QString& name, const QString& object) {
                // Other processes can post on the same bus; the object carries the sender's pid,
                // so theirs are not counted.
                if (object != QString::number(platform::ProcessInfo::pid()))
                    return;
                if (name == settingsbroadcast::kSettingsChangedNotification)
                    ++m_posts;
                else if (name == QStringLiteral("test.sentinel"))
                    m_sentinel = true;
            });
    }
    void TearDown() override
    {
        QObject::disconnect(m_connection);
        IsolatedHome::TearDown();
    }

    // Posts that `step` caused: everything heard before a sentinel posted
    // after it (the bus keeps one sender's order).
    int postsOf(const std::function<void()>& step)
    {
        // Late posts from an earlier step must arrive before the counter is zeroed, or they would
        // count for this one.
        drain();
        m_posts = 0;
        step();
        // drain leaves the flag set, so without this reset the loop below would end at once.
        m_sentinel = false;
        DistributedNotificationCenter::shared().post(
            QStringLiteral("test.sentinel"), QString::number(platform::ProcessInfo::pid()));
        QElapsedTimer t;
        t.start();
        while (!m_sentinel && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A sentinel missing for five seconds fails the test, so a silent bus can't pass for a
        // count of zero.
        EXPECT_TRUE(m_sentinel);
        return m_posts;
    }
    void drain()
    {
        m_sentinel = false;
        DistributedNotificationCenter::shared().post(
            QStringLiteral("test.sentinel"), QString::number(platform::ProcessInfo::pid()));
        QElapsedTimer t;
        t.start();
        while (!m_sentinel && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    int m_posts = 0;
    bool m_sentinel = false;
    QMetaObject::Connection m_connection;
};

TEST_F(MacProtectionEngineBroadcastDbusTest, OnlyCommandsThatChangeSomethingAnnounceIt)
{
    auto& engine = E::shared();
    EXPECT_EQ(postsOf([&] { EXPECT_FALSE(engine.startQuickBlock(30, { kFirefox }, {})); }), 1);
    const auto session = engine.quickBlockSessions().first();
    EXPECT_EQ(postsOf([&] { EXPECT_TRUE(engine.startQuickBlock(10, { kFirefox }, {})); }), 0);
    EXPECT_EQ(postsOf([&] { EXPECT_TRUE(engine.extendQuickBlock(session.id, 5)); }), 0);
    EXPECT_EQ(postsOf([&] { engine.addApps({ kFirefox }, session); }), 0);
    EXPECT_EQ(postsOf([&] { EXPECT_TRUE(engine.turnOffAppBlocking()); }), 0) << "refused while the block runs";
    EXPECT_EQ(postsOf([&] { engine.expire(platform::Clock::now()); }), 0);

    EXPECT_EQ(postsOf([&] { engine.enableStrictMode(7); }), 1);
    EXPECT_EQ(postsOf([&] { engine.enableStrictMode(3); }), 0);

    // 12:31 is past the block's 12:30 end, so expire now has a session to drop; at noon it had
    // none.
    platform::Clock::setNow(platform::Clock::now().addSecs(31 * 60));
    EXPECT_EQ(postsOf([&] { engine.expire(platform::Clock::now()); }), 1);
}

TEST_F(MacProtectionEngineBroadcastDbusTest, NothingIsAnnouncedWhileReloadingSharedState)
{
    auto& engine = E::shared();
    EXPECT_EQ(postsOf([&] {
        // The scope ends with the lambda, so it covers both commands but not the sentinel that
        // postsOf sends afterwards.
        settingsbroadcast::ReloadScope reloading;
        EXPECT_FALSE(engine.startQuickBlock(30, { kFirefox }, {}));
        engine.enableStrictMode(2);
    }),
        0);
    // The block did start, so the silence comes from the scope and not from a refusal.
    EXPECT_EQ(engine.quickBlockSessions().size(), 1);
}

} // namespace
