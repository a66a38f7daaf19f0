/*
 * Forwards the engine's two account operations to the one installed implementation, and answers
 * with a fixed error text when there is none.
 */
#include "AccountBridge.h"

#include "UnwiredHook.h"

namespace {
AccountUpdates* s_account = nullptr;
const QString kNoAccount = QStringLiteral("No account is available in this process.");

AccountUpdates* wired(const char* call) { return UnwiredHook::wired(s_account, call); }

class NoAccount final : public AccountUpdates {
public:
    QCoro::Task<std::optional<QString>> resetStreak(const QStringList&, bool) override { co_return kNoAccount; }
    QCoro::Task<std::optional<QString>> updateUserFields(const QVariantMap&) override { co_return kNoAccount; }
};
} // namespace

void AccountBridge::install(AccountUpdates* account) { s_account = account; }

// Installing this object instead of nullptr keeps the pointer set, so the error text comes from a
// real implementation. It is a local static and needs no owner.
AccountUpdates* AccountBridge::noAccount()
{
    static NoAccount none;
    return &none;
}

QCoro::Task<std::optional<QString>> AccountBridge::resetStreak(const QStringList& triggers, bool recordZeroDays)
{
    auto* account = wired("AccountUpdates::resetStreak");
    if (!account)
        co_return kNoAccount;
    // The pointer was read before the wait, so installing another account meanwhile does not
    // redirect this call.
    co_return co_await account->resetStreak(triggers, recordZeroDays);
}

QCoro::Task<std::optional<QString>> AccountBridge::updateUserFields(const QVariantMap& fields)
{
    auto* account = wired("AccountUpdates::updateUserFields");
    if (!account)
        co_return kNoAccount;
    co_return co_await account->updateUserFields(fields);
}
