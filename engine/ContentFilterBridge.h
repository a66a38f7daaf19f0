#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The website-blocking side (a higher layer) registers how the engine hands
// it the domain list; the engine never includes that layer's headers.
class ContentFilterBridge
{
public:
    // Builds and writes the domain file; the written text, or none after a
    // failure (which the implementation logs).
    using WriteDomainFile = std::function<QCoro::Task<std::optional<QString>>()>;
    using PushDomainList = std::function<QCoro::Task<>(const QString& text, bool force)>;

    static void install(WriteDomainFile write, PushDomainList push);
    static bool isInstalled();

    static QCoro::Task<std::optional<QString>> writeDomainFile();
    static QCoro::Task<> pushDomainList(const QString& text, bool force);
};
