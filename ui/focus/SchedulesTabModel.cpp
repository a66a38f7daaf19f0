/*
 * Turns the stored schedules into display rows for the tab and passes the user's actions on to the
 * screen model or the schedule manager. refresh rebuilds all rows from the manager, the protection
 * engine and the screen's clock, and the static helpers supply each row's running state and texts.
 * Rows are a snapshot, so a change in the store or the time shows only after the next refresh.
 */
#include "SchedulesTabModel.h"

#include "AppRecords.h"
#include "FocusTexts.h"

#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "engine/MacScheduleTemplate.h"

#include <QVariantMap>

SchedulesTabModel::SchedulesTabModel(QObject* parent)
    : FocusCardModel(parent)
{
}

bool SchedulesTabModel::isRunning(const MacSchedule& schedule, const QDateTime& now)
{
    // Uses the same rule as the editor's isBlockingNow: some apps, and either regular hours or a
    // hold that ends later than now.
    return !schedule.appBundleIDs.isEmpty()
        && (schedule.isActive(now) || (schedule.holdUntil && *schedule.holdUntil > now));
}

QString SchedulesTabModel::hoursLine(const MacSchedule& schedule, const QDateTime& now)
{
    QString line = hourLabel(schedule.startHour) + QStringLiteral(" – ") + hourLabel(schedule.endHour)
        + QStringLiteral(" · ") + schedule.daysText();
    if (isRunning(schedule, now))
        line += QStringLiteral(" · until ") + clockText(schedule.currentEnd(now), now);
    return line;
}

QString SchedulesTabModel::appsText(const QStringList& names)
{
    if (names.isEmpty())
        return QStringLiteral("No apps selected");
    // Two names are spelled out and the rest counted: A, B, C and D become "A, B +2".
    QString text = names.mid(0, 2).join(QStringLiteral(", "));
    if (names.size() >= 3)
        text += QStringLiteral(" +") + QString::number(names.size() - 2);
    return text;
}

void SchedulesTabModel::refresh()
{
    QVariantList rows;
    if (m_screen) {
        // One reading of the clock serves all rows, so a row's running flag and its "until" text
        // cannot disagree.
        const QDateTime now = m_screen->now();
        const auto& engine = MacProtectionEngine::shared();
        const bool strict = engine.isStrictModeActive();
        for (const auto& schedule : MacScheduleManager::shared().schedules()) {
            const auto apps = engine.apps(schedule.appBundleIDs);
            QStringList names;
            for (const auto& app : apps)
                names << app.name;
            const bool running = isRunning(schedule, now);
            rows.append(QVariantMap {
                { QStringLiteral("id"), schedule.id.toString(QUuid::WithoutBraces) },
                { QStringLiteral("name"), schedule.name },
                { QStringLiteral("icon"), scheduleIconName(schedule.name) },
                { QStringLiteral("running"), running },
                { QStringLiteral("locked"), running || strict },
                { QStringLiteral("hoursLine"), hoursLine(schedule, now) },
                { QStringLiteral("appsText"), appsText(names) },
                { QStringLiteral("apps"), apprecords::toVariant(apps) },
            });
        }
    }
    // Equal rows send no signal, which spares the view a rebuild when nothing visible changed.
    // Without a screen the rows are empty, so old ones are cleared.
    if (rows == m_rows)
        return;
    m_rows = rows;
    emit changed();
}

void SchedulesTabModel::openPresets()
{
    if (m_screen)
        m_screen->setShowBrowseSchedules(true);
}

void SchedulesTabModel::openNew()
{
    if (m_screen)
        m_screen->setShowNewScheduleSheet(true);
}

void SchedulesTabModel::edit(const QString& scheduleId)
{
    if (!m_screen)
        return;
    m_screen->editSchedule(scheduleId);
    m_screen->setHint(std::nullopt);
}

void SchedulesTabModel::remove(const QString& scheduleId)
{
    // The manager decides whether the schedule may go, whatever the row's locked flag says. Its
    // answer, a refusal or none, becomes the hint; the deletion itself needs no screen.
    const auto answer = MacScheduleManager::shared().deleteSchedule(QUuid(scheduleId));
    if (m_screen)
        m_screen->setHint(answer);
}
