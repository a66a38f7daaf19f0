// The real agent on a wlroots desktop (a headless sway with two outputs and
// Xwayland): blocked native apps die as their window maps, one shield covers
// each output while anything it shows is blocked, foreground time goes to
// the app really in front and never to the program's own windows.
#include "ChildProcesses.h"
#include "HeadlessSway.h"

#include "enforcement/MacUsageTracker.h"
#include "engine/BlocklistApp.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacQuickBlockSession.h"
#include "engine/MacTimeLimitManager.h"
#include "platform/EnforcerProcess.h"
#include "platform/ProcessInfo.h"
#include "platform/SwayFrontApp.h"
#include "platform/UserDefaults.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using platform::EnforcerProcess;

namespace {

const QString kProgram = QStringLiteral(QUORVANEL_EXECUTABLE);

struct View {
    QString output, name;
    bool fullScreen = false;
    bool visible = false; // on its output's shown workspace
};

// Views of `pid` with their output and title.
void collectViews(const QJsonObject& node, const QString& output, qint64 pid, QList<View>& out)
{
    const QString type = node.value(QLatin1String("type")).toString();
    const QString here = type == QLatin1String("output") ? node.value(QLatin1String("name")).toString() : output;
    if (node.value(QLatin1String("pid")).toInteger() == pid)
        out.append({ here, node.value(QLatin1String("name")).toString(),
            node.value(QLatin1String("fullscreen_mode")).toInt() == 1, node.value(QLatin1String("visible")).toBool() });
    for (const char* key : { "nodes", "floating_nodes" })
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            collectViews(child.toObject(), here, pid, out);
}

QJsonObject storedObject(const QString& key)
{
    platform::UserDefaults::standard().synchronize();
    return QJsonDocument::fromJson(platform::UserDefaults::standard().dataForKey(key)).object();
}

class EnforcerAgentWaylandTest : public testsupport::IsolatedHome {
protected:
    // This process only writes the rules; the agent under test blocks.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("foot")).isEmpty())
            GTEST_SKIP() << "foot is not installed";
        const QString why = m_sway.start();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ChildProcesses::becomeSubreaper();
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        writeEntry(QStringLiteral("org.example.Terminal"), QStringLiteral("Terminal"), QStringLiteral("foot"));
        writeEntry(QStringLiteral("org.example.XTool"), QStringLiteral("X Tool"), QStringLiteral("xmessage"));
    }
    void TearDown() override
    {
        for (auto& p : m_processes) {
            p->kill();
            p->waitForFinished();
        }
        m_processes.clear();
        ChildProcesses::killAndReapAll();
        IsolatedHome::TearDown();
    }
    void writeEntry(const QString& id, const QString& name, const QString& exec, const QString& extra = {})
    {
        QDir().mkpath(m_data.path() + QStringLiteral("/applications"));
        QFile f(m_data.path() + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n%3").arg(name, exec, extra).toUtf8());
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = m_sway.clientEnvironment(testsupport::childEnvironment(home()));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_data.path());
        return env;
    }
    QProcess* launch(const QString& program, const QStringList& arguments = {})
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(program, arguments);
        EXPECT_TRUE(p->waitForStarted(10000));
        m_processes.push_back(std::move(p));
        return m_processes.back().get();
    }
    QProcess* startAgent()
    {
        QProcess* agent = launch(kProgram, { QStringLiteral("--quorvanel-enforcer") });
        // The agent says it counts usage once it sees the front window.
        const bool up = QTest::qWaitFor(
            [&] {
                const auto beat = EnforcerProcess::readEnforcerPidFile();
                return beat && beat->pid == agent->processId() && beat->seesWindows;
            },
            30000);
        EXPECT_TRUE(up) << agent->readAll().toStdString();
        return agent;
    }
    // The view sway has in front, empty when none.
    static QJsonObject focusedView(const QJsonObject& node)
    {
        if (node.value(QLatin1String("focused")).toBool())
            return node;
        for (const char* key : { "nodes", "floating_nodes" })
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
                if (const QJsonObject found = focusedView(child.toObject()); !found.isEmpty())
                    return found;
        return {};
    }
    // Focuses the view `criteria` names until sway says `inFront` holds.
    bool focus(const QString& criteria, const std::function<bool(const QJsonObject&)>& inFront)
    {
        return QTest::qWaitFor(
            [&] {
                m_sway.command(criteria + QStringLiteral(" focus"));
                return inFront(focusedView(m_sway.tree()));
            },
            10000);
    }
    QList<View> views(qint64 pid) const
    {
        QList<View> out;
        collectViews(m_sway.tree(), {}, pid, out);
        return out;
    }
    // One full-screen shield on each output, all titled `title`, each seen.
    bool shieldsShow(qint64 agent, const QString& title, QList<View>* seen)
    {
        return QTest::qWaitFor(
            [&] {
                *seen = views(agent);
                QStringList outputs;
                for (const View& v : std::as_const(*seen)) {
                    if (v.name != title || !v.fullScreen || !v.visible)
                        return false;
                    outputs << v.output;
                }
                outputs.sort();
                return outputs == QStringList { QStringLiteral("HEADLESS-1"), QStringLiteral("HEADLESS-2") };
            },
            15000);
    }
    static QString describe(const QList<View>& views)
    {
        QStringList out;
        for (const View& v : views)
            out << v.output + QLatin1Char('/') + v.name + (v.fullScreen ? QString() : QStringLiteral(" (tiled)"))
                    + (v.visible ? QString() : QStringLiteral(" (hidden)"));
        return out.join(QStringLiteral(", "));
    }
    // An app only its window names: sway's app id is the entry's id.
    BlocklistApp nativeApp(const QString& id, const QString& name)
    {
        writeEntry(id, name, id + QStringLiteral("-launcher"));
        return { id, name, m_data.path() + QStringLiteral("/applications/") + id + QStringLiteral(".desktop") };
    }
    QProcess* launchNative(const QString& id)
    {
        return launch(QStringLiteral("foot"), { QStringLiteral("--app-id=") + id });
    }
    static bool killed(QProcess* p) { return p->waitForFinished(10000); }
    HeadlessSway m_sway;
    QTemporaryDir m_data;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(EnforcerAgentWaylandTest, BlockedNativeAppDiesAsItsWindowMapsAndEveryOutputIsShielded)
{
    // Only its window names the terminal (by its app id): the per-second
    // sweep cannot tell what the process is, so the window alone kills it.
    writeEntry(QStringLiteral("org.example.Terminal"), QStringLiteral("Terminal"), QStringLiteral("terminal-launcher"),
        QStringLiteral("StartupWMClass=foot\n"));
    const BlocklistApp terminal { QStringLiteral("org.example.Terminal"), QStringLiteral("Terminal"),
        m_data.path() + QStringLiteral("/applications/org.example.Terminal.desktop") };
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, { terminal }, {}));
    QProcess* agent = startAgent();

    // The test watches sway's window events as the agent does.
    platform::SwayFrontApp events(m_sway.socket());
    ASSERT_TRUE(events.isReady());
    bool mapped = false;
    QProcess* foot = launch(QStringLiteral("foot"));
    const qint64 footPid = foot->processId();
    QObject::connect(&events, &platform::FrontAppSource::windowOpened,
        [&](qint64 pid, const QString&) { mapped = mapped || pid == footPid; });
    bool died = false;
    QObject::connect(foot, &QProcess::finished, [&] { died = true; });
    // How soon it dies is measured in bench/enforcement (KillLatencyBench).
    ASSERT_TRUE(QTest::qWaitFor([&] { return died; }, 10000)) << "foot was not killed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return mapped; }, 10000)) << "its window never mapped";

    // One full-screen shield of the agent on each output.
    QList<View> shields;
    EXPECT_TRUE(shieldsShow(agent->processId(), QStringLiteral("Terminal is blocked"), &shields))
        << describe(shields).toStdString();
}

TEST_F(EnforcerAgentWaylandTest, ForegroundTimeGoesToTheNativeOrX11AppInFront)
{
    const QString xmessage = QStandardPaths::findExecutable(QStringLiteral("xmessage"));
    if (xmessage.isEmpty())
        GTEST_SKIP() << "xmessage (x11-utils) is not installed";
    if (!m_sway.hasX11())
        GTEST_SKIP() << "sway's Xwayland does not let this user in (xhost, from x11-xserver-utils, is missing)";
    QProcess* agent = startAgent();
    // A new window takes the focus: each is up before the other comes.
    QProcess* foot = launch(QStringLiteral("foot"));
    const qint64 footPid = foot->processId();
    const auto footInFront = [&](const QJsonObject& v) { return v.value(QLatin1String("pid")).toInteger() == footPid; };
    ASSERT_TRUE(focus(QStringLiteral("[pid=%1]").arg(footPid), footInFront)) << "foot never took the focus";
    launch(xmessage, { QStringLiteral("X tool") });
    // xmessage sets no _NET_WM_PID: sway does not know its pid, X does.
    ASSERT_TRUE(focus(QStringLiteral("[shell=\"xwayland\"]"), [](const QJsonObject& v) {
        return v.value(QLatin1String("shell")).toString() == QLatin1String("xwayland");
    })) << "the Xwayland window never took the focus";
    QElapsedTimer xPeriod;
    xPeriod.start();
    QTest::qWait(1500);
    ASSERT_TRUE(focus(QStringLiteral("[pid=%1]").arg(footPid), footInFront)) << "foot never took the focus back";
    const double xSeconds = double(xPeriod.elapsed()) / 1000;
    QTest::qWait(2500);
    // Quitting writes what was counted.
    agent->terminate();
    ASSERT_TRUE(agent->waitForFinished(10000));
    platform::UserDefaults::standard().synchronize();
    const QJsonObject usage = QJsonDocument::fromJson(
        platform::UserDefaults::standard().dataForKey(enforcement::MacUsageTracker::kUsageKey))
                                  .object();
    const double terminal = usage.value(QStringLiteral("org.example.Terminal")).toDouble();
    const double xtool = usage.value(QStringLiteral("org.example.XTool")).toDouble();
    EXPECT_GE(terminal, 2.0) << QJsonDocument(usage).toJson().toStdString();
    EXPECT_LT(terminal, 15.0);
    // The X tool's own time only: the native app's is never added to it.
    EXPECT_GE(xtool, 1.0) << QJsonDocument(usage).toJson().toStdString();
    // Seen by the test a moment after it began: a little margin.
    EXPECT_LT(xtool, xSeconds + 0.5);
}

// Two quick blocks that end apart: a stopped app's shield counts down its own
// block and goes when that block ends, though the other block goes on.
TEST_F(EnforcerAgentWaylandTest, AShieldGoesWhenItsAppsBlockEndsWhileAnotherBlockGoesOn)
{
    const BlocklistApp shortApp = nativeApp(QStringLiteral("org.example.Short"), QStringLiteral("Short"));
    const BlocklistApp longApp = nativeApp(QStringLiteral("org.example.Long"), QStringLiteral("Long"));
    auto& engine = MacProtectionEngine::shared();
    ASSERT_FALSE(engine.startQuickBlock(3, { longApp }, {}));
    ASSERT_FALSE(engine.startQuickBlock(1, { shortApp }, {}));
    // The short block ends in a few seconds rather than a minute.
    auto& store = platform::UserDefaults::standard();
    auto sessions = MacQuickBlockSession::decodeList(store.dataForKey(MacProtectionEngine::kQuickSessionsKey));
    ASSERT_TRUE(sessions && sessions->size() == 2);
    const QDateTime shortEnd = QDateTime::currentDateTime().addSecs(12);
    for (MacQuickBlockSession& s : *sessions)
        if (s.appBundleIDs.contains(shortApp.id))
            s.endDate = shortEnd;
    store.setData(MacProtectionEngine::kQuickSessionsKey, MacQuickBlockSession::encodeList(*sessions));
    store.synchronize();
    QProcess* agent = startAgent();

    ASSERT_TRUE(killed(launchNative(shortApp.id))) << "not blocked";
    QList<View> shields;
    ASSERT_TRUE(shieldsShow(agent->processId(), QStringLiteral("Short is blocked"), &shields))
        << describe(shields).toStdString();
    ASSERT_LT(QDateTime::currentDateTime(), shortEnd) << "the machine is too slow for this test";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTime() > shortEnd.addSecs(1); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return views(agent->processId()).isEmpty(); }, 5000))
        << "still up: " << describe(views(agent->processId())).toStdString();
    QProcess* again = launchNative(shortApp.id);
    EXPECT_FALSE(again->waitForFinished(2500)) << "killed after its block ended";
    // The other block still holds.
    EXPECT_TRUE(killed(launchNative(longApp.id)));
}

// Every stopped app shares the one shield on each output, which shows the
// app stopped last; none is pushed aside into a tile.
TEST_F(EnforcerAgentWaylandTest, ThreeBlockedAppsShareOneShieldPerOutput)
{
    QList<BlocklistApp> apps;
    for (const char* name : { "One", "Two", "Three" })
        apps << nativeApp(QStringLiteral("org.example.") + QLatin1String(name), QLatin1String(name));
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, apps, {}));
    QProcess* agent = startAgent();
    QList<View> shields;
    for (const BlocklistApp& app : apps) {
        SCOPED_TRACE(app.name.toStdString());
        ASSERT_TRUE(killed(launchNative(app.id)));
        EXPECT_TRUE(shieldsShow(agent->processId(), app.name + QStringLiteral(" is blocked"), &shields))
            << describe(shields).toStdString();
    }
    QTest::qWait(1000);
    shields = views(agent->processId());
    EXPECT_EQ(shields.size(), 2) << describe(shields).toStdString();
}

// A window that opens behind a full-screen one is not in front: no time of
// it counts towards its limit until it is brought forward.
TEST_F(EnforcerAgentWaylandTest, AWindowOpenedBehindAFullScreenOneGathersNoTime)
{
    const BlocklistApp front = nativeApp(QStringLiteral("org.example.Front"), QStringLiteral("Front"));
    const BlocklistApp behind = nativeApp(QStringLiteral("org.example.Behind"), QStringLiteral("Behind"));
    QProcess* agent = startAgent();
    const qint64 frontPid = launchNative(front.id)->processId();
    const auto frontInFront
        = [&](const QJsonObject& v) { return v.value(QLatin1String("pid")).toInteger() == frontPid; };
    ASSERT_TRUE(focus(QStringLiteral("[pid=%1]").arg(frontPid), frontInFront));
    ASSERT_TRUE(m_sway.command(QStringLiteral("[pid=%1] fullscreen enable").arg(frontPid)));
    const qint64 behindPid = launchNative(behind.id)->processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !views(behindPid).isEmpty(); }, 10000)) << "its window never mapped";
    QTest::qWait(4000);
    ASSERT_TRUE(frontInFront(focusedView(m_sway.tree()))) << "the new window took the focus";
    // Brought forward for a moment, then the full-screen one again: each
    // switch credits the period that ends.
    ASSERT_TRUE(m_sway.command(QStringLiteral("[pid=%1] fullscreen disable").arg(frontPid)));
    ASSERT_TRUE(focus(QStringLiteral("[pid=%1]").arg(behindPid),
        [&](const QJsonObject& v) { return v.value(QLatin1String("pid")).toInteger() == behindPid; }));
    ASSERT_TRUE(focus(QStringLiteral("[pid=%1]").arg(frontPid), frontInFront));
    QTest::qWait(500);
    // Quitting writes what was counted.
    agent->terminate();
    ASSERT_TRUE(agent->waitForFinished(10000));
    const QJsonObject used = storedObject(MacTimeLimitManager::kUsageKey);
    EXPECT_GE(used.value(front.id).toDouble(), 4.0) << QJsonDocument(used).toJson().toStdString();
    EXPECT_LT(used.value(behind.id).toDouble(), 2.0) << QJsonDocument(used).toJson().toStdString();
}

// While the shield is in front nobody's app is used: neither the stopped app
// nor this program gathers time.
TEST_F(EnforcerAgentWaylandTest, TheShieldInFrontIsNoAppsUse)
{
    const BlocklistApp blocked = nativeApp(QStringLiteral("org.example.Blocked"), QStringLiteral("Blocked"));
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, { blocked }, {}));
    QProcess* agent = startAgent();
    ASSERT_TRUE(killed(launchNative(blocked.id)));
    QList<View> shields;
    ASSERT_TRUE(shieldsShow(agent->processId(), QStringLiteral("Blocked is blocked"), &shields))
        << describe(shields).toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return focusedView(m_sway.tree()).value(QLatin1String("pid")).toInteger() == agent->processId(); },
        10000))
        << "the shield never took the focus";
    // Launched again and again under the shield.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(killed(launchNative(blocked.id)));
        QTest::qWait(1000);
    }
    QTest::qWait(3000);
    agent->terminate();
    ASSERT_TRUE(agent->waitForFinished(10000));
    const QJsonObject usage = storedObject(enforcement::MacUsageTracker::kUsageKey);
    const QJsonObject limited = storedObject(MacTimeLimitManager::kUsageKey);
    const QString program = QFileInfo(kProgram).canonicalFilePath();
    for (const QJsonObject& counted : { usage, limited }) {
        SCOPED_TRACE(QJsonDocument(counted).toJson().toStdString());
        EXPECT_FALSE(counted.contains(program));
        EXPECT_LT(counted.value(blocked.id).toDouble(), 1.0);
    }
}

// The shields follow the user: a switch of workspace, a shield closed by
// the compositor, moved to another workspace or taken out of full screen
// finds a full-screen shield on every output again while the block runs.
TEST_F(EnforcerAgentWaylandTest, ShieldsComeBackAfterAWorkspaceSwitchAKillOrAMove)
{
    const BlocklistApp blocked = nativeApp(QStringLiteral("org.example.Blocked"), QStringLiteral("Blocked"));
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, { blocked }, {}));
    QProcess* agent = startAgent();
    ASSERT_TRUE(killed(launchNative(blocked.id)));
    const QString title = QStringLiteral("Blocked is blocked");
    QList<View> shields;
    ASSERT_TRUE(shieldsShow(agent->processId(), title, &shields)) << describe(shields).toStdString();
    const QString agentViews = QStringLiteral("[pid=%1] ").arg(agent->processId());
    for (const QString& command : { QStringLiteral("workspace 5"), agentViews + QStringLiteral("kill"),
             agentViews + QStringLiteral("fullscreen disable"), agentViews + QStringLiteral("move to workspace 7"),
             QStringLiteral("workspace 8") }) {
        SCOPED_TRACE(command.toStdString());
        ASSERT_TRUE(m_sway.command(command));
        QTest::qWait(300);
        EXPECT_TRUE(shieldsShow(agent->processId(), title, &shields)) << describe(shields).toStdString();
    }
    EXPECT_EQ(agent->state(), QProcess::Running);
}

} // namespace
