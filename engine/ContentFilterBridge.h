#pragma once

#include <QCoroTask>

// What the engine asks of the content filter and the hosts file, which live
// in a higher layer. Each process role's start-up installs one
// implementation; the engine never includes that layer's headers.
class ContentFiltering {
public:
    virtual ~ContentFiltering() = default;

    // The engine's domains changed: the filter side builds the list, writes
    // its file and pushes it to a running filter, once. False when the file
    // could not be written (the implementation logs why).
    virtual QCoro::Task<bool> handOverDomainList(bool force) = 0;
    virtual QCoro::Task<> refreshState() = 0;
    virtual QCoro::Task<bool> requestInstall(bool showPermissionSheetOnFailure) = 0;
    virtual bool isFilterActive() = 0;
    virtual QCoro::Task<bool> removeLegacyBlocks(bool interactive) = 0;
};

// The engine's calls to the installed content filtering. A call while none
// is installed is logged as a wiring fault and answers false.
class ContentFilterBridge {
public:
    // Not owned; it must outlive its installation. nullptr uninstalls.
    static void install(ContentFiltering* filtering);

    static QCoro::Task<bool> handOverDomainList(bool force);
    static QCoro::Task<> refreshState();
    static QCoro::Task<bool> requestInstall(bool showPermissionSheetOnFailure);
    static bool isFilterActive();
    static QCoro::Task<bool> removeLegacyBlocks(bool interactive);
};
