#pragma once

#include "engine/MacProtectionEngine.h"
#include "engine/MacQuickBlockSession.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QSet>
#include <QString>
#include <QUuid>

namespace enginetest {

// A quick block of `domains` for the next hour, stored as the screens store
// it and read back by the engine.
inline void startQuickBlockOfDomains(const QSet<QString>& domains)
{
    MacQuickBlockSession s;
    s.id = QUuid::createUuid();
    s.endDate = platform::Clock::now().addSecs(3600);
    s.customDomains = domains;
    platform::UserDefaults::standard().setData(
        MacProtectionEngine::kQuickSessionsKey, MacQuickBlockSession::encodeList({ s }));
    MacProtectionEngine::shared().restoreFromDefaults();
}

} // namespace enginetest
