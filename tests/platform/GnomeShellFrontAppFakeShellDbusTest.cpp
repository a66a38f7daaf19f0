// GNOME Shell's side is played by a fake that owns org.gnome.Shell on the
// session bus and speaks our extension's interface, read from the extension
// we ship so the two cannot drift apart, and GNOME Shell's own extensions
// interface (org.gnome.Shell.Extensions): GetExtensionInfo, EnableExtension,
// UserExtensionsEnabled and ExtensionStateChanged. GNOME Shell cannot run
// headless here.
#include "platform/GnomeShellExtension.h"
#include "platform/GnomeShellFrontApp.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using platform::FrontAppSource;
using platform::GnomeShellExtension;
using platform::GnomeShellFrontApp;
using ShellSetup = GnomeShellExtension::Setup;
using Outcome = GnomeShellExtension::Outcome;

namespace {

// The fake desktop runs in this test's own process: here, its program is
// the desktop's.
QString fakeProgram() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

QString shippedFile(const QString& name)
{
    QFile f(QStringLiteral(":/quorvanel/platform/gnome-shell/") + GnomeShellFrontApp::kUuid + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class FakeShell : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.Extensions")
    Q_PROPERTY(bool UserExtensionsEnabled READ userExtensionsEnabled SCRIPTABLE true)
public:
    explicit FakeShell(const QString& connectionName)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
        m_bus.registerObject(QStringLiteral("/org/gnome/Shell"), this,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableProperties);
    }
    ~FakeShell() override { QDBusConnection::disconnectFromBus(m_bus.name()); }
    bool appear() { return m_bus.registerService(GnomeShellFrontApp::kService); }
    // The extension's object, answering GetFocused with what is in front.
    void enableExtension() { m_bus.registerVirtualObject(GnomeShellFrontApp::kPath, &m_extension); }
    void emitFrom(QDBusConnection bus, const QString& member, const QString& appId, uint pid)
    {
        QDBusMessage s = QDBusMessage::createSignal(GnomeShellFrontApp::kPath, GnomeShellFrontApp::kInterface, member);
        s.setArguments({ appId, pid });
        bus.send(s);
    }
    void emitSignal(const QString& member, const QString& appId, uint pid) { emitFrom(m_bus, member, appId, pid); }

    struct Extension : QDBusVirtualObject {
        QString appId = QStringLiteral("org.example.Front.desktop");
        uint pid = 4242;
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
        {
            if (message.interface() != GnomeShellFrontApp::kInterface
                || message.member() != QLatin1String("GetFocused"))
                return false;
            bus.send(message.createReply({ appId, pid }));
            return true;
        }
    } m_extension;
    QStringList enabled;
    // What the shell read from the extensions folders at login: the
    // extension's info, empty when it does not know it.
    QVariantMap info;
    bool extensionsOn = true;
    QString refusal; // EnableExtension answers this error
    bool userExtensionsEnabled() const { return extensionsOn; }
    void emitStateChanged()
    {
        QDBusMessage s = QDBusMessage::createSignal(QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("ExtensionStateChanged"));
        s.setArguments({ GnomeShellExtension::kUuid, info });
        m_bus.send(s);
    }

public slots:
    Q_SCRIPTABLE bool EnableExtension(const QString& uuid)
    {
        if (!refusal.isEmpty()) {
            sendErrorReply(QDBusError::AccessDenied, refusal);
            return false;
        }
        // GNOME enables only what it read at login.
        if (info.isEmpty())
            return false;
        enabled << uuid;
        return true;
    }
    Q_SCRIPTABLE QVariantMap GetExtensionInfo(const QString& uuid)
    {
        return uuid == GnomeShellExtension::kUuid ? info : QVariantMap();
    }

private:
    QDBusConnection m_bus;
};

class GnomeShellFrontAppFakeShellDbusTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (run under scripts/with-session)";
        m_shell = std::make_unique<FakeShell>(QStringLiteral("fake-shell"));
        ASSERT_TRUE(m_shell->appear());
        // The user's and the system's extensions folders, and no GNOME tools
        // unless a test puts them there.
        m_path = qgetenv("PATH");
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        qputenv("XDG_DATA_DIRS", m_data.path().toLocal8Bit());
        qputenv("PATH", m_bin.path().toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
        m_shell.reset();
        IsolatedHome::TearDown();
    }
    static GnomeShellExtension::InstallResult install()
    {
        return QCoro::waitFor(GnomeShellExtension::installAndEnable(QDBusConnection::sessionBus()));
    }
    std::unique_ptr<FakeShell> m_shell;
    QTemporaryDir m_data;
    QTemporaryDir m_bin;
    QByteArray m_path;
};

TEST_F(GnomeShellFrontAppFakeShellDbusTest, ShippedExtensionSpeaksTheInterfaceWeListenTo)
{
    const QString script = shippedFile(QStringLiteral("extension.js"));
    ASSERT_FALSE(script.isEmpty());
    EXPECT_TRUE(script.contains(QStringLiteral("'%1'").arg(GnomeShellFrontApp::kPath)));
    EXPECT_TRUE(script.contains(QStringLiteral("<interface name=\"%1\">").arg(GnomeShellFrontApp::kInterface)));
    for (const char* member :
        { "<method name=\"GetFocused\">", "<signal name=\"FocusChanged\">", "<signal name=\"WindowOpened\">" })
        EXPECT_TRUE(script.contains(QLatin1String(member))) << member;
    // Every argument list is (app id, pid).
    const QRegularExpression args(
        QStringLiteral("<(method|signal) name=\"\\w+\">\\s*<arg type=\"s\"[^>]*/>\\s*<arg type=\"u\""));
    int lists = 0;
    for (auto it = args.globalMatch(script); it.hasNext(); it.next())
        ++lists;
    EXPECT_EQ(lists, 3);
    const QJsonObject metadata
        = QJsonDocument::fromJson(shippedFile(QStringLiteral("metadata.json")).toUtf8()).object();
    EXPECT_EQ(metadata.value(QLatin1String("uuid")).toString(), GnomeShellFrontApp::kUuid);
    EXPECT_TRUE(metadata.value(QLatin1String("shell-version")).toArray().contains(QStringLiteral("43")));
}

TEST_F(GnomeShellFrontAppFakeShellDbusTest, WithoutTheExtensionNothingIsKnownThenItsReportsCount)
{
    GnomeShellFrontApp source(QDBusConnection::sessionBus(), nullptr, { fakeProgram() });
    QSignalSpy ready(&source, &FrontAppSource::readyChanged);
    testsupport::settle(300);
    EXPECT_FALSE(source.isReady()) << "the shell alone tells nothing";

    // Enabled later: its first signal makes it count.
    m_shell->enableExtension();
    QSignalSpy activated(&source, &FrontAppSource::activated);
    QSignalSpy deactivated(&source, &FrontAppSource::deactivated);
    QSignalSpy opened(&source, &FrontAppSource::windowOpened);
    m_shell->emitSignal(QStringLiteral("FocusChanged"), QStringLiteral("foot.desktop"), 77);
    ASSERT_TRUE(testsupport::waitUntil([&] { return activated.size() == 1; }));
    EXPECT_TRUE(source.isReady());
    EXPECT_EQ(activated.at(0).at(0).toLongLong(), 77);
    EXPECT_EQ(activated.at(0).at(1).toString(), QStringLiteral("foot"));
    m_shell->emitSignal(QStringLiteral("WindowOpened"), QStringLiteral("org.example.New.desktop"), 78);
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.at(0).at(1).toString(), QStringLiteral("org.example.New"));
    // The desktop or a window without a process: nothing in front.
    m_shell->emitSignal(QStringLiteral("FocusChanged"), QString(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return deactivated.size() == 1; }));

    // The same signal from anyone but the shell is not heard.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("imposter"));
    m_shell->emitFrom(other, QStringLiteral("FocusChanged"), QStringLiteral("org.example.Forged"), 666);
    m_shell->emitSignal(QStringLiteral("FocusChanged"), QStringLiteral("foot.desktop"), 77);
    ASSERT_TRUE(testsupport::waitUntil([&] { return activated.size() == 2; }));
    testsupport::settle(100);
    EXPECT_EQ(activated.size(), 2);
    EXPECT_EQ(source.frontPid(), 77);
    QDBusConnection::disconnectFromBus(other.name());
}

TEST_F(GnomeShellFrontAppFakeShellDbusTest, EnabledExtensionIsAskedAtStart)
{
    m_shell->enableExtension();
    GnomeShellFrontApp source(QDBusConnection::sessionBus(), nullptr, { fakeProgram() });
    ASSERT_TRUE(testsupport::waitUntil([&] { return source.isReady(); }));
    EXPECT_EQ(source.frontPid(), 4242);
    EXPECT_EQ(source.frontAppId(), QStringLiteral("org.example.Front"));
}

// A GNOME Shell extension info as GNOME 43 sends it (numbers are doubles).
QVariantMap shellInfo(double state, const QString& error = {})
{
    QVariantMap info { { QStringLiteral("uuid"), GnomeShellExtension::kUuid }, { QStringLiteral("state"), state } };
    if (!error.isEmpty())
        info.insert(QStringLiteral("error"), error);
    return info;
}

// A stand-in for GNOME's gnome-extensions tool on PATH: it records its
// arguments and answers with `exitCode` (GNOME itself is not installed here).
void putExtensionsToolOnPath(const QString& dir, int exitCode)
{
    QFile tool(dir + QStringLiteral("/gnome-extensions"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1/called'\n%2exit %3\n")
                   .arg(dir, exitCode ? QStringLiteral("echo 'Extension is locked' >&2\n") : QString())
                   .arg(exitCode)
                   .toUtf8());
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", dir.toLocal8Bit());
}

TEST_F(GnomeShellFrontAppFakeShellDbusTest, TheUsersClickInstallsTheShippedExtensionAndEnablesIt)
{
    // Installed while the session runs: the shell does not know it, and
    // without GNOME's tool nothing records it for the next login.
    auto result = install();
    EXPECT_EQ(result.outcome, Outcome::InstalledOnly) << result.error.toStdString();
    const QString dir = m_data.path() + QStringLiteral("/gnome-shell/extensions/") + GnomeShellExtension::kUuid;
    EXPECT_EQ(GnomeShellExtension::userDirectory(), dir);
    for (const QString& name : { QStringLiteral("metadata.json"), QStringLiteral("extension.js") }) {
        QFile f(dir + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(QString::fromUtf8(f.readAll()), shippedFile(name));
    }
    EXPECT_TRUE(m_shell->enabled.isEmpty());

    // With the tool, it is enabled from the next login on.
    putExtensionsToolOnPath(m_bin.path(), 0);
    result = install();
    EXPECT_EQ(result.outcome, Outcome::NextLogin) << result.error.toStdString();
    QFile called(m_bin.path() + QStringLiteral("/called"));
    ASSERT_TRUE(called.open(QIODevice::ReadOnly));
    EXPECT_EQ(called.readAll().trimmed(), QStringLiteral("enable %1").arg(GnomeShellExtension::kUuid).toUtf8());

    // A tool that fails says why.
    putExtensionsToolOnPath(m_bin.path(), 1);
    result = install();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.error.contains(QStringLiteral("Extension is locked"))) << result.error.toStdString();

    // After the next login the shell knows it: enabled through the shell.
    m_shell->info = shellInfo(2);
    result = install();
    EXPECT_EQ(result.outcome, Outcome::Running) << result.error.toStdString();
    EXPECT_EQ(m_shell->enabled, QStringList { GnomeShellExtension::kUuid });

    // Enabled, but GNOME runs no user extensions: the user is told where.
    m_shell->extensionsOn = false;
    result = install();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.error.contains(QStringLiteral("Extensions app"))) << result.error.toStdString();
}

TEST_F(GnomeShellFrontAppFakeShellDbusTest, RefusalsSayWhy)
{
    m_shell->refusal = QStringLiteral("Extensions are locked down by the administrator");
    auto result = install();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.error.contains(m_shell->refusal)) << result.error.toStdString();

    // A folder that cannot be made is a clear failure before the shell is asked.
    QFile blocker(m_data.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", blocker.fileName().toLocal8Bit());
    result = install();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.error.contains(QStringLiteral("Couldn't create"))) << result.error.toStdString();
}

TEST_F(GnomeShellFrontAppFakeShellDbusTest, AnExtensionThatDoesNotAnswerIsExplainedByTheShellsReportedState)
{
    struct Case {
        QVariantMap info;
        bool installed;
        bool extensionsOn;
        ShellSetup setup;
        QString detail;
    };
    const Case cases[] = {
        { {}, false, true, ShellSetup::Missing, {} },
        { {}, true, true, ShellSetup::NextLogin, {} },
        { shellInfo(99), false, true, ShellSetup::Missing, {} },
        { shellInfo(2), true, true, ShellSetup::Disabled, {} },
        { shellInfo(6), true, true, ShellSetup::Disabled, {} },
        { shellInfo(2), true, false, ShellSetup::ExtensionsOff, {} },
        { shellInfo(3, QStringLiteral("TypeError:\nglobal.display is undefined")), true, true, ShellSetup::Failed,
            QStringLiteral("TypeError: global.display is undefined") },
        { shellInfo(4), true, true, ShellSetup::OutOfDate, {} },
        { shellInfo(1), true, true, ShellSetup::Silent, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GnomeShellExtension::token(c.setup).toStdString());
        QDir(GnomeShellExtension::userDirectory()).removeRecursively();
        if (c.installed) {
            ASSERT_TRUE(GnomeShellExtension::copyShippedFiles());
        }
        m_shell->info = c.info;
        m_shell->extensionsOn = c.extensionsOn;
        // The agent's informant asks at start; the window asks the same way
        // while no agent beats.
        GnomeShellFrontApp source(QDBusConnection::sessionBus(), nullptr, { fakeProgram() });
        ASSERT_TRUE(testsupport::waitUntil([&] { return !source.setupNeeded().isEmpty(); }));
        EXPECT_EQ(source.setupNeeded(), GnomeShellExtension::token(c.setup));
        EXPECT_EQ(source.setupDetail(), c.detail);
        EXPECT_FALSE(source.isReady());
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        const auto status = QCoro::waitFor(GnomeShellFrontApp::check(QDBusConnection::sessionBus()));
        qunsetenv("WAYLAND_DISPLAY");
        EXPECT_EQ(status.setup, c.setup);
        EXPECT_EQ(status.detail, c.detail);
    }
}

TEST_F(GnomeShellFrontAppFakeShellDbusTest, TheInformantAsksAgainWhenTheShellSaysTheExtensionChanged)
{
    m_shell->info = shellInfo(2);
    GnomeShellFrontApp source(QDBusConnection::sessionBus(), nullptr, { fakeProgram() });
    ASSERT_TRUE(testsupport::waitUntil([&] { return source.setupNeeded() == QStringLiteral("disabled"); }));

    // The user turned it on in GNOME's Extensions app.
    m_shell->info = shellInfo(1);
    m_shell->enableExtension();
    m_shell->emitStateChanged();
    ASSERT_TRUE(testsupport::waitUntil([&] { return source.isReady(); }));
    EXPECT_TRUE(source.setupNeeded().isEmpty());
    EXPECT_EQ(source.frontPid(), 4242);
    // Outside a Wayland session the window has nothing to offer.
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_SESSION_TYPE", "x11");
    EXPECT_EQ(QCoro::waitFor(GnomeShellFrontApp::check(QDBusConnection::sessionBus())).setup, ShellSetup::Reporting);
    qunsetenv("XDG_SESSION_TYPE");
}

} // namespace

#include "GnomeShellFrontAppFakeShellDbusTest.moc"
