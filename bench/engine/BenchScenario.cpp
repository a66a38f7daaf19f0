/*
 * Builds a blocklist, a list of schedules and a list of quick blocks in memory, encodes each one
 * and stores it under the key its owning class declares. Nothing is handed to a running manager: a
 * caller writes the scenario first and then has the managers load it. Quick block times are
 * relative to the moment passed in, so the caller should ask its questions around that same
 * moment.
 */
#include "BenchScenario.h"

#include "engine/Blocklist.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacQuickBlockSession.h"
#include "engine/MacSchedule.h"
#include "engine/MacScheduleManager.h"
#include "platform/UserDefaults.h"

#include <QUuid>

void BenchScenario::write(const QDateTime& now) const
{
    auto& defaults = platform::UserDefaults::standard();
    // The index wraps at the blocklist's size: with 1000 apps, 1003 gives app3. The lower bound of
    // 1 avoids a modulo by zero when there are no apps.
    const auto appId = [this](int i) { return QStringLiteral("org.example.app%1").arg(i % std::max(apps, 1)); };
    const auto layerAppId
        = [&](int i) { return layersOutsideBlocklist ? QStringLiteral("org.example.other%1").arg(i) : appId(i); };
    Blocklist b;
    for (int i = 0; i < apps; ++i) {
        b.blockedAppBundleIDs.insert(appId(i));
        b.blockedAppsCache.append({ appId(i), QStringLiteral("App %1").arg(i), "/apps/" + appId(i) + ".desktop" });
    }
    b.customDomains = { "reddit.com", "news.example", "video.example" };
    b.blockedCategories = { WebsiteCategory::social, WebsiteCategory::video };
    defaults.setData(MacBlocklistManager::kStorageKey, b.encode());

    QList<MacSchedule> list;
    for (int i = 0; i < schedules; ++i) {
        MacSchedule s;
        s.id = QUuid::createUuid();
        s.name = QStringLiteral("Schedule %1").arg(i);
        s.startHour = i % 24;
        // Wraps past midnight: schedule 20 runs from 20 to 2.
        s.endHour = (i + 6) % 24;
        s.days = { 0, 1, 2, 3, 4, 5, 6 };
        for (int a = 0; a < 10; ++a)
            s.appBundleIDs.insert(layerAppId(i * 10 + a));
        list.append(s);
    }
    defaults.setData(MacScheduleManager::kStorageKey, MacSchedule::encodeList(list));

    QList<MacQuickBlockSession> sessions;
    for (int i = 0; i < quickBlocks; ++i) {
        // Times are a minute apart, from 10 minutes after `now` for the first to 109 minutes for
        // the hundredth.
        MacQuickBlockSession s { QUuid::createUuid(), now.addSecs(600 + i * 60), {}, {}, {} };
        for (int a = 0; a < 5; ++a)
            s.appBundleIDs.insert(layerAppId(i * 7 + a));
        s.customDomains = { QStringLiteral("site%1.example").arg(i) };
        sessions.append(s);
    }
    defaults.setData(MacProtectionEngine::kQuickSessionsKey, MacQuickBlockSession::encodeList(sessions));
    defaults.setBool(MacProtectionEngine::kManualAppsKey, apps > 0);
    defaults.synchronize();
}
