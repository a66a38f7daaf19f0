#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace platform {

// Tells the process when the user goes away from the screen and comes back:
// the login session turning inactive (another user took the seat) or active
// again, and the screen being locked or unlocked. The sources are the session
// object of systemd-logind on the system bus and the desktop's screen saver on
// the session bus. Where neither is reachable nothing is ever announced and
// callers keep working from their own timers.
class SessionActivityMonitor : public QObject {
    Q_OBJECT
public:
    // Watches the system bus and the session bus on first use.
    static SessionActivityMonitor& shared();

    // Watches nothing until told to.
    explicit SessionActivityMonitor(QObject* parent = nullptr);

    // Looks up this process's session at the login manager on `bus` (by
    // $XDG_SESSION_ID, else by our pid) and follows it from then on. The
    // look-up answers later; false only when `bus` is not connected. Call
    // once per bus.
    bool watchLogind(const QDBusConnection& bus);
    // Follows the screen saver on `bus`. Call once per bus.
    bool watchScreenSaver(const QDBusConnection& bus);

    // The session object being followed; empty until the look-up answered.
    QString sessionPath() const { return m_sessionPath; }
    // Unknown until the login manager first told us.
    std::optional<bool> isSessionActive() const { return m_sessionActive; }
    bool isScreenLocked() const { return m_screenLocked; }

signals:
    void sessionBecameInactive();
    void sessionBecameActive();
    void screenLocked();
    void screenUnlocked();
    // The session object was found and is followed from now on.
    void sessionFound();

private slots:
    void onLock();
    void onUnlock();
    void onSessionPropertiesChanged(
        const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onScreenSaverActiveChanged(bool active);

private:
    void lookUpSession(QDBusConnection bus, int step);
    void followSession(QDBusConnection bus, const QString& path);
    void readActive(QDBusConnection bus, bool initial);
    void setSessionActive(bool active);
    void setScreenLocked(bool locked);

    QString m_sessionPath;
    QString m_sessionBusName;
    std::optional<bool> m_sessionActive;
    bool m_screenLocked = false;
};

} // namespace platform
