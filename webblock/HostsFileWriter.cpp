#include "HostsFileWriter.h"

#include "HostsHelperProtocol.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHostsWriter, "com.quorvanel.HostsHelper")

namespace webblock {

namespace {

    QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

    bool writeAll(int fd, const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += n;
        }
        return true;
    }

    // Root's PATH cannot be trusted to be sane inside a daemon, so the tools are
    // looked up in the system folders only.
    QString systemTool(const QString& name)
    {
        for (const char* dir : { "/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/" }) {
            const QString candidate = QString::fromLatin1(dir) + name;
            if (QFileInfo(candidate).isExecutable())
                return candidate;
        }
        return {};
    }

    void runQuietly(const QString& program, const QStringList& arguments)
    {
        if (program.isEmpty())
            return;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForStarted(5000))
            return;
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(1000);
        }
    }

} // namespace

QString HostsFileWriter::refusalMessage() { return QStringLiteral("Refusing to write an unexpected hosts file"); }

bool HostsFileWriter::passesSanityCheck(const QByteArray& text)
{
    if (text.size() > static_cast<qsizetype>(HostsHelperProtocol::kMaximumHostsFileBytes))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError())
        return false;
    return decoded.contains(QLatin1String("localhost"));
}

std::optional<QString> HostsFileWriter::writeAtomically(const QString& path, const QByteArray& text)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());

    struct stat old { };
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(path);

    QByteArray temporary = target + ".quorvanel-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errnoText(errno);

    auto fail = [&](int error) -> std::optional<QString> {
        ::close(fd);
        ::unlink(temporary.constData());
        return errnoText(error);
    };
    if (!writeAll(fd, text))
        return fail(errno);
    const mode_t mode = existed ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    // Only root can give a file away; an unprivileged run (tests) keeps its own.
    if (existed && ::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return errnoText(error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return errnoText(error);
    }
    // The rename itself must survive a crash too.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return std::nullopt;
}

void HostsFileWriter::flushResolverCache()
{
    runQuietly(systemTool(QStringLiteral("resolvectl")), { QStringLiteral("flush-caches") });
    runQuietly(systemTool(QStringLiteral("nscd")), { QStringLiteral("-i"), QStringLiteral("hosts") });
    qCInfo(lcHostsWriter, "Flushed DNS cache");
}

std::optional<QByteArray> HostsFileWriter::readUntrustedFile(
    const QString& path, std::optional<uint> expectedOwner, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errnoText(errno);
        return std::nullopt;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        return std::nullopt;
    }
    if (expectedOwner && info.st_uid != *expectedOwner) {
        ::close(fd);
        *error = QStringLiteral("%1 does not belong to the requesting user").arg(path);
        return std::nullopt;
    }
    // One byte past the limit is enough to know the text is too long.
    const qsizetype cap = static_cast<qsizetype>(HostsHelperProtocol::kMaximumHostsFileBytes) + 1;
    QByteArray bytes;
    char chunk[65536];
    while (bytes.size() < cap) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errnoText(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    ::close(fd);
    return bytes;
}

} // namespace webblock
