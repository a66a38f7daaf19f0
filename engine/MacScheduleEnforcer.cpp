#include "MacScheduleEnforcer.h"

#include "BlocklistFolder.h"
#include "MacProtectionEngine.h"
#include "MacScheduleManager.h"

#include "platform/Clock.h"
#include "platform/SleepWakeMonitor.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

MacScheduleEnforcer& MacScheduleEnforcer::shared()
{
    static MacScheduleEnforcer* instance = new MacScheduleEnforcer();
    return *instance;
}

MacScheduleEnforcer::MacScheduleEnforcer() = default;

namespace {

// Calls `use` with the index of each schedule that blocks at `at`, in list order.
// This runs every second over every schedule and inside every blocking
// decision. Each local-time conversion asks the C library for the zone (a
// file check), so the moment is split once, and turned into an absolute time
// only when some schedule has a hold to compare with.
template <typename Use> void forEachActive(const QDateTime& at, Use use)
{
    const QDateTime local = at.timeSpec() == Qt::LocalTime ? at : at.toLocalTime();
    const int weekday = scheduleWeekday(local.date());
    const int hour = local.time().hour();
    std::optional<qint64> atMs;
    const QList<MacSchedule>& schedules = MacScheduleManager::shared().schedules();
    for (qsizetype i = 0; i < schedules.size(); ++i) {
        const MacSchedule& s = schedules[i];
        if (s.appBundleIDs.isEmpty())
            continue;
        bool running = s.isActiveOn(weekday, hour);
        if (!running && s.holdUntil) {
            if (!atMs)
                atMs = at.toMSecsSinceEpoch();
            running = s.holdUntil->toMSecsSinceEpoch() > *atMs;
        }
        if (running)
            use(i);
    }
}

} // namespace

QList<MacSchedule> MacScheduleEnforcer::activeSchedules(const QDateTime& at) const
{
    const QList<MacSchedule>& schedules = MacScheduleManager::shared().schedules();
    QList<MacSchedule> active;
    active.reserve(schedules.size());
    forEachActive(at, [&](qsizetype i) { active.append(schedules[i]); });
    return active;
}

QList<QSet<QString>> MacScheduleEnforcer::activeAppIDSets(const QDateTime& at) const
{
    const auto& manager = MacScheduleManager::shared();
    const QDateTime local = at.timeSpec() == Qt::LocalTime ? at : at.toLocalTime();
    auto& cache = m_appIDSetsCache;
    if (cache.generation == manager.generation() && cache.hour == local.time().hour() && cache.date == local.date())
        return cache.sets;
    const QList<MacSchedule>& schedules = manager.schedules();
    QList<QSet<QString>> sets;
    sets.reserve(schedules.size());
    forEachActive(local, [&](qsizetype i) { sets.append(schedules[i].appBundleIDs); });
    const bool anyHold = std::any_of(schedules.cbegin(), schedules.cend(),
        [](const MacSchedule& s) { return s.holdUntil.has_value() && !s.appBundleIDs.isEmpty(); });
    if (anyHold)
        cache = {};
    else
        cache = { manager.generation(), local.date(), local.time().hour(), sets };
    return sets;
}

QSet<QString> MacScheduleEnforcer::activeAppIDs(const QDateTime& at) const
{
    // Walking the id sets is the expensive part and the answer rarely changes
    // between calls: reuse it while the list and the active schedules are the same.
    const auto& manager = MacScheduleManager::shared();
    std::vector<qsizetype> indices;
    forEachActive(at, [&](qsizetype i) { indices.push_back(i); });
    if (m_appIDsCache.generation == manager.generation() && m_appIDsCache.indices == indices)
        return m_appIDsCache.ids;

    QSet<QString> ids;
    for (qsizetype i : indices)
        ids.unite(manager.schedules()[i].appBundleIDs);
    m_appIDsCache = { manager.generation(), std::move(indices), ids };
    return ids;
}

QString MacScheduleEnforcer::signature(const QList<MacSchedule>& schedules)
{
    QStringList parts;
    parts.reserve(schedules.size());
    for (const MacSchedule& s : schedules) {
        QStringList apps(s.appBundleIDs.begin(), s.appBundleIDs.end());
        std::sort(apps.begin(), apps.end());
        parts << uuidText(s.id) + QLatin1Char(':') + apps.join(QLatin1Char(','));
    }
    std::sort(parts.begin(), parts.end());
    return parts.join(QLatin1Char('|'));
}

void MacScheduleEnforcer::evaluate(bool force)
{
    const QString current = signature(activeSchedules(platform::Clock::now()));
    if (!force && m_lastObservedSignature && *m_lastObservedSignature == current)
        return;
    m_lastObservedSignature = current;
    emit reconcileRequested();
    // The engine folds concurrent requests into one more pass; never reconcile
    // from inside whatever called us.
    QTimer::singleShot(0, &MacProtectionEngine::shared(), [] { MacProtectionEngine::shared().requestReconcile(); });
}

void MacScheduleEnforcer::start()
{
    stop();
    evaluate(true);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    // Queued hops: each trigger evaluates on its own turn of the event loop,
    // after whatever emitted it has finished (a list change is stored by then).
    connect(
        m_timer, &QTimer::timeout, this, [this] { evaluate(false); }, Qt::QueuedConnection);
    m_timer->start();

    m_wakeConnection = connect(
        &platform::SleepWakeMonitor::shared(), &platform::SleepWakeMonitor::didWake, this, [this] { evaluate(true); },
        Qt::QueuedConnection);
    m_listConnection = connect(
        &MacScheduleManager::shared(), &MacScheduleManager::schedulesChanged, this, [this] { evaluate(true); },
        Qt::QueuedConnection);
}

void MacScheduleEnforcer::stop()
{
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    disconnect(m_wakeConnection);
    disconnect(m_listConnection);
    m_wakeConnection = {};
    m_listConnection = {};
    m_lastObservedSignature.reset();
}
