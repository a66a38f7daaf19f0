/*
 * Holds an editable copy of a schedule's name, hours, days and apps, apart from the stored one in
 * m_existing. The inputs are set first, then load copies the stored schedule or the seed preset
 * into the form once, and the actions change only that copy until save hands it to the schedule
 * manager. The locks are worked out from m_existing on each call, so they follow the clock and
 * strict mode rather than the form. Most actions end in setError, which also announces the changed
 * form.
 */
#include "ScheduleEditorModel.h"

#include "FocusTexts.h"
#include "engine/AppIdentities.h"
#include "engine/DurationText.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "ui/blocklist/AppMultiPickerModel.h"

#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>

namespace {

// Indexed by day number with 0 for Sunday, so the order of this list must stay; kDayOrder alone
// decides the order on screen and puts Sunday last.
const QStringList kDayLabels { "S", "M", "T", "W", "T", "F", "S" };
const QList<int> kDayOrder { 1, 2, 3, 4, 5, 6, 0 };

} // namespace

ScheduleEditorModel::ScheduleEditorModel(QObject* parent)
    : QObject(parent)
{
}

// ---- inputs --------------------------------------------------------------------

QString ScheduleEditorModel::existingId() const
{
    return m_existing ? m_existing->id.toString(QUuid::WithoutBraces) : QString();
}

void ScheduleEditorModel::setExistingId(const QString& id)
{
    std::optional<MacSchedule> found;
    // Text that is no valid id parses to a null id, which matches nothing, so the editor falls
    // back to a new schedule.
    const QUuid uuid(id);
    for (const auto& schedule : MacScheduleManager::shared().schedules())
        if (!uuid.isNull() && schedule.id == uuid) {
            found = schedule;
            break;
        }
    setExisting(found);
}

void ScheduleEditorModel::setExisting(const std::optional<MacSchedule>& schedule)
{
    if (schedule == m_existing)
        return;
    // Only the inputs change here. The form fields stay as they are until load copies the schedule
    // into them.
    m_existing = schedule;
    emit inputsChanged();
}

void ScheduleEditorModel::setSeedIndex(int index)
{
    if (index == m_seedIndex)
        return;
    m_seedIndex = index;
    emit inputsChanged();
}

void ScheduleEditorModel::setHasBack(bool back)
{
    if (back == m_hasBack)
        return;
    m_hasBack = back;
    emit inputsChanged();
}

std::optional<MacScheduleTemplate> ScheduleEditorModel::seed() const
{
    const auto& all = MacScheduleTemplate::all();
    // The initial index of -1 ends here too, so an editor without a preset simply has no seed.
    if (m_seedIndex < 0 || m_seedIndex >= all.size())
        return std::nullopt;
    return all.at(m_seedIndex);
}

QString ScheduleEditorModel::title() const
{
    if (m_existing)
        return QStringLiteral("Edit schedule");
    if (const auto s = seed())
        return s->name;
    return QStringLiteral("New schedule");
}

QString ScheduleEditorModel::saveTitle() const
{
    return m_existing ? QStringLiteral("Save changes") : QStringLiteral("Save schedule");
}

// ---- form ------------------------------------------------------------------------

void ScheduleEditorModel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit formChanged();
}

void ScheduleEditorModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    emit formChanged();
}

void ScheduleEditorModel::setError(const std::optional<QString>& error)
{
    // Emits even when the message is the same, because toggleDay and toggleApp change their sets
    // without a signal of their own and rely on this one.
    m_errorMessage = error;
    emit formChanged();
}

bool ScheduleEditorModel::isBlockingNow() const
{
    // A schedule without apps blocks nothing, so it never locks its own editor, even within its
    // hours.
    if (!m_existing || m_existing->appBundleIDs.isEmpty())
        return false;
    const QDateTime now = platform::Clock::now();
    // A hold keeps the schedule blocking outside its regular hours, up to but not including the
    // moment it ends.
    return m_existing->isActive(now) || (m_existing->holdUntil && now < *m_existing->holdUntil);
}

QSet<int> ScheduleEditorModel::lockedDays() const
{
    // The stored days are returned, not the form's, so a day added in this editor can still be
    // taken out again before saving.
    if (m_existing && (isBlockingNow() || MacProtectionEngine::shared().isStrictModeActive()))
        return m_existing->days;
    return {};
}

QSet<QString> ScheduleEditorModel::lockedAppIDs() const
{
    if (m_existing && (isBlockingNow() || MacProtectionEngine::shared().isStrictModeActive()))
        return m_existing->appBundleIDs;
    return {};
}

bool ScheduleEditorModel::deleteGreyed() const
{
    return isBlockingNow() || MacProtectionEngine::shared().isStrictModeActive();
}

QString ScheduleEditorModel::bannerText() const
{
    if (!m_existing)
        return {};
    // A running block is named first even when strict mode is on as well, since its text can give
    // the end time.
    if (isBlockingNow()) {
        const QDateTime now = platform::Clock::now();
        return QStringLiteral("Active until ") + blockTimeText(m_existing->currentEnd(now), now)
            + QStringLiteral(" — you can extend hours, add days, or add apps, but shortening unlocks after it ends.");
    }
    if (MacProtectionEngine::shared().isStrictModeActive())
        return QStringLiteral(
            "Strict mode is active — you can make this schedule longer or add days and apps, but can't shorten it.");
    return {};
}

QVariantList ScheduleEditorModel::dayChips() const
{
    const QSet<int> locked = lockedDays();
    QVariantList chips;
    for (const int day : kDayOrder) {
        const bool selected = m_days.contains(day);
        // A chip shows as locked only while selected. If Monday is stored and Saturday was just
        // added, a running block locks Monday and leaves Saturday free.
        chips.append(QVariantMap { { QStringLiteral("day"), day }, { QStringLiteral("label"), kDayLabels.at(day) },
            { QStringLiteral("selected"), selected }, { QStringLiteral("locked"), selected && locked.contains(day) } });
    }
    return chips;
}

QVariantList ScheduleEditorModel::hourOptions()
{
    QVariantList options;
    for (int hour = 0; hour < 24; ++hour)
        options.append(QVariantMap { { QStringLiteral("id"), hour }, { QStringLiteral("label"), hourLabel(hour) },
            { QStringLiteral("isLocked"), false } });
    return options;
}

bool ScheduleEditorModel::isWebApp(const QString& id)
{
    const QStringList& prefixes = appidentities::webAppPrefixes();
    return std::any_of(prefixes.begin(), prefixes.end(), [&id](const QString& p) { return id.startsWith(p); });
}

QList<BlocklistApp> ScheduleEditorModel::availableApps() { return AppMultiPickerModel::listedApps(); }

QList<BlocklistApp> ScheduleEditorModel::filteredAppList() const
{
    const QList<BlocklistApp> apps = availableApps();
    const QString q = m_search.trimmed().toLower();
    // A search of spaces alone counts as empty and lists everything.
    if (q.isEmpty())
        return apps;
    QList<BlocklistApp> found;
    for (const auto& app : apps)
        if (app.name.toLower().contains(q) || app.id.toLower().contains(q))
            found.append(app);
    return found;
}

QVariantList ScheduleEditorModel::filteredApps() const
{
    const QSet<QString> locked = lockedAppIDs();
    QVariantList rows;
    for (const auto& app : filteredAppList())
        rows.append(QVariantMap { { QStringLiteral("id"), app.id }, { QStringLiteral("name"), app.name },
            { QStringLiteral("path"), app.path }, { QStringLiteral("selected"), m_selectedAppIDs.contains(app.id) },
            { QStringLiteral("locked"), locked.contains(app.id) }, { QStringLiteral("webApp"), isWebApp(app.id) } });
    return rows;
}

// ---- actions ---------------------------------------------------------------------

void ScheduleEditorModel::load()
{
    // A second call must not overwrite what the user has typed, so inputs set after the first one
    // no longer reach the form.
    if (m_didLoad)
        return;
    m_didLoad = true;
    if (m_existing) {
        m_name = m_existing->name;
        m_startHour = m_existing->startHour;
        m_endHour = m_existing->endHour;
        m_days = m_existing->days;
        m_selectedAppIDs = m_existing->appBundleIDs;
    } else if (const auto s = seed()) {
        m_name = s->name;
        m_startHour = s->startHour;
        m_endHour = s->endHour;
        m_days = s->days;
        // A preset brings hours and days but no apps; save refuses until the user picks some. With
        // neither a stored schedule nor a seed, the field defaults stay: 9 to 17, Monday to
        // Friday.
        m_selectedAppIDs.clear();
    }
    emit formChanged();
    // The list fills in as the scan publishes; an editor closed meanwhile
    // leaves the scan to the manager.
    QCoro::connect(MacBlocklistManager::shared().scanInstalledApps(), this, [this] { emit formChanged(); });
}

void ScheduleEditorModel::setHour(int hour, bool isStart)
{
    (isStart ? m_startHour : m_endHour) = hour;
    emit formChanged();
}

void ScheduleEditorModel::selectHour(int hour, bool isStart)
{
    if (hour < 0 || hour > 23)
        return;
    // The picked hour is paired with the other end as the form has it, so the manager judges the
    // whole span. Picking 15 as the end of a 9 to 17 schedule asks about 9 to 15.
    const int start = isStart ? hour : m_startHour;
    const int end = isStart ? m_endHour : hour;
    if (m_existing && (isBlockingNow() || MacProtectionEngine::shared().isStrictModeActive())) {
        const auto refusal = MacScheduleManager::shared().editRestriction(
            *m_existing, start, end, m_days, std::nullopt, platform::Clock::now());
        if (refusal) {
            // Must be read before setHour overwrites it, since the timer puts this value back.
            const int old = isStart ? m_startHour : m_endHour;
            setHour(hour, isStart);
            setError(refusal);
            emit hourRefused(isStart);
            // Passing this as the context drops the callback if the editor is destroyed before the
            // delay runs out.
            QTimer::singleShot(kSpringBackMs, this, [this, old, isStart] { setHour(old, isStart); });
            return;
        }
    }
    setHour(hour, isStart);
    setError(std::nullopt);
}

void ScheduleEditorModel::toggleDay(int day)
{
    if (day < 0 || day > 6)
        return;
    if (m_days.contains(day) && lockedDays().contains(day)) {
        if (!m_existing)
            return;
        // The manager is asked about the days without this one only to get its wording. The form
        // keeps the day whatever the answer is, with the fixed sentence as the fallback.
        QSet<int> without = m_days;
        without.remove(day);
        const auto refusal = MacScheduleManager::shared().editRestriction(
            *m_existing, m_startHour, m_endHour, without, std::nullopt, platform::Clock::now());
        setError(refusal.value_or(QStringLiteral("You can't remove scheduled days while this schedule is active.")));
        return;
    }
    // remove returns false when the day was not in the set, which makes this pair a toggle.
    if (!m_days.remove(day))
        m_days.insert(day);
    setError(std::nullopt);
}

void ScheduleEditorModel::toggleApp(const QString& id)
{
    if (m_selectedAppIDs.contains(id) && lockedAppIDs().contains(id)) {
        // The lock has two causes with different texts; a running block takes precedence over
        // strict mode.
        setError(isBlockingNow()
                ? QStringLiteral("You can't remove an app while this schedule is blocking it. You can still add more.")
                : QStringLiteral(
                    "You can't remove apps from a schedule while strict mode is active. You can still add more."));
        return;
    }
    if (!m_selectedAppIDs.remove(id))
        m_selectedAppIDs.insert(id);
    setError(std::nullopt);
}

bool ScheduleEditorModel::save()
{
    QString name = m_name.trimmed();
    // A blank name takes the preset's name, or a general one when there is no seed, so it never
    // stops a save.
    if (name.isEmpty())
        name = seed() ? seed()->name : QStringLiteral("Focus");
    // The checks stop at the first failure, so one message shows at a time and the store is not
    // touched.
    if (m_selectedAppIDs.isEmpty()) {
        setError(QStringLiteral("Choose at least one app for this schedule."));
        return false;
    }
    if (m_days.isEmpty()) {
        setError(QStringLiteral("Pick at least one day."));
        return false;
    }
    // Only equal hours are refused here; a span past midnight such as 22 to 6 passes this check.
    if (m_startHour == m_endHour) {
        setError(QStringLiteral("Pick a start and an end that aren't the same hour."));
        return false;
    }
    MacSchedule schedule;
    // Keeping the stored id lets update find the schedule being edited; a new one gets a fresh id.
    schedule.id = m_existing ? m_existing->id : QUuid::createUuid();
    schedule.name = name;
    schedule.startHour = m_startHour;
    schedule.endHour = m_endHour;
    schedule.days = m_days;
    schedule.holdUntil = std::nullopt;
    // Ids of apps no longer listed stay chosen; they just have no record.
    schedule.appBundleIDs = MacScheduleManager::sanitizedAppIDs(m_selectedAppIDs);
    for (const auto& app : availableApps())
        if (schedule.appBundleIDs.contains(app.id))
            schedule.appsCache.append(app);
    auto& store = MacScheduleManager::shared();
    // The returned value is the reason for a refusal, and none means the store accepted. On
    // refusal the editor stays open with the form intact.
    if (const auto refusal = m_existing ? store.update(schedule) : store.add(schedule)) {
        setError(refusal);
        return false;
    }
    // A listener of saved may delete the editor, so its members are read again only if it still
    // exists. With m_hasBack set, closing is left to that listener.
    QPointer<ScheduleEditorModel> self(this);
    emit saved(schedule.id.toString(QUuid::WithoutBraces));
    if (self && !m_hasBack)
        emit dismissRequested();
    return true;
}

void ScheduleEditorModel::deleteSchedule()
{
    if (!m_existing)
        return;
    // A refusal is shown and the editor stays open; dismissal is asked for only once the schedule
    // is gone.
    if (const auto refusal = MacScheduleManager::shared().deleteSchedule(m_existing->id))
        return setError(refusal);
    emit dismissRequested();
}

void ScheduleEditorModel::cancel()
{
    if (m_hasBack)
        emit backRequested();
    else
        emit dismissRequested();
}
