#include "enforcement/MacAppBlocker.h"
#include "enforcement/MacShieldView.h"
#include "enforcement/MacShieldWindow.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Workspace.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using platform::Workspace;

namespace {

class MacAppBlockerX11Test : public testsupport::IsolatedHome
{
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (QGuiApplication::platformName() != "xcb" || !Workspace::shared().hasWindowSystem())
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        m_xmessage = QStandardPaths::findExecutable("xmessage");
        if (m_xmessage.isEmpty())
            GTEST_SKIP() << "xmessage (x11-utils) is not installed";
        writeEntry("org.example.Blocked", "Blocked Tool");
        writeEntry("org.example.Allowed", "Allowed Tool");
        qputenv("XDG_DATA_DIRS", m_data.path().toLocal8Bit());
        Workspace::shared().refreshDesktopEntries();
        MacBlocklistManager::shared().load();
        MacProtectionEngine::shared().restoreFromDefaults();
        const BlocklistApp blocked { "org.example.Blocked", "Blocked Tool", entryPath("org.example.Blocked") };
        ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, { blocked }, {}));
        MacAppBlocker::shared().start();
    }
    void TearDown() override
    {
        for (QProcess* p : m_children) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
        IsolatedHome::TearDown();
    }
    QString entryPath(const QString& id) const { return m_data.path() + "/applications/" + id + ".desktop"; }
    void writeEntry(const QString& id, const QString& name)
    {
        QDir().mkpath(m_data.path() + "/applications");
        QFile f(entryPath(id));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=xmessage x\n").arg(name).toUtf8());
    }
    // Starts a program the way a desktop launcher does: it carries the
    // desktop entry it was started from.
    QProcess* launch(const QString& id, const QString& script)
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_ENTRY", entryPath(id));
        p->setProcessEnvironment(env);
        p->start("/bin/sh", { "-c",
                                "export GIO_LAUNCHED_DESKTOP_FILE=\"$QV_ENTRY\" GIO_LAUNCHED_DESKTOP_FILE_PID=$$; " + script });
        m_children << p;
        return p;
    }
    static bool gone(QProcess* p, int ms = 3000)
    {
        return QTest::qWaitFor([p] { return p->state() == QProcess::NotRunning; }, ms);
    }

    QTemporaryDir m_data;
    QString m_xmessage;
    QList<QProcess*> m_children;
};

TEST_F(MacAppBlockerX11Test, BlockedAppIsKilledAndShieldedOnEveryScreen)
{
    auto& blocker = MacAppBlocker::shared();
    const int before = blocker.blockedEventsToday();
    QProcess* allowed = launch("org.example.Allowed", "exec " + m_xmessage + " allowed");
    QProcess* app = launch("org.example.Blocked", "exec " + m_xmessage + " blocked");
    ASSERT_TRUE(gone(app)) << "the blocked window was not killed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !blocker.shieldWindows("org.example.Blocked").isEmpty(); }, 3000));
    const auto windows = blocker.shieldWindows("org.example.Blocked");
    EXPECT_EQ(windows.size(), QGuiApplication::screens().size());
    EXPECT_EQ(blocker.blockedEventsToday(), before + 1);
    MacShieldWindow* w = windows.first();
    EXPECT_EQ(w->geometry(), w->screen()->geometry());
    EXPECT_TRUE(w->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->view()->titleText(), "Blocked Tool is blocked");
    EXPECT_EQ(w->view()->detailText(), "Blocked Tool is on your Quorvanel blocklist.");
    EXPECT_TRUE(w->view()->statusLine().startsWith("Locked · 29:")) << w->view()->statusLine().toStdString();

    // A person can look at it.
    QTest::qWait(600);
    const QString shot = QDir::currentPath() + "/shield-screenshot.png";
    EXPECT_TRUE(w->grabWindow().save(shot));
    std::printf("shield screenshot: %s\n", qPrintable(shot));

    // Not blocked: left alone.
    EXPECT_EQ(allowed->state(), QProcess::Running);

    // The same app again only brings its shield forward.
    QProcess* again = launch("org.example.Blocked", "exec " + m_xmessage + " again");
    ASSERT_TRUE(gone(again));
    EXPECT_EQ(blocker.blockedEventsToday(), before + 1);
    EXPECT_EQ(blocker.shieldWindows("org.example.Blocked").size(), windows.size());

    // Return closes the shield.
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return blocker.shieldWindows("org.example.Blocked").isEmpty(); }, 2000));
}

TEST_F(MacAppBlockerX11Test, AProcessIgnoringTerminationDiesAtTheForcedStep)
{
    QProcess* stubborn = launch("org.example.Blocked", "trap '' TERM; exec sleep 60");
    ASSERT_TRUE(stubborn->waitForStarted());
    QTest::qWait(200);
    MacAppBlocker::shared().enforceRunningApps();
    EXPECT_TRUE(gone(stubborn));
    const auto windows = MacAppBlocker::shared().shieldWindows("org.example.Blocked");
    ASSERT_FALSE(windows.isEmpty());
    windows.first()->view()->close();
    EXPECT_TRUE(MacAppBlocker::shared().shieldWindows("org.example.Blocked").isEmpty());
}

} // namespace
