#pragma once

#include "engine/BlocklistApp.h"
#include "engine/MacSchedule.h"

#include "tests/engine/EngineFixture.h"
#include "tests/support/QStringPrinter.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <ostream>

// The focus screen over the engine's fixture (the real managers on a private
// store, in Berlin time, the clock frozen at Wednesday 4 March 2026, 12:00),
// with texts in US English and the content filter settled as not running.
class FocusFixture : public testsupport::EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    static MacSchedule schedule(
        const QString& name, int start, int end, QSet<int> days, const QList<BlocklistApp>& apps);
    static void storeSchedules(const QList<MacSchedule>& schedules);
    static void setAdultSites(bool on);
    // The daily limit on and reached today for the given apps.
    static void reachDailyLimit(const QList<BlocklistApp>& apps);
    static void setBlockingCooldownEnd(const QDateTime& end);
    QDateTime at(int hour, int minute = 0, int dayOffset = 0) const;
};

inline const BlocklistApp kFirefox { "org.mozilla.firefox", "Firefox", "/apps/firefox.desktop" };
inline const BlocklistApp kMaps { "org.gnome.Maps", "Maps", "/apps/maps.desktop" };
inline const BlocklistApp kSteam { "steam", "Steam", "/apps/steam.desktop" };
inline const BlocklistApp kTelegram { "org.telegram.desktop", "Telegram", "/apps/telegram.desktop" };

// Readable strings in failure messages.
