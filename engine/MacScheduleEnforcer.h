#pragma once

#include "MacSchedule.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class QTimer;

// Makes schedules take effect: answers which schedules block at a moment and
// asks the protection engine to reconcile whenever that set changes (checked
// every second), after a wake from sleep and after the list changes.
class MacScheduleEnforcer : public QObject {
    Q_OBJECT
public:
    static MacScheduleEnforcer& shared();

    void start();
    void stop();
    void evaluate(bool force);

    QList<MacSchedule> activeSchedules(const QDateTime& at) const;
    QSet<QString> activeAppIDs(const QDateTime& at) const;
    // The app ids of each active schedule, shared with the schedule list.
    QList<QSet<QString>> activeAppIDSets(const QDateTime& at) const;

    // "<uuid>:<sorted app ids>" per schedule, sorted and joined with "|".
    static QString signature(const QList<MacSchedule>& schedules);
    const std::optional<QString>& lastObservedSignature() const { return m_lastObservedSignature; }
    bool isStarted() const { return m_timer != nullptr; }

signals:
    // An evaluation decided the engine must reconcile (the request follows on
    // the event loop).
    void reconcileRequested();

private:
    MacScheduleEnforcer();

    QTimer* m_timer = nullptr;
    QMetaObject::Connection m_wakeConnection;
    QMetaObject::Connection m_listConnection;
    std::optional<QString> m_lastObservedSignature;

    struct AppIDsCache {
        quint64 generation = ~quint64(0);
        std::vector<qsizetype> indices;
        QSet<QString> ids;
    };
    mutable AppIDsCache m_appIDsCache;
    // Which schedules run changes only with the local hour, the list or a
    // hold: the last answer is kept for its hour while no schedule holds.
    struct AppIDSetsCache {
        quint64 generation = ~quint64(0);
        QDate date;
        int hour = -1;
        QList<QSet<QString>> sets;
    };
    mutable AppIDSetsCache m_appIDSetsCache;
};
