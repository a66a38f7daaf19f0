#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace enforcement {

// Keeps the window role to one instance per user: the first holds
// `mainwindow.lock` for its life; a later launch asks the first to show its
// window (`com.trevanholt.Quorvanel.macFocusMainWindow`) and ends.
class MainWindowGuard {
public:
    static constexpr const char* kFocusMainWindowNotification = "com.trevanholt.Quorvanel.macFocusMainWindow";

    enum class Outcome {
        NotWindowRole, // agent or hosts helper: the guard does not apply
        Primary, // this process holds the lock and goes on starting
        AlreadyRunning, // another window holds it: it was told to come forward; end with 0
        LockUnavailable, // the lock file cannot be opened: start anyway, unguarded
    };

    // Runs before any other start-up step of the window role. With
    // AlreadyRunning the notification has been handed to the bus, even when no
    // application object exists yet.
    static Outcome ensureSingleMainWindow(int argc, char* argv[]);
    // Why the lock file could not be opened (LockUnavailable).
    static QString lastError();
    static int lockDescriptor();
    // Gives the lock up again (tests play two launches in one process).
    static void releaseLock();

    // Runs `focus` for every focus request any process posts, while `context` lives.
    static void installFocusObserver(QObject* context, std::function<void()> focus);
    static bool postFocusMainWindow();
};

} // namespace enforcement
