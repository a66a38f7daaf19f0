#include "enforcement/FocusRuntime.h"
#include "enforcement/MacAppBlocker.h"
#include "enforcement/MacShieldView.h"
#include "enforcement/MacShieldWindow.h"

#include "engine/AppIdentities.h"
#include "engine/BlocklistApp.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacTimeLimitManager.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include "X11Windows.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using platform::Workspace;

namespace {

platform::UserDefaults& store() { return platform::UserDefaults::standard(); }

class MacAppBlockerX11Test : public testsupport::IsolatedHome {
protected:
    // What a loaded machine may take to start a program, map its window and
    // put a shield up: a wait for a state gives up only after this.
    static constexpr int kPatience = 20000;
    // The content filter is not what these tests are about; the blocker's own
    // hooks are the real ones, installed in SetUp.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        // What the window and the agent wire at start-up.
        enforcement::FocusRuntime::installBlockingHooks();
        if (QGuiApplication::platformName() != "xcb" || !Workspace::shared().hasWindowSystem())
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        m_xmessage = QStandardPaths::findExecutable("xmessage");
        if (m_xmessage.isEmpty())
            GTEST_SKIP() << "xmessage (x11-utils) is not installed";
        QDir().mkpath(m_data.path() + "/icons");
        ASSERT_TRUE(redSquare().save(m_data.path() + "/icons/blocked.png"));
        writeEntry("org.example.Blocked", "Blocked Tool", "Icon=" + m_data.path() + "/icons/blocked.png\n");
        writeEntry("org.example.Allowed", "Allowed Tool");
        qputenv("XDG_DATA_DIRS", m_data.path().toLocal8Bit());
        Workspace::shared().refreshDesktopEntries();
        // Limits left by an earlier test live on in the shared instances.
        MacFocusSessionSettings::shared().reloadFromDefaults();
        MacTimeLimitManager::shared().reloadFromDefaults();
        MacBlocklistManager::shared().load();
        MacProtectionEngine::shared().restoreFromDefaults();
        const BlocklistApp blocked { "org.example.Blocked", "Blocked Tool", entryPath("org.example.Blocked") };
        ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, { blocked }, {}));
        enforcement::MacAppBlocker::shared().start();
    }
    void TearDown() override
    {
        for (QProcess* p : m_children) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
        // Shields of limit blocks outlive stop(); the next test starts bare.
        auto& blocker = enforcement::MacAppBlocker::shared();
        for (const QString& identity : blocker.shieldIdentities())
            blocker.closeShield(identity, {});
        IsolatedHome::TearDown();
    }
    QString entryPath(const QString& id) const { return m_data.path() + "/applications/" + id + ".desktop"; }
    void writeEntry(const QString& id, const QString& name, const QString& extra = {})
    {
        QDir().mkpath(m_data.path() + "/applications");
        QFile f(entryPath(id));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=xmessage x\n%2")
                    .arg(name, extra)
                    .toUtf8());
    }
    static QImage redSquare(int side = 48)
    {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(QColor(255, 0, 0));
        return image;
    }
    static void reachDailyLimit(const QSet<QString>& apps)
    {
        store().setBool(MacFocusSessionSettings::kEnabledKey, true);
        store().setData(
            MacFocusSessionSettings::kDailyLimitAppsKey, jsoncodec::compact(jsoncodec::stringsToJson(apps)));
        store().setDouble(MacFocusSessionSettings::kReachedDayKey,
            double(platform::Clock::now().date().startOfDay().toSecsSinceEpoch()));
        store().setData(MacFocusSessionSettings::kLockedTodayKey, jsoncodec::compact(jsoncodec::stringsToJson(apps)));
        MacFocusSessionSettings::shared().reloadFromDefaults();
    }
    static void setTimeLimits(const QList<AppTimeLimit>& limits)
    {
        store().setData(MacTimeLimitManager::kLimitsKey, AppTimeLimit::listToJson(limits));
        MacTimeLimitManager::shared().reloadFromDefaults();
    }
    // The engine turns blocklist enforcement on when it connects, in its own
    // time after a change; a test that turns it off waits for that first.
    static bool engineSettled()
    {
        auto& engine = MacProtectionEngine::shared();
        const auto idle
            = [&] { return engine.status() == protectionstatus::ProtectionStatus::active && !engine.isReconciling(); };
        if (!QTest::qWaitFor(idle, kPatience))
            return false;
        QTest::qWait(100);
        return idle();
    }
    // The blocker has taken in the launch (or activation) of `id` last.
    static bool isCurrent(const QString& id)
    {
        const auto session = enforcement::MacAppBlocker::shared().currentSession();
        return session && session->first == id;
    }
    static bool handled(const QString& id)
    {
        return QTest::qWaitFor([&] { return isCurrent(id); }, kPatience);
    }
    // Asks for the program's window to come forward until `done`; a request
    // sent while the window manager is still taking the window in may be
    // dropped, so it is repeated.
    static bool bringForward(QProcess* p, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < kPatience / 500; ++attempt) {
            const QList<quint32> windows = Workspace::shared().windowsForPid(p->processId());
            if (!windows.isEmpty())
                activateWindow(windows.first());
            if (QTest::qWaitFor(done, 500))
                return true;
        }
        return false;
    }
    static bool inFront(QProcess* p)
    {
        const auto front = Workspace::shared().frontmostApplication();
        return front && front->pid == p->processId();
    }
    static QQuickItem* item(enforcement::MacShieldWindow* w, const char* name)
    {
        return w->rootObject() ? w->rootObject()->findChild<QQuickItem*>(name) : nullptr;
    }
    // Starts a program the way a desktop launcher does: it carries the
    // desktop entry it was started from.
    // With `uid`, the program runs as that user instead of ours.
    QProcess* launch(const QString& id, const QString& script, std::optional<uid_t> uid = {})
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_ENTRY", entryPath(id));
        if (uid) {
            // Let the other user in to the X server with our cookie.
            m_cookie.setFileTemplate("/tmp/qv-xauth-XXXXXX");
            QFile ours(qEnvironmentVariable("XAUTHORITY"));
            if (m_cookie.open() && ours.open(QIODevice::ReadOnly)) {
                m_cookie.write(ours.readAll());
                m_cookie.flush();
                m_cookie.setPermissions(QFile::ReadOwner | QFile::ReadOther);
                env.insert("XAUTHORITY", m_cookie.fileName());
            }
            const uid_t user = *uid;
            p->setChildProcessModifier([user] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
                    ::_exit(127);
            });
        }
        p->setProcessEnvironment(env);
        p->start("/bin/sh",
            { "-c", "export GIO_LAUNCHED_DESKTOP_FILE=\"$QV_ENTRY\" GIO_LAUNCHED_DESKTOP_FILE_PID=$$; " + script });
        m_children << p;
        return p;
    }
    static bool gone(QProcess* p, int ms = kPatience)
    {
        return QTest::qWaitFor([p] { return p->state() == QProcess::NotRunning; }, ms);
    }

    QTemporaryDir m_data;
    QString m_xmessage;
    QList<QProcess*> m_children;
    QTemporaryFile m_cookie;
};

// The blocked records are indexed once per change of the rules: a running
// application whose desktop file a record names is matched by that file, and
// a record added later is matched as soon as its block starts.
TEST_F(MacAppBlockerX11Test, BlockedRecordsAreMatchedByDesktopFileAsTheRulesChange)
{
    auto& blocker = enforcement::MacAppBlocker::shared();
    platform::RunningApplication renamed;
    renamed.pid = 1234;
    renamed.bundleIdentifier = "org.example.Renamed";
    renamed.bundleLocation = m_data.path() + "/applications/../applications/org.example.Blocked.desktop";
    ASSERT_TRUE(blocker.matchBlockedApp(renamed));
    EXPECT_EQ(blocker.matchBlockedApp(renamed)->id, "org.example.Blocked");

    platform::RunningApplication later;
    later.pid = 1235;
    later.bundleIdentifier = "org.example.Unlisted";
    later.bundleLocation = "/elsewhere/./later.desktop";
    EXPECT_FALSE(blocker.matchBlockedApp(later));
    const BlocklistApp record { "org.example.Later", "Later", "/elsewhere/later.desktop" };
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, { record }, {}));
    ASSERT_TRUE(blocker.matchBlockedApp(later));
    EXPECT_EQ(blocker.matchBlockedApp(later)->id, "org.example.Later");
    EXPECT_EQ(blocker.matchBlockedApp(renamed)->id, "org.example.Blocked");
}

TEST_F(MacAppBlockerX11Test, BlockedAppIsKilledAndShieldedOnEveryScreen)
{
    auto& blocker = enforcement::MacAppBlocker::shared();
    const int before = blocker.blockedEventsToday();
    QProcess* allowed = launch("org.example.Allowed", "exec " + m_xmessage + " allowed");
    QProcess* app = launch("org.example.Blocked", "exec " + m_xmessage + " blocked");
    ASSERT_TRUE(gone(app)) << "the blocked window was not killed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !blocker.shieldWindows("org.example.Blocked").isEmpty(); }, kPatience));
    const auto windows = blocker.shieldWindows("org.example.Blocked");
    EXPECT_EQ(windows.size(), QGuiApplication::screens().size());
    EXPECT_EQ(blocker.blockedEventsToday(), before + 1);
    enforcement::MacShieldWindow* w = windows.first();
    EXPECT_EQ(w->geometry(), w->screen()->geometry());
    EXPECT_TRUE(w->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->view()->titleText(), "Blocked Tool is blocked");
    EXPECT_EQ(w->view()->detailText(), "Blocked Tool is on your Quorvanel blocklist.");
    EXPECT_TRUE(w->view()->statusLine().startsWith("Locked · 29:")) << w->view()->statusLine().toStdString();
    // The entry's icon, greyed, in place of the placeholder.
    QQuickItem* icon = item(w, "appIcon");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(QTest::qWaitFor([&] { return icon->property("status").toInt() == 1; }, kPatience)); // Image.Ready
    EXPECT_TRUE(icon->isVisible());
    EXPECT_FALSE(item(w, "appIconPlaceholder")->isVisible());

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return blocker.shieldWindows("org.example.Blocked").isEmpty(); }, kPatience));
}

TEST_F(MacAppBlockerX11Test, AProcessIgnoringTerminationDiesAtTheForcedStep)
{
    QProcess* stubborn = launch("org.example.Blocked", "trap '' TERM; exec sleep 60");
    ASSERT_TRUE(stubborn->waitForStarted());
    // Only the program the shell turns into carries the entry it was started
    // from; the blocker's own sweep may have stopped it by then.
    const QString exe = QStringLiteral("/proc/%1/exe").arg(stubborn->processId());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::symLinkTarget(exe).endsWith("/sleep") || stubborn->state() == QProcess::NotRunning; },
        kPatience));
    enforcement::MacAppBlocker::shared().enforceRunningApps();
    EXPECT_TRUE(gone(stubborn));
    const auto windows = enforcement::MacAppBlocker::shared().shieldWindows("org.example.Blocked");
    ASSERT_FALSE(windows.isEmpty());
    windows.first()->view()->close();
    EXPECT_TRUE(enforcement::MacAppBlocker::shared().shieldWindows("org.example.Blocked").isEmpty());
}

// Daily-limit and per-app-limit blocks do not wait for blocklist
// enforcement; the blocklist does; some applications are never blocked.
TEST_F(MacAppBlockerX11Test, LimitBlocksApplyWhileBlocklistEnforcementIsOff)
{
    auto& blocker = enforcement::MacAppBlocker::shared();
    ASSERT_TRUE(engineSettled());
    blocker.stop();
    const QString fileManager = "org.gnome.Nautilus";
    ASSERT_TRUE(appidentities::fileManagerIDs().contains(fileManager));
    const QString own = appidentities::kOwnID;
    writeEntry("org.example.Limited", "Limited Tool");
    writeEntry("org.example.Timed", "Timed Tool");
    writeEntry(own, "Quorvanel");
    writeEntry(fileManager, "Files");
    Workspace::shared().refreshDesktopEntries();
    reachDailyLimit({ "org.example.Limited", own, fileManager });
    setTimeLimits({ { "org.example.Timed", "Timed Tool", 0 }, { own, "Quorvanel", 0 }, { fileManager, "Files", 0 } });
    ASSERT_TRUE(MacFocusSessionSettings::shared().shouldBlockForDailyLimit("org.example.Limited"));

    const struct {
        QString id;
        bool killed;
        QString subtitle;
    } cases[] = {
        { "org.example.Limited", true, enforcement::MacAppBlocker::kDailyLimitSubtitle },
        { "org.example.Timed", true, enforcement::MacAppBlocker::kBlocklistSubtitle },
        { "org.example.Blocked", false, {} }, // only on the blocklist
        { own, false, {} },
        { fileManager, false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        QProcess* p = launch(c.id, "exec " + m_xmessage + " " + c.id);
        if (c.killed) {
            ASSERT_TRUE(gone(p)) << "not killed";
            ASSERT_TRUE(QTest::qWaitFor([&] { return !blocker.shieldWindows(c.id).isEmpty(); }, kPatience));
            EXPECT_EQ(blocker.shieldWindows(c.id).first()->view()->subtitle(), c.subtitle);
        } else {
            // This program's own windows start no period: only waited for.
            if (c.id == own)
                QTest::qWait(1000);
            else
                ASSERT_TRUE(handled(c.id)) << "the launch was not seen";
            // Past both delayed kill steps.
            QTest::qWait(600);
            EXPECT_EQ(p->state(), QProcess::Running);
            EXPECT_TRUE(blocker.shieldWindows(c.id).isEmpty());
        }
    }
    EXPECT_FALSE(blocker.isActive());
}

// An application that was running before its block began is caught the
// next time it comes to the front, without waiting for a sweep.
TEST_F(MacAppBlockerX11Test, AnAppRunningBeforeItsBlockIsKilledWhenActivated)
{
    auto& blocker = enforcement::MacAppBlocker::shared();
    writeEntry("org.example.Later", "Later Tool");
    Workspace::shared().refreshDesktopEntries();
    QProcess* later = launch("org.example.Later", "exec " + m_xmessage + " later");
    QProcess* other = launch("org.example.Allowed", "exec " + m_xmessage + " other");
    ASSERT_TRUE(later->waitForStarted() && other->waitForStarted());
    if (!bringForward(later, [&] { return inFront(later) && isCurrent("org.example.Later"); }))
        GTEST_SKIP() << "no window manager publishes _NET_ACTIVE_WINDOW here";
    ASSERT_TRUE(bringForward(other, [&] { return inFront(other) && isCurrent("org.example.Allowed"); }));

    // The allowance is used up: nothing sweeps here, only an activation can see it.
    setTimeLimits({ { "org.example.Later", "Later Tool", 0 } });
    QTest::qWait(300);
    ASSERT_EQ(later->state(), QProcess::Running);
    EXPECT_TRUE(bringForward(later, [&] { return later->state() == QProcess::NotRunning; }))
        << "not killed on activation";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !blocker.shieldWindows("org.example.Later").isEmpty(); }, kPatience));
    EXPECT_EQ(other->state(), QProcess::Running);
}

// Where Icon= leads: an absolute file, a name in the icon theme folders
// (hicolor, pixmaps), or nowhere (the shield's placeholder).
TEST_F(MacAppBlockerX11Test, ShieldIconComesFromTheEntry)
{
    const QString data = m_data.path();
    QDir().mkpath(data + "/icons/hicolor/48x48/apps");
    QDir().mkpath(data + "/pixmaps");
    ASSERT_TRUE(redSquare().save(data + "/icons/hicolor/48x48/apps/org.example.Themed.png"));
    ASSERT_TRUE(redSquare(32).save(data + "/pixmaps/org.example.Pixmap.png"));
    {
        QFile svg(data + "/icons/vector.svg");
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                  "<rect width='16' height='16' fill='#00f'/></svg>");
        QFile broken(data + "/icons/hicolor/48x48/apps/org.example.Broken.png");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
    }
    // Reading a pipe would never end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(data + "/icons/pipe.png").constData(), 0600), 0);
    const struct {
        QString icon;
        bool found;
    } cases[] = {
        { data + "/icons/blocked.png", true },
        { data + "/icons/vector.svg", true },
        { "org.example.Themed", true },
        { "org.example.Themed.png", true }, // an extension, as older entries write it
        { "org.example.Pixmap", true },
        { data + "/icons/missing.png", false },
        { data + "/icons/pipe.png", false },
        { "org.example.Broken", false },
        { "org.example.Nowhere", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon.toStdString());
        writeEntry("org.example.Iconic", "Iconic", c.icon.isEmpty() ? QString() : "Icon=" + c.icon + "\n");
        const QImage raw = enforcement::MacShieldView::iconForDesktopEntry(entryPath("org.example.Iconic"));
        EXPECT_EQ(!raw.isNull(), c.found);
        enforcement::MacShieldView view("Iconic", raw, enforcement::MacAppBlocker::kBlocklistSubtitle, {});
        EXPECT_EQ(view.appIconSource().isEmpty(), !c.found);
        if (c.found) {
            EXPECT_EQ(view.appIcon().size(),
                QSize(enforcement::MacShieldView::kIconPixels, enforcement::MacShieldView::kIconPixels));
        }
    }

    // Greyed most of the way, with transparent rounded corners.
    const QImage shown = enforcement::MacShieldView::shieldIcon(redSquare());
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_NEAR(centre.red(), 124, 2);
    EXPECT_NEAR(centre.green(), 35, 2);
    EXPECT_NEAR(centre.blue(), 35, 2);
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(centre.alpha(), 255);
}

// A window manager keeps the shields on every desktop, and a switch brings
// them forward again.
TEST_F(MacAppBlockerX11Test, ShieldsStayOnEveryDesktop)
{
    const auto desktops = cardinalProperty(0, "_NET_NUMBER_OF_DESKTOPS");
    if (!desktops)
        GTEST_SKIP() << "no window manager with desktops here";
    if (*desktops < 3) {
        sendWindowManagerRequest(0, "_NET_NUMBER_OF_DESKTOPS", { 3 });
        ASSERT_TRUE(QTest::qWaitFor([] { return cardinalProperty(0, "_NET_NUMBER_OF_DESKTOPS") >= 3u; }, kPatience));
    }
    auto& blocker = enforcement::MacAppBlocker::shared();
    QProcess* app = launch("org.example.Blocked", "exec " + m_xmessage + " blocked");
    ASSERT_TRUE(gone(app));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !blocker.shieldWindows("org.example.Blocked").isEmpty(); }, kPatience));
    const auto windows = blocker.shieldWindows("org.example.Blocked");
    for (enforcement::MacShieldWindow* w : windows)
        EXPECT_TRUE(QTest::qWaitFor([&] { return isViewable(quint32(w->winId())); }, kPatience));
    EXPECT_EQ(cardinalProperty(quint32(windows.first()->winId()), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
    for (const quint32 desktop : { 2u, 1u, 0u }) {
        // Like any request to the window manager, repeated until it holds:
        // one sent while it is still taking windows in may be dropped.
        bool switched = false;
        for (int attempt = 0; attempt < kPatience / 300 && !switched; ++attempt) {
            sendWindowManagerRequest(0, "_NET_CURRENT_DESKTOP", { desktop, XCB_CURRENT_TIME });
            switched = QTest::qWaitFor([&] { return cardinalProperty(0, "_NET_CURRENT_DESKTOP") == desktop; }, 300);
        }
        ASSERT_TRUE(switched) << desktop;
        for (enforcement::MacShieldWindow* w : windows)
            EXPECT_TRUE(QTest::qWaitFor([&] { return isViewable(quint32(w->winId())); }, kPatience)) << desktop;
    }
}

// The close button grows with the application's name up to the screen's
// width; a longer name gives way in its middle.
TEST_F(MacAppBlockerX11Test, CloseButtonFitsLongNames)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QString medium = "Quarterly Planning Board";
    const QString huge = "Very " + QString("Long ").repeated(60) + "Name End";
    const struct {
        QString name;
        bool widened, elided;
    } cases[] = { { "Chat", false, false }, { medium, true, false }, { huge, true, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        enforcement::MacShieldWindow w(screen, c.name, {}, enforcement::MacAppBlocker::kBlocklistSubtitle, {});
        w.bringToFront();
        QQuickItem* button = item(&w, "closeButton");
        QQuickItem* label = item(&w, "closeLabel");
        ASSERT_TRUE(button && label);
        const QString text = label->property("text").toString();
        EXPECT_EQ(button->width() > 320, c.widened) << button->width();
        EXPECT_LE(button->width(), screen->geometry().width());
        EXPECT_LE(label->property("implicitWidth").toReal(), button->width());
        EXPECT_TRUE(text.startsWith("Close ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(" & stay focused")) << text.toStdString();
        EXPECT_EQ(text.contains(QChar(0x2026)), c.elided) << text.toStdString();
        if (c.elided) {
            EXPECT_TRUE(text.startsWith("Close Very Long")) << text.toStdString();
            EXPECT_TRUE(text.contains("Name End")) << text.toStdString();
        } else {
            EXPECT_EQ(text, w.view()->closeButtonText());
        }
        w.hide();
    }
}

// Without a pointer the close button is still reached and pressed: it is a
// Tab stop, and a screen reader finds it as a named button and presses it.
TEST_F(MacAppBlockerX11Test, CloseButtonIsATabStopAndAButtonAScreenReaderPresses)
{
    QAccessible::setActive(true);
    int closed = 0;
    enforcement::MacShieldWindow w(QGuiApplication::primaryScreen(), "Chat", {},
        enforcement::MacAppBlocker::kBlocklistSubtitle, [&closed] { ++closed; });
    w.bringToFront();
    QQuickItem* button = item(&w, "closeButton");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->activeFocusOnTab());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(node && node->actionInterface());
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), w.view()->closeButtonText());
    ASSERT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(closed, 1);
    w.hide();
}

// Two quick blocks that end apart: the shield counts down the stopped app's
// own block, and goes when that block ends though the other goes on.
TEST_F(MacAppBlockerX11Test, AShieldCountsDownItsOwnBlockAndGoesWhenItEnds)
{
    auto& blocker = enforcement::MacAppBlocker::shared();
    writeEntry("org.example.Short", "Short Tool");
    Workspace::shared().refreshDesktopEntries();
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(
        1, { { "org.example.Short", "Short Tool", entryPath("org.example.Short") } }, {}));
    ASSERT_TRUE(gone(launch("org.example.Short", "exec " + m_xmessage + " short")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !blocker.shieldWindows("org.example.Short").isEmpty(); }, kPatience));
    const auto windows = blocker.shieldWindows("org.example.Short");
    EXPECT_TRUE(windows.first()->view()->statusLine().startsWith("Locked · 0:"))
        << windows.first()->view()->statusLine().toStdString();

    platform::Clock::advance(61 * 1000);
    blocker.enforceRunningApps(); // as every tick does
    EXPECT_TRUE(blocker.shieldWindows("org.example.Short").isEmpty());
    EXPECT_TRUE(blocker.shieldIdentities().isEmpty());
    QProcess* again = launch("org.example.Short", "exec " + m_xmessage + " again");
    EXPECT_FALSE(gone(again, 1500)) << "killed after its block ended";

    // The longer block still holds, and its shield counts down its own end.
    ASSERT_TRUE(gone(launch("org.example.Blocked", "exec " + m_xmessage + " blocked")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !blocker.shieldWindows("org.example.Blocked").isEmpty(); }, kPatience));
    EXPECT_TRUE(blocker.shieldWindows("org.example.Blocked").first()->view()->statusLine().startsWith("Locked · 28:"))
        << blocker.shieldWindows("org.example.Blocked").first()->view()->statusLine().toStdString();
}

// Every stopped app shares one shield per screen, which shows the app
// stopped last; its close button takes that app off, and the shield shows
// the one stopped before until none is left.
TEST_F(MacAppBlockerX11Test, BlockedAppsShareOneShieldPerScreen)
{
    auto& blocker = enforcement::MacAppBlocker::shared();
    writeEntry("org.example.Second", "Second Tool");
    writeEntry("org.example.Third", "Third Tool");
    Workspace::shared().refreshDesktopEntries();
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30,
        { { "org.example.Second", "Second Tool", entryPath("org.example.Second") },
            { "org.example.Third", "Third Tool", entryPath("org.example.Third") } },
        {}));
    QList<enforcement::MacShieldWindow*> first;
    // What every shield window's close button says.
    const auto closeLabels = [&] {
        QStringList labels;
        for (enforcement::MacShieldWindow* w : first)
            labels << item(w, "closeLabel")->property("text").toString();
        return labels;
    };
    for (const QString id : { "org.example.Blocked", "org.example.Second", "org.example.Third" }) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(gone(launch(id, "exec " + m_xmessage + " " + id)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return blocker.shownShieldIdentity() == id; }, kPatience));
        const auto windows = blocker.shieldWindows(id);
        EXPECT_EQ(windows.size(), QGuiApplication::screens().size());
        if (first.isEmpty())
            first = windows;
        EXPECT_EQ(windows, first) << "a shield of its own";
        EXPECT_EQ(windows.first()->title(), windows.first()->view()->titleText());
        EXPECT_EQ(closeLabels(), QStringList(first.size(), windows.first()->view()->closeButtonText()));
    }
    EXPECT_EQ(first.first()->view()->appName(), "Third Tool");
    EXPECT_EQ(blocker.blockedEventsToday() >= 3, true);
    // Each close takes the app shown off; the one stopped before shows, its
    // name on the button, until the last close takes the shield away.
    for (const QString name : { "Second Tool", "Blocked Tool" }) {
        SCOPED_TRACE(name.toStdString());
        QTest::keyClick(first.first(), Qt::Key_Return);
        ASSERT_EQ(first.first()->view()->appName(), name);
        EXPECT_EQ(closeLabels(), QStringList(first.size(), "Close " + name + " & stay focused"));
        EXPECT_EQ(blocker.shieldWindows(blocker.shownShieldIdentity()), first);
    }
    EXPECT_EQ(blocker.shieldIdentities(), QStringList { "org.example.Blocked" });
    QTest::keyClick(first.first(), Qt::Key_Return);
    EXPECT_TRUE(blocker.shieldIdentities().isEmpty());
}

// A window that opens without the focus (here minimised) is checked but
// not counted as in front; the shield in front is nobody's use either.
TEST_F(MacAppBlockerX11Test, OnlyTheAppReallyInFrontIsOnTheClock)
{
    auto& blocker = enforcement::MacAppBlocker::shared();
    QProcess* hidden = launch("org.example.Allowed", "exec " + m_xmessage + " -iconic hidden");
    ASSERT_TRUE(hidden->waitForStarted());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Workspace::shared().windowsForPid(hidden->processId()).isEmpty(); }, kPatience));
    QTest::qWait(500);
    if (inFront(hidden))
        GTEST_SKIP() << "the window manager gave the minimised window the focus";
    EXPECT_FALSE(isCurrent("org.example.Allowed")) << "a window not in front started its period";

    ASSERT_TRUE(gone(launch("org.example.Blocked", "exec " + m_xmessage + " blocked")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !blocker.shieldWindows("org.example.Blocked").isEmpty(); }, kPatience));
    const auto shieldInFront = [] {
        const auto front = Workspace::shared().frontmostApplication();
        return front && front->pid == QCoreApplication::applicationPid();
    };
    if (!QTest::qWaitFor(shieldInFront, kPatience))
        GTEST_SKIP() << "no window manager publishes _NET_ACTIVE_WINDOW here";
    QTest::qWait(300);
    EXPECT_FALSE(blocker.currentSession()) << blocker.currentSession()->first.toStdString();
}

// However narrow the shield, its texts and its close button stay inside
// it, and the garland along the top does not hang over the status pill.
TEST_F(MacAppBlockerX11Test, ShieldTextFitsEveryWidth)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QString name = "Quarterly Planning Board for Everyone";
    for (const int width : { 1280, 460, 341, 300, 200 }) {
        SCOPED_TRACE(width);
        enforcement::MacShieldWindow w(screen, name, {}, enforcement::MacAppBlocker::kBlocklistSubtitle, {});
        w.resize(width, 760);
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.rootObject() && w.rootObject()->width() == width; }, kPatience));
        QQuickItem* garland = item(&w, "garland");
        QQuickItem* pill = item(&w, "statusPill");
        ASSERT_TRUE(garland && pill);
        // At 200 points the card wraps so tall that the close button, kept
        // on screen, needs the room under the garland.
        if (width >= 300) {
            EXPECT_GE(pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height())).top(),
                garland->mapRectToScene(QRectF(0, 0, garland->width(), garland->height())).bottom());
        }
        QQuickItem* close = item(&w, "closeButton");
        ASSERT_TRUE(close);
        EXPECT_LE(close->mapRectToScene(QRectF(0, 0, close->width(), close->height())).bottom(), 760.5);
        for (const char* objectName : { "card", "title", "detail", "closeButton", "closeLabel", "statusLine" }) {
            SCOPED_TRACE(objectName);
            QQuickItem* it = item(&w, objectName);
            ASSERT_TRUE(it);
            const QRectF box = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
            EXPECT_GE(box.left(), -0.5);
            EXPECT_LE(box.right(), width + 0.5);
            // A text laid out wider than its box is cut.
            const QVariant laidOut = it->property("contentWidth");
            if (laidOut.isValid()) {
                EXPECT_LE(laidOut.toReal(), it->width() + 0.5)
                    << "cut: " << it->property("text").toString().toStdString();
            }
        }
        w.hide();
    }
}

// Another user's program is never this user's application: not when its
// window appears, not when it comes to the front, not in a sweep, even for a
// blocker that runs as root and could signal it.
TEST_F(MacAppBlockerX11Test, AnotherUsersProgramIsLeftAlone)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root (to start a program as another user)";
    constexpr uid_t kNobody = 65534;
    auto& blocker = enforcement::MacAppBlocker::shared();
    QProcess* theirs = launch("org.example.Blocked", "exec " + m_xmessage + " theirs", kNobody);
    ASSERT_TRUE(theirs->waitForStarted());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Workspace::shared().windowsForPid(theirs->processId()).isEmpty(); }, kPatience))
        << "its window never appeared: " << theirs->readAllStandardError().toStdString();
    EXPECT_FALSE(Workspace::shared().applicationForPid(theirs->processId()).isValid());
    activateWindow(Workspace::shared().windowsForPid(theirs->processId()).first());
    QTest::qWait(300);
    blocker.enforceRunningApps();
    QTest::qWait(600); // past both delayed kill steps
    EXPECT_EQ(theirs->state(), QProcess::Running) << "another user's program was killed";
    EXPECT_TRUE(blocker.shieldIdentities().isEmpty());

    // The same program of our own is stopped.
    EXPECT_TRUE(gone(launch("org.example.Blocked", "exec " + m_xmessage + " ours")));
    EXPECT_EQ(theirs->state(), QProcess::Running);
}

// A program whose entry names it by a link (as alternatives do: vim ->
// /etc/alternatives/vim -> vim.basic) runs as the file the link leads to;
// started from a terminal, by the link or by that file, it is still known.
TEST_F(MacAppBlockerX11Test, AProgramReachedThroughSymlinksIsKnownByItsRealFile)
{
    auto& blocker = enforcement::MacAppBlocker::shared();
    const QString bin = m_data.path() + "/bin", alternatives = m_data.path() + "/alternatives";
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(alternatives));
    ASSERT_TRUE(QFile::copy(m_xmessage, bin + "/linked-tool.basic"));
    ASSERT_TRUE(QFile::link(bin + "/linked-tool.basic", alternatives + "/linked-tool"));
    ASSERT_TRUE(QFile::link(alternatives + "/linked-tool", bin + "/linked-tool"));
    // The folder stays on the search path for the whole test, as a user's
    // does: the workspace reads the entries again whenever their folder
    // changes, and resolves the entry's command then.
    const struct PathRestore {
        QByteArray path = qgetenv("PATH");
        ~PathRestore() { qputenv("PATH", path); }
    } restore;
    qputenv("PATH", QFile::encodeName(bin) + ":" + restore.path);
    QDir().mkpath(m_data.path() + "/applications");
    QFile entry(entryPath("org.example.Linked"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Linked Tool\nExec=linked-tool %F\n");
    entry.close();
    Workspace::shared().refreshDesktopEntries();
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(
        30, { { "org.example.Linked", "Linked Tool", entryPath("org.example.Linked") } }, {}));

    for (const QString& program : { bin + "/linked-tool", bin + "/linked-tool.basic" }) {
        SCOPED_TRACE(program.toStdString());
        // As from a terminal: nothing says which entry started it.
        auto* p = new QProcess;
        m_children << p;
        p->start(program, { "linked" });
        ASSERT_TRUE(p->waitForStarted());
        EXPECT_TRUE(gone(p)) << "not killed";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !blocker.shieldWindows("org.example.Linked").isEmpty(); }, kPatience));
        blocker.closeShield("org.example.Linked", {});
    }
}

// What the blocker logged while a test ran.
QStringList& blockerLog()
{
    static QStringList lines;
    return lines;
}

// A blocked app started again and again: one line in the log for each kill.
TEST_F(MacAppBlockerX11Test, EachKillIsLoggedOnce)
{
    QLoggingCategory::setFilterRules("com.quorvanel.MacAppBlocker.info=true");
    blockerLog().clear();
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (context.category && std::strcmp(context.category, "com.quorvanel.MacAppBlocker") == 0)
            blockerLog() << message;
        if (previous)
            previous(type, context, message);
    });
    QList<qint64> pids;
    for (int i = 0; i < 4; ++i) {
        QProcess* p = launch("org.example.Blocked", "exec " + m_xmessage + " again");
        ASSERT_TRUE(p->waitForStarted());
        const qint64 pid = p->processId();
        ASSERT_TRUE(gone(p));
        // One that ended by itself (a loaded X server refusing it) was not killed.
        if (p->exitStatus() == QProcess::CrashExit)
            pids << pid;
        else
            std::printf(
                "pid %lld ended by itself: %s\n", static_cast<long long>(pid), p->readAllStandardError().constData());
        QTest::qWait(600); // past both delayed kill steps
    }
    qInstallMessageHandler(previous);
    ASSERT_FALSE(pids.isEmpty());
    for (const qint64 pid : pids) {
        const QStringList about = blockerLog().filter(QStringLiteral("pid %1 ").arg(pid));
        EXPECT_EQ(about.size(), 1) << about.join('\n').toStdString();
    }
    EXPECT_EQ(blockerLog().filter("kill").size(), pids.size()) << blockerLog().join('\n').toStdString();
}

} // namespace
