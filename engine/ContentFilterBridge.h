#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The website-blocking side (a higher layer) registers how the engine drives
// the content filter and the hosts file; the engine never includes that
// layer's headers. Without hooks every call is a logged no-op.
class ContentFilterBridge
{
public:
    struct Hooks {
        // Builds and writes the domain file; the written text, or none after
        // a failure (which the implementation logs).
        std::function<QCoro::Task<std::optional<QString>>()> writeDomainFile;
        std::function<QCoro::Task<>(const QString& text, bool force)> pushDomainList;
        std::function<QCoro::Task<>()> refreshState;
        std::function<QCoro::Task<bool>(bool showPermissionSheetOnFailure)> requestInstall;
        std::function<bool()> isFilterActive;
        std::function<QCoro::Task<bool>(bool interactive)> removeLegacyBlocks;
    };

    static void install(Hooks hooks);
    static bool isInstalled();

    static QCoro::Task<std::optional<QString>> writeDomainFile();
    static QCoro::Task<> pushDomainList(const QString& text, bool force);
    static QCoro::Task<> refreshState();
    static QCoro::Task<bool> requestInstall(bool showPermissionSheetOnFailure);
    static bool isFilterActive();
    static QCoro::Task<bool> removeLegacyBlocks(bool interactive);
};
