/*
 * Collects the state of several shared managers into one snapshot for a given moment, then derives
 * a tag and its text from that snapshot. The caller passes the same moment to each step, so
 * deadlines are judged against the time they were read for. The tag is chosen first, and the text
 * follows from it.
 */
#include "StatusPill.h"

#include "engine/BlockingNow.h"
#include "engine/CountdownText.h"
#include "engine/DurationText.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "webblock/MacContentFilterManager.h"

StatusPill::Inputs StatusPill::read(const QDateTime& at)
{
    auto& engine = MacProtectionEngine::shared();
    auto& focus = MacFocusSessionSettings::shared();
    auto& filter = webblock::MacContentFilterManager::shared();
    Inputs inputs;
    const auto blocking = BlockingNow::at(at);
    inputs.appBlockingEndDate = blocking.end;
    inputs.appsBlocked = !blocking.appIDs.isEmpty();
    inputs.quickBlocksActive = !engine.activeQuickBlocks(at).isEmpty();
    inputs.dailyLimitReached = focus.isDailyLimitReached();
    inputs.blockingUnlocksAt = focus.blockingUnlocksAt();
    inputs.protectionEnabled = MacContentProtectionManager::shared().isEnabled();
    inputs.filterResolved = filter.hasResolvedState();
    inputs.filterActive = filter.isFilterActive();
    inputs.strictMode = engine.isStrictModeActive(at);
    return inputs;
}

bool StatusPill::isBlockingActive(const Inputs& inputs, const QDateTime& at)
{
    // One true condition is enough. An app end date counts by being present, whatever its time,
    // while blockingUnlocksAt counts only when later than `at`.
    return inputs.appBlockingEndDate.has_value() || inputs.appsBlocked || inputs.quickBlocksActive
        || inputs.dailyLimitReached || (inputs.blockingUnlocksAt && *inputs.blockingUnlocksAt > at);
}

StatusPill::Kind StatusPill::kind(const Inputs& inputs, const QDateTime& at)
{
    // The order of the tests is the precedence: strict mode with a filter known to be off gives
    // FilterOff, and a running block hides both.
    const bool blocking = isBlockingActive(inputs, at);
    if (blocking)
        return Kind::Blocking;
    // Only a filter whose state is known can be reported as off.
    if (inputs.protectionEnabled && inputs.filterResolved && !inputs.filterActive)
        return Kind::FilterOff;
    if (inputs.strictMode)
        return Kind::Strict;
    if (inputs.protectionEnabled && inputs.filterActive)
        return Kind::ShieldOn;
    return Kind::None;
}

QString StatusPill::blockingText(const std::optional<QDateTime>& endDate, const QDateTime& now)
{
    // Blocking can be active without an app end date, so a missing one is a normal case here.
    if (!endDate || *endDate == MacProtectionEngine::distantFuture())
        return QStringLiteral("Blocking");
    // Part seconds are cut off: 86399.9 s left still counts down, 86400 s does not.
    const qint64 seconds = now.msecsTo(*endDate) / 1000;
    if (seconds > 86399)
        return remainingTimeText(*endDate, now);
    return countdownText(*endDate, now);
}

QString StatusPill::text(Kind kind, const Inputs& inputs, const QDateTime& at)
{
    switch (kind) {
    case Kind::Blocking:
        return blockingText(inputs.appBlockingEndDate, at);
    case Kind::FilterOff:
        return QStringLiteral("Filter off");
    case Kind::Strict:
        return QStringLiteral("Strict");
    case Kind::ShieldOn:
        return QStringLiteral("Shield on");
    case Kind::None:
        break;
    }
    return QString();
}
