/*
 * Announces a settings change to other processes, unless a flag says this process is itself
 * reloading shared state.
 */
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
    auto& store = platform::UserDefaults::standard();
    // Flushed before the post, so a process that reads on receiving it finds the new values.
    store.synchronize();
    // A damaged store later brings back blocks as they are now.
    store.keepLastGoodCopySoon();
    platform::DistributedNotificationCenter::shared().post(
        kSettingsChangedNotification, QString::number(platform::ProcessInfo::pid()));
}

} // namespace settingsbroadcast
