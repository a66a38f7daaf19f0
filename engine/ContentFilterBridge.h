#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// How the engine drives the content filter and the hosts file (a higher
// layer), installed by each process role's start-up; the engine never
// includes that layer's headers. Without hooks every call is logged as a
// wiring fault and answers false.
class ContentFilterBridge {
public:
    struct Hooks {
        // The engine's domains changed: the filter side builds the list,
        // writes its file and pushes it to a running filter, once. False
        // when the file could not be written (the implementation logs why).
        std::function<QCoro::Task<bool>(bool force)> handOverDomainList;
        std::function<QCoro::Task<>()> refreshState;
        std::function<QCoro::Task<bool>(bool showPermissionSheetOnFailure)> requestInstall;
        std::function<bool()> isFilterActive;
        std::function<QCoro::Task<bool>(bool interactive)> removeLegacyBlocks;
    };

    static void install(Hooks hooks);

    static QCoro::Task<bool> handOverDomainList(bool force);
    static QCoro::Task<> refreshState();
    static QCoro::Task<bool> requestInstall(bool showPermissionSheetOnFailure);
    static bool isFilterActive();
    static QCoro::Task<bool> removeLegacyBlocks(bool interactive);
};
