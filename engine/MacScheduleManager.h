#pragma once

#include "MacSchedule.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <QVariant>

#include <optional>

// The one owner of the user's schedules in this process, kept in schedule
// order (start hour, then name).
class MacScheduleManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<MacSchedule> schedules READ schedules NOTIFY schedulesChanged)
public:
    static inline const QString kStorageKey = QStringLiteral("mac.schedules.v2");
    static inline const QString kLegacyStorageKey = QStringLiteral("mac.schedule.v1");

    static MacScheduleManager& shared();

    const QList<MacSchedule>& schedules() const { return m_schedules; }
    // Changes whenever the list does, so readers can keep answers derived from it.
    quint64 generation() const { return m_generation; }

    void load();
    void save();

    // Each answers the sentence to show when the change is refused, or none.
    std::optional<QString> add(const MacSchedule& schedule);
    std::optional<QString> update(const MacSchedule& schedule);
    std::optional<QString> deleteSchedule(const QUuid& id);
    // Whether `existing` may become the given window, days and (when given) apps now.
    std::optional<QString> editRestriction(const MacSchedule& existing, int startHour, int endHour,
        const QSet<int>& days, const std::optional<QSet<QString>>& appIDs, const QDateTime& now) const;

    // The ids without our own and the never-blocked file manager.
    static QSet<QString> sanitizedAppIDs(const QSet<QString>& ids);
    // Ascending start hour, then name (case-insensitive, locale-aware); stable.
    static void sortInScheduleOrder(QList<MacSchedule>& schedules);

signals:
    void schedulesChanged();

private:
    MacScheduleManager();
    void setSchedules(const QList<MacSchedule>& schedules);

    QList<MacSchedule> m_schedules;
    quint64 m_generation = 0;
    QVariant m_keptAside; // the unreadable stored list this process already copied aside
};
