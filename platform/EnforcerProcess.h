#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace platform {

// The files and processes by which the window and the enforcer agent find
// each other: the lock files, the heartbeat `enforcer.pid`, the liveness
// rule and starting an agent. Everything runs on the main thread.
class EnforcerProcess {
public:
    struct Heartbeat {
        qint32 pid = 0;
        std::optional<double> stamp; // seconds since 1970
        // The agent watches windows (it has a display): it counts usage. When
        // it does not, the window counts while it is open.
        bool seesWindows = true;
        // What the user could do so that the agent's Wayland informant
        // reports (Workspace::frontAppSetupNeeded), and the desktop's words.
        QString frontAppSetup;
        QString frontAppDetail;
    };

    // supportDirectory()/<name>; the writer creates the folder.
    static QString supportFilePath(const QString& fileName);

    // Exclusive non-blocking lock on supportDirectory()/<name>, close-on-exec,
    // 0644. The descriptor, or -1 when another process holds the lock;
    // `openFailed` tells a file that could not be opened or locked at all
    // apart from a held lock, and `failure` then says why.
    static int lockFile(const QString& fileName, bool* openFailed = nullptr, QString* failure = nullptr);
    static void unlockFile(int descriptor);

    // Replaced by a rename, never flushed to disk: it is rewritten every
    // second and only tells processes of this boot that the agent lives.
    static void writeEnforcerPidFile(
        bool seesWindows = true, const QString& frontAppSetup = {}, const QString& frontAppDetail = {});
    static std::optional<Heartbeat> readEnforcerPidFile();
    // Reads heartbeat text as stored; exposed so the rules can be checked.
    static std::optional<Heartbeat> parseHeartbeat(const QByteArray& text);

    // A heartbeat under 6 seconds old from a process that exists. Only the
    // agent may trust its own pid without looking further: in the window a
    // stale file naming a pid the window now has must not count.
    static bool isEnforcerAlive();

    // Why the last agent could not start, left where the window can read it
    // even when the support folder cannot be written (the runtime folder);
    // none once an agent started.
    static void writeAgentFailure(const QString& cause);
    static void clearAgentFailure();
    static std::optional<QString> readAgentFailure();

    // The process runs (a zombie, which kill(pid, 0) still finds, does not).
    static bool processExists(qint64 pid);

    // Changes when the executable is replaced on disk; empty without one.
    static QString bundleFingerprint();

    // The executable started as agent. The
    // program sets it to its own file at start-up; while it is empty nothing
    // is ever spawned, so a test binary never starts copies of itself.
    static QString executablePath();
    static void setExecutablePath(const QString& path);

    // Starts `executable --quorvanel-enforcer` in a new session, detached so
    // no zombie is left behind; the new pid, or none when it could not start.
    static std::optional<qint64> spawnEnforcer();

    // In the window: starts an agent when blocking is wanted and none is
    // alive, at most once every 2 seconds. Nothing in the agent.
    static void ensureEnforcerRunning(bool blockingWanted = true);
    // Forgets the last spawn attempt (tests start from a clean slate).
    static void resetSpawnThrottle();

    static constexpr const char* kLockFileName = "enforcer.lock";
    static constexpr const char* kPidFileName = "enforcer.pid";
    static constexpr const char* kNoWindowsMark = "no-windows";
    static constexpr const char* kFrontAppSetupMark = "front-app-setup";
    static constexpr const char* kMainWindowLockFileName = "mainwindow.lock";
    static constexpr const char* kAgentFailureFileName = "enforcer-failure";
    static constexpr double kAliveSeconds = 6.0;
    static constexpr qint64 kSpawnThrottleMsecs = 2000;
};

} // namespace platform
