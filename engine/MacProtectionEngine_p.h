#pragma once

// What the engine's source files share: its log category and the helpers
// both its decisions and its stored form use. Not part of its interface.

#include "Blocklist.h"
#include "MacBlocklistManager.h"

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace protectionengine {

inline platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

inline const Blocklist& sharedBlocklist() { return MacBlocklistManager::shared().blocklist(); }

// now + seconds, held inside the range the store and the timers survive, so
// an absurd duration can neither overflow nor read back as another date.
inline QDateTime addSecondsClamped(const QDateTime& from, double seconds)
{
    return platform::UserDefaults::clampedDate(double(from.toMSecsSinceEpoch()) / 1000.0 + seconds);
}

inline void laterInto(std::optional<QDateTime>& running, const QDateTime& candidate)
{
    if (!running || candidate > *running)
        running = candidate;
}

} // namespace protectionengine
