// What the app blocker and the content filter ask on every launch,
// activation and sweep: the blocked apps and domains at a moment, with a
// large blocklist under a manual block, many schedules and many quick blocks.
#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Setup {
    Setup()
    {
        static int argc = 1;
        static char name[] = "engine-bench";
        static char* argv[] = { name, nullptr };
        app = new QCoreApplication(argc, argv);
        qputenv("QUORVANEL_HOME", home.path().toLocal8Bit());
        qputenv("QUORVANEL_KEYCHAIN", "file");
        auto& defaults = platform::UserDefaults::standard();
        defaults.reopen();
        const QDateTime now(QDate(2026, 3, 4), QTime(12, 0));
        platform::Clock::setNow(now);

        Blocklist b;
        for (int i = 0; i < 1000; ++i) {
            const QString id = QStringLiteral("org.example.app%1").arg(i);
            b.blockedAppBundleIDs.insert(id);
            b.blockedAppsCache.append({ id, QStringLiteral("App %1").arg(i), "/apps/" + id + ".desktop" });
        }
        b.customDomains = { "reddit.com", "news.example", "video.example" };
        b.blockedCategories = { WebsiteCategory::social, WebsiteCategory::video };
        defaults.setData(MacBlocklistManager::storageKey, b.encode());

        QList<MacSchedule> schedules;
        for (int i = 0; i < 50; ++i) {
            MacSchedule s;
            s.id = QUuid::createUuid();
            s.name = QStringLiteral("Schedule %1").arg(i);
            s.startHour = i % 24;
            s.endHour = (i + 6) % 24;
            s.days = { 0, 1, 2, 3, 4, 5, 6 };
            for (int a = 0; a < 10; ++a)
                s.appBundleIDs.insert(QStringLiteral("org.example.app%1").arg((i * 10 + a) % 1000));
            schedules.append(s);
        }
        defaults.setData(MacScheduleManager::key, MacSchedule::encodeList(schedules));

        QList<MacQuickBlockSession> sessions;
        for (int i = 0; i < 100; ++i) {
            MacQuickBlockSession s { QUuid::createUuid(), now.addSecs(600 + i * 60), {}, {}, {} };
            for (int a = 0; a < 5; ++a)
                s.appBundleIDs.insert(QStringLiteral("org.example.app%1").arg((i * 7 + a) % 1000));
            s.customDomains = { QStringLiteral("site%1.example").arg(i) };
            sessions.append(s);
        }
        defaults.setData(MacProtectionEngine::quickSessionsKey, MacQuickBlockSession::encodeList(sessions));
        defaults.setBool(MacProtectionEngine::manualAppsKey, true);

        MacBlocklistManager::shared().load();
        MacScheduleManager::shared().load();
        MacFocusSessionSettings::shared().reloadFromDefaults();
        MacProtectionEngine::shared().restoreFromDefaults();
        this->now = now;
    }
    QTemporaryDir home;
    QCoreApplication* app = nullptr;
    QDateTime now;
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_BlockedAppsAndDomains(benchmark::State& state)
{
    auto& s = setup();
    auto& engine = MacProtectionEngine::shared();
    for (auto _ : state) {
        auto apps = engine.blockedAppIDs(s.now);
        auto domains = engine.blockedDomains(s.now);
        benchmark::DoNotOptimize(apps);
        benchmark::DoNotOptimize(domains);
    }
    state.counters["apps"] = double(engine.blockedAppIDs(s.now).size());
    state.counters["domains"] = double(engine.blockedDomains(s.now).size());
}
BENCHMARK(BM_BlockedAppsAndDomains)->Unit(benchmark::kMicrosecond);

} // namespace
