#pragma once

#include "engine/Blocklist.h"
#include "engine/BlocklistApp.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/WebsiteCategory.h"
#include "platform/UserDefaults.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace testsupport {

// The engine's rules read together from a private store: the blocklist, the
// schedules, the focus settings, content protection and the engine's own
// state, at a fixed moment (Wednesday 4 March 2026, noon) in a fixed time
// zone (Europe/Berlin), so dates and midnights come out the same anywhere.
class EngineFixture : public testsupport::IsolatedHome {
protected:
    void SetUp() override;
    void TearDown() override;

    static MacProtectionEngine& engine() { return MacProtectionEngine::shared(); }
    static MacFocusSessionSettings& focus() { return MacFocusSessionSettings::shared(); }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
    static double epoch(const QDateTime& date) { return double(date.toMSecsSinceEpoch()) / 1000.0; }

    // Every manager reads the store again, as when the program starts.
    static void reloadManagers();
    static void storeBlocklist(const Blocklist& blocklist);
    static void storeBlocklist(
        const QList<BlocklistApp>& apps, QSet<QString> domains = {}, QSet<WebsiteCategory> categories = {});
    // Moves the clock on.
    void advance(qint64 seconds);

    QDateTime m_now;
    // The engine's services from the layers above do nothing here.
    StandInHooks m_standIns;

private:
    QByteArray m_tz;
};

} // namespace testsupport
