#pragma once

#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "engine/MacTimeLimitManager.h"
#include "engine/SettingsBroadcast.h"
#include "platform/UserDefaults.h"

#include <QString>

// The focus settings and the store they are read from, as the focus tests
// reach them.
inline const QString kApp = QStringLiteral("org.example.Chat");

inline platform::UserDefaults& store() { return platform::UserDefaults::standard(); }
inline MacFocusSessionSettings& focus() { return MacFocusSessionSettings::shared(); }

// Every manager reads the store again, as when the program starts.
inline void reloadManagers()
{
    settingsbroadcast::ReloadScope reloading;
    MacProtectionEngine::shared().restoreFromDefaults();
    MacScheduleManager::shared().load();
    MacBlocklistManager::shared().load();
    MacContentProtectionManager::shared().reloadFromDefaults();
    MacTimeLimitManager::shared().reloadFromDefaults();
    focus().reloadFromDefaults();
}
