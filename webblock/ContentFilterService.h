#pragma once

#include "engine/ContentFilterBridge.h"

namespace webblock {

// What the engine asks of this layer: the filter manager's domain list and
// state, and the hosts-file blocker's clean-up. Bound on each call, so the
// role creates the managers when its start-up says so, not when this is
// installed.
class ContentFilterService final : public ContentFiltering {
public:
    // The process's one instance, for ContentFilterBridge::install().
    static ContentFilterService& shared();

    QCoro::Task<bool> handOverDomainList(bool force) override;
    QCoro::Task<> refreshState() override;
    QCoro::Task<bool> requestInstall(bool showPermissionSheetOnFailure) override;
    bool isFilterActive() override;
    QCoro::Task<bool> removeLegacyBlocks(bool interactive) override;
};

} // namespace webblock
