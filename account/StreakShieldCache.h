#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class MacAppState;

// Keeps the days clean and the personal note that the shield over a blocked
// application shows current for the whole life of the window process, not
// only while the home screen is shown: the enforcer agent reads them from the
// shared settings store, which commits each write at once. It rewrites the
// days whenever the streak changes (a new account record, or the clock
// crossing the streak's next whole day) and the note whenever it changes.
class StreakShieldCache : public QObject {
    Q_OBJECT
public:
    static StreakShieldCache& shared();

    // Starts following the accounts and the clock; `appState` supplies the
    // fallback user. Writes both values at once.
    void start(MacAppState* appState = nullptr);
    void stop();
    bool isRunning() const { return m_running; }

    // Recomputes both values and writes the ones that changed.
    void refresh();
    // Writes both values as they are now, changed or not (the home screen
    // does so each time it appears).
    void writeAll();

private:
    StreakShieldCache();
    void armDayTimer();

    QPointer<MacAppState> m_appState;
    QTimer m_dayTimer;
    QTimer m_safetyTimer;
    std::optional<int> m_lastDays;
    std::optional<QString> m_lastNote;
    bool m_running = false;
    QList<QMetaObject::Connection> m_connections;
};
