#include "ContentFilterBridge.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFilterBridge, "com.quorvanel.ContentFilterBridge")

namespace {
ContentFilterBridge::Hooks s_hooks;
}

void ContentFilterBridge::install(Hooks hooks)
{
    s_hooks = std::move(hooks);
}

bool ContentFilterBridge::isInstalled()
{
    return bool(s_hooks.writeDomainFile);
}

QCoro::Task<std::optional<QString>> ContentFilterBridge::writeDomainFile()
{
    if (!s_hooks.writeDomainFile) {
        qCWarning(lcFilterBridge) << "No content filter in this process; domain file not written";
        co_return std::nullopt;
    }
    co_return co_await s_hooks.writeDomainFile();
}

QCoro::Task<> ContentFilterBridge::pushDomainList(const QString& text, bool force)
{
    if (s_hooks.pushDomainList)
        co_await s_hooks.pushDomainList(text, force);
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

bool ContentFilterBridge::isFilterActive()
{
    return s_hooks.isFilterActive && s_hooks.isFilterActive();
}

QCoro::Task<bool> ContentFilterBridge::removeLegacyBlocks(bool interactive)
{
    if (!s_hooks.removeLegacyBlocks)
        co_return false;
    co_return co_await s_hooks.removeLegacyBlocks(interactive);
}
