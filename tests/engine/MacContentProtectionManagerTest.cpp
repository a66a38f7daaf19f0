/*
 * Drives the shared protection manager through its two-step turn-off: a request stores an unlock
 * time, and completion works only once the test clock has reached it. State passes through the
 * stored defaults, so a test writes keys and then has the manager read them, or issues commands
 * and checks which keys are left. The last two tests belong together: the parent starts this
 * executable twice as child processes on the same home and lets them compete for one due turn-off.
 * Files created in a gate folder and lines printed to standard output fix the order of their
 * steps.
 */
#include "engine/MacContentProtectionManager.h"

#include "engine/AccountBridge.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <functional>

using platform::Clock;
using platform::UserDefaults;

namespace {

// Counts the streak resets the manager asks of the account; `duringReset`
// runs inside one.
class CountingAccount final : public AccountUpdates {
public:
    QCoro::Task<std::optional<QString>> resetStreak(const QStringList&, bool) override
    {
        // Counted before the hook runs, so a reset that is still held up inside the hook already
        // shows in the total.
        ++resets;
        // Calling an empty std::function throws, and most tests set no hook.
        if (duringReset)
            duringReset();
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> updateUserFields(const QVariantMap&) override { co_return std::nullopt; }

    int resets = 0;
    std::function<void()> duringReset;
};

class MacContentProtectionManagerTest : public testsupport::IsolatedHome {
protected:
    // The managers are process-wide instances that keep their values between tests. After the base
    // set-up each one reads the defaults again, and the content protection manager goes last, as a
    // program start would do it.
    void SetUp() override
    {
        IsolatedHome::SetUp();
        AccountBridge::install(&m_account);
        MacProtectionEngine::shared().restoreFromDefaults();
        MacFocusSessionSettings::shared().reloadFromDefaults();
        MacBlocklistManager::shared().load();
        manager().restoreAsAtStart();
    }
    static MacContentProtectionManager& manager() { return MacContentProtectionManager::shared(); }
    // Writes the state a pending turn-off leaves behind: the switch still on, plus an unlock time
    // in seconds since the epoch. Dividing by 1000.0 keeps the milliseconds as a fraction. The
    // manager knows nothing of it until restoreAsAtStart() or reloadFromDefaults() is called.
    static void storePendingTurnOff(const QDateTime& unlocks)
    {
        UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, true);
        UserDefaults::standard().setDouble(
            MacContentProtectionManager::kUnlockKey, double(unlocks.toMSecsSinceEpoch()) / 1000.0);
    }
    testsupport::StandInHooks m_hooks;
    CountingAccount m_account;
    // Declared after m_account because members are initialised in order and this reference binds
    // to one of its fields.
    int& m_resets = m_account.resets;
};

TEST_F(MacContentProtectionManagerTest, TurnOffNeedsARequestAndTheCooldown)
{
    QCoro::waitFor(manager().enable());
    ASSERT_TRUE(manager().isEnabled());
    EXPECT_TRUE(UserDefaults::standard().boolForKey(MacContentProtectionManager::kWebsiteOptInKey));
    ASSERT_TRUE(manager().requestDisable());
    const QDateTime unlocks = *manager().disableUnlocksAt();
    EXPECT_FALSE(manager().requestDisable()); // a second request neither restarts nor moves it
    EXPECT_EQ(*manager().disableUnlocksAt(), unlocks);

    // The limit is inclusive: one second before the unlock time completion is refused, at exactly
    // that time it goes through.
    Clock::setNow(unlocks.addSecs(-1));
    EXPECT_FALSE(QCoro::waitFor(manager().completeDisable()));
    Clock::setNow(unlocks);
    EXPECT_TRUE(QCoro::waitFor(manager().completeDisable()));
    EXPECT_FALSE(manager().isEnabled());
    // One reset in total, so neither the request nor the refused early attempt touched the streak.
    EXPECT_EQ(m_resets, 1);
    EXPECT_FALSE(UserDefaults::standard().contains(MacContentProtectionManager::kUnlockKey));
    EXPECT_FALSE(UserDefaults::standard().boolForKey(MacContentProtectionManager::kWebsiteOptInKey));
}

TEST_F(MacContentProtectionManagerTest, RequestIsRefusedUnderStrictModeOrARunningBlock)
{
    QCoro::waitFor(manager().enable());
    MacProtectionEngine::shared().enableStrictMode(1);
    EXPECT_FALSE(manager().requestDisable());
    // A refused request must leave no unlock time behind, or the next start would read it as a
    // pending turn-off.
    EXPECT_FALSE(UserDefaults::standard().contains(MacContentProtectionManager::kUnlockKey));
}

TEST_F(MacContentProtectionManagerTest, EnablingAgainCancelsAPendingTurnOff)
{
    // Going through the store gives a turn-off that is still 600 seconds away, as if it had been
    // requested in an earlier run.
    storePendingTurnOff(Clock::now().addSecs(600));
    manager().restoreAsAtStart();
    ASSERT_TRUE(manager().disableUnlocksAt());
    QCoro::waitFor(manager().enable());
    EXPECT_FALSE(manager().disableUnlocksAt());
}

TEST_F(MacContentProtectionManagerTest, AStoredUnlockWithTheSwitchOffIsDiscarded)
{
    storePendingTurnOff(Clock::now().addSecs(600));
    // The helper switches protection on, so this has to come after it to make the contradictory
    // pair of an unlock time without protection.
    UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, false);
    manager().reloadFromDefaults();
    EXPECT_FALSE(manager().disableUnlocksAt());
    EXPECT_TRUE(UserDefaults::standard().contains(MacContentProtectionManager::kUnlockKey)); // reload removes nothing
    // Only the start-up path cleans the store; a plain reload just ignores the leftover time.
    manager().restoreAsAtStart();
    EXPECT_FALSE(UserDefaults::standard().contains(MacContentProtectionManager::kUnlockKey));
    // Junk under the key reads as no pending turn-off.
    UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, true);
    UserDefaults::standard().setString(MacContentProtectionManager::kUnlockKey, "soon");
    manager().reloadFromDefaults();
    EXPECT_FALSE(manager().disableUnlocksAt());
}

// Waits (blocking: the child has nothing else to do) until the parent test
// creates the named file in the gate folder.
bool waitForGate(const QString& name)
{
    const QString path = qEnvironmentVariable("QV_GATE") + QLatin1Char('/') + name;
    return testsupport::waitUntilBlocking([&] { return QFile::exists(path); }, 20000);
}

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    // Standard output is buffered in blocks when it goes to a pipe. Without the flush the parent
    // would wait for a line still sitting in the child's buffer.
    std::fflush(stdout);
}

// Two processes race to complete the same due turn-off. The winner stops
// inside the streak reset, holding the lock, until the parent lets it go;
// the loser read the due turn-off before the winner stored anything, so only
// the lock can stop it.
TEST_F(MacContentProtectionManagerTest, CompleterChild)
{
    const QString role = qEnvironmentVariable("QV_COMPLETER");
    // In an ordinary run of the whole suite no role is set, and the test steps aside.
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a child of TwoProcessesCompleteATurnOffOnce";
    if (role == "winner") {
        // Set before completeDisable(), because the hook is what keeps the winner inside the reset
        // with the lock held.
        m_account.duringReset = [] {
            say("holding");
            if (!waitForGate("release"))
                say("release never came");
        };
        manager().restoreAsAtStart();
        const bool done = QCoro::waitFor(manager().completeDisable());
        say(QStringLiteral("winner completed=%1 resets=%2").arg(done).arg(m_resets));
        return;
    }
    manager().restoreAsAtStart();
    // Prints due=1 when the turn-off can be completed. The parent starts the winner only after
    // seeing this, which guarantees that the loser's view is the older one.
    say(QStringLiteral("ready due=%1").arg(manager().canCompleteDisable()));
    if (!waitForGate("loser-go"))
        say("go never came");
    const bool first = QCoro::waitFor(manager().completeDisable());
    // A second lock on the same path shows why the first attempt failed: Busy means that the other
    // process holds it at this moment.
    platform::FileLock probe(platform::Paths::supportDirectory() + QStringLiteral("/disable.lock"));
    const bool busy = probe.tryLock() == platform::FileLock::Result::Busy;
    // Released whatever the result, so that the probe itself can never block the later attempt.
    probe.unlock();
    // A refusal at the lock changes nothing, not even this process's view.
    say(QStringLiteral("loser first=%1 lockBusy=%2 enabled=%3 resets=%4")
            .arg(first)
            .arg(busy)
            .arg(manager().isEnabled())
            .arg(m_resets));
    if (!waitForGate("retry"))
        say("retry never came");
    // Now the lock is free, so the refusal has to come from the stored state. The manager's own
    // view changes as well, from enabled=1 to enabled=0.
    const bool again = QCoro::waitFor(manager().completeDisable());
    say(QStringLiteral("loser again=%1 enabled=%2 resets=%3").arg(again).arg(manager().isEnabled()).arg(m_resets));
}

TEST_F(MacContentProtectionManagerTest, TwoProcessesCompleteATurnOffOnce)
{
    // Five seconds in the past, so both children find the turn-off due without touching the clock.
    storePendingTurnOff(Clock::now().addSecs(-5));
    const QString gate = home() + QStringLiteral("/gate");
    ASSERT_TRUE(QDir().mkpath(gate));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. Only the file's existence matters to waitForGate().
    const auto open = [&](const QString& name) { QFile(gate + QLatin1Char('/') + name).open(QIODevice::WriteOnly); };
    QProcess winner, loser;
    QByteArray winnerOut, loserOut;
    const auto start = [&](QProcess& p, const char* role) {
        // Both children get this test's home and therefore share one store and one lock file.
        QProcessEnvironment env = testsupport::childEnvironment(home());
        env.insert("QV_COMPLETER", role);
        env.insert("QV_GATE", gate);
        p.setProcessEnvironment(env);
        p.start(testsupport::selfExecutable(), { "--gtest_filter=*.CompleterChild" });
    };
    // Reads the child's output until it says `needle`.
    const auto waitFor = [](QProcess& p, QByteArray& out, const char* needle) {
        QElapsedTimer timer;
        timer.start();
        while (!out.contains(needle) && timer.elapsed() < 30000) {
            p.waitForReadyRead(100);
            // Output is collected across calls because a line may arrive in pieces, and the checks
            // at the end search all of it.
            out += p.readAllStandardOutput();
        }
        return out.contains(needle);
    };

    start(loser, "loser");
    ASSERT_TRUE(waitFor(loser, loserOut, "ready due=1")) << loserOut.toStdString();
    start(winner, "winner");
    // "holding" is printed from inside the streak reset, so from here on the winner is known to
    // have the lock.
    ASSERT_TRUE(waitFor(winner, winnerOut, "holding")) << winnerOut.toStdString();
    open("loser-go");
    ASSERT_TRUE(waitFor(loser, loserOut, "loser first=")) << loserOut.toStdString();
    // Opened only after the loser has reported its first attempt; any earlier and that attempt
    // could find the lock free.
    open("release");
    ASSERT_TRUE(waitFor(winner, winnerOut, "winner completed=")) << winnerOut.toStdString();
    open("retry");
    ASSERT_TRUE(waitFor(loser, loserOut, "loser again=")) << loserOut.toStdString();
    ASSERT_TRUE(winner.waitForFinished(30000) && loser.waitForFinished(30000));

    EXPECT_TRUE(winnerOut.contains("winner completed=1 resets=1")) << winnerOut.toStdString();
    EXPECT_TRUE(loserOut.contains("loser first=0 lockBusy=1 enabled=1 resets=0")) << loserOut.toStdString();
    // Once the lock is free again, the stored state says the work is done.
    EXPECT_TRUE(loserOut.contains("loser again=0 enabled=0 resets=0")) << loserOut.toStdString();
    // The parent reads the same store, so this checks what the winner really wrote and not just
    // what it printed.
    EXPECT_FALSE(UserDefaults::standard().boolForKey(MacContentProtectionManager::kEnabledKey));
    EXPECT_FALSE(UserDefaults::standard().contains(MacContentProtectionManager::kUnlockKey));
}

} // namespace
