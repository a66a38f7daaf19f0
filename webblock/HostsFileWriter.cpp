#include "HostsFileWriter.h"

#include "ManagedHostsBlock.h"

#include "platform/ProgramRunner.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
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

    void syncFolder(const QByteArray& folder)
    {
        const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    }

    // A hosts file that is a link (to a file kept elsewhere) stays a link:
    // the file it points to is the one rewritten, in its own folder. Empty
    // when the link leads nowhere.
    QString resolvedPath(const QString& path)
    {
        const QFileInfo info(path);
        return info.isSymLink() ? info.canonicalFilePath() : path;
    }

    // A new file next to `target` holding `text` with the given mode (and,
    // when we are root, owner), flushed to disk. Its name goes to `temporary`.
    std::optional<QString> writeTemporary(
        const QByteArray& target, const QByteArray& text, mode_t mode, const struct stat* owner, QByteArray* temporary)
    {
        *temporary = target + ".quorvanel-XXXXXX";
        const int fd = ::mkostemp(temporary->data(), O_CLOEXEC);
        if (fd < 0)
            return errnoText(errno);
        auto fail = [&](int error) -> std::optional<QString> {
            ::close(fd);
            ::unlink(temporary->constData());
            return errnoText(error);
        };
        if (!writeAll(fd, text))
            return fail(errno);
        if (::fchmod(fd, mode) != 0)
            return fail(errno);
        // Only root can give a file away; an unprivileged run (tests) keeps its own.
        if (owner && ::geteuid() == 0 && ::fchown(fd, owner->st_uid, owner->st_gid) != 0)
            return fail(errno);
        if (::fsync(fd) != 0)
            return fail(errno);
        if (::close(fd) != 0) {
            const int error = errno;
            ::unlink(temporary->constData());
            return errnoText(error);
        }
        return std::nullopt;
    }

    // Up to `cap` bytes of the open file from its start; false on a read error.
    bool readFrom(int fd, qsizetype cap, QByteArray* bytes)
    {
        bytes->clear();
        char chunk[65536];
        while (bytes->size() < cap) {
            const ssize_t n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes->size()));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (n == 0)
                break;
            bytes->append(chunk, n);
        }
        return true;
    }

    bool sameVersion(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
            && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }

    // Another program that keeps rewriting the file could starve us; after a
    // few rounds the caller is told to try again.
    constexpr int kRewriteAttempts = 8;
    // How long a writer that still holds the replaced file may take to finish.
    constexpr useconds_t kSettleMicroseconds = 50'000;

    std::optional<QString> appendTo(const QByteArray& target, const QByteArray& tail)
    {
        const int fd = ::open(target.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return errnoText(errno);
        const bool written = writeAll(fd, tail) && ::fsync(fd) == 0;
        const int error = errno;
        ::close(fd);
        if (!written)
            return errnoText(error);
        return std::nullopt;
    }

    // Root's PATH cannot be trusted to be sane inside a daemon, so the tools
    // are system programs; what they say on failure goes to our error output.
    void runQuietly(const QString& program, const QStringList& arguments)
    {
        if (program.isEmpty())
            return;
        const auto result = platform::ProgramRunner::run(program, arguments, 10000);
        if (!result.standardError.isEmpty())
            std::fputs(result.standardError.constData(), stderr);
    }

} // namespace

QString HostsFileWriter::refusalMessage() { return QStringLiteral("Refusing to write an unexpected hosts file"); }

QString HostsFileWriter::unreadableMessage(const QString& path)
{
    return QStringLiteral("Could not read %1").arg(path);
}

bool HostsFileWriter::passesSanityCheck(const QByteArray& text)
{
    if (text.size() > static_cast<qsizetype>(kMaximumBytes))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError())
        return false;
    return decoded.contains(QLatin1String("localhost"));
}

std::optional<QString> HostsFileWriter::writeAtomically(const QString& linkOrPath, const QByteArray& text)
{
    const QString path = resolvedPath(linkOrPath);
    if (path.isEmpty())
        return QStringLiteral("%1 links to a file that does not exist").arg(linkOrPath);
    const QByteArray target = QFile::encodeName(path);
    struct stat old { };
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(path);

    QByteArray temporary;
    if (auto error
        = writeTemporary(target, text, existed ? (old.st_mode & 07777) : 0644, existed ? &old : nullptr, &temporary))
        return error;
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return errnoText(error);
    }
    // The rename itself must survive a crash too.
    syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
    return std::nullopt;
}

HostsFileWriter::Outcome HostsFileWriter::removeManagedBlock(const QString& path)
{
    const QString resolved = resolvedPath(path);
    if (resolved.isEmpty())
        return Outcome { false, false, unreadableMessage(path) };
    const QByteArray target = QFile::encodeName(resolved);
    const QByteArray folder = QFile::encodeName(QFileInfo(resolved).absolutePath());
    auto failure = [](QString message) { return Outcome { false, false, std::move(message) }; };

    for (int attempt = 0; attempt < kRewriteAttempts; ++attempt) {
        const int fd = ::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return failure(unreadableMessage(path));
        struct stat before { };
        QByteArray bytes;
        if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)
            || !readFrom(fd, static_cast<qsizetype>(kMaximumBytes) + 1, &bytes)) {
            ::close(fd);
            return failure(unreadableMessage(path));
        }
        if (bytes.size() > static_cast<qsizetype>(kMaximumBytes)) {
            ::close(fd);
            return failure(refusalMessage());
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            ::close(fd);
            return failure(unreadableMessage(path));
        }
        const auto rest = ManagedHostsBlock::withoutBlock(text);
        if (!rest) {
            ::close(fd);
            return Outcome { true, false, {} };
        }
        const QByteArray replacement = rest->toUtf8();
        if (!passesSanityCheck(replacement)) {
            ::close(fd);
            return failure(refusalMessage());
        }

        QByteArray temporary;
        if (auto error = writeTemporary(target, replacement, before.st_mode & 07777, &before, &temporary)) {
            ::close(fd);
            return failure(*error);
        }
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0) {
            const int error = errno;
            if (error != EINVAL && error != ENOSYS) {
                ::close(fd);
                ::unlink(temporary.constData());
                return failure(errnoText(error));
            }
            // A file system that cannot swap two names: one last look just
            // before the plain rename has to do.
            struct stat now { };
            QByteArray again;
            const bool unchanged = ::stat(target.constData(), &now) == 0 && sameVersion(now, before)
                && readFrom(fd, bytes.size() + 1, &again) && again == bytes;
            ::close(fd);
            if (!unchanged) {
                ::unlink(temporary.constData());
                continue;
            }
            if (::rename(temporary.constData(), target.constData()) != 0) {
                const int renameError = errno;
                ::unlink(temporary.constData());
                return failure(errnoText(renameError));
            }
            syncFolder(folder);
            return Outcome { true, true, {} };
        }

        // `temporary` now names what stood at `path` a moment ago. A program
        // that opened that file before the swap may still be writing to it,
        // so it gets a moment to finish before we look.
        ::usleep(kSettleMicroseconds);
        struct stat swapped { };
        QByteArray now;
        const bool sameFile = ::stat(temporary.constData(), &swapped) == 0 && swapped.st_dev == before.st_dev
            && swapped.st_ino == before.st_ino;
        const bool readable = readFrom(fd, static_cast<qsizetype>(kMaximumBytes) + 1, &now);
        ::close(fd);
        if (sameFile && readable && now.startsWith(bytes)) {
            // Lines appended meanwhile (`echo … >> /etc/hosts`) move over to
            // the new file instead of vanishing with the old one.
            if (now.size() > bytes.size()) {
                qCInfo(lcHostsWriter, "hosts file grew while rewriting it; keeping the new lines");
                if (auto error = appendTo(target, now.mid(bytes.size()))) {
                    ::unlink(temporary.constData());
                    return failure(*error);
                }
            }
            ::unlink(temporary.constData());
            syncFolder(folder);
            return Outcome { true, true, {} };
        }
        // Someone replaced or edited the file while we worked: their version
        // goes back and the block is looked for again in it.
        qCInfo(lcHostsWriter, "hosts file changed while rewriting it; starting over");
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0) {
            const int error = errno;
            qCCritical(
                lcHostsWriter, "cannot put back %s: %s", temporary.constData(), qUtf8Printable(errnoText(error)));
            return failure(errnoText(error));
        }
        ::unlink(temporary.constData());
    }
    return failure(QStringLiteral("%1 kept changing while it was being rewritten; try again").arg(path));
}

void HostsFileWriter::flushResolverCache()
{
    runQuietly(
        platform::ProgramRunner::systemProgram(QStringLiteral("resolvectl")), { QStringLiteral("flush-caches") });
    runQuietly(platform::ProgramRunner::systemProgram(QStringLiteral("nscd")),
        { QStringLiteral("-i"), QStringLiteral("hosts") });
    qCInfo(lcHostsWriter, "Flushed DNS cache");
}

} // namespace webblock
