/*
 * Collects what is blocked at a moment and the latest end among the reasons then running. Manual
 * blocking settles the end at once; otherwise each timed reason can only push one shared candidate
 * later.
 */
#include "BlockingNow.h"

#include "MacFocusSessionSettings.h"
#include "MacProtectionEngine.h"

bool BlockingNow::untilOff() const { return end && *end == MacProtectionEngine::distantFuture(); }

BlockingNow BlockingNow::at(const QDateTime& moment)
{
    const auto& engine = MacProtectionEngine::shared();
    BlockingNow answer { engine.blockedAppIDs(moment), engine.blockedDomains(moment), std::nullopt };
    // Manual blocking with nothing selected falls through to the timed reasons.
    if (engine.manualAppBlockingOn()
        && (!engine.manualBlockedAppIDs().isEmpty() || MacProtectionEngine::blocklistHasSelection())) {
        answer.end = MacProtectionEngine::distantFuture();
        return answer;
    }
    std::optional<QDateTime> end;
    const auto later = [&end](const QDateTime& date) {
        if (!end || date > *end)
            end = date;
    };
    for (const auto& session : engine.activeQuickBlocks(moment))
        later(session.endDate);
    if (const auto scheduleEnd = engine.latestScheduleEnd(moment))
        later(*scheduleEnd);
    const auto& focus = MacFocusSessionSettings::shared();
    if (const auto unlocks = focus.blockingUnlocksAt(); unlocks && *unlocks > moment)
        later(*unlocks);
    if (focus.isDailyLimitReached())
        later(MacProtectionEngine::nextMidnight(moment));
    // With no end after the moment, the answer keeps its sets but has no end.
    if (end && *end > moment)
        answer.end = end;
    return answer;
}
