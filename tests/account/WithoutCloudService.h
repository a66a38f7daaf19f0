#pragma once

#include "account/CloudAnalyticsSink.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "platform/ProcessInfo.h"

#include "support/StandInAnalytics.h"

#include <QtGlobal>

namespace accounttest {

// The account code of the window process with no cloud service configured:
// only this computer's account, with analytics that drop every call.
inline void startWithoutCloudService()
{
    static testsupport::StandInCloudAnalytics silent;
    qunsetenv("QUORVANEL_CLOUD_CONFIG");
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
    CloudAnalyticsSink::install(&silent);
    cloud::CloudBackend::shared().reload();
    UserManager::shared().reload();
}

} // namespace accounttest
