#include "ContentFilterBridge.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFilterBridge, "com.quorvanel.ContentFilterBridge")

namespace {
ContentFilterBridge::Hooks s_hooks;
}

void ContentFilterBridge::install(Hooks hooks) { s_hooks = std::move(hooks); }

bool ContentFilterBridge::isInstalled() { return bool(s_hooks.handOverDomainList); }

QCoro::Task<bool> ContentFilterBridge::handOverDomainList(bool force)
{
    if (!s_hooks.handOverDomainList) {
        qCWarning(lcFilterBridge) << "No content filter in this process; domain list not handed over";
        co_return false;
    }
    co_return co_await s_hooks.handOverDomainList(force);
}

QCoro::Task<> ContentFilterBridge::refreshState()
{
    if (s_hooks.refreshState)
        co_await s_hooks.refreshState();
}

QCoro::Task<bool> ContentFilterBridge::requestInstall(bool showPermissionSheetOnFailure)
{
    if (!s_hooks.requestInstall)
        co_return false;
    co_return co_await s_hooks.requestInstall(showPermissionSheetOnFailure);
}

bool ContentFilterBridge::isFilterActive() { return s_hooks.isFilterActive && s_hooks.isFilterActive(); }

QCoro::Task<bool> ContentFilterBridge::removeLegacyBlocks(bool interactive)
{
    if (!s_hooks.removeLegacyBlocks)
        co_return false;
    co_return co_await s_hooks.removeLegacyBlocks(interactive);
}
