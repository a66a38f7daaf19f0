/*
 * Holds the user's block schedules in memory and mirrors them to the defaults store. Loading,
 * adding, updating and deleting each hand a complete new list to one setter, which raises a
 * generation number and signals only when the content differs. User changes are checked first; a
 * refusal returns a sentence and leaves list and store untouched, while an accepted change is set
 * and then saved, and the save tells the other process. Edits to an existing schedule also pass a
 * restriction check that lets a running block, or any schedule in strict mode, grow but not
 * shrink.
 */
#include "MacScheduleManager.h"

#include "AppIdentities.h"
#include "DurationText.h"
#include "LegacyV1Schedule.h"
#include "MacProtectionEngine.h"
#include "SettingsBroadcast.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCollator>
#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcSchedules, "com.quorvanel.MacScheduleManager")

bool containsAll(const QSet<int>& set, const QSet<int>& subset)
{
    return std::all_of(subset.begin(), subset.end(), [&](int v) { return set.contains(v); });
}

// An empty subset passes, so a schedule without apps can't count as losing one. Extra members in
// `set` are fine, which is what lets edits add things.
bool containsAll(const QSet<QString>& set, const QSet<QString>& subset)
{
    return std::all_of(subset.begin(), subset.end(), [&](const QString& v) { return set.contains(v); });
}

// The checks every added or updated schedule must pass, in the order the
// user sees their answers.
std::optional<QString> basicCheck(const MacSchedule& schedule)
{
    if (schedule.days.isEmpty())
        return QStringLiteral("Pick at least one day.");
    if (schedule.appBundleIDs.isEmpty())
        return QStringLiteral("Choose at least one app for this schedule.");
    if (!hasHoursInRange(schedule.startHour, schedule.endHour))
        return QStringLiteral("A schedule needs to last at least 1 hour.");
    return std::nullopt;
}

} // namespace

MacScheduleManager& MacScheduleManager::shared()
{
    // Created on first use and never deleted, so code that still runs during exit doesn't meet a
    // destroyed manager.
    static MacScheduleManager* instance = new MacScheduleManager();
    return *instance;
}

MacScheduleManager::MacScheduleManager() { load(); }

QSet<QString> MacScheduleManager::sanitizedAppIDs(const QSet<QString>& ids)
{
    return ids - appidentities::neverBlockedIDs();
}

void MacScheduleManager::sortInScheduleOrder(QList<MacSchedule>& schedules)
{
    // One collator serves the whole sort. With Zen at 7, work at 9 and Art at 9 the result is Zen,
    // Art, work: the hour decides first, and letter case doesn't push Art or work around.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(schedules.begin(), schedules.end(), [&](const MacSchedule& a, const MacSchedule& b) {
        if (a.startHour != b.startHour)
            return a.startHour < b.startHour;
        return collator.compare(a.name, b.name) < 0;
    });
}

void MacScheduleManager::setSchedules(const QList<MacSchedule>& schedules)
{
    // Keeps repeated loads quiet. Without this test each reload of an unchanged list would raise
    // the generation, and readers would throw away answers they derived from it.
    if (schedules == m_schedules)
        return;
    // List and generation both change before the signal, so a slot that reads them sees a matching
    // pair.
    m_schedules = schedules;
    ++m_generation;
    emit schedulesChanged();
}

// Tries the current list, then the single legacy schedule, and settles for an empty list when
// neither can be read.
void MacScheduleManager::load()
{
    auto& defaults = platform::UserDefaults::standard();
    const QDateTime now = platform::Clock::now();

    if (defaults.contains(kStorageKey)) {
        const auto data = defaults.dataValue(kStorageKey);
        auto decoded = data ? MacSchedule::decodeList(*data) : std::nullopt;
        if (decoded) {
            bool clearedHold = false;
            for (auto& s : *decoded) {
                // A hold is over at its exact moment: one set until 10:00 and read at 10:00 is
                // cleared.
                if (s.holdUntil && *s.holdUntil <= now) {
                    s.holdUntil.reset();
                    clearedHold = true;
                }
            }
            sortInScheduleOrder(*decoded);
            setSchedules(*decoded);
            // Only a cleared hold causes a write. A list that the sort merely reordered stays as
            // stored until the next save.
            if (clearedHold) {
                // A plain repair of our own stored value: nothing for the other process to learn.
                defaults.setData(kStorageKey, MacSchedule::encodeList(*decoded));
            }
            return;
        }
        // The list cannot be read. Keep a copy before any later save replaces
        // it, but only once: the agent reloads every second.
        const QVariant stored = defaults.object(kStorageKey);
        // The first test skips a value this process has already handled, the second one that
        // already sits under the ".corrupt" key, for instance after a restart. A different
        // unreadable value passes both and is copied too.
        if (stored != m_keptAside && stored != defaults.object(kStorageKey + QStringLiteral(".corrupt"))) {
            defaults.keepAside(
                kStorageKey, data ? QStringLiteral("not a list of schedules") : QStringLiteral("not data"));
            m_keptAside = stored;
        }
    }

    if (const auto legacyData = defaults.dataValue(kLegacyStorageKey)) {
        if (const auto legacy = LegacyV1Schedule::decode(*legacyData)) {
            MacSchedule s;
            s.id = QUuid::createUuid();
            s.name = legacy->name;
            s.startHour = legacy->startHour;
            s.endHour = legacy->endHour;
            s.days = legacy->days;
            // Comes out empty, so the migrated schedule blocks no app until the user picks some.
            // It goes straight to setSchedules because basicCheck would refuse it.
            s.appBundleIDs = sanitizedAppIDs({});
            setSchedules({ s });
            // Writes the new list before the legacy key is removed, so stopping between the two
            // steps doesn't lose the schedule.
            save();
            defaults.removeObject(kLegacyStorageKey);
            qCInfo(lcSchedules) << "Migrated the single stored schedule" << s.name;
            return;
        }
    }

    setSchedules({});
}

// Writes m_schedules as it stands, so setSchedules has to come first. During a reload of shared
// state it stays silent, or two processes could keep answering each other's announcements.
void MacScheduleManager::save()
{
    platform::UserDefaults::standard().setData(kStorageKey, MacSchedule::encodeList(m_schedules));
    if (!isReloadingSharedState())
        broadcastSettingsChanged();
}

// Strict mode and running blocks don't matter here, since a new schedule only adds blocking. The
// id is kept as given and must be unique: update changes the first match, deleteSchedule removes
// every match.
std::optional<QString> MacScheduleManager::add(const MacSchedule& schedule)
{
    if (auto refusal = basicCheck(schedule))
        return refusal;
    // Works on a copy because setSchedules compares with m_schedules; a member changed in place
    // would look unchanged and no signal would follow.
    QList<MacSchedule> list = m_schedules;
    list.append(schedule);
    sortInScheduleOrder(list);
    setSchedules(list);
    save();
    return std::nullopt;
}

std::optional<QString> MacScheduleManager::update(const MacSchedule& schedule)
{
    if (auto refusal = basicCheck(schedule))
        return refusal;
    MacSchedule updated = schedule;
    updated.holdUntil.reset();

    QList<MacSchedule> list = m_schedules;
    const auto it = std::find_if(list.begin(), list.end(), [&](const MacSchedule& s) { return s.id == updated.id; });
    if (it != list.end()) {
        // Judged against the entry in the list, whose hold is still in place, and not against what
        // the caller remembers of it.
        if (auto refusal = editRestriction(
                *it, updated.startHour, updated.endHour, updated.days, updated.appBundleIDs, platform::Clock::now()))
            return refusal;
        *it = updated;
    } else {
        // An unknown id is added as a new schedule, for example when the entry was deleted while
        // being edited.
        list.append(updated);
    }
    sortInScheduleOrder(list);
    setSchedules(list);
    save();
    return std::nullopt;
}

std::optional<QString> MacScheduleManager::deleteSchedule(const QUuid& id)
{
    if (MacProtectionEngine::shared().isStrictModeActive())
        return QStringLiteral("Can't delete a schedule while strict mode is active.");
    const QDateTime now = platform::Clock::now();
    const auto it
        = std::find_if(m_schedules.cbegin(), m_schedules.cend(), [&](const MacSchedule& s) { return s.id == id; });
    // A schedule without apps blocks nothing, so it can be deleted even during its hours.
    if (it != m_schedules.cend() && !it->appBundleIDs.isEmpty() && it->isRunning(now))
        return QStringLiteral("This schedule is running until ") + blockTimeText(it->currentEnd(now), now)
            + QStringLiteral(".");

    QList<MacSchedule> list = m_schedules;
    list.removeIf([&](const MacSchedule& s) { return s.id == id; });
    setSchedules(list);
    save();
    return std::nullopt;
}

// Changes nothing; the first rule broken supplies the sentence. Strict mode is asked before the
// running block, so its wording wins when both apply. The caller passes `now` so that every test
// uses the same moment.
std::optional<QString> MacScheduleManager::editRestriction(const MacSchedule& existing, int startHour, int endHour,
    const QSet<int>& days, const std::optional<QSet<QString>>& appIDs, const QDateTime& now) const
{
    if (!hasHoursInRange(startHour, endHour))
        return QStringLiteral("A schedule needs to last at least 1 hour.");

    const bool blocking = !existing.appBundleIDs.isEmpty() && existing.isRunning(now);
    const bool strict = MacProtectionEngine::shared().isStrictModeActive();
    // Comparing sets of hours also catches a window that moves but keeps its length: 9 to 12
    // changed to 10 to 13 loses hour 9 and is refused.
    const QSet<int> newHours = hoursInRange(startHour, endHour);
    const QSet<int> oldHours = existing.hours();
    const auto untilText = [&] { return blockTimeText(existing.currentEnd(now), now); };

    if (appIDs) {
        const bool keepsApps = containsAll(*appIDs, existing.appBundleIDs);
        if (strict && !keepsApps)
            return QStringLiteral(
                "You can't remove apps from a schedule while strict mode is active. You can still add more.");
        if (blocking && !keepsApps)
            return QStringLiteral(
                "You can't remove an app while this schedule is blocking it. You can still add more.");
    }

    if (strict) {
        if (!containsAll(days, existing.days))
            return QStringLiteral(
                "You can't remove days from a schedule while strict mode is active. You can still add more.");
        if (!containsAll(newHours, oldHours))
            return QStringLiteral("You can't shorten a schedule while strict mode is active. You can only make it "
                                  "longer (earlier start or later end).");
    }

    if (blocking) {
        if (!containsAll(days, existing.days))
            return QStringLiteral("This schedule is running until ") + untilText()
                + QStringLiteral(". You can add days, but can't remove existing days while it's active.");
        if (!containsAll(newHours, oldHours))
            return QStringLiteral("Running until ") + untilText()
                + QStringLiteral(
                    " — you can only make this schedule longer (earlier start or later end) while it's active.");
        // A trial schedule with the new window and days. The sets above only show that nothing was
        // removed; this asks whether the block would still be on at `now` and when it would end.
        MacSchedule candidate;
        candidate.id = existing.id;
        candidate.name = existing.name;
        candidate.startHour = startHour;
        candidate.endHour = endHour;
        candidate.days = days;
        candidate.appBundleIDs = existing.appBundleIDs;
        candidate.appsCache = existing.appsCache;
        // Equal ends pass. If the block now ends at 17:00, a candidate ending at 17:00 or later is
        // accepted and one ending at 16:00 is refused.
        if (!candidate.isActive(now) || candidate.currentEnd(now) < existing.currentEnd(now))
            return QStringLiteral("Running until ") + untilText()
                + QStringLiteral(" — you can only extend it while it's active.");
    }
    return std::nullopt;
}
