// The real agent on a wlroots desktop (a headless sway with two outputs and
// Xwayland): blocked native apps die as their window maps, shields cover
// every output, foreground time goes to the app really in front.
#include "ChildProcesses.h"
#include "HeadlessSway.h"

#include "enforcement/MacUsageTracker.h"
#include "engine/BlocklistApp.h"
#include "engine/MacProtectionEngine.h"
#include "platform/EnforcerProcess.h"
#include "platform/ProcessInfo.h"
#include "platform/SwayFrontApp.h"
#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

// Views of `pid` per output name, with whether each is full screen.
void collectViews(const QJsonObject& node, const QString& output, qint64 pid, QMultiHash<QString, bool>& out)
{
    const QString type = node.value(QLatin1String("type")).toString();
    const QString here = type == QLatin1String("output") ? node.value(QLatin1String("name")).toString() : output;
    if (node.value(QLatin1String("pid")).toInteger() == pid)
        out.insert(here, node.value(QLatin1String("fullscreen_mode")).toInt() == 1);
    for (const char* key : { "nodes", "floating_nodes" })
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            collectViews(child.toObject(), here, pid, out);
}

class EnforcerAgentWaylandTest : public testsupport::IsolatedHome {
protected:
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
    QElapsedTimer clock;
    clock.start();
    qint64 mappedAt = -1;
    QProcess* foot = launch(QStringLiteral("foot"));
    const qint64 footPid = foot->processId();
    QObject::connect(&events, &platform::FrontAppSource::windowOpened, [&](qint64 pid, const QString&) {
        if (pid == footPid && mappedAt < 0)
            mappedAt = clock.elapsed();
    });
    qint64 diedAt = -1;
    QObject::connect(foot, &QProcess::finished, [&] { diedAt = clock.elapsed(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return diedAt >= 0; }, 10000)) << "foot was not killed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return mappedAt >= 0; }, 2000)) << "its window never mapped";
    EXPECT_LE(diedAt - mappedAt, 150) << "killed " << diedAt - mappedAt << " ms after its window mapped";

    // One full-screen shield of the agent on each output.
    QMultiHash<QString, bool> shields;
    const bool covered = QTest::qWaitFor(
        [&] {
            shields.clear();
            collectViews(m_sway.tree(), {}, agent->processId(), shields);
            return shields.size() >= 2;
        },
        15000);
    ASSERT_TRUE(covered) << "shields: " << shields.size();
    QStringList outputs = shields.uniqueKeys();
    outputs.sort();
    EXPECT_EQ(outputs, (QStringList { QStringLiteral("HEADLESS-1"), QStringLiteral("HEADLESS-2") }));
    for (bool fullScreen : shields.values())
        EXPECT_TRUE(fullScreen);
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

} // namespace
