/*
 * Forwards each engine request to the shared filter manager or, for legacy blocks, to the
 * hosts-file blocker, and keeps no state of its own.
 */
#include "ContentFilterService.h"

#include "MacContentFilterManager.h"
#include "MacWebsiteBlocker.h"

namespace webblock {

ContentFilterService& ContentFilterService::shared()
{
    static ContentFilterService service;
    return service;
}

QCoro::Task<bool> ContentFilterService::handOverDomainList(bool force)
{
    // Not a coroutine itself: the manager is looked up at the call, and its task goes straight to
    // the caller to await.
    return MacContentFilterManager::shared().handOverDomainList(force);
}

QCoro::Task<> ContentFilterService::refreshState() { return MacContentFilterManager::shared().refreshState(); }

QCoro::Task<bool> ContentFilterService::requestInstall(bool showPermissionSheetOnFailure)
{
    return MacContentFilterManager::shared().requestInstall(showPermissionSheetOnFailure);
}

bool ContentFilterService::isFilterActive() { return MacContentFilterManager::shared().isFilterActive(); }

QCoro::Task<bool> ContentFilterService::removeLegacyBlocks(bool interactive)
{
    return MacWebsiteBlocker::shared().removeLegacyBlocks(interactive);
}

} // namespace webblock
