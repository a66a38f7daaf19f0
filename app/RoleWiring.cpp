#include "RoleWiring.h"

#include "account/CloudAnalyticsSink.h"
#include "account/UserManager.h"
#include "enforcement/FocusRuntime.h"
#include "engine/AccountBridge.h"
#include "engine/ContentFilterBridge.h"
#include "webblock/MacContentFilterManager.h"
#include "webblock/MacWebsiteBlocker.h"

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

void RoleWiring::installContentFilterHooks()
{
    // Bound on first call: the role creates the manager when its start-up
    // says so, not when the hooks go in.
    using webblock::MacContentFilterManager;
    ContentFilterBridge::Hooks hooks;
    hooks.handOverDomainList = [](bool force) { return MacContentFilterManager::shared().handOverDomainList(force); };
    hooks.refreshState = [] { return MacContentFilterManager::shared().refreshState(); };
    hooks.requestInstall = [](bool showSheet) { return MacContentFilterManager::shared().requestInstall(showSheet); };
    hooks.isFilterActive = [] { return MacContentFilterManager::shared().isFilterActive(); };
    hooks.removeLegacyBlocks
        = [](bool interactive) { return webblock::MacWebsiteBlocker::shared().removeLegacyBlocks(interactive); };
    ContentFilterBridge::install(std::move(hooks));
}

void RoleWiring::installAccountHooks()
{
    AccountBridge::Hooks hooks;
    hooks.resetStreak = [](const QStringList& triggers, bool recordZeroDays) {
        return describe(UserManager::shared().resetStreak(triggers, recordZeroDays));
    };
    hooks.updateUserFields
        = [](const QVariantMap& fields) { return describe(UserManager::shared().updateUserFields(fields)); };
    AccountBridge::install(std::move(hooks));
}

} // namespace app
