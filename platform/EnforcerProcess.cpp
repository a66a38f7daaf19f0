/*
 * Lets a window and a background agent find each other through small files, and starts the agent
 * when it is missing. The agent's state goes out through writeEnforcerPidFile; isEnforcerAlive
 * reads it back and checks the pid and the age of the stamp. ensureEnforcerRunning combines that
 * answer with the time of the last attempt before it spawns. setExecutablePath has to come first,
 * since an empty path starts nothing.
 */
#include "EnforcerProcess.h"

#include "Clock.h"
#include "Paths.h"
#include "ProcessInfo.h"
#include "ProgramRunner.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

    QString s_executable;
    // Kept in memory only, so a restarted window may spawn at once.
    std::optional<QDateTime> s_lastSpawnAttempt;

    // A heartbeat is two short lines; anything much larger is not one.
    constexpr qint64 kMaxHeartbeatBytes = 4096;

    // A cause is one line of text.
    constexpr qint64 kMaxAgentFailureBytes = 4096;

    QString agentFailurePath()
    {
        return Paths::runtimeDirectory() + QLatin1Char('/') + QLatin1String(EnforcerProcess::kAgentFailureFileName);
    }

    // The fewest digits that read back as the same double, without an exponent, so a stamp
    // survives the trip through text.
    QString shortest(double value) { return QString::number(value, 'f', QLocale::FloatingPointShortest); }

    double nowSeconds() { return double(Clock::now().toMSecsSinceEpoch()) / 1000.0; }

    std::optional<qint64> startDetached(const QStringList& arguments)
    {
        const QString program = EnforcerProcess::executablePath();
        if (program.isEmpty())
            return std::nullopt;
        qint64 pid = 0;
        if (!ProgramRunner::startDetached(program, arguments, &pid))
            return std::nullopt;
        return pid;
    }

} // namespace

QString EnforcerProcess::supportFilePath(const QString& fileName)
{
    return Paths::supportDirectory() + QLatin1Char('/') + fileName;
}

int EnforcerProcess::lockFile(const QString& fileName, bool* openFailed, QString* failure)
{
    if (openFailed)
        *openFailed = false;
    Paths::ensureDirectory(Paths::supportDirectory());
    const QByteArray path = QFile::encodeName(supportFilePath(fileName));
    // Real failures alone come through here; a lock held elsewhere returns -1 with openFailed
    // still false.
    const auto failed = [&](const char* step, int error) {
        if (openFailed)
            *openFailed = true;
        if (failure)
            *failure = QStringLiteral("cannot %1 %2: %3")
                           .arg(QLatin1String(step), QFile::decodeName(path), qt_error_string(error));
        return -1;
    };
    // O_NOFOLLOW makes the open fail when the file itself is a symbolic link. O_CLOEXEC keeps a
    // spawned agent from inheriting the descriptor and with it the lock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return failed("open", errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK)
            return failed("lock", error);
        return -1;
    }
    return fd;
}

void EnforcerProcess::unlockFile(int descriptor)
{
    // Accepts the -1 of lockFile, so its result can be passed on unchecked.
    if (descriptor < 0)
        return;
    ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
}

void EnforcerProcess::writeEnforcerPidFile(
    bool seesWindows, const QString& frontAppSetup, const QString& frontAppDetail)
{
    Paths::ensureDirectory(Paths::supportDirectory());
    // parseHeartbeat relies on this order: pid, stamp, then optional marks. For pid 4321 at
    // 1700000000250 ms the lines are "4321" and "1700000000.25".
    QString text = QString::number(ProcessInfo::pid()) + QLatin1Char('\n') + shortest(nowSeconds()) + QLatin1Char('\n');
    if (!seesWindows)
        text += QLatin1String(kNoWindowsMark) + QLatin1Char('\n');
    // The detail is cut to 400 UTF-16 units, at most 1200 bytes of UTF-8, well within the 4096
    // bytes readEnforcerPidFile accepts.
    if (!frontAppSetup.isEmpty()) {
        // One line each: the token is one word, the detail a line.
        QString detail = frontAppDetail.left(400);
        // A line feed inside the detail would end the line early, and the remainder would be read
        // as a mark of its own.
        for (QChar& c : detail)
            if (!c.isPrint())
                c = QLatin1Char(' ');
        text += QLatin1String(kFrontAppSetupMark) + QLatin1Char(' ') + frontAppSetup.section(QLatin1Char(' '), 0, 0)
            + QLatin1Char(' ') + detail + QLatin1Char('\n');
    }
    const QByteArray bytes = text.toUtf8();
    // Replaced atomically, so the window reads either the old beat or the new one.
    const QByteArray target = QFile::encodeName(supportFilePath(QString::fromLatin1(kPidFileName)));
    // The pid keeps two writing processes off the same temporary file. It lies beside the target
    // because rename works only within one file system.
    const QByteArray temporary = target + ".new-" + QByteArray::number(ProcessInfo::pid());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return;
    // A short write counts as a failure, so a truncated beat never replaces the last complete one.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    ::close(fd);
    if (!written || ::rename(temporary.constData(), target.constData()) != 0)
        ::unlink(temporary.constData());
}

void EnforcerProcess::writeAgentFailure(const QString& cause)
{
    if (!Paths::ensureDirectory(Paths::runtimeDirectory()))
        return;
    // Replaced by a rename: the window never reads half a cause.
    QSaveFile file(agentFailurePath());
    // Keeps QSaveFile from writing straight into the target where no temporary file can be
    // created; the open then fails and the old cause stays.
    file.setDirectWriteFallback(false);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(cause.toUtf8().left(kMaxAgentFailureBytes));
        file.commit();
    }
}

void EnforcerProcess::clearAgentFailure() { QFile::remove(agentFailurePath()); }

std::optional<QString> EnforcerProcess::readAgentFailure()
{
    QFile file(agentFailurePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString cause = QString::fromUtf8(file.read(kMaxAgentFailureBytes)).trimmed();
    if (cause.isEmpty())
        return std::nullopt;
    return cause;
}

std::optional<EnforcerProcess::Heartbeat> EnforcerProcess::readEnforcerPidFile()
{
    QFile file(supportFilePath(QString::fromLatin1(kPidFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the limit is requested to tell an oversized file from one of exactly 4096
    // bytes.
    const QByteArray text = file.read(kMaxHeartbeatBytes + 1);
    if (text.size() > kMaxHeartbeatBytes)
        return std::nullopt;
    return parseHeartbeat(text);
}

std::optional<EnforcerProcess::Heartbeat> EnforcerProcess::parseHeartbeat(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    QStringList lines;
    QString current;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029)
            || c == QChar(0x85) || c == QChar(0x0b) || c == QChar(0x0c)) {
            // Empty lines are dropped, so "\r\n" acts as one break and blank lines do not shift
            // the stamp: "42\r\n\n7.5" gives "42" and "7.5".
            if (!current.isEmpty())
                lines << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        lines << current;
    if (lines.isEmpty())
        return std::nullopt;

    // Narrower than QString::trimmed: other white space stays and makes the pid check fail.
    auto trimmed = [](QString s) {
        while (!s.isEmpty() && (s.front() == QLatin1Char(' ') || s.front() == QLatin1Char('\t')))
            s.remove(0, 1);
        while (!s.isEmpty() && (s.back() == QLatin1Char(' ') || s.back() == QLatin1Char('\t')))
            s.chop(1);
        return s;
    };
    const QString first = trimmed(lines.at(0));
    // Plain decimal digits with an optional sign; no other white space.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    const qint32 pid = first.toInt(&ok, 10);
    // The pattern fixes the form and toInt the range: "-5" and "0" fail the sign test, and
    // "99999999999" does not fit 32 bits.
    if (!decimal.match(first).hasMatch() || !ok || pid <= 0)
        return std::nullopt;
    Heartbeat beat;
    beat.pid = pid;
    // A pid alone is a valid beat, but without a stamp isEnforcerAlive counts no other process as
    // alive.
    if (lines.size() < 2)
        return beat;
    // The C locale reads the decimal point that shortest() writes, whatever the user's language.
    // An unreadable stamp stays unset without discarding the pid.
    const double stamp = QLocale::c().toDouble(trimmed(lines.at(1)), &ok);
    if (ok)
        beat.stamp = stamp;
    const QString setupMark = QLatin1String(kFrontAppSetupMark) + QLatin1Char(' ');
    // Unknown marks are skipped, so a beat with additional lines still parses.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QString mark = trimmed(lines.at(i));
        if (mark == QLatin1String(kNoWindowsMark)) {
            beat.seesWindows = false;
        } else if (mark.startsWith(setupMark)) {
            // After the mark, "install Log out first" splits at its first space into the setup
            // "install" and the detail "Log out first".
            const QString rest = mark.mid(setupMark.size());
            beat.frontAppSetup = rest.section(QLatin1Char(' '), 0, 0);
            beat.frontAppDetail = rest.section(QLatin1Char(' '), 1).trimmed();
        }
    }
    return beat;
}

bool EnforcerProcess::processExists(qint64 pid)
{
    // Signal 0 delivers nothing and just tests the pid. Values of 0 and below are refused
    // beforehand, because kill would take them as process groups.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // kill has already found the process, so an unreadable stat file does not overturn that.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.read(512);
    // The command name stands in parentheses and may itself contain one, so the state letter is
    // sought after the last: in "77 (a) b) Z 1" it is the Z two bytes further on.
    const int close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z';
}

bool EnforcerProcess::isEnforcerAlive()
{
    const std::optional<Heartbeat> beat = readEnforcerPidFile();
    if (!beat)
        return false;
    // Only the agent may trust its own pid; a window whose pid a dead agent
    // once had is not an agent.
    if (qint64(beat->pid) == ProcessInfo::pid())
        return ProcessInfo::isEnforcerAgent();
    if (!processExists(beat->pid) || !beat->stamp)
        return false;
    // The distance counts in both directions: a stamp 5.9 s old or 5.9 s ahead passes, one 6 s off
    // does not. A stamp left far in the future by a clock set back therefore counts as dead.
    return std::fabs(nowSeconds() - *beat->stamp) < kAliveSeconds;
}

QString EnforcerProcess::bundleFingerprint()
{
    const QString path = executablePath();
    if (path.isEmpty())
        return QString();
    struct stat st { };
    // Stays 0 when stat fails, so a missing file gives "0" while an unset path gives an empty
    // string.
    double modified = 0;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    return shortest(modified);
}

QString EnforcerProcess::executablePath() { return s_executable; }

void EnforcerProcess::setExecutablePath(const QString& path) { s_executable = path; }

std::optional<qint64> EnforcerProcess::spawnEnforcer()
{
    return startDetached({ QString::fromLatin1(ProcessInfo::kEnforcerArgument) });
}

void EnforcerProcess::ensureEnforcerRunning(bool blockingWanted)
{
    // The heartbeat file is read last, and only if blocking is wanted and this is not the agent.
    if (!blockingWanted || ProcessInfo::isEnforcerAgent() || isEnforcerAlive())
        return;
    const QDateTime now = Clock::now();
    if (s_lastSpawnAttempt) {
        const qint64 elapsed = s_lastSpawnAttempt->msecsTo(now);
        // A clock set back must not hold off agents until it catches up.
        if (elapsed >= 0 && elapsed < kSpawnThrottleMsecs)
            return;
    }
    // Recorded before the outcome is known, so failing starts are throttled too. After an attempt
    // at 10.0 s, a call at 11.9 s returns and one at 12.0 s tries again.
    s_lastSpawnAttempt = now;
    spawnEnforcer();
}

void EnforcerProcess::resetSpawnThrottle() { s_lastSpawnAttempt.reset(); }

} // namespace platform
