// No systemd user manager runs in the test session, so a fake one answers
// systemd's manager interface on the test's real session bus; the program
// talks to it exactly as it would to systemd.
#include "enforcement/MacUsageTracker.h"
#include "platform/EnforcerProcess.h"
#include "platform/ServiceManagement.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include "support/TestEnvironment.h"

#include "X11Windows.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>

using platform::ServiceManagement;
using Status = platform::ServiceManagement::Status;

namespace {

const QString kService = QStringLiteral("org.freedesktop.systemd1");
const QString kUnit = QStringLiteral("com.trevanholt.Quorvanel.Enforcer.service");

// As a virtual object it receives the messages for its path in one handler, with no adaptor or
// declared interface needed. Handlers run on the fixture's thread while tests set state from their
// own, so each access to the members takes the mutex.
class FakeSystemdManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        std::lock_guard lock(m_mutex);
        // Logged before it is answered, so refused and unknown calls show up too. A call without
        // arguments keeps the trailing space, which is why a test looks for "Reload " and not
        // "Reload".
        m_calls << message.member() + QLatin1Char(' ') + argumentsText(message);
        QDBusMessage reply;
        const QString member = message.member();
        // A property read carries the interface name first and the property name second, hence
        // index 1. The answer has to be wrapped in a QDBusVariant because the standard Get call
        // returns a variant.
        if (member == QStringLiteral("Get")
            && message.arguments().value(1).toString() == QStringLiteral("Environment")) {
            reply = message.createReply(QVariant::fromValue(QDBusVariant(m_environment)));
        } else if (member == QStringLiteral("GetUnitFileState")) {
            // An empty state stands for a unit systemd does not know, and gives an error reply
            // instead of an empty string.
            reply = m_state.isEmpty() ? message.createErrorReply(
                        QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), QStringLiteral("No such file"))
                                      : message.createReply(m_state);
        } else if (member == QStringLiteral("EnableUnitFiles")) {
            // The prefix test covers "masked" and "masked-runtime" alike; in both cases the state
            // stays as it was.
            if (m_state.startsWith(QStringLiteral("masked"))) {
                reply = message.createErrorReply(
                    QStringLiteral("org.freedesktop.systemd1.UnitMasked"), QStringLiteral("masked"));
            } else {
                m_state = QStringLiteral("enabled");
                reply = message.createReply(true);
            }
        } else if (member == QStringLiteral("DisableUnitFiles")) {
            m_state.clear();
            reply = message.createReply();
        } else if (member == QStringLiteral("StartUnit")) {
            // No job is run: the call is logged and gets a fixed job path, and the unit state does
            // not change.
            reply = message.createReply(
                QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1"))));
        } else if (member == QStringLiteral("Reload")) {
            reply = message.createReply();
        } else {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
        }
        // The handler sends the answer itself, and returning true tells Qt the message is dealt
        // with, so Qt adds no error reply of its own.
        connection.send(reply);
        return true;
    }

    void setState(const QString& state)
    {
        std::lock_guard lock(m_mutex);
        m_state = state;
    }
    void setEnvironment(const QStringList& environment)
    {
        std::lock_guard lock(m_mutex);
        m_environment = environment;
    }
    QStringList takeCalls()
    {
        std::lock_guard lock(m_mutex);
        // Hands over the log and empties it in one step under the lock, so the next take holds
        // only later calls.
        return std::exchange(m_calls, {});
    }

private:
    static QString argumentsText(const QDBusMessage& message)
    {
        // List arguments are joined with commas and the rest with spaces, so enabling one file at
        // /x gives "EnableUnitFiles /x false true" once the member name is put in front.
        QStringList parts;
        for (const QVariant& v : message.arguments())
            parts << (v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString());
        return parts.join(QLatin1Char(' '));
    }

    std::mutex m_mutex;
    QString m_state;
    QStringList m_environment;
    QStringList m_calls;
};

class ServiceManagementFakeSystemdDbusTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
        // The tests call ServiceManagement and get its result straight back, so the test thread
        // cannot be relied on to serve the fake meanwhile. An event loop on another thread answers
        // while the caller waits.
        m_thread.start();
        m_fake = std::make_unique<FakeSystemdManager>();
        m_fake->moveToThread(&m_thread);
        // A named connection of its own makes the fake a separate peer on the bus, apart from the
        // process's shared session connection.
        QDBusConnection bus
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-systemd"));
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/systemd1"), m_fake.get()));
        // Tests running side by side on one bus take turns with the name.
        bus.interface()->registerService(
            kService, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
        // With queueing, a registration call can return while another process still owns the name.
        // Only when the owner equals this connection's unique name do calls reach this fake.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return bus.interface()->serviceOwner(kService).value() == bus.baseService(); }, 60000))
            << "another owner (a real systemd?) keeps org.freedesktop.systemd1";
        // The space makes quoting necessary and the percent sign must be doubled in a unit file,
        // so one path checks both.
        platform::EnforcerProcess::setExecutablePath(QStringLiteral("/usr/lib/quorvanel/100% quorvanel"));
    }
    void TearDown() override
    {
        // Without a fake, SetUp stopped before it opened the named connection or set the
        // executable path, so only the home is left to undo.
        if (!m_fake) {
            IsolatedHome::TearDown();
            return;
        }
        QDBusConnection bus(QStringLiteral("fake-systemd"));
        // Giving up the name lets the next queued test take it. The thread is then stopped and
        // waited for before the fake is deleted, since an object must not be destroyed while its
        // own thread may still be delivering messages to it.
        bus.unregisterService(kService);
        bus.unregisterObject(QStringLiteral("/org/freedesktop/systemd1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-systemd"));
        m_thread.quit();
        m_thread.wait();
        m_fake.reset();
        platform::EnforcerProcess::setExecutablePath(QString());
        IsolatedHome::TearDown();
    }
    static QString unitPath() { return ServiceManagement::userUnitDirectory() + QLatin1Char('/') + kUnit; }

    QThread m_thread;
    std::unique_ptr<FakeSystemdManager> m_fake;
};

TEST_F(ServiceManagementFakeSystemdDbusTest, RegisteringWritesTheUnitEnablesAndStartsIt)
{
    EXPECT_EQ(ServiceManagement::backend(), ServiceManagement::Backend::Systemd);
    EXPECT_EQ(ServiceManagement::agentStatus(), Status::NotRegistered);
    // Throws away what the status check above logged, so the later list covers registration alone.
    m_fake->takeCalls();

    ASSERT_EQ(ServiceManagement::registerAgent(), std::nullopt);
    QFile unit(unitPath());
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QByteArray text = unit.readAll();
    EXPECT_TRUE(text.contains("\nExecStart=\"/usr/lib/quorvanel/100%% quorvanel\" --quorvanel-enforcer\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\nRestart=on-failure\n"));
    // Started with the graphical session (once it has a display), stopped with it.
    for (const char* line : { "\nAfter=graphical-session.target\n", "\nPartOf=graphical-session.target\n",
             "\nWantedBy=graphical-session.target default.target\n" })
        EXPECT_TRUE(text.contains(line)) << line;
    // The unit sits in the test's home, outside systemd's search path, so it
    // is enabled by its full path.
    const QStringList calls = m_fake->takeCalls();
    EXPECT_TRUE(calls.contains(QStringLiteral("Reload ")));
    // The two flags are systemd's runtime and force arguments: the enabling is lasting, and links
    // already in place may be replaced.
    EXPECT_TRUE(calls.contains(QStringLiteral("EnableUnitFiles %1 false true").arg(unitPath())))
        << calls.join(" | ").toStdString();
    EXPECT_TRUE(calls.contains(QStringLiteral("StartUnit %1 replace").arg(kUnit)));
    EXPECT_EQ(ServiceManagement::agentStatus(), Status::Enabled);

    ASSERT_EQ(ServiceManagement::unregisterAgent(), std::nullopt);
    EXPECT_FALSE(QFile::exists(unitPath()));
    EXPECT_EQ(ServiceManagement::agentStatus(), Status::NotRegistered);
}

TEST_F(ServiceManagementFakeSystemdDbusTest, UnitFileStatesMapOntoServiceStates)
{
    ASSERT_EQ(ServiceManagement::registerAgent(), std::nullopt); // our unit file is in place
    // The unit file stays on disk throughout, so only the manager's answer varies. The empty state
    // makes the fake reply NoSuchUnit, which must read as not registered even though the file
    // exists.
    const struct {
        QString state;
        Status status;
    } cases[] = {
        { "enabled", Status::Enabled },
        { "enabled-runtime", Status::Enabled },
        { "disabled", Status::NotRegistered },
        { "linked", Status::NotRegistered },
        { "masked", Status::RequiresApproval },
        { "masked-runtime", Status::RequiresApproval },
        { "bad", Status::NotFound },
        { "", Status::NotRegistered },
    };
    for (const auto& c : cases) {
        m_fake->setState(c.state);
        EXPECT_EQ(ServiceManagement::agentStatus(), c.status) << c.state.toStdString();
    }
    // Enabled, but the unit starts another copy of the program.
    m_fake->setState(QStringLiteral("enabled"));
    // The unit written above still holds the path from SetUp, so its ExecStart no longer matches
    // and "enabled" alone is not enough.
    platform::EnforcerProcess::setExecutablePath(QStringLiteral("/opt/quorvanel/quorvanel"));
    EXPECT_EQ(ServiceManagement::agentStatus(), Status::NotRegistered);
}

TEST_F(ServiceManagementFakeSystemdDbusTest, MaskedUnitIsLeftToTheUser)
{
    m_fake->setState(QStringLiteral("masked"));
    EXPECT_TRUE(ServiceManagement::registerAgent().has_value());
    // The fake would refuse to enable a masked unit anyway, so the returned error proves little by
    // itself; the log shows that enabling was not even tried.
    for (const QString& call : m_fake->takeCalls())
        EXPECT_FALSE(call.startsWith(QStringLiteral("EnableUnitFiles"))) << call.toStdString();
}

// The service manager may start the agent before the session exported its
// display. It then beats without watching windows (the window counts
// meanwhile), and starts counting itself once the session hands the display
// to the service manager.
TEST_F(ServiceManagementFakeSystemdDbusTest, AnAgentStartedWithoutADisplayCountsOnceTheSessionHasOne)
{
    const QString xmessage = QStandardPaths::findExecutable(QStringLiteral("xmessage"));
    if (qEnvironmentVariableIsEmpty("DISPLAY") || xmessage.isEmpty())
        GTEST_SKIP() << "needs an X display and xmessage (run under scripts/with-session)";
    QTemporaryDir data;
    QDir().mkpath(data.path() + QStringLiteral("/applications"));
    const QString entry = data.path() + QStringLiteral("/applications/org.example.Counted.desktop");
    {
        QFile f(entry);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Counted\nExec=xmessage counted\n");
    }
    QProcessEnvironment env = testsupport::childEnvironment(home());
    // The child must not inherit the display of the test session, or it could watch windows from
    // the start. The offscreen platform lets Qt run without one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), data.path());
    QProcess agent;
    agent.setProcessEnvironment(env);
    agent.setProcessChannelMode(QProcess::MergedChannels);
    agent.start(QStringLiteral(QUORVANEL_EXECUTABLE), { QStringLiteral("--quorvanel-enforcer") });
    ASSERT_TRUE(agent.waitForStarted());
    QProcess app;
    // Declared after both processes, so it runs before their destructors and ends them even when
    // an assertion leaves the test early.
    const auto cleanUp = qScopeGuard([&] {
        for (QProcess* p : { &agent, &app }) {
            p->kill();
            p->waitForFinished();
        }
    });
    // Accepts the pid file only if it names this very agent, so a beat from another process counts
    // as none.
    const auto beat = [&] {
        const auto b = platform::EnforcerProcess::readEnforcerPidFile();
        return b && b->pid == agent.processId() ? b : std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return beat().has_value(); }, 10000)) << agent.readAll().toStdString();
    EXPECT_FALSE(beat()->seesWindows);

    QStringList session { QStringLiteral("DISPLAY=") + qEnvironmentVariable("DISPLAY") };
    if (!qEnvironmentVariableIsEmpty("XAUTHORITY"))
        session << QStringLiteral("XAUTHORITY=") + qEnvironmentVariable("XAUTHORITY");
    // Entries use the NAME=value form of systemd's Environment property. LANG is there as a
    // variable that has nothing to do with the display.
    m_fake->setEnvironment(session + QStringList { QStringLiteral("LANG=C.UTF-8") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return beat() && beat()->seesWindows; }, 5000)) << agent.readAll().toStdString();

    QProcessEnvironment appEnv = QProcessEnvironment::systemEnvironment();
    // The entry's path travels in a variable, so the shell script needs no quoting of it. In the
    // script $0 is the xmessage path, and exec keeps the shell's pid, so the pid noted in $$ is
    // also the one QProcess reports and the window lookup uses.
    appEnv.insert(QStringLiteral("QV_ENTRY"), entry);
    app.setProcessEnvironment(appEnv);
    app.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"),
            QStringLiteral(
                "export GIO_LAUNCHED_DESKTOP_FILE=\"$QV_ENTRY\" GIO_LAUNCHED_DESKTOP_FILE_PID=$$; exec \"$0\" counted"),
            xmessage });
    ASSERT_TRUE(app.waitForStarted());
    // The agent writes from another process, so the store is synchronised before each read. A
    // missing key or entry comes out as 0, meaning nothing credited yet.
    const auto counted = [] {
        auto& store = platform::UserDefaults::standard();
        store.synchronize();
        const QJsonObject totals
            = QJsonDocument::fromJson(store.dataValue(enforcement::MacUsageTracker::kUsageKey).value_or(QByteArray()))
                  .object();
        return totals.value(QStringLiteral("org.example.Counted")).toDouble();
    };
    // Its window is brought forward until the agent has credited time to it
    // (it writes every few seconds).
    const bool credited = QTest::qWaitFor(
        [&] {
            const QList<quint32> windows = platform::Workspace::shared().windowsForPid(app.processId());
            if (!windows.isEmpty())
                activateWindow(windows.first());
            return counted() > 0;
        },
        20000);
    // A missing credit is excused only when the desktop count cannot be read either, a property
    // window managers publish; otherwise the expectation below fails.
    if (!credited && !cardinalProperty(0, "_NET_NUMBER_OF_DESKTOPS"))
        GTEST_SKIP() << "no window manager publishes _NET_ACTIVE_WINDOW here";
    EXPECT_TRUE(credited) << agent.readAll().toStdString();
}

} // namespace
