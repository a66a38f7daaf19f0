#pragma once

#include <QDBusConnection>
#include <QObject>

namespace platform {

// Tells the process when the machine has woken from sleep. On a desktop with
// systemd-logind that is the end of PrepareForSleep on the system bus; where
// no such bus or service exists nothing is ever announced, and callers keep
// working from their own timers.
class SleepWakeMonitor : public QObject {
    Q_OBJECT
public:
    // Watches the system bus on first use.
    static SleepWakeMonitor& shared();

    // Watches logind's signal on `bus` instead (another bus in tests).
    bool watch(const QDBusConnection& bus);
    bool isWatching() const { return m_watching; }

    // Announces a wake as if the system had sent it.
    void postDidWake();

signals:
    void willSleep();
    void didWake();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    SleepWakeMonitor();

    bool m_watching = false;
};

} // namespace platform
