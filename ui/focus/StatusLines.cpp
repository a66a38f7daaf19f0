/*
 * Turns the state of the blocking engine, focus settings, schedules and website filter into
 * one-line captions. Both line functions test their cases in order and return at the first match,
 * so the order of the tests decides which wording wins. The app line reads the shared managers
 * itself, while the adult-sites line works purely on the snapshot it is given, which current()
 * fills from the live managers. The caller's moment serves both as the time to judge and as the
 * start of the remaining times.
 */
#include "StatusLines.h"

#include "engine/BlockingNow.h"
#include "engine/DurationText.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleEnforcer.h"
#include "webblock/MacContentFilterManager.h"

namespace statuslines {

QString shortCooldownLabel(const QString& label)
{
    // The replacement edits the string in place, so it works on a copy. A label without "
    // minutes", such as "1 hour", comes back unchanged.
    QString text = label;
    return text.replace(QStringLiteral(" minutes"), QStringLiteral(" min"));
}

StatusLine appBlockingLine(const QDateTime& at)
{
    const auto& engine = MacProtectionEngine::shared();
    const auto& rules = MacFocusSessionSettings::shared();
    const auto end = BlockingNow::at(at).end;
    if (!end)
        return { QStringLiteral("Block the apps you pick · ") + shortCooldownLabel(rules.blockingCooldownLabel())
                + QStringLiteral(" cooldown"),
            false };
    // The distant future stands for a block without a set end and must be caught before the
    // branches below format the end as a time.
    if (*end == MacProtectionEngine::distantFuture())
        return { QStringLiteral("On · until turned off"), true };
    const bool quickBlocks = !engine.activeQuickBlocks(at).isEmpty();
    const bool schedules = !MacScheduleEnforcer::shared().activeSchedules(at).isEmpty();
    const bool limitReached = rules.isDailyLimitReached();
    const auto unlocks = rules.blockingUnlocksAt();
    // Manual blocking is off but its unlock time is still ahead, and no other cause is blocking,
    // so the countdown runs to that unlock time instead of the combined end.
    if (!engine.manualAppBlockingOn() && unlocks && *unlocks > at && !quickBlocks && !schedules && !limitReached)
        return { QStringLiteral("Stays blocked · ") + remainingTimeText(*unlocks, at), true };
    if (limitReached && !quickBlocks && !schedules)
        return { QStringLiteral("Blocked until midnight"), true };
    // With a quick block running as well, the combined end need not be the schedule's, so that mix
    // falls through to the general countdown.
    if (schedules && !quickBlocks)
        return { QStringLiteral("Apps are blocked until the schedule ends at ") + blockTimeText(*end, at)
                + QLatin1Char('.'),
            true };
    return { QStringLiteral("On · ") + remainingTimeText(*end, at), true };
}

AdultSitesState AdultSitesState::current()
{
    const auto& protection = MacContentProtectionManager::shared();
    const auto& filter = webblock::MacContentFilterManager::shared();
    AdultSitesState s;
    s.protectionOn = protection.isEnabled();
    s.disableUnlocksAt = protection.disableUnlocksAt();
    s.canCompleteDisable = protection.canCompleteDisable();
    s.filterActive = filter.isFilterActive();
    s.filterResolved = filter.hasResolvedState();
    s.healthTitle = filter.healthTitle();
    // The line gives the build folder's reason only where the filter
    // warning card keeps quiet about it; where the card shows, it says it.
    s.developmentRun = webblock::isDevelopmentRun()
        && filter.health().kind() != webblock::MacFilterHealth::Kind::unavailable
        && !filter.hasContinuedWithoutFilter();
    s.protectionCooldownLabel = MacFocusSessionSettings::shared().protectionCooldownLabel();
    return s;
}

StatusLine adultSitesLine(const AdultSitesState& s, const QDateTime& at)
{
    const QString health = s.healthTitle.value_or(QStringLiteral("Not blocked."));
    // An unlock time that has already passed skips this block and is judged by canCompleteDisable
    // below.
    if (s.disableUnlocksAt && *s.disableUnlocksAt > at) {
        const QString rem = remainingTimeText(*s.disableUnlocksAt, at);
        if (s.filterActive)
            return { QStringLiteral("Stays blocked · ") + rem, true, false };
        // An unresolved filter is tested before the warnings, so a filter still being checked is
        // not reported as failing.
        if (!s.filterResolved)
            return { QStringLiteral("Checking network filter · wait running · ") + rem, false, false };
        if (s.developmentRun)
            return { health + QStringLiteral(" Wait running · ") + rem, true, true };
        return { QStringLiteral("Not blocked right now · wait still running · ") + rem, true, true };
    }
    const QString checking = QStringLiteral("Checking whether Linux allowed Quorvanel to block websites.");
    // Tested ahead of protectionOn, so an ended wait is shown even while protection itself is
    // still enabled.
    if (s.canCompleteDisable) {
        if (s.filterActive)
            return { QStringLiteral("On · ready to turn off"), true, false };
        if (s.filterResolved)
            return { QStringLiteral("Not blocked right now · wait ended (turning off still resets days clean)"), true,
                true };
        return { checking, false, false };
    }
    const QString cooldown = shortCooldownLabel(s.protectionCooldownLabel) + QStringLiteral(" cooldown");
    if (s.protectionOn) {
        if (s.filterActive)
            return { QStringLiteral("Blocked in every browser · ") + cooldown, false, false };
        if (!s.filterResolved)
            return { checking, false, false };
        if (s.developmentRun)
            return { health, true, true };
        return { QStringLiteral("Not blocked right now"), true, true };
    }
    return { QStringLiteral("Blocks adult sites in every browser · ") + cooldown, false, false };
}

} // namespace statuslines
