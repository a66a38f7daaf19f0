#include "engine/AccountBridge.h"
#include "engine/AppBlockerBridge.h"
#include "engine/ContentFilterBridge.h"
#include "engine/MacProtectionEngine.h"
#include "engine/UsageSource.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList s_critical;

// What the wiring category logged as critical while `call` ran.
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

TEST(UnwiredHookTest, ACallThroughAnUninstalledHookIsLoggedAndGetsTheSafeDefault)
{
    AppBlockerBridge::install({});
    AppBlockerBridge::installFrontmostHandler({});
    ContentFilterBridge::install({});
    AccountBridge::install({});
    UsageSource::uninstall();

    const struct {
        const char* hook;
        std::function<bool()> safeDefault;
    } cases[] = {
        { "AppBlockerBridge::start", [] { return AppBlockerBridge::start(), true; } },
        { "AppBlockerBridge::enforceRunningApps", [] { return AppBlockerBridge::enforceRunningApps(), true; } },
        { "AppBlockerBridge::currentSession", [] { return !AppBlockerBridge::currentSession(); } },
        { "AppBlockerBridge::handleFrontmostApplication",
            [] { return AppBlockerBridge::handleFrontmostApplication(), true; } },
        { "ContentFilterBridge::handOverDomainList",
            [] { return !QCoro::waitFor(ContentFilterBridge::handOverDomainList(false)); } },
        { "ContentFilterBridge::isFilterActive", [] { return !ContentFilterBridge::isFilterActive(); } },
        { "ContentFilterBridge::requestInstall",
            [] { return !QCoro::waitFor(ContentFilterBridge::requestInstall(false)); } },
        { "AccountBridge::resetStreak",
            [] {
                return QCoro::waitFor(AccountBridge::resetStreak({}, false))
                    == QStringLiteral("No account is available in this process.");
            } },
        { "UsageSource::isRunning", [] { return !UsageSource::isRunning(); } },
        { "UsageSource::secondsIncludingLivePeriod",
            [] { return UsageSource::secondsIncludingLivePeriod("a.app", QDateTime::currentDateTime()) == 0.0; } },
    };
    for (const auto& c : cases) {
        bool safe = false;
        const QStringList logged = criticalDuring([&] { safe = c.safeDefault(); });
        EXPECT_TRUE(safe) << c.hook;
        ASSERT_EQ(logged.size(), 1) << c.hook;
        EXPECT_TRUE(logged.first().contains(QLatin1String(c.hook))) << qPrintable(logged.first());
    }
}

TEST(UnwiredHookTest, AnInstalledHookIsCalledWithoutAWord)
{
    int starts = 0;
    AppBlockerBridge::install({ [&] { ++starts; }, {}, {}, {} });
    AccountBridge::install(AccountBridge::noAccount());
    bool answered = false;
    const QStringList logged = criticalDuring([&] {
        AppBlockerBridge::start();
        answered = QCoro::waitFor(AccountBridge::updateUserFields({})).has_value();
    });
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(logged.isEmpty()) << qPrintable(logged.join('\n'));
    AppBlockerBridge::install({});
    AccountBridge::install({});
}

} // namespace
