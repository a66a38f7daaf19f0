#include "ContentFilterBridge.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFilterBridge, "com.quorvanel.ContentFilterBridge")

namespace {
ContentFilterBridge::WriteDomainFile s_write;
ContentFilterBridge::PushDomainList s_push;
}

void ContentFilterBridge::install(WriteDomainFile write, PushDomainList push)
{
    s_write = std::move(write);
    s_push = std::move(push);
}

bool ContentFilterBridge::isInstalled()
{
    return bool(s_write) && bool(s_push);
}

QCoro::Task<std::optional<QString>> ContentFilterBridge::writeDomainFile()
{
    if (!s_write) {
        qCWarning(lcFilterBridge) << "No content filter in this process; domain file not written";
        co_return std::nullopt;
    }
    co_return co_await s_write();
}

QCoro::Task<> ContentFilterBridge::pushDomainList(const QString& text, bool force)
{
    if (!s_push)
        co_return;
    co_await s_push(text, force);
}
