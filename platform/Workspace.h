#pragma once

#include "DesktopEntry.h"
#include "RunningApplication.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

namespace platform {

// Running applications, launches and activations, and termination.
// Processes come from /proc (our own user's only: we cannot and must not
// signal anyone else's); launches and activations come from the X server's
// EWMH properties (_NET_CLIENT_LIST, _NET_ACTIVE_WINDOW) when one answers.
class Workspace : public QObject
{
    Q_OBJECT
public:
    static Workspace& shared();

    bool hasWindowSystem() const { return m_connection != nullptr; }

    QList<RunningApplication> runningApplications();
    std::optional<RunningApplication> frontmostApplication();
    // `window`, when known, is one of the process's windows: its WM_CLASS can
    // name the application where nothing about the process itself does.
    RunningApplication applicationForPid(qint64 pid, quint32 window = 0);
    // The pid owning an X window (_NET_WM_PID, else the X-Resource extension).
    qint64 pidForWindow(quint32 window);
    // Top-level client windows of a process.
    QList<quint32> windowsForPid(qint64 pid);

    // Signals go through a pidfd opened for the exact process we looked at,
    // so a pid that was reused meanwhile is never hit.
    bool terminate(const RunningApplication& app); // SIGTERM
    bool forceTerminate(const RunningApplication& app); // SIGKILL

    // Re-reads the installed desktop entries (identities of processes).
    void refreshDesktopEntries();

signals:
    void didLaunchApplication(const platform::RunningApplication& app);
    void didActivateApplication(const platform::RunningApplication& app);

private:
    Workspace();
    void connectToDisplay();
    void processXEvents();
    void drainAfterRoundTrip();
    void checkActiveWindow();
    void checkClientList();
    struct Identity {
        QString id, location, name;
        bool settled = false; // the environment was readable: the answer holds for the program's life
        bool windowMayTell = false; // only the Exec= guess or nothing named it, and no window was asked
    };
    Identity identityForProcess(qint64 pid, const QString& exe, quint32 window);
    QString windowClass(quint32 window);
    quint32 atom(const char* name);
    bool sendSignal(const RunningApplication& app, int signal);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_atomActive = 0, m_atomClientList = 0, m_atomWmPid = 0;
    QSocketNotifier* m_notifier = nullptr;
    quint32 m_lastActiveWindow = 0;
    QSet<quint32> m_knownClients;
    bool m_clientListPrimed = false;
    bool m_drainPending = false;
    QList<DesktopEntry> m_entries;
    QHash<QString, int> m_byId, m_byExecutable, m_byWmClass;
    struct CachedApplication {
        RunningApplication app;
        bool windowMayTell = false;
    };
    QHash<qint64, CachedApplication> m_identityCache;
};

} // namespace platform
