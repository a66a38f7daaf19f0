/*
 * Checks what the bridges do with and without a service behind them. A call with nothing installed
 * must log one critical message naming the call and return a harmless default; a call with a
 * service installed must reach it and log nothing. The bridges and the Qt message handler are
 * process-wide, so each test sets the installation it needs, and handlers swapped in are put back
 * afterwards.
 */
#include "engine/AccountBridge.h"
#include "engine/AppBlockerBridge.h"
#include "engine/ContentFilterBridge.h"
#include "engine/UsageSource.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Static because a Qt message handler is a plain function pointer: the lambda below cannot capture
// a local list.
QStringList s_critical;

// What the wiring category logged as critical while `call` ran. This
// handler replaces any other for the call, so the expected fault does not
// fail the test.
QStringList criticalDuring(const std::function<void()>& call)
{
    s_critical.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
              if (type == QtCriticalMsg && QByteArray(context.category) == "com.quorvanel.Wiring")
                  s_critical << text;
          });
    call();
    qInstallMessageHandler(previous);
    return s_critical;
}

void uninstallAll()
{
    AppBlockerBridge::install(nullptr);
    ContentFilterBridge::install(nullptr);
    AccountBridge::install(nullptr);
    UsageSource::install(nullptr);
}

TEST(UnwiredHookTest, ACallWithNothingInstalledIsLoggedAndGetsTheSafeDefault)
{
    uninstallAll();
    // Calls that return nothing use the comma operator to yield true, so for them only the logged
    // message is really checked.
    const struct {
        const char* call;
        std::function<bool()> safeDefault;
    } cases[] = {
        { "AppBlocking::start", [] { return AppBlockerBridge::start(), true; } },
        { "AppBlocking::enforceRunningApps", [] { return AppBlockerBridge::enforceRunningApps(), true; } },
        { "AppBlocking::currentSession", [] { return !AppBlockerBridge::currentSession(); } },
        { "AppBlocking::handleFrontmostApplication",
            [] { return AppBlockerBridge::handleFrontmostApplication(), true; } },
        { "ContentFiltering::handOverDomainList",
            [] { return !QCoro::waitFor(ContentFilterBridge::handOverDomainList(false)); } },
        { "ContentFiltering::isFilterActive", [] { return !ContentFilterBridge::isFilterActive(); } },
        { "ContentFiltering::requestInstall",
            [] { return !QCoro::waitFor(ContentFilterBridge::requestInstall(false)); } },
        { "AccountUpdates::resetStreak",
            [] {
                // The default here is an error text rather than an empty optional, because an
                // empty one would not tell the caller that the reset failed.
                return QCoro::waitFor(AccountBridge::resetStreak({}, false))
                    == QStringLiteral("No account is available in this process.");
            } },
        { "UsageTracking::isRunning", [] { return !UsageSource::isRunning(); } },
        { "UsageTracking::secondsIncludingLivePeriod",
            [] { return UsageSource::secondsIncludingLivePeriod("a.app", QDateTime::currentDateTime()) == 0.0; } },
    };
    for (const auto& c : cases) {
        bool safe = false;
        const QStringList logged = criticalDuring([&] { safe = c.safeDefault(); });
        EXPECT_TRUE(safe) << c.call;
        // Fatal on purpose: the next line takes the first element, which an empty list does not
        // have.
        ASSERT_EQ(logged.size(), 1) << c.call;
        EXPECT_TRUE(logged.first().contains(QLatin1String(c.call))) << qPrintable(logged.first());
    }
}

TEST(UnwiredHookTest, AnInstalledServiceIsCalledWithoutAWord)
{
    struct CountingBlocker final : testsupport::StandInAppBlocking {
        void start() override { ++starts; }
        int starts = 0;
    } blocker;
    AppBlockerBridge::install(&blocker);
    // The account service for "no account" still counts as installed, so its call below gives an
    // answer without a wiring message.
    AccountBridge::install(AccountBridge::noAccount());
    bool answered = false;
    const QStringList logged = criticalDuring([&] {
        AppBlockerBridge::start();
        answered = QCoro::waitFor(AccountBridge::updateUserFields({})).has_value();
    });
    EXPECT_EQ(blocker.starts, 1);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(logged.isEmpty()) << qPrintable(logged.join('\n'));
    // The blocker lives on this test's stack, so the bridge must drop its pointer before the test
    // returns.
    uninstallAll();
}

// The tests' wiring-fault handler turns the logged fault into a failure of
// the running test, named after the call.
TEST(UnwiredHookTest, AnUnwiredCallFailsTheTestThatMadeIt)
{
    uninstallAll();
    // Qt returns the current handler only when another is installed, so it is swapped out and
    // straight back in to learn it. It is needed at the end to undo failOnWiringFaults.
    const QtMessageHandler before = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(before);
    testsupport::failOnWiringFaults();
    // The macro expects exactly one non-fatal failure whose text contains the given name, and
    // keeps it from failing this test.
    EXPECT_NONFATAL_FAILURE(AppBlockerBridge::enforceRunningApps(), "AppBlocking::enforceRunningApps");
    EXPECT_NONFATAL_FAILURE(UsageSource::secondsToday("a.app"), "UsageTracking::secondsToday");
    qInstallMessageHandler(before);
}

} // namespace
