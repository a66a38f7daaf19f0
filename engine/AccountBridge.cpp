#include "AccountBridge.h"

#include "UnwiredHook.h"

namespace {
AccountBridge::Hooks s_hooks;
const QString kNoAccount = QStringLiteral("No account is available in this process.");
}

void AccountBridge::install(Hooks hooks) { s_hooks = std::move(hooks); }

AccountBridge::Hooks AccountBridge::noAccount()
{
    return { [](const QStringList&, bool) -> QCoro::Task<std::optional<QString>> { co_return kNoAccount; },
        [](const QVariantMap&) -> QCoro::Task<std::optional<QString>> { co_return kNoAccount; } };
}

QCoro::Task<std::optional<QString>> AccountBridge::resetStreak(const QStringList& triggers, bool recordZeroDays)
{
    if (!s_hooks.resetStreak) {
        UnwiredHook::report("AccountBridge::resetStreak");
        co_return kNoAccount;
    }
    co_return co_await s_hooks.resetStreak(triggers, recordZeroDays);
}

QCoro::Task<std::optional<QString>> AccountBridge::updateUserFields(const QVariantMap& fields)
{
    if (!s_hooks.updateUserFields) {
        UnwiredHook::report("AccountBridge::updateUserFields");
        co_return kNoAccount;
    }
    co_return co_await s_hooks.updateUserFields(fields);
}
