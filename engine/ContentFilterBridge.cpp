#include "ContentFilterBridge.h"

#include "UnwiredHook.h"

namespace {
ContentFilterBridge::Hooks s_hooks;
}

void ContentFilterBridge::install(Hooks hooks) { s_hooks = std::move(hooks); }

QCoro::Task<bool> ContentFilterBridge::handOverDomainList(bool force)
{
    if (!s_hooks.handOverDomainList) {
        UnwiredHook::report("ContentFilterBridge::handOverDomainList");
        co_return false;
    }
    co_return co_await s_hooks.handOverDomainList(force);
}

QCoro::Task<> ContentFilterBridge::refreshState()
{
    if (!s_hooks.refreshState) {
        UnwiredHook::report("ContentFilterBridge::refreshState");
        co_return;
    }
    co_await s_hooks.refreshState();
}

QCoro::Task<bool> ContentFilterBridge::requestInstall(bool showPermissionSheetOnFailure)
{
    if (!s_hooks.requestInstall) {
        UnwiredHook::report("ContentFilterBridge::requestInstall");
        co_return false;
    }
    co_return co_await s_hooks.requestInstall(showPermissionSheetOnFailure);
}

bool ContentFilterBridge::isFilterActive()
{
    if (!s_hooks.isFilterActive) {
        UnwiredHook::report("ContentFilterBridge::isFilterActive");
        return false;
    }
    return s_hooks.isFilterActive();
}

QCoro::Task<bool> ContentFilterBridge::removeLegacyBlocks(bool interactive)
{
    if (!s_hooks.removeLegacyBlocks) {
        UnwiredHook::report("ContentFilterBridge::removeLegacyBlocks");
        co_return false;
    }
    co_return co_await s_hooks.removeLegacyBlocks(interactive);
}
