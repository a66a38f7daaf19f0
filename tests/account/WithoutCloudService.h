#pragma once

#include "account/CloudAnalyticsSink.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "platform/ProcessInfo.h"

#include <QtGlobal>

namespace accounttest {

// Cloud-analytics hooks that drop every call.
inline CloudAnalyticsSink::Hooks silentAnalytics()
{
    return { [](const QString&, const QVariantMap&) {}, [](const std::optional<QString>&) {},
        [](const QString&, const std::optional<QString>&) {} };
}

// The account code of the window process with no cloud service configured:
// only this computer's account, with `analytics` taking the analytics calls.
inline void startWithoutCloudService(CloudAnalyticsSink::Hooks analytics = silentAnalytics())
{
    qunsetenv("QUORVANEL_CLOUD_CONFIG");
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
    CloudAnalyticsSink::install(std::move(analytics));
    cloud::CloudBackend::shared().reload();
    UserManager::shared().reload();
}

} // namespace accounttest
