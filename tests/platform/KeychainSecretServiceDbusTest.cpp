#include "platform/Keychain.h"

#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

using platform::Keychain;

namespace {

// A real Secret Service provider on the test's own session bus: the keyring
// daemon with a fresh login keyring in a throw-away home.
class KeychainSecretServiceDbusTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        // The test runner pins other tests to the file store; this one picks
        // its store the way the program does.
        qunsetenv("QUORVANEL_KEYCHAIN");
        const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
        if (daemon.isEmpty())
            GTEST_SKIP() << "gnome-keyring-daemon is not installed";
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            GTEST_SKIP() << "needs a session bus (run under scripts/with-session)";
        if (bus.interface()->isServiceRegistered("org.freedesktop.secrets").value())
            GTEST_SKIP() << "a Secret Service provider already runs on this bus";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_keyringHome.path());
        env.insert("XDG_DATA_HOME", m_keyringHome.path() + "/data");
        env.insert("XDG_RUNTIME_DIR", m_keyringHome.path() + "/run");
        QFile::setPermissions(
            m_keyringHome.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(m_keyringHome.path() + "/run");
        QFile::setPermissions(
            m_keyringHome.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.setProcessEnvironment(env);
        m_daemon.start(daemon, { "--foreground", "--unlock", "--components=secrets" });
        ASSERT_TRUE(m_daemon.waitForStarted());
        m_daemon.write("test-password");
        m_daemon.waitForBytesWritten(3000);
        m_daemon.closeWriteChannel();
        QDeadlineTimer deadline(10000);
        while (!bus.interface()->isServiceRegistered("org.freedesktop.secrets").value() && !deadline.hasExpired())
            QThread::msleep(50);
        if (!bus.interface()->isServiceRegistered("org.freedesktop.secrets").value())
            GTEST_SKIP() << "the keyring daemon did not start: " << m_daemon.readAll().toStdString();
    }
    void TearDown() override
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(3000))
                m_daemon.kill();
            m_daemon.waitForFinished();
        }
        IsolatedHome::TearDown();
    }

    QTemporaryDir m_keyringHome;
    QProcess m_daemon;
};

TEST_F(KeychainSecretServiceDbusTest, ItemsLiveInTheProviderAndFallBackToFilesWhenItFails)
{
    ASSERT_EQ(Keychain::backend(), Keychain::Backend::SecretService);
    const QByteArray value(8, '\x02');
    ASSERT_TRUE(Keychain::write("svc", "acct", value));
    EXPECT_EQ(Keychain::read("svc", "acct"), value);
    // Held by the provider, not on disk.
    EXPECT_FALSE(QFile::exists(Keychain::itemPath("svc", "acct")));
    EXPECT_TRUE(Keychain::remove("svc", "acct"));
    EXPECT_FALSE(Keychain::read("svc", "acct"));

    // The provider breaks (here: its name is held by a connection that
    // answers every call with an error, which also keeps the bus from
    // starting another provider): writes still land and read back, from the
    // file store.
    m_daemon.terminate();
    ASSERT_TRUE(m_daemon.waitForFinished(5000));
    QDBusConnection broken = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "broken-provider");
    ASSERT_TRUE(broken.registerService("org.freedesktop.secrets"));
    ASSERT_TRUE(Keychain::write("svc", "acct", value));
    EXPECT_EQ(Keychain::read("svc", "acct"), value);
    EXPECT_TRUE(QFile::exists(Keychain::itemPath("svc", "acct")));
    EXPECT_TRUE(Keychain::remove("svc", "acct"));
    EXPECT_FALSE(Keychain::read("svc", "acct"));
    broken.unregisterService("org.freedesktop.secrets");
    QDBusConnection::disconnectFromBus("broken-provider");
}

} // namespace
