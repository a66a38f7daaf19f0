// GNOME Shell's side is played by a fake that owns org.gnome.Shell on the
// session bus and speaks our extension's interface, read from the extension
// we ship so the two cannot drift apart.
#include "platform/GnomeShellFrontApp.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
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

using platform::FrontAppSource;
using platform::GnomeShellFrontApp;

namespace {

// The fake desktop runs in this test's own process: here, its program is
// the desktop's.
QString fakeProgram() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

QString shippedFile(const QString& name)
{
    QFile f(QStringLiteral(":/quorvanel/platform/gnome-shell/") + GnomeShellFrontApp::kUuid + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class FakeShell : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.Extensions")
public:
    explicit FakeShell(const QString& connectionName)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
        m_bus.registerObject(QStringLiteral("/org/gnome/Shell"), this, QDBusConnection::ExportScriptableSlots);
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

public slots:
    Q_SCRIPTABLE bool EnableExtension(const QString& uuid)
    {
        enabled << uuid;
        return true;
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
    }
    void TearDown() override
    {
        m_shell.reset();
        IsolatedHome::TearDown();
    }
    std::unique_ptr<FakeShell> m_shell;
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

TEST_F(GnomeShellFrontAppFakeShellDbusTest, InstallCopiesTheExtensionForThisUserAndEnableAsksTheShell)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QString error;
    ASSERT_TRUE(GnomeShellFrontApp::installExtension(&error)) << error.toStdString();
    const QString dir = data.path() + QStringLiteral("/gnome-shell/extensions/") + GnomeShellFrontApp::kUuid;
    EXPECT_EQ(GnomeShellFrontApp::extensionDirectory(), dir);
    for (const QString& name : { QStringLiteral("metadata.json"), QStringLiteral("extension.js") }) {
        QFile f(dir + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(QString::fromUtf8(f.readAll()), shippedFile(name));
    }
    ASSERT_TRUE(GnomeShellFrontApp::enableExtension(QDBusConnection::sessionBus(), &error)) << error.toStdString();
    EXPECT_EQ(m_shell->enabled, QStringList { GnomeShellFrontApp::kUuid });

    // A folder that cannot be made is a clear failure.
    QFile blocker(data.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", blocker.fileName().toLocal8Bit());
    EXPECT_FALSE(GnomeShellFrontApp::installExtension(&error));
    EXPECT_FALSE(error.isEmpty());
    qunsetenv("XDG_DATA_HOME");
}

} // namespace

#include "GnomeShellFrontAppFakeShellDbusTest.moc"
