#include "Workspace.h"

#include "AppScopeWatcher.h"
#include "GnomeShellFrontApp.h"
#include "KWinFrontApp.h"
#include "SwayFrontApp.h"
#include "WlrForeignToplevelFrontApp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWorkspace, "com.quorvanel.Workspace")

namespace platform {
namespace {

    // Start time (field 22 of /proc/<pid>/stat) and state; 0 when unreadable.
    quint64 processStartTime(qint64 pid, char* state = nullptr)
    {
        // Read on every sweep for every process: plain syscalls, no allocations.
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/%lld/stat", static_cast<long long>(pid));
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof(buf) - 1);
        ::close(fd);
        if (n <= 0)
            return 0;
        const QByteArray s = QByteArray::fromRawData(buf, n);
        // The command name may contain spaces and parentheses: fields start after the last ')'.
        const int close = s.lastIndexOf(')');
        if (close < 0)
            return 0;
        const QList<QByteArray> fields = s.mid(close + 2).split(' ');
        if (fields.size() < 20)
            return 0;
        if (state)
            *state = fields.at(0).isEmpty() ? '?' : fields.at(0).at(0);
        return fields.at(19).toULongLong();
    }

    QByteArray readSmallFile(const QString& path, qint64 cap = 1 << 20)
    {
        // Plain reads in steps: the sweep reads several files of every new
        // process, and a QFile costs several stat calls and a buffer of the
        // whole cap each time.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {};
        QByteArray out;
        char chunk[4096];
        while (out.size() < cap) {
            const ssize_t n = ::read(fd, chunk, size_t(std::min<qint64>(sizeof(chunk), cap - out.size())));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            out.append(chunk, qsizetype(n));
        }
        ::close(fd);
        return out;
    }

    // The variables of a process's environment that name what launched it.
    struct LaunchEnvironment {
        bool read = false; // the environment was there (not mid-exec, not gone)
        QByteArray desktopFile;
        QByteArray desktopFilePid;
        QByteArray flatpakId;
        QByteArray snapName;
    };

    LaunchEnvironment launchEnvironment(qint64 pid)
    {
        // Environments are large and only four names matter: scanned in place.
        LaunchEnvironment env;
        const QByteArray all = readSmallFile(QStringLiteral("/proc/%1/environ").arg(pid));
        env.read = !all.isEmpty();
        const struct {
            QByteArrayView name;
            QByteArray* into;
        } wanted[] = { { "GIO_LAUNCHED_DESKTOP_FILE=", &env.desktopFile },
            { "GIO_LAUNCHED_DESKTOP_FILE_PID=", &env.desktopFilePid }, { "FLATPAK_ID=", &env.flatpakId },
            { "SNAP_NAME=", &env.snapName } };
        qsizetype start = 0;
        while (start < all.size()) {
            qsizetype end = all.indexOf('\0', start);
            if (end < 0)
                end = all.size();
            const QByteArrayView entry(all.constData() + start, end - start);
            for (const auto& w : wanted) {
                if (entry.startsWith(w.name)) {
                    *w.into = entry.sliced(w.name.size()).toByteArray();
                    break;
                }
            }
            start = end + 1;
        }
        return env;
    }

    QString desktopIdFromPath(const QString& path)
    {
        QString base = QFileInfo(path).fileName();
        if (base.endsWith(QLatin1String(".desktop")))
            base.chop(8);
        return base;
    }

    // Wrappers whose name says nothing about the application they start.
    bool isGenericLauncher(const QString& exe)
    {
        static const QSet<QString> generic { "sh", "bash", "dash", "env", "python", "python3", "perl", "java",
            "flatpak", "snap", "xdg-open", "gio", "exo-open", "kioclient5", "sudo", "pkexec" };
        return generic.contains(exe);
    }

    // systemd writes bytes outside [A-Za-z0-9:_.] of a unit name as \xNN.
    QString unescapeUnitName(const QString& escaped)
    {
        const QByteArray in = escaped.toUtf8();
        QByteArray out;
        out.reserve(in.size());
        for (int i = 0; i < in.size(); ++i) {
            if (in.at(i) == '\\' && i + 3 < in.size() && in.at(i + 1) == 'x') {
                bool ok = false;
                const int byte = in.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    out.append(char(byte));
                    i += 3;
                    continue;
                }
            }
            out.append(in.at(i));
        }
        return QString::fromUtf8(out);
    }

} // namespace

QStringList Workspace::desktopIdsForUnit(const QString& unit)
{
    QString name = unit;
    for (const QLatin1String suffix : { QLatin1String(".scope"), QLatin1String(".service") })
        if (name.endsWith(suffix))
            name.chop(suffix.size());
    name = name.section(QLatin1Char('@'), 0, 0);
    if (!name.startsWith(QLatin1String("app-")))
        return {};
    // Split before unescaping: an escaped "-" (\x2d) belongs to the id.
    QStringList parts = name.mid(4).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // app[-<launcher>]-<id>[-<random>]; D-Bus activated ones carry the bus
    // name of their activator after the launcher.
    static const QSet<QString> launchers { QStringLiteral("gnome"), QStringLiteral("kde"), QStringLiteral("flatpak"),
        QStringLiteral("xfce4"), QStringLiteral("dbus") };
    if (parts.size() > 1 && launchers.contains(parts.first()))
        parts.removeFirst();
    if (parts.size() > 1 && parts.first().startsWith(QLatin1Char(':')))
        parts.removeFirst();
    QStringList ids;
    for (qsizetype n = parts.size(); n > 0; --n)
        ids << unescapeUnitName(parts.first(n).join(QLatin1Char('-')));
    return ids;
}

bool RunningApplication::isTerminated() const
{
    char state = '?';
    const quint64 st = processStartTime(pid, &state);
    return st == 0 || st != startTime || state == 'Z' || state == 'X';
}

Workspace& Workspace::shared()
{
    static Workspace* instance = new Workspace();
    return *instance;
}

Workspace::Workspace()
{
    m_proc = std::make_unique<ProcDirectory>();
    m_ownUid = qint64(::getuid());
    m_ownSession = m_proc->loginSessionOf(::getpid());
    m_rescanTimer = new QTimer(this);
    m_rescanTimer->setSingleShot(true);
    // A package manager writes many files in a row: read them once it is done.
    m_rescanTimer->setInterval(500);
    connect(m_rescanTimer, &QTimer::timeout, this, &Workspace::refreshDesktopEntries);
    refreshDesktopEntries();
    connectToDisplay();
    watchAppScopes();
}

bool Workspace::hasWindowSystem() const { return m_connection != nullptr || frontAppSourceRules(); }

QString Workspace::frontAppSetupNeeded() const { return m_frontApp ? m_frontApp->setupNeeded() : QString(); }

QString Workspace::frontAppSetupDetail() const { return m_frontApp ? m_frontApp->setupDetail() : QString(); }

void Workspace::checkOwnWindows()
{
    if (m_frontApp)
        m_frontApp->checkOwnWindows();
}

bool Workspace::frontAppSourceRules() const { return m_frontApp && m_frontApp->isReady(); }

bool Workspace::connectToDisplay()
{
    const bool had = hasWindowSystem();
    connectToWayland();
    connectToX();
    if (hasWindowSystem() != had)
        emit windowSystemChanged();
    return hasWindowSystem();
}

void Workspace::connectToWayland()
{
    if (m_frontApp)
        return;
    const QString sway = SwayFrontApp::sessionSocket();
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    // Each desktop's informant only on that desktop: on another, whoever
    // took its bus name would be telling what is in front.
    if (!sway.isEmpty()) {
        auto* source = new SwayFrontApp(sway, this);
        source->setX11PidResolver([this](quint32 window) { return pidForWindow(window); });
        m_frontApp = source;
    } else if (wayland && FrontAppSource::sessionDesktopIs({ QStringLiteral("KDE") }) && KWinFrontApp::isRunning())
        m_frontApp = new KWinFrontApp(QDBusConnection::sessionBus(), this);
    else if (wayland && FrontAppSource::sessionDesktopIs({ QStringLiteral("GNOME") })
        && GnomeShellFrontApp::isShellRunning())
        m_frontApp = new GnomeShellFrontApp(QDBusConnection::sessionBus(), this);
    else if (wayland) {
        auto* source = new WlrForeignToplevelFrontApp(this);
        if (source->isReady())
            m_frontApp = source;
        else
            delete source;
    }
    if (!m_frontApp) {
        if (wayland)
            qCWarning(lcWorkspace) << "This Wayland desktop tells no one which app is in front:"
                                   << "only X11 apps' windows and the periodic sweep are seen";
        return;
    }
    qCInfo(lcWorkspace) << "Asking" << m_frontApp->name() << "which app is in front";
    connect(m_frontApp, &FrontAppSource::activated, this, [this](qint64 pid, const QString& appId) {
        const RunningApplication app = applicationForReport(pid, appId);
        if (app.isValid())
            emit didActivateApplication(app);
        else
            emit didDeactivateApplication();
    });
    connect(m_frontApp, &FrontAppSource::deactivated, this, [this] { emit didDeactivateApplication(); });
    connect(m_frontApp, &FrontAppSource::windowOpened, this, [this](qint64 pid, const QString& appId) {
        const RunningApplication app = applicationForReport(pid, appId);
        if (app.isValid())
            emit didLaunchApplication(app);
    });
    connect(m_frontApp, &FrontAppSource::setupNeededChanged, this, &Workspace::frontAppSetupChanged);
    connect(m_frontApp, &FrontAppSource::ownFullScreenOutputs, this, &Workspace::ownFullScreenOutputs);
    connect(m_frontApp, &FrontAppSource::readyChanged, this, [this] {
        // Whoever counted from the X side before hands over, and back.
        m_lastActiveWindow = 0;
        emit windowSystemChanged();
    });
}

void Workspace::watchAppScopes()
{
    if (m_appScopes)
        return;
    const QString slice = AppScopeWatcher::sessionAppSlice();
    if (slice.isEmpty())
        return;
    m_appScopes = new AppScopeWatcher(slice, this);
    if (!m_appScopes->isWatching())
        return;
    connect(m_appScopes, &AppScopeWatcher::scopeStarted, this, [this] {
        emit applicationsMayHaveStarted();
        // The scope may hold the launcher for a moment before it runs the
        // application itself: look once more.
        QTimer::singleShot(100, this, [this] { emit applicationsMayHaveStarted(); });
    });
}

int Workspace::entryForAppId(const QString& appId) const
{
    if (appId.isEmpty())
        return -1;
    int index = m_byId.value(appId, -1);
    if (index < 0)
        index = m_byWmClass.value(appId.toLower(), -1);
    return index;
}

RunningApplication Workspace::applicationForReport(qint64 pid, const QString& appId)
{
    if (pid <= 0) {
        // Only the app is named: its newest running process stands for it.
        const int index = entryForAppId(appId);
        if (index < 0)
            return {};
        RunningApplication newest;
        for (const RunningApplication& running : runningApplications())
            if (running.bundleIdentifier == m_entries.at(index).id && running.startTime >= newest.startTime)
                newest = running;
        return newest;
    }
    RunningApplication app = applicationForPid(pid);
    if (!app.isValid() || appId.isEmpty())
        return app;
    // The desktop's app id names the entry better than a guess from the
    // program's name, but not better than what launched the process said.
    const auto cached = m_identityCache.constFind(pid);
    const bool guessed
        = app.bundleIdentifier.isEmpty() || (cached != m_identityCache.constEnd() && cached->windowMayTell);
    if (!guessed)
        return app;
    const int index = entryForAppId(appId);
    if (index < 0)
        return app;
    const DesktopEntry& e = m_entries.at(index);
    app.bundleIdentifier = e.id;
    app.bundleLocation = e.path;
    app.localizedName = e.name;
    if (cached != m_identityCache.constEnd())
        m_identityCache.insert(pid, { app, false, cached->runsNoProgram, cached->program });
    return app;
}

void Workspace::watchApplicationFolders()
{
    if (!m_folderWatcher) {
        m_folderWatcher = new QFileSystemWatcher(this);
        connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, m_rescanTimer, qOverload<>(&QTimer::start));
    }
    const QStringList watched = m_folderWatcher->directories();
    QStringList wanted;
    for (const QString& dir : DesktopEntry::applicationDirectories()) {
        // A folder that does not exist yet is seen being made from its parent.
        QString existing = dir;
        while (!existing.isEmpty() && !QFileInfo(existing).isDir())
            existing = QFileInfo(existing).path();
        if (!existing.isEmpty() && existing != QLatin1String("/"))
            wanted << existing;
        if (existing == dir) {
            QDirIterator sub(dir, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (sub.hasNext())
                wanted << sub.next();
        }
    }
    wanted.removeDuplicates();
    QStringList gone, added;
    for (const QString& dir : watched)
        if (!wanted.contains(dir))
            gone << dir;
    for (const QString& dir : std::as_const(wanted))
        if (!watched.contains(dir))
            added << dir;
    if (!gone.isEmpty())
        m_folderWatcher->removePaths(gone);
    if (!added.isEmpty())
        m_folderWatcher->addPaths(added);
}

void Workspace::refreshForUnknownIds(const QSet<QString>& ids)
{
    bool unknown = false;
    for (const QString& id : ids) {
        if (m_byId.contains(id) || m_rescannedForIds.contains(id))
            continue;
        m_rescannedForIds.insert(id);
        unknown = true;
    }
    if (unknown)
        refreshDesktopEntries();
}

void Workspace::refreshDesktopEntries()
{
    m_rescanTimer->stop();
    watchApplicationFolders();
    m_identityCache.clear();
    m_entries = DesktopEntry::scanApplications(QLocale::system().name());
    m_byId.clear();
    m_byExecutable.clear();
    m_byWmClass.clear();
    m_byProgramFile.clear();
    for (int i = 0; i < m_entries.size(); ++i) {
        const DesktopEntry& e = m_entries.at(i);
        m_byId.insert(e.id, i);
        const QString exe = QFileInfo(e.executable()).fileName();
        if (!exe.isEmpty() && !isGenericLauncher(exe) && !m_byExecutable.contains(exe))
            m_byExecutable.insert(exe, i);
        // A program started by the name Exec= gives runs as the file that
        // name leads to (vim runs as vim.basic): known by that file too.
        if (!exe.isEmpty() && !isGenericLauncher(exe)) {
            const QString file = e.programFile();
            if (!file.isEmpty() && !isGenericLauncher(QFileInfo(file).fileName()) && !m_byProgramFile.contains(file))
                m_byProgramFile.insert(file, i);
        }
        const QString wmClass = e.startupWMClass.toLower();
        if (!wmClass.isEmpty() && !m_byWmClass.contains(wmClass))
            m_byWmClass.insert(wmClass, i);
    }
}

Workspace::Identity Workspace::identityForProcess(qint64 pid, const QString& exe, quint32 window)
{
    Identity out;
    auto fromEntry = [&](int index) {
        const DesktopEntry& e = m_entries.at(index);
        out.id = e.id;
        out.location = e.path;
        out.name = e.name;
        return out;
    };
    auto fromId = [&](const QString& id) {
        const auto it = m_byId.constFind(id);
        if (it != m_byId.constEnd())
            return fromEntry(*it);
        out.id = id;
        out.name = id;
        return out;
    };
    const LaunchEnvironment env = launchEnvironment(pid);
    // A process in the middle of exec already shows its new program but not
    // yet its environment: what is found now must not be kept for its life.
    out.settled = env.read;
    // What launched it said which desktop entry it is.
    if (!env.desktopFile.isEmpty() && env.desktopFilePid.toLongLong() == pid)
        return fromId(desktopIdFromPath(QString::fromLocal8Bit(env.desktopFile)));
    if (!env.flatpakId.isEmpty())
        return fromId(QString::fromLocal8Bit(env.flatpakId));
    if (!env.snapName.isEmpty()) {
        const QString snap = QString::fromLocal8Bit(env.snapName);
        return fromId(snap + QLatin1Char('_') + snap);
    }
    // Desktops start each application in a systemd scope named after its entry.
    for (const QByteArray& line : readSmallFile(QStringLiteral("/proc/%1/cgroup").arg(pid), 64 * 1024).split('\n')) {
        const int app = line.lastIndexOf("/app-");
        if (app < 0)
            continue;
        for (const QString& candidate : desktopIdsForUnit(QString::fromLocal8Bit(line.mid(app + 1))))
            if (m_byId.contains(candidate))
                return fromEntry(m_byId.value(candidate));
    }
    // An entry that names its window class knows better than a guess from the
    // program's name (a browser's web apps all run the browser's program).
    if (window != 0) {
        const auto it = m_byWmClass.constFind(windowClass(window).toLower());
        if (it != m_byWmClass.constEnd())
            return fromEntry(*it);
    } else {
        out.windowMayTell = true;
    }
    const QString exeName = QFileInfo(exe).fileName();
    const auto it = m_byExecutable.constFind(exeName);
    if (it != m_byExecutable.constEnd())
        return fromEntry(*it);
    const auto file = m_byProgramFile.constFind(exe);
    if (file != m_byProgramFile.constEnd())
        return fromEntry(*file);
    return out;
}

RunningApplication Workspace::applicationForPid(qint64 pid, quint32 window)
{
    // A window or report may name anyone's process: only ours is an
    // application here. The sweep has told its own from the rest already.
    if (!isOwnProcess(pid))
        return {};
    return identify(pid, window, true);
}

bool Workspace::isOwnProcess(qint64 pid) const { return m_proc->ownerOf(pid) == m_ownUid && inOwnSession(pid); }

bool Workspace::inOwnSession(qint64 pid) const
{
    if (m_ownSession.isEmpty())
        return true;
    const QByteArray session = m_proc->loginSessionOf(pid);
    return session.isEmpty() || session == m_ownSession;
}

QString Workspace::commandName(qint64 pid)
{
    return QString::fromLocal8Bit(readSmallFile(QStringLiteral("/proc/%1/comm").arg(pid), 64)).trimmed();
}

RunningApplication Workspace::identify(qint64 pid, quint32 window, bool named)
{
    RunningApplication app;
    if (pid <= 0)
        return app;
    app.startTime = processStartTime(pid);
    if (app.startTime == 0)
        return app;
    // A process keeps its identity until it runs another program (a launcher
    // or script that execs the application keeps its pid and start time).
    const QByteArray program = m_proc->executableOf(pid);
    const auto cached = m_identityCache.constFind(pid);
    if (cached != m_identityCache.constEnd() && cached->app.startTime == app.startTime
        && (program.isEmpty() || cached->program == program) && !(window != 0 && cached->windowMayTell)) {
        if (!named || !cached->app.localizedName.isEmpty())
            return cached->app;
        // Kept by a sweep, which does not name what no entry names.
        CachedApplication entry = *cached;
        entry.app.localizedName = commandName(pid);
        m_identityCache.insert(pid, entry);
        return entry.app;
    }
    app.executablePath = QString::fromLocal8Bit(program);
    app.pid = pid;
    // Kernel threads run no program and have no environment: nothing to wait for.
    const bool runsNoProgram = app.executablePath.isEmpty();
    if (app.executablePath.isEmpty()) {
        const QByteArray cmd = readSmallFile(QStringLiteral("/proc/%1/cmdline").arg(pid), 4096);
        app.executablePath = QString::fromLocal8Bit(cmd.left(cmd.indexOf('\0')));
    }
    const Identity identity = identityForProcess(pid, app.executablePath, window);
    app.bundleIdentifier = identity.id;
    app.bundleLocation = identity.location;
    app.localizedName = identity.name;
    if (app.localizedName.isEmpty() && named)
        app.localizedName = commandName(pid);
    if (identity.settled || runsNoProgram)
        m_identityCache.insert(
            pid, { app, identity.windowMayTell, runsNoProgram && app.executablePath.isEmpty(), program });
    else
        m_identityCache.remove(pid);
    return app;
}

QList<RunningApplication> Workspace::runningApplications()
{
    // Runs every second: one listing of the process directory, and for each
    // process of ours seen before one readlink of its program. Files are read
    // only for processes new at their pid and for those that ran another
    // program since.
    QList<RunningApplication> apps;
    if (!m_proc->list(m_listing)) {
        // Nothing can be found running meanwhile: say so once, not every second.
        if (!m_listingFailed)
            qCWarning(lcWorkspace) << "Cannot list /proc:" << qt_error_string(errno) << "- no running app is seen";
        m_listingFailed = true;
        return apps;
    }
    m_listingFailed = false;
    const quint64 sweep = ++m_sweeps;
    for (const ProcDirectory::Entry& entry : m_listing) {
        if (entry.pid < 2)
            continue;
        ListedProcess& listed = m_listed[entry.pid];
        listed.sweep = sweep;
        const bool newAtPid = listed.inode != entry.inode;
        if (newAtPid) {
            // Another process than last time (or the first look): whose it
            // is, and nothing known of the pid's former process holds.
            const qint64 owner = m_proc->ownerOf(entry.pid);
            if (owner < 0) {
                listed.inode = 0; // gone meanwhile: looked at afresh if listed again
                continue;
            }
            listed.inode = entry.inode;
            // Another user's (or another session's) process is never ours to
            // signal; it stays so until its pid is taken over.
            listed.foreign = owner != m_ownUid || !inOwnSession(entry.pid);
            const auto known = m_identityCache.constFind(entry.pid);
            if (known != m_identityCache.constEnd()
                && (listed.foreign || known->app.startTime != processStartTime(entry.pid)))
                m_identityCache.erase(known);
        }
        if (listed.foreign)
            continue;
        const auto cached = m_identityCache.constFind(entry.pid);
        if (cached != m_identityCache.constEnd()) {
            // The same process as last time can only have become something else
            // by running another program.
            char program[4096];
            const qsizetype n
                = cached->runsNoProgram ? -1 : m_proc->readExecutable(entry.pid, program, qsizetype(sizeof(program)));
            if (n < 0 || QByteArrayView(program, n) == cached->program) {
                if (!cached->app.bundleIdentifier.isEmpty())
                    apps.append(cached->app);
                continue;
            }
        }
        // What no entry names is not listed: its name is not needed.
        const RunningApplication app = identify(entry.pid, 0, false);
        if (app.isValid() && !app.bundleIdentifier.isEmpty())
            apps.append(app);
    }
    // Forget processes that are gone.
    for (auto it = m_listed.begin(); it != m_listed.end();)
        it = it->sweep == sweep ? std::next(it) : m_listed.erase(it);
    for (auto it = m_identityCache.begin(); it != m_identityCache.end();)
        it = m_listed.contains(it.key()) ? std::next(it) : m_identityCache.erase(it);
    return apps;
}

bool Workspace::sendSignal(const RunningApplication& app, int sig)
{
    if (app.pid < 2 || app.pid == ::getpid())
        return false;
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(app.pid), 0));
    if (fd < 0)
        return false;
    // The pidfd pins the process; only now is the identity check race-free.
    bool ok = false;
    if (processStartTime(app.pid) == app.startTime && isOwnProcess(app.pid))
        ok = ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0) == 0;
    ::close(fd);
    return ok;
}

bool Workspace::terminate(const RunningApplication& app) { return sendSignal(app, SIGTERM); }

bool Workspace::forceTerminate(const RunningApplication& app) { return sendSignal(app, SIGKILL); }

// ---- X11 ----

bool Workspace::connectToX()
{
    if (m_connection)
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        qCWarning(lcWorkspace) << "No X display: launches and activations will not be seen";
        return false;
    }
    m_connection = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    m_atomActive = atom("_NET_ACTIVE_WINDOW");
    m_atomClientList = atom("_NET_CLIENT_LIST");
    m_atomWmPid = atom("_NET_WM_PID");
    m_atomCurrentDesktop = atom("_NET_CURRENT_DESKTOP");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Workspace::processXEvents);
    // Windows that exist now are not launches.
    m_knownClients.clear();
    m_clientListPrimed = false;
    checkClientList();
    m_lastActiveWindow = 0;
    qCInfo(lcWorkspace) << "Watching the X display" << qgetenv("DISPLAY");
    return true;
}

void Workspace::deactivate()
{
    m_lastActiveWindow = 0;
    emit didDeactivateApplication();
}

quint32 Workspace::atom(const char* name)
{
    xcb_intern_atom_reply_t* r
        = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
    const quint32 a = r ? r->atom : 0;
    free(r);
    return a;
}

void Workspace::processXEvents()
{
    m_drainPending = false;
    if (!m_connection)
        return;
    // The replies the checks below wait for can pull further events off the
    // socket into xcb's queue, where the socket notifier never sees them:
    // keep going until a pass finds nothing.
    while (true) {
        bool any = false, active = false, clients = false, desktop = false;
        while (xcb_generic_event_t* ev = xcb_poll_for_event(m_connection)) {
            any = true;
            if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto* pe = reinterpret_cast<xcb_property_notify_event_t*>(ev);
                active = active || pe->atom == m_atomActive;
                clients = clients || pe->atom == m_atomClientList;
                desktop = desktop || pe->atom == m_atomCurrentDesktop;
            }
            free(ev);
        }
        if (xcb_connection_has_error(m_connection)) {
            qCWarning(lcWorkspace) << "Lost the X display";
            m_notifier->setEnabled(false);
            return;
        }
        if (!any)
            return;
        if (clients)
            checkClientList();
        if (active)
            checkActiveWindow();
        if (desktop)
            emit activeSpaceDidChange();
    }
}

void Workspace::drainAfterRoundTrip()
{
    // A reply waited for outside processXEvents may have queued events too.
    if (m_drainPending || !m_connection)
        return;
    m_drainPending = true;
    QMetaObject::invokeMethod(this, &Workspace::processXEvents, Qt::QueuedConnection);
}

static QList<quint32> windowListProperty(xcb_connection_t* c, quint32 window, quint32 property)
{
    QList<quint32> out;
    xcb_get_property_reply_t* r
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (r && r->format == 32) {
        const auto* v = static_cast<const quint32*>(xcb_get_property_value(r));
        const int n = xcb_get_property_value_length(r) / 4;
        for (int i = 0; i < n; ++i)
            out << v[i];
    }
    free(r);
    return out;
}

void Workspace::checkClientList()
{
    const QList<quint32> list = windowListProperty(m_connection, m_root, m_atomClientList);
    const QSet<quint32> now(list.begin(), list.end());
    const bool first = !m_clientListPrimed;
    m_clientListPrimed = true;
    // One report per process, with the first of its new windows.
    QList<std::pair<qint64, quint32>> launched;
    QSet<qint64> launchedPids;
    for (quint32 w : list) {
        if (m_knownClients.contains(w) || first)
            continue;
        const qint64 pid = pidForWindow(w);
        if (pid > 0 && !launchedPids.contains(pid)) {
            launchedPids.insert(pid);
            launched.append({ pid, w });
        }
    }
    m_knownClients = now;
    if (first)
        return;
    // Some window managers leave _NET_ACTIVE_WINDOW naming a window that is
    // gone; the application in front ended with it.
    if (m_lastActiveWindow != 0 && !now.contains(m_lastActiveWindow))
        deactivate();
    for (const auto& [pid, window] : launched) {
        const RunningApplication app = applicationForPid(pid, window);
        if (app.isValid())
            emit didLaunchApplication(app);
    }
}

void Workspace::checkActiveWindow()
{
    // The Wayland informant sees X windows too; the X side alone would miss
    // every native window and go on crediting the last X one.
    if (frontAppSourceRules())
        return;
    const QList<quint32> active = windowListProperty(m_connection, m_root, m_atomActive);
    const quint32 w = active.isEmpty() ? 0 : active.first();
    if (w == m_lastActiveWindow)
        return;
    if (w == 0) {
        deactivate();
        return;
    }
    m_lastActiveWindow = w;
    const qint64 pid = pidForWindow(w);
    const RunningApplication app = pid > 0 ? applicationForPid(pid, w) : RunningApplication();
    if (app.isValid())
        emit didActivateApplication(app);
    else
        emit didDeactivateApplication();
}

qint64 Workspace::pidForWindow(quint32 window)
{
    if (!m_connection || window == 0)
        return 0;
    qint64 pid = 0;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, m_atomWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
        pid = *static_cast<const quint32*>(xcb_get_property_value(r));
    free(r);
    drainAfterRoundTrip();
    if (pid > 0)
        return pid;
    // Old toolkits set no _NET_WM_PID; the X server knows the client's pid.
    xcb_res_client_id_spec_t spec { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
    xcb_res_query_client_ids_reply_t* ids
        = xcb_res_query_client_ids_reply(m_connection, xcb_res_query_client_ids(m_connection, 1, &spec), nullptr);
    if (ids) {
        xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(ids);
        for (; it.rem; xcb_res_client_id_value_next(&it)) {
            if (it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) {
                pid = *xcb_res_client_id_value_value(it.data);
                break;
            }
        }
        free(ids);
    }
    return pid;
}

QString Workspace::windowClass(quint32 window)
{
    if (!m_connection || window == 0)
        return {};
    xcb_get_property_reply_t* r = xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    drainAfterRoundTrip();
    QString cls;
    if (r && r->format == 8) {
        // "instance\0class\0"; a client may leave out the last terminator.
        const QByteArray value(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        const int nul = value.indexOf('\0');
        if (nul >= 0) {
            QByteArray second = value.mid(nul + 1);
            const int end = second.indexOf('\0');
            if (end >= 0)
                second.truncate(end);
            cls = r->type == XCB_ATOM_STRING ? QString::fromLatin1(second) : QString::fromUtf8(second);
        }
    }
    free(r);
    return cls;
}

QList<quint32> Workspace::windowsForPid(qint64 pid)
{
    QList<quint32> out;
    if (!m_connection)
        return out;
    drainAfterRoundTrip();
    for (quint32 w : windowListProperty(m_connection, m_root, m_atomClientList))
        if (pidForWindow(w) == pid)
            out << w;
    return out;
}

std::optional<RunningApplication> Workspace::frontmostApplication()
{
    if (frontAppSourceRules()) {
        if (m_frontApp->frontPid() <= 0 && m_frontApp->frontAppId().isEmpty())
            return std::nullopt;
        RunningApplication app = applicationForReport(m_frontApp->frontPid(), m_frontApp->frontAppId());
        if (!app.isValid())
            return std::nullopt;
        return app;
    }
    if (!m_connection)
        return std::nullopt;
    const QList<quint32> active = windowListProperty(m_connection, m_root, m_atomActive);
    drainAfterRoundTrip();
    if (active.isEmpty() || active.first() == 0)
        return std::nullopt;
    const qint64 pid = pidForWindow(active.first());
    if (pid <= 0)
        return std::nullopt;
    RunningApplication app = applicationForPid(pid, active.first());
    if (!app.isValid())
        return std::nullopt;
    return app;
}

} // namespace platform
