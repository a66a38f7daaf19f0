/*
 * Forwards the engine's calls to the one installed content filtering. Each call first passes the
 * shared pointer through wired() with its own name; when that yields nothing, the call ends early,
 * with false where it has a result.
 */
#include "ContentFilterBridge.h"

#include "UnwiredHook.h"

namespace {
// Null until install() runs; a later install() replaces it.
ContentFiltering* s_filtering = nullptr;

ContentFiltering* wired(const char* call) { return UnwiredHook::wired(s_filtering, call); }
} // namespace

void ContentFilterBridge::install(ContentFiltering* filtering) { s_filtering = filtering; }

QCoro::Task<bool> ContentFilterBridge::handOverDomainList(bool force)
{
    auto* filtering = wired("ContentFiltering::handOverDomainList");
    if (!filtering)
        co_return false;
    // The pointer was read before the wait, so replacing the installation affects later calls,
    // while this one still needs its object alive.
    co_return co_await filtering->handOverDomainList(force);
}

QCoro::Task<> ContentFilterBridge::refreshState()
{
    // With nothing installed the task simply finishes, as it has no result to report failure with.
    if (auto* filtering = wired("ContentFiltering::refreshState"))
        co_await filtering->refreshState();
}

QCoro::Task<bool> ContentFilterBridge::requestInstall(bool showPermissionSheetOnFailure)
{
    auto* filtering = wired("ContentFiltering::requestInstall");
    if (!filtering)
        co_return false;
    co_return co_await filtering->requestInstall(showPermissionSheetOnFailure);
}

bool ContentFilterBridge::isFilterActive()
{
    auto* filtering = wired("ContentFiltering::isFilterActive");
    return filtering && filtering->isFilterActive();
}

QCoro::Task<bool> ContentFilterBridge::removeLegacyBlocks(bool interactive)
{
    auto* filtering = wired("ContentFiltering::removeLegacyBlocks");
    if (!filtering)
        co_return false;
    co_return co_await filtering->removeLegacyBlocks(interactive);
}
