// Foreground seconds from a real X server's active window: two real
// programs come to the front in turn under a window manager.
#include "enforcement/FocusRuntime.h"
#include "enforcement/MacUsageTracker.h"

#include "X11Windows.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "support/StandInHooks.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using platform::Workspace;

namespace {

using testsupport::waitUntil;

class MacUsageTrackerX11Test : public testsupport::IsolatedHome {
protected:
    // The content filter is not what these tests are about; the blocker's own
    // hooks are the real ones, installed in SetUp.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        // What the window and the agent wire at start-up.
        enforcement::FocusRuntime::installBlockingHooks();
        m_xmessage = QStandardPaths::findExecutable(QStringLiteral("xmessage"));
        if (m_xmessage.isEmpty())
            GTEST_SKIP() << "xmessage (x11-utils) is not installed";
        if (!Workspace::shared().hasWindowSystem())
            GTEST_SKIP() << "needs an X display with a window manager (run under scripts/with-session)";
        QDir().mkpath(m_data.path() + QStringLiteral("/applications"));
        for (const char* name : { "First", "Second" }) {
            QFile entry(desktopFile(QLatin1String(name)));
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
            entry.write(
                QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=xmessage " + name + "\n");
        }
        qputenv("XDG_DATA_DIRS", m_data.path().toLocal8Bit());
        Workspace::shared().refreshDesktopEntries();
        enforcement::MacUsageTracker::shared().stop();
        enforcement::MacUsageTracker::shared().flush();
        enforcement::MacUsageTracker::shared().load();
        enforcement::MacUsageTracker::shared().start();
    }

    void TearDown() override
    {
        enforcement::MacUsageTracker::shared().stop();
        for (QProcess* p : { &m_first, &m_second }) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
        IsolatedHome::TearDown();
    }

    QString desktopFile(const QString& name) const
    {
        return m_data.path() + QStringLiteral("/applications/org.example.") + name + QStringLiteral(".desktop");
    }

    // Started the way a desktop launcher starts it, so its identity is known.
    void launch(QProcess& process, const QString& name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), desktopFile(name));
        process.setProcessEnvironment(env);
        // The launcher's pid note must name the program's own process.
        process.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec \"$0\" \"$1\""), m_xmessage,
                name });
        ASSERT_TRUE(process.waitForStarted());
    }

    // Brings the program's window forward until the tracker sees it in
    // front; a request sent while the window manager is still taking the
    // window in may be dropped, so it is repeated.
    static bool bringForward(const QProcess& process, const QString& id)
    {
        // Asked again every half second for as long as a loaded machine may
        // take to map the window.
        for (int attempt = 0; attempt < 40; ++attempt) {
            const QList<quint32> windows = Workspace::shared().windowsForPid(process.processId());
            if (!windows.isEmpty())
                activateWindow(windows.first());
            if (waitUntil([&] { return inFront(id); }, 500))
                return true;
        }
        return false;
    }

    static bool inFront(const QString& id) { return enforcement::MacUsageTracker::shared().currentBundleID() == id; }

    QString m_xmessage;
    QTemporaryDir m_data;
    QProcess m_first;
    QProcess m_second;
};

TEST_F(MacUsageTrackerX11Test, ActiveWindowTimeIsCreditedToItsApplication)
{
    const QString first = QStringLiteral("org.example.First");
    const QString second = QStringLiteral("org.example.Second");
    launch(m_first, QStringLiteral("First"));
    if (!bringForward(m_first, first))
        GTEST_SKIP() << "no window manager publishes _NET_ACTIVE_WINDOW here";
    waitUntil([] { return false; }, 1500);
    launch(m_second, QStringLiteral("Second"));
    ASSERT_TRUE(bringForward(m_second, second))
        << "in front: " << enforcement::MacUsageTracker::shared().currentBundleID().value_or(QString()).toStdString();

    const double credited = enforcement::MacUsageTracker::shared().usageToday().value(first);
    EXPECT_GE(credited, 1.4);
    EXPECT_LT(credited, 10.0);
    EXPECT_EQ(enforcement::MacUsageTracker::shared().bundleNames().value(first), QStringLiteral("First"));
    const QJsonObject stored = QJsonDocument::fromJson(
        platform::UserDefaults::standard().dataForKey(enforcement::MacUsageTracker::kUsageKey))
                                   .object();
    EXPECT_DOUBLE_EQ(stored.value(first).toDouble(), credited);
}

// A program no desktop entry names counts on its own (by its executable);
// a front application that quits leaves nothing counting.
TEST_F(MacUsageTrackerX11Test, UnlistedWindowsAndClosedAppsNeverExtendAnotherAppsTime)
{
    auto& tracker = enforcement::MacUsageTracker::shared();
    const QString first = QStringLiteral("org.example.First");
    // Same program, another name: nothing names it but its executable.
    const QString unlisted = m_data.path() + QStringLiteral("/unlisted-tool");
    ASSERT_TRUE(QFile::copy(m_xmessage, unlisted));
    QFile::setPermissions(unlisted, QFile::ReadOwner | QFile::ExeOwner);
    launch(m_first, QStringLiteral("First"));
    if (!bringForward(m_first, first))
        GTEST_SKIP() << "no window manager publishes _NET_ACTIVE_WINDOW here";
    m_second.start(unlisted, { QStringLiteral("unlisted") });
    ASSERT_TRUE(m_second.waitForStarted());
    ASSERT_TRUE(bringForward(m_second, unlisted))
        << "in front: " << tracker.currentBundleID().value_or(QString()).toStdString();
    const double firstBefore = tracker.usageToday().value(first);
    waitUntil([] { return false; }, 1500);
    tracker.checkpoint();
    EXPECT_DOUBLE_EQ(tracker.usageToday().value(first), firstBefore);
    EXPECT_GE(tracker.usageToday().value(unlisted), 1.4);

    m_second.kill();
    ASSERT_TRUE(waitUntil([&] { return tracker.currentBundleID() != unlisted; }, 3000));
    m_first.kill();
    ASSERT_TRUE(waitUntil([&] { return !tracker.currentBundleID(); }, 3000))
        << "in front: " << tracker.currentBundleID().value_or(QString()).toStdString();
    const double firstAfter = tracker.usageToday().value(first);
    waitUntil([] { return false; }, 1200);
    tracker.checkpoint();
    EXPECT_DOUBLE_EQ(tracker.usageToday().value(first), firstAfter);
}

// Flushes that come soon after a switch, each too short a step to credit,
// lose nothing: the app's whole time in front is credited when it goes.
TEST_F(MacUsageTrackerX11Test, FlushesSoonAfterASwitchLoseNoTime)
{
    auto& tracker = enforcement::MacUsageTracker::shared();
    const QString first = QStringLiteral("org.example.First");
    const QString second = QStringLiteral("org.example.Second");
    launch(m_second, QStringLiteral("Second"));
    if (!bringForward(m_second, second))
        GTEST_SKIP() << "no window manager publishes _NET_ACTIVE_WINDOW here";
    launch(m_first, QStringLiteral("First"));
    ASSERT_TRUE(bringForward(m_first, first));
    const QDateTime start = *tracker.currentStart();
    const double before = tracker.usageToday().value(first);
    for (int i = 0; i < 3; ++i) {
        waitUntil([] { return false; }, 100);
        tracker.checkpoint(); // what the 5-second flush does
    }
    waitUntil([] { return false; }, 1000);
    ASSERT_TRUE(bringForward(m_second, second));
    // The second app's period starts where the first one's ended, give or
    // take the moment between the two steps of the switch.
    const double inFront = double(start.msecsTo(*tracker.currentStart())) / 1000.0;
    EXPECT_NEAR(tracker.usageToday().value(first) - before, inFront, 0.05);
}

} // namespace
