// A folder stands in for the cgroup tree: inotify reports folders made and
// files written there the way cgroupfs reports scopes and cgroup.events.
#include "platform/AppScopeWatcher.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using platform::AppScopeWatcher;

namespace {

void touch(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(AppScopeWatcherTest, NewScopesAndScopesThatGetProcessesAreReported)
{
    QTemporaryDir slice;
    QDir(slice.path()).mkdir(QStringLiteral("app-gnome-old-1.scope"));
    touch(slice.path() + QStringLiteral("/app-gnome-old-1.scope/cgroup.events"), "populated 0\n");
    AppScopeWatcher watcher(slice.path());
    ASSERT_TRUE(watcher.isWatching());
    QSignalSpy started(&watcher, &AppScopeWatcher::scopeStarted);

    // Services and other folders are no launches.
    QDir(slice.path()).mkdir(QStringLiteral("dbus.service"));
    QDir(slice.path()).mkdir(QStringLiteral("app-gnome-foot-7.scope"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !started.isEmpty(); }));
    testsupport::settle(50);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.at(0).at(0).toString(), QStringLiteral("app-gnome-foot-7.scope"));

    // A scope that existed before gets its processes.
    touch(slice.path() + QStringLiteral("/app-gnome-old-1.scope/cgroup.events"), "populated 1\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return started.size() == 2; }));
    EXPECT_EQ(started.at(1).at(0).toString(), QStringLiteral("app-gnome-old-1.scope"));
}

TEST(AppScopeWatcherTest, TheUsersAppSliceComesFromOurOwnCgroup)
{
    QTemporaryDir root;
    const QString manager = QStringLiteral("/user.slice/user-1000.slice/user@1000.service");
    QDir(root.path()).mkpath(manager.mid(1) + QStringLiteral("/app.slice"));
    const QString cgroup = root.path() + QStringLiteral("/cgroup");
    struct Case {
        QByteArray line;
        bool found;
    };
    const Case cases[] = {
        { "0::" + manager.toUtf8() + "/app.slice/app-org.gnome.Terminal.slice/vte-spawn-1.scope\n", true },
        { "12:pids:/x\n0::" + manager.toUtf8() + "/session.slice/quorvanel.service\n", true },
        // A login session's scope, or a system service: no user manager above us.
        { "0::/user.slice/user-1000.slice/session-2.scope\n", false },
        { "0::/system.slice/cron.service\n", false },
        { "garbage", false },
    };
    for (const Case& c : cases) {
        touch(cgroup, c.line);
        const QString slice = AppScopeWatcher::sessionAppSlice(root.path(), cgroup);
        EXPECT_EQ(slice, c.found ? root.path() + manager + QStringLiteral("/app.slice") : QString())
            << c.line.constData();
    }
    EXPECT_TRUE(AppScopeWatcher::sessionAppSlice(root.path(), root.path() + QStringLiteral("/missing")).isEmpty());
    // A folder that cannot be watched leaves the sweep to find launches.
    EXPECT_FALSE(AppScopeWatcher(root.path() + QStringLiteral("/missing")).isWatching());
}

} // namespace
