#pragma once

#include <QString>

// How a writer of blocking settings tells the user's other process (window
// or enforcer agent) that the stored settings changed.
namespace settingsbroadcast {

inline const QString kSettingsChangedNotification = QStringLiteral("com.trevanholt.Quorvanel.macSettingsChanged");

// After storing its values: flush the store, refresh its last good copy (at
// most every few minutes) and post our pid, unless this process is itself
// reloading shared state (then the change is not ours).
void broadcastSettingsChanged();

bool isReloadingSharedState();
void setReloadingSharedState(bool reloading);

// Sets the flag for one synchronous reload block.
class ReloadScope {
public:
    ReloadScope() { setReloadingSharedState(true); }
    ~ReloadScope() { setReloadingSharedState(false); }
    ReloadScope(const ReloadScope&) = delete;
    ReloadScope& operator=(const ReloadScope&) = delete;
};

} // namespace settingsbroadcast

using settingsbroadcast::broadcastSettingsChanged;
using settingsbroadcast::isReloadingSharedState;
