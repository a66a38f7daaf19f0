#pragma once

#include "engine/BlocklistApp.h"
#include "engine/MacSchedule.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"
#include "tests/support/QStringPrinter.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <ostream>

// The focus screen over the real managers on a private store, in Berlin
// time, with the clock frozen at Wednesday 4 March 2026, 12:00.
class FocusFixture : public testsupport::IsolatedHome {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores a blocklist and has every manager read the store again.
    static void storeBlocklist(const QList<BlocklistApp>& apps, const QSet<QString>& domains = {});
    static MacSchedule schedule(
        const QString& name, int start, int end, QSet<int> days, const QList<BlocklistApp>& apps);
    static void storeSchedules(const QList<MacSchedule>& schedules);
    static void setAdultSites(bool on);
    // The daily limit on and reached today for the given apps.
    static void reachDailyLimit(const QList<BlocklistApp>& apps);
    static void setBlockingCooldownEnd(const QDateTime& end);
    static void reloadAll();
    void advance(qint64 seconds);
    QDateTime at(int hour, int minute = 0, int dayOffset = 0) const;

    QDateTime m_now;
    // The engine's app blocker, usage and account stay stand-ins here; the
    // content filter is the window role's own.
    testsupport::StandInHooks m_standIns;

private:
    QByteArray m_tz;
};

inline const BlocklistApp kFirefox { "org.mozilla.firefox", "Firefox", "/apps/firefox.desktop" };
inline const BlocklistApp kMaps { "org.gnome.Maps", "Maps", "/apps/maps.desktop" };
inline const BlocklistApp kSteam { "steam", "Steam", "/apps/steam.desktop" };
inline const BlocklistApp kTelegram { "org.telegram.desktop", "Telegram", "/apps/telegram.desktop" };

// Readable strings in failure messages.
