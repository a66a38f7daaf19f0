#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QDBusConnection;

namespace platform {

// Where a Wayland desktop tells which application is in front. Wayland keeps
// other clients' windows private, so each desktop needs its own informant:
// the compositor's IPC, a script it runs for us, or a shell extension.
// Reports carry the process id and the desktop's own application id (a
// desktop-file name or app id; may be empty).
class FrontAppSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A short name for logs ("sway", "KWin", "GNOME Shell").
    virtual QString name() const = 0;
    // Asks where this process's own windows are; answered by
    // ownFullScreenOutputs where the desktop can tell (sway), else never.
    virtual void checkOwnWindows() { }

    // Whether the session's desktop (XDG_CURRENT_DESKTOP, then
    // XDG_SESSION_DESKTOP) is one of `desktops` (compared without case).
    static bool sessionDesktopIs(const QStringList& desktops);
    // Whether the process that owns `service` on `bus` runs one of
    // `programs` (file names): anyone on the bus may take a desktop's name
    // before the desktop does.
    static bool serviceOwnerRuns(const QDBusConnection& bus, const QString& service, const QStringList& programs);
    // Whether process `pid` runs one of `programs` (file names).
    static bool processRuns(qint64 pid, const QStringList& programs);
    // Connected and reporting.
    bool isReady() const { return m_ready; }
    // The application in front as last reported; pid 0 when unknown (then
    // the app id alone names it) and both empty when nothing is in front.
    qint64 frontPid() const { return m_frontPid; }
    QString frontAppId() const { return m_frontAppId; }
    // What the user could do so that this informant reports, as a short
    // token the window words (empty when nothing), with the desktop's own
    // words where it gave any.
    QString setupNeeded() const { return m_setupNeeded; }
    QString setupDetail() const { return m_setupDetail; }

signals:
    void activated(qint64 pid, const QString& appId);
    // Nothing that names a process is in front any more.
    void deactivated();
    // A new window appeared (it may not take the focus).
    void windowOpened(qint64 pid, const QString& appId);
    // The outputs on which a full-screen window of this process can be seen
    // now; sent after the desktop moved, closed or switched windows or
    // workspaces, and when asked with checkOwnWindows.
    void ownFullScreenOutputs(const QStringList& outputs);
    // The informant went away or came (back); `isReady` tells which.
    void readyChanged();
    void setupNeededChanged();

protected:
    // Records and announces a report; repeated reports of the same front
    // application say nothing new.
    void reportFront(qint64 pid, const QString& appId);
    void reportOpened(qint64 pid, const QString& appId);
    // A source that stops being ready also forgets what was in front.
    void setReady(bool ready);
    void setSetupNeeded(const QString& token, const QString& detail = {});

private:
    bool m_ready = false;
    qint64 m_frontPid = 0;
    QString m_frontAppId;
    QString m_setupNeeded;
    QString m_setupDetail;
};

} // namespace platform
