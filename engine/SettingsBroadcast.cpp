#include "SettingsBroadcast.h"

#include "platform/DistributedNotificationCenter.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"

namespace settingsbroadcast {
namespace {
    bool s_reloading = false;
}

bool isReloadingSharedState() { return s_reloading; }

void setReloadingSharedState(bool reloading) { s_reloading = reloading; }

void broadcastSettingsChanged()
{
    if (s_reloading)
        return;
    platform::UserDefaults::standard().synchronize();
    platform::DistributedNotificationCenter::shared().post(
        kSettingsChangedNotification, QString::number(platform::ProcessInfo::pid()));
}

} // namespace settingsbroadcast
