// KWin's side is played by a fake on the session bus that runs the very
// script we hand it in a JavaScript engine, with a stand-in `workspace`.
#include "platform/KWinFrontApp.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using platform::FrontAppSource;
using platform::KWinFrontApp;

namespace {

// The fake desktop runs in this test's own process: here, its program is
// the desktop's.
QString fakeProgram() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

// callDBus as KWin offers it to scripts, sent from KWin's own connection.
class ScriptBridge : public QObject {
    Q_OBJECT
public:
    explicit ScriptBridge(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }
    Q_INVOKABLE void call(const QString& service, const QString& path, const QString& interface, const QString& method,
        const QVariant& pid, const QVariant& id)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        // JavaScript numbers are doubles.
        m.setArguments({ pid.toDouble(), id.toString() });
        m_bus.call(m, QDBus::NoBlock);
    }

private:
    QDBusConnection m_bus;
};

class FakeKWin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    explicit FakeKWin(const QString& connectionName)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
        , m_bridge(m_bus)
    {
        m_bus.registerObject(QStringLiteral("/Scripting"), this, QDBusConnection::ExportScriptableSlots);
    }
    ~FakeKWin() override
    {
        m_bus.unregisterService(KWinFrontApp::kService);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
    bool appear() { return m_bus.registerService(KWinFrontApp::kService); }
    void disappear() { m_bus.unregisterService(KWinFrontApp::kService); }
    QString uniqueName() const { return m_bus.baseService(); }

    // The script's handlers, as KWin would call them.
    void activate(const QString& window)
    {
        m_engine.evaluate(QStringLiteral("__activated.forEach(function (f) { f(%1); })").arg(window));
    }
    void add(const QString& window)
    {
        m_engine.evaluate(QStringLiteral("__added.forEach(function (f) { f(%1); })").arg(window));
    }

    int loads = 0, starts = 0;
    QStringList unloaded;

public slots:
    Q_SCRIPTABLE int loadScript(const QString& path, const QString& plugin)
    {
        QFile file(path);
        if (plugin != KWinFrontApp::kPluginName || !file.open(QIODevice::ReadOnly))
            return -1;
        m_script = QString::fromUtf8(file.readAll());
        ++loads;
        return loads;
    }
    Q_SCRIPTABLE bool unloadScript(const QString& plugin)
    {
        unloaded << plugin;
        return false;
    }
    Q_SCRIPTABLE void start()
    {
        ++starts;
        QJSEngine::setObjectOwnership(&m_bridge, QJSEngine::CppOwnership);
        m_engine.globalObject().setProperty(QStringLiteral("bridge"), m_engine.newQObject(&m_bridge));
        // Plasma 5's names, as Debian 12 ships it.
        const QJSValue result = m_engine.evaluate(
            QStringLiteral("var __activated = [], __added = [];"
                           "var workspace = { clientActivated: { connect: function (f) { __activated.push(f); } },"
                           "                  clientAdded: { connect: function (f) { __added.push(f); } },"
                           "                  activeClient: { pid: 4242, desktopFileName: 'org.example.Front' } };"
                           "function callDBus(s, p, i, m, a, b) { bridge.call(s, p, i, m, a, b); }")
            + m_script);
        if (result.isError())
            qWarning() << "script error:" << result.toString();
    }

private:
    QDBusConnection m_bus;
    ScriptBridge m_bridge;
    QJSEngine m_engine;
    QString m_script;
};

class KWinFrontAppFakeKWinDbusTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (run under scripts/with-session)";
        m_kwin = std::make_unique<FakeKWin>(QStringLiteral("fake-kwin"));
        ASSERT_TRUE(m_kwin->appear());
    }
    void TearDown() override
    {
        m_kwin.reset();
        IsolatedHome::TearDown();
    }
    std::unique_ptr<FakeKWin> m_kwin;
};

TEST_F(KWinFrontAppFakeKWinDbusTest, ScriptReportsTheActiveAndNewWindows)
{
    ASSERT_TRUE(KWinFrontApp::isRunning());
    KWinFrontApp source(QDBusConnection::sessionBus(), nullptr, { fakeProgram() });
    ASSERT_TRUE(testsupport::waitUntil([&] { return source.isReady(); }, 10000));
    EXPECT_EQ(m_kwin->unloaded, QStringList { KWinFrontApp::kPluginName }) << "an old copy goes first";
    // The window active when the script starts.
    ASSERT_TRUE(testsupport::waitUntil([&] { return source.frontPid() == 4242; }));
    EXPECT_EQ(source.frontAppId(), QStringLiteral("org.example.Front"));

    QSignalSpy activated(&source, &FrontAppSource::activated);
    QSignalSpy deactivated(&source, &FrontAppSource::deactivated);
    QSignalSpy opened(&source, &FrontAppSource::windowOpened);
    m_kwin->activate(QStringLiteral("{ pid: 77, desktopFileName: 'foot.desktop' }"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return activated.size() == 1; }));
    EXPECT_EQ(activated.at(0).at(0).toLongLong(), 77);
    EXPECT_EQ(activated.at(0).at(1).toString(), QStringLiteral("foot"));
    // A window without a desktop file is named by its class.
    m_kwin->add(QStringLiteral("{ pid: 78, desktopFileName: '', resourceClass: 'xterm' }"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.at(0).at(0).toLongLong(), 78);
    EXPECT_EQ(opened.at(0).at(1).toString(), QStringLiteral("xterm"));
    // Nothing active, or a window that is no process of ours to name.
    m_kwin->activate(QStringLiteral("null"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return deactivated.size() == 1; }));
    EXPECT_EQ(source.frontPid(), 0);
    m_kwin->activate(QStringLiteral("{ pid: 79 }"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return activated.size() == 2; }));
    m_kwin->activate(QStringLiteral("{ pid: -3 }"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return deactivated.size() == 2; }));
}

TEST_F(KWinFrontAppFakeKWinDbusTest, OnlyKWinIsHeardAndARestartedKWinGetsTheScriptAgain)
{
    KWinFrontApp source(QDBusConnection::sessionBus(), nullptr, { fakeProgram() });
    ASSERT_TRUE(testsupport::waitUntil([&] { return source.frontPid() == 4242; }, 10000));

    // Anyone else on the bus saying the same words is turned away.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("imposter"));
    QDBusMessage forged = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
        KWinFrontApp::kPath, KWinFrontApp::kInterface, QStringLiteral("Activated"));
    forged.setArguments({ 666.0, QStringLiteral("org.example.Forged") });
    const QDBusMessage reply = other.call(forged, QDBus::BlockWithGui, 5000);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_EQ(source.frontPid(), 4242);
    QDBusConnection::disconnectFromBus(other.name());

    // KWin went away: nothing is known in front; back, it loads the script anew.
    m_kwin->disappear();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !source.isReady(); }));
    EXPECT_EQ(source.frontPid(), 0);
    ASSERT_TRUE(m_kwin->appear());
    ASSERT_TRUE(testsupport::waitUntil([&] { return source.isReady() && source.frontPid() == 4242; }, 10000));
    EXPECT_EQ(m_kwin->loads, 2);
}

// Whoever takes KWin's name without being KWin's program (here: this test)
// gets no script and is not heard.
TEST_F(KWinFrontAppFakeKWinDbusTest, ANameOwnerThatIsNotKWinsProgramIsNotHeard)
{
    KWinFrontApp source;
    QTest::qWait(500);
    EXPECT_FALSE(source.isReady());
    EXPECT_EQ(m_kwin->loads, 0);
    QDBusMessage report = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
        KWinFrontApp::kPath, KWinFrontApp::kInterface, QStringLiteral("Activated"));
    report.setArguments({ 666.0, QStringLiteral("org.example.Forged") });
    QDBusConnection owner = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-kwin"));
    const QDBusMessage reply = owner.call(report, QDBus::BlockWithGui, 5000);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_EQ(source.frontPid(), 0);
}

// A desktop's informant is asked only on that desktop, and only a process
// running the desktop's own program is taken for it.
TEST_F(KWinFrontAppFakeKWinDbusTest, InformantsBelongToTheirOwnDesktopAndProgram)
{
    const struct {
        const char *current, *session;
        bool kde;
    } cases[] = {
        { "KDE", "", true }, { "kde", "plasmawayland", true }, { "GNOME", "gnome", false },
        { "ubuntu:GNOME", "", false }, { "X-Custom:KDE", "", true }, { "", "KDE", true }, // only the session's name
        { "", "", false }, { "sway", "KDE", false }, // the current desktop has the say
    };
    const QByteArray current = qgetenv("XDG_CURRENT_DESKTOP"), session = qgetenv("XDG_SESSION_DESKTOP");
    for (const auto& c : cases) {
        qputenv("XDG_CURRENT_DESKTOP", c.current);
        qputenv("XDG_SESSION_DESKTOP", c.session);
        EXPECT_EQ(FrontAppSource::sessionDesktopIs({ QStringLiteral("KDE") }), c.kde)
            << c.current << " / " << c.session;
    }
    qputenv("XDG_CURRENT_DESKTOP", current);
    qputenv("XDG_SESSION_DESKTOP", session);

    // A real process running a program of KWin's name, and this one.
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/kwin_wayland");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess kwin;
    kwin.start(program, { QStringLiteral("30") });
    ASSERT_TRUE(kwin.waitForStarted());
    EXPECT_TRUE(FrontAppSource::processRuns(kwin.processId(), KWinFrontApp::kPrograms));
    EXPECT_FALSE(FrontAppSource::processRuns(QCoreApplication::applicationPid(), KWinFrontApp::kPrograms));
    EXPECT_FALSE(FrontAppSource::processRuns(0, KWinFrontApp::kPrograms));
    kwin.kill();
    kwin.waitForFinished();
}

} // namespace

#include "KWinFrontAppFakeKWinDbusTest.moc"
