#pragma once

#include "DesktopEntry.h"
#include "ProcDirectory.h"
#include "RunningApplication.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class QFileSystemWatcher;
class QSocketNotifier;
class QTimer;
struct xcb_connection_t;

namespace platform {

class AppScopeWatcher;
class FrontAppSource;

// Running applications, launches and activations, and termination.
// Processes come from /proc (our own user's only: we cannot and must not
// signal anyone else's); launches and activations come from the X server's
// EWMH properties (_NET_CLIENT_LIST, _NET_ACTIVE_WINDOW) when one answers,
// and on Wayland from the desktop's own informant (FrontAppSource), which
// then has the last word on what is in front (it sees Xwayland windows too).
class Workspace : public QObject {
    Q_OBJECT
public:
    static Workspace& shared();

    // Something tells which window is in front: the X display or a Wayland
    // desktop's informant.
    bool hasWindowSystem() const;
    // What the user could do so that this Wayland desktop's informant
    // reports (a token; empty when nothing), and the desktop's own words.
    QString frontAppSetupNeeded() const;
    QString frontAppSetupDetail() const;
    // Connects to the X display named by DISPLAY and to the Wayland desktop's
    // informant when not connected yet (the agent may start before the
    // session exported its variables); true when either tells the front app.
    bool connectToDisplay();
    // The Wayland informant in use, if any (for logs and tests).
    const FrontAppSource* frontAppSource() const { return m_frontApp; }

    QList<RunningApplication> runningApplications();
    std::optional<RunningApplication> frontmostApplication();
    // `window`, when known, is one of the process's windows: its WM_CLASS can
    // name the application where nothing about the process itself does.
    RunningApplication applicationForPid(qint64 pid, quint32 window = 0);
    // The pid owning an X window (_NET_WM_PID, else the X-Resource extension).
    qint64 pidForWindow(quint32 window);
    // Top-level client windows of a process.
    QList<quint32> windowsForPid(qint64 pid);

    // Whether `pid` is ours to act on: it runs as our real user and, where
    // logind tells both sessions, in our own login session. Another user's
    // program (or another seat's) is never identified, listed or signalled,
    // even when this process runs as root.
    bool isOwnProcess(qint64 pid) const;

    // Signals go through a pidfd opened for the exact process we looked at,
    // so a pid that was reused meanwhile is never hit.
    bool terminate(const RunningApplication& app); // SIGTERM
    bool forceTerminate(const RunningApplication& app); // SIGKILL

    // Asks the desktop where our own windows are (answered by
    // ownFullScreenOutputs where it can tell).
    void checkOwnWindows();

    // Re-reads the installed desktop entries (identities of processes).
    // Also done by itself, shortly after an applications folder changes.
    void refreshDesktopEntries();
    bool knowsDesktopId(const QString& id) const { return m_byId.contains(id); }
    // Re-reads the entries once for ids that no entry names (an entry the
    // window already knows may have been installed since the last read).
    void refreshForUnknownIds(const QSet<QString>& ids);

    // Desktop ids a systemd unit name may stand for, most specific first:
    // "app-gnome-google\x2dchrome-1234.scope" gives "google-chrome-1234",
    // "google-chrome". Launcher prefixes go, \xNN escapes are decoded.
    static QStringList desktopIdsForUnit(const QString& unit);

signals:
    void didLaunchApplication(const platform::RunningApplication& app);
    void didActivateApplication(const platform::RunningApplication& app);
    // Nothing that names a process is in front any more: the active window
    // went away, became none, or belongs to no process we can tell.
    void didDeactivateApplication();
    // The desktop (workspace) shown changed.
    void activeSpaceDidChange();
    void windowSystemChanged();
    // Where the desktop shows this process's own full-screen windows (their
    // outputs), on desktops that tell (sway): after a switch of workspace, a
    // window moved, closed or put out of full screen, and when asked.
    void ownFullScreenOutputs(const QStringList& outputs);
    void frontAppSetupChanged();
    // An application may have started that no window told of yet (a new
    // systemd app scope got its processes): sweep the running ones.
    void applicationsMayHaveStarted();

private:
    Workspace();
    bool connectToX();
    void connectToWayland();
    void watchAppScopes();
    bool frontAppSourceRules() const;
    RunningApplication applicationForReport(qint64 pid, const QString& appId);
    int entryForAppId(const QString& appId) const;
    void watchApplicationFolders();
    void deactivate();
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
    // applicationForPid; `named` false leaves what no entry names unnamed (a
    // sweep lists only what an entry names).
    RunningApplication identify(qint64 pid, quint32 window, bool named);
    static QString commandName(qint64 pid);
    QString windowClass(quint32 window);
    quint32 atom(const char* name);
    bool sendSignal(const RunningApplication& app, int signal);
    bool inOwnSession(qint64 pid) const;

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_atomActive = 0, m_atomClientList = 0, m_atomWmPid = 0, m_atomCurrentDesktop = 0;
    QSocketNotifier* m_notifier = nullptr;
    quint32 m_lastActiveWindow = 0;
    QSet<quint32> m_knownClients;
    bool m_clientListPrimed = false;
    bool m_drainPending = false;
    QList<DesktopEntry> m_entries;
    QFileSystemWatcher* m_folderWatcher = nullptr;
    QTimer* m_rescanTimer = nullptr;
    QSet<QString> m_rescannedForIds;
    QHash<QString, int> m_byId, m_byExecutable, m_byWmClass;
    // Entries by the file their program really is (symlinks followed).
    QHash<QString, int> m_byProgramFile;
    struct CachedApplication {
        RunningApplication app;
        bool windowMayTell = false;
        // Kernel threads and zombies: never run another program.
        bool runsNoProgram = false;
        // The program as the kernel named it, compared byte for byte each sweep.
        QByteArray program;
    };
    QHash<qint64, CachedApplication> m_identityCache;
    // What the last sweep listed at each pid: the inode of its directory
    // tells whether the pid still belongs to the same process.
    struct ListedProcess {
        quint64 inode = 0;
        quint64 sweep = 0;
        bool foreign = false; // another user's: never read further
    };
    QHash<qint64, ListedProcess> m_listed;
    std::vector<ProcDirectory::Entry> m_listing;
    bool m_listingFailed = false;
    quint64 m_sweeps = 0;
    std::unique_ptr<ProcDirectory> m_proc;
    qint64 m_ownUid = -1;
    QByteArray m_ownSession; // empty: logind gave us no session
    FrontAppSource* m_frontApp = nullptr;
    AppScopeWatcher* m_appScopes = nullptr;
};

} // namespace platform
