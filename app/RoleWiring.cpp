#include "RoleWiring.h"

#include "NotificationManager.h"
#include "WindowGate.h"

#include "account/CloudAnalyticsSink.h"
#include "account/MacAppState.h"
#include "account/StreakShieldCache.h"
#include "account/UserManager.h"
#include "enforcement/FocusRuntime.h"
#include "engine/AccountBridge.h"
#include "engine/ContentFilterBridge.h"
#include "platform/SessionActivityMonitor.h"
#include "platform/SleepWakeMonitor.h"
#include "ui/settings/MacPasscodeManager.h"
#include "ui/style/ThemeManager.h"
#include "webblock/ContentFilterService.h"

#include <QGuiApplication>

namespace app {
namespace {
    // The account's own error, as the text the engine shows or logs.
    QCoro::Task<std::optional<QString>> describe(QCoro::Task<std::optional<UserManagerError>> call)
    {
        const auto error = co_await std::move(call);
        if (error)
            co_return error->description();
        co_return std::nullopt;
    }

    // The engine's view of the account manager, bound on each call.
    class SharedAccount final : public AccountUpdates {
    public:
        QCoro::Task<std::optional<QString>> resetStreak(const QStringList& triggers, bool recordZeroDays) override
        {
            return describe(UserManager::shared().resetStreak(triggers, recordZeroDays));
        }
        QCoro::Task<std::optional<QString>> updateUserFields(const QVariantMap& fields) override
        {
            return describe(UserManager::shared().updateUserFields(fields));
        }
    };
} // namespace

void RoleWiring::wireAgent()
{
    enforcement::FocusRuntime::installBlockingHooks();
    installContentFilterHooks();
    AccountBridge::install(AccountBridge::noAccount());
}

void RoleWiring::wireInterface()
{
    enforcement::FocusRuntime::installBlockingHooks();
    installContentFilterHooks();
    installAccountHooks();
    CloudAnalyticsSink::installFromConfiguration();
}

void RoleWiring::wireWindow(QGuiApplication& application, WindowGate& gate, MacAppState& appState)
{
    // The account lives in the window process only (the engine reaches it
    // through the hooks above); a reset withdraws milestone notices.
    UserManager::shared().setMilestoneNotificationCanceller(
        [] { NotificationManager::shared().cancelMilestoneNotifications(); });
    // The shield over a blocked app shows the streak even while Home is not open.
    StreakShieldCache::shared().start(&appState);

    gate.attach(appState);
    gate.watch(platform::SleepWakeMonitor::shared(), platform::SessionActivityMonitor::shared());
    QObject::connect(
        &application, &QGuiApplication::applicationStateChanged, &gate, &WindowGate::followApplicationState);

    // The passcode store decides whether the gate shows the lock screen; the
    // lock screen's unlock and the gate's relock flow back into it.
    auto& passcode = MacPasscodeManager::shared();
    gate.setPasscodeEnabled(passcode.isPasscodeEnabled());
    gate.setLocked(passcode.isLocked());
    QObject::connect(&passcode, &MacPasscodeManager::isPasscodeEnabledChanged, &gate,
        [&gate, &passcode] { gate.setPasscodeEnabled(passcode.isPasscodeEnabled()); });
    QObject::connect(&passcode, &MacPasscodeManager::isLockedChanged, &gate,
        [&gate, &passcode] { gate.setLocked(passcode.isLocked()); });
    QObject::connect(
        &gate, &WindowGate::lockedChanged, &passcode, [&gate, &passcode] { passcode.setLocked(gate.locked()); });

    // Another theme rebuilds the window's content from the gate's start.
    QObject::connect(&ThemeManager::shared(), &ThemeManager::currentThemeChanged, &gate, &WindowGate::startOver);
}

void RoleWiring::installContentFilterHooks()
{
    ContentFilterBridge::install(&webblock::ContentFilterService::shared());
}

void RoleWiring::installAccountHooks()
{
    static SharedAccount account;
    AccountBridge::install(&account);
}

} // namespace app
