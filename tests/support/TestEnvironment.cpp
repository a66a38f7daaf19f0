/*
 * Prepares the process a test runs in and the processes it starts, largely through environment
 * variables. IsolatedHome chooses the home directory and childEnvironment hands it on, so a second
 * process running the same fixture lands in the same directory. The two condition waits share one
 * polling loop and differ in what happens between looks; stopEnforcerAgent uses the one that
 * sleeps. The message handler is process-wide and remembers the handler it displaced, so messages
 * still reach it.
 */
#include "TestEnvironment.h"

#include "platform/Clock.h"
#include "platform/EnforcerProcess.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace testsupport {

void IsolatedHome::SetUp()
{
    // A child started by a test shares its parent's home (QV_INHERIT_HOME).
    if (qEnvironmentVariableIsSet("QV_INHERIT_HOME")) {
        m_inherited = qEnvironmentVariable("QUORVANEL_HOME");
    } else {
        m_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_dir->isValid());
        qputenv("QUORVANEL_HOME", m_dir->path().toLocal8Bit());
    }
    platform::Clock::useSystemTime();
    // Must follow the change of QUORVANEL_HOME, or the store would reopen in the home that was set
    // before.
    platform::UserDefaults::standard().reopen();
}

void IsolatedHome::TearDown() { platform::Clock::useSystemTime(); }

// m_dir stays null in a child that inherited its home, so the path read from the environment
// answers instead.
QString IsolatedHome::home() const { return m_dir ? m_dir->path() : m_inherited; }

QString selfExecutable() { return QCoreApplication::applicationFilePath(); }

QProcessEnvironment childEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVANEL_HOME", home);
    // Without this the child's own SetUp would make a fresh directory and overwrite the home just
    // passed.
    env.insert("QV_INHERIT_HOME", "1");
    return env;
}

void stopEnforcerAgent()
{
    const auto heartbeat = platform::EnforcerProcess::readEnforcerPidFile();
    // To kill(), 0 means the caller's process group and -1 nearly every process, and 1 is init, so
    // such a pid must not get through.
    if (!heartbeat || heartbeat->pid <= 1)
        return;
    const auto pid = pid_t(heartbeat->pid);
    if (::kill(pid, SIGTERM) != 0)
        return;
    // Signal 0 delivers nothing and just tells whether the pid still exists. The agent gets 10 s
    // to end by itself.
    if (!waitUntilBlocking([pid] { return ::kill(pid, 0) != 0; }, 10000))
        ::kill(pid, SIGKILL);
}

int runProcess(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // Start and finish each get the full timeout, so a call can take nearly twice timeoutMs.
    if (!p.waitForStarted(timeoutMs))
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

namespace {
    bool lookUntil(const std::function<bool()>& done, int timeoutMs, const std::function<void()>& between)
    {
        QElapsedTimer timer;
        timer.start();
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // timeout of 0.
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            between();
        }
        return true;
    }
} // namespace

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    return lookUntil(done, timeoutMs, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
}

bool waitUntilBlocking(const std::function<bool()>& done, int timeoutMs)
{
    return lookUntil(done, timeoutMs, [] { QThread::msleep(10); });
}

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace testsupport

bool testsupport::useLocalCloudService(const QString& home, const QString& baseUrl)
{
    const QString config = home + QStringLiteral("/cloud-config.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // One arg() call fills all three %1 markers with baseUrl.
    file.write(QStringLiteral(R"({"projectId":"demo-project","apiKey":"k","authEndpoint":"%1","tokenEndpoint":"%1/st",)"
                              R"("databaseEndpoint":"%1","listenerPollIntervalMs":100,"requestTimeoutMs":1500})")
                   .arg(baseUrl)
                   .toUtf8());
    file.close();
    qputenv("QUORVANEL_CLOUD_CONFIG", config.toLocal8Bit());
    return true;
}

namespace {
QtMessageHandler s_previousHandler = nullptr;

void wiringFaultHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtCriticalMsg && context.category && qstrcmp(context.category, "com.quorvanel.Wiring") == 0)
        ADD_FAILURE() << "wiring fault: " << text.toStdString();
    if (s_previousHandler)
        s_previousHandler(type, context, text);
}
} // namespace

void testsupport::failOnWiringFaults()
{
    // Installed twice, it must not hand its own messages to itself.
    const QtMessageHandler previous = qInstallMessageHandler(wiringFaultHandler);
    if (previous != wiringFaultHandler)
        s_previousHandler = previous;
}

bool testsupport::leaveTheSessionBus()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    return true;
}
