/*
 * Runs a private sway on virtual outputs and talks to it through swaymsg. start() builds a
 * temporary runtime folder, writes a configuration into it and launches sway, as a temporary user
 * when the caller is root. The configuration makes sway write its session variables to a file
 * there, which both signals readiness and supplies the display names that clientEnvironment()
 * passes on. The other calls rely on the folder and socket path that start() sets. The destructor
 * stops sway before removing the user.
 */
#include "HeadlessSway.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// Gives the exit code, or -1 when the program cannot start, crashes or exceeds 20 seconds, so
// comparing with 0 covers every failure. The output is filled in even for a nonzero exit code.
int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

HeadlessSway::~HeadlessSway()
{
    // Sway gets five seconds to end by itself before it is killed. Its temporary folder is a
    // member, so it is deleted only after this body has run.
    if (m_sway.state() != QProcess::NotRunning) {
        m_sway.terminate();
        if (!m_sway.waitForFinished(5000)) {
            m_sway.kill();
            m_sway.waitForFinished();
        }
    }
    removeUser();
}

void HeadlessSway::removeUser()
{
    if (!m_madeUser)
        return;
    // Xwayland and the user's other processes leave with sway; whatever
    // lingers would keep userdel from removing the account.
    run(QStringLiteral("pkill"), { QStringLiteral("-KILL"), QStringLiteral("-u"), m_user });
    run(QStringLiteral("userdel"), { m_user });
    m_madeUser = false;
}

// An early return may leave a folder, a user or a running sway behind; the destructor clears up
// whichever of them exist.
QString HeadlessSway::start(int outputs)
{
    const QString sway = QStandardPaths::findExecutable(QStringLiteral("sway"));
    if (sway.isEmpty())
        return QStringLiteral("sway is not installed");
    m_runtime = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/qv-sway-XXXXXX"));
    if (!m_runtime->isValid())
        return QStringLiteral("no temporary folder");
    const QString dir = m_runtime->path();
    QStringList prefix;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("useradd")).isEmpty())
            return QStringLiteral("running as root needs setpriv and useradd to start sway as another user");
        // The process id keeps test programs running side by side apart: process 4321 makes
        // qv-sway-4321.
        m_user = QStringLiteral("qv-sway-%1").arg(::getpid());
        if (run(QStringLiteral("useradd"),
                { QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                    QStringLiteral("/usr/sbin/nologin"), m_user })
            != 0)
            return QStringLiteral("cannot make a temporary user for sway");
        // Set before the checks below, so that the account is removed even if one of them fails.
        m_madeUser = true;
        const passwd* pw = ::getpwnam(m_user.toLocal8Bit().constData());
        if (!pw)
            return QStringLiteral("the temporary user has no entry");
        if (::chown(QFile::encodeName(dir).constData(), pw->pw_uid, pw->pw_gid) != 0)
            return QStringLiteral("cannot hand the runtime folder to the temporary user");
        // setpriv replaces itself with sway, so m_sway's process is sway itself and the
        // destructor's signals reach it directly.
        prefix = { setpriv, QStringLiteral("--reuid=%1").arg(pw->pw_uid), QStringLiteral("--regid=%1").arg(pw->pw_gid),
            QStringLiteral("--clear-groups"), QStringLiteral("--") };
    }
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_socket = dir + QStringLiteral("/sway.sock");
    const QString envFile = dir + QStringLiteral("/session.env");
    QString config;
    // Outputs stand side by side without overlap: for two, HEADLESS-1 starts at x = 0 and
    // HEADLESS-2 at x = 800.
    for (int i = 1; i <= outputs; ++i)
        config += QStringLiteral("output HEADLESS-%1 mode 800x600 position %2 0\n").arg(i).arg((i - 1) * 800);
    // Xwayland lets in its own user only: the test's user is let in too
    // (where xhost is installed), then the session's variables are written
    // out as its clients see them.
    const QString me = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    // The marker is touched before the variables are written, so hasX11() has its answer once
    // start() returns. The semicolon lets env run even if xhost fails, and the rename makes the
    // file appear under its final name only when complete.
    config += QStringLiteral(
        "xwayland enable\n"
        "exec sh -c 'xhost +si:localuser:%2 >/dev/null 2>&1 && touch %3; env > %1.tmp && mv %1.tmp %1'\n")
                  .arg(envFile, me, dir + QStringLiteral("/x11-open"));
    QFile configFile(dir + QStringLiteral("/config"));
    if (!configFile.open(QIODevice::WriteOnly) || configFile.write(config.toUtf8()) < 0)
        return QStringLiteral("cannot write sway's configuration");
    configFile.close();
    // Under root this file belongs to root while sway runs as the temporary user, hence the read
    // permission for others. The folder itself stays closed to everyone but its owner.
    QFile::setPermissions(
        configFile.fileName(), QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::WriteOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Values from the surrounding session must not reach sway: an inherited DISPLAY could end up
    // in session.env and be taken for its own Xwayland.
    for (const char* name : { "WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY" })
        env.remove(QString::fromLatin1(name));
    // With the headless backend and the software renderer, sway needs no screen, graphics card or
    // input device.
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    env.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QString::number(outputs));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("SWAYSOCK"), m_socket);
    m_sway.setProcessEnvironment(env);
    // Merged so that the failure message below can quote what sway wrote to its error stream.
    m_sway.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = prefix;
    arguments << sway << QStringLiteral("-c") << configFile.fileName();
    // Under root the program is setpriv and sway becomes one of its arguments; otherwise the
    // prefix is empty and sway itself is taken.
    const QString program = arguments.takeFirst();
    m_sway.start(program, arguments);
    if (!m_sway.waitForStarted(10000))
        return QStringLiteral("sway did not start");
    // A loaded machine may take a while; the wait ends as soon as sway is up.
    const bool up
        = QTest::qWaitFor([&] { return QFile::exists(envFile) || m_sway.state() == QProcess::NotRunning; }, 30000);
    // The wait also ends when sway exits, so a true result alone does not mean success and the
    // state is checked again.
    if (!up || m_sway.state() == QProcess::NotRunning)
        return QStringLiteral("sway did not come up: ") + QString::fromLocal8Bit(m_sway.readAll().right(2000));
    QFile envIn(envFile);
    envIn.open(QIODevice::ReadOnly);
    for (const QByteArray& line : envIn.readAll().split('\n')) {
        // Matching at the start of the line keeps the two names apart. From
        // WAYLAND_DISPLAY=wayland-1, dropping 16 characters leaves wayland-1.
        if (line.startsWith("WAYLAND_DISPLAY="))
            m_waylandDisplay = QString::fromLocal8Bit(line.mid(16));
        else if (line.startsWith("DISPLAY="))
            m_x11Display = QString::fromLocal8Bit(line.mid(8));
    }
    if (m_waylandDisplay.isEmpty())
        return QStringLiteral("sway named no Wayland display");
    return {};
}

// Call only after start() has made the runtime folder, as m_runtime is used without a check.
QProcessEnvironment HeadlessSway::clientEnvironment(const QProcessEnvironment& base) const
{
    QProcessEnvironment env = base;
    // An inherited platform choice such as offscreen would keep a Qt client from ever connecting
    // to this sway.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandDisplay);
    env.insert(QStringLiteral("SWAYSOCK"), m_socket);
    // Without an Xwayland, a DISPLAY left over from base would send X11 clients to some other
    // server.
    if (m_x11Display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), m_x11Display);
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

// Can be called before start(), or after it failed early: a missing folder simply gives false.
bool HeadlessSway::hasX11() const
{
    return m_runtime && !m_x11Display.isEmpty() && QFile::exists(m_runtime->path() + QStringLiteral("/x11-open"));
}

bool HeadlessSway::command(const QString& command) const
{
    QByteArray out;
    return run(QStringLiteral("swaymsg"), { QStringLiteral("-s"), m_socket, command }, &out) == 0;
}

// A failed swaymsg or unreadable JSON both give an empty object, so callers cannot tell the two
// apart.
QJsonObject HeadlessSway::tree() const
{
    QByteArray out;
    if (run(QStringLiteral("swaymsg"),
            { QStringLiteral("-s"), m_socket, QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree") },
            &out)
        != 0)
        return {};
    return QJsonDocument::fromJson(out).object();
}
