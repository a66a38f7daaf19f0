/*
 * Talks to the content filter over a Unix socket, one request and one answer per connection. load,
 * save, remove and status run the blocking exchange on a worker pool and resume as coroutines to
 * read the reply. exchange yields either the raw reply or an Error, and its callers interpret the
 * text. After a successful save or remove, announceChange tells other processes.
 */
#include "FilterManager.h"

#include "DistributedNotificationCenter.h"
#include "ProcessInfo.h"
#include "WaitingWork.h"

#include <QFile>
#include <QtConcurrent>

#include <QCoroFuture>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

    // Bounds the memory a reply may take. It is checked after each append, so one read of at most
    // 65536 bytes can overshoot it before exchange gives up.
    constexpr qsizetype kMaxReply = 64 * 1024 * 1024 + 2048;

    // Reads errno itself, so it has to run before any call that may change it; in exchange it is
    // evaluated before fail closes the socket.
    QString errnoText(const char* what)
    {
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
    }

    // Reads until the reply is complete: one line, plus the payload a CONFIG line announces.
    bool replyComplete(const QByteArray& buffer)
    {
        const int nl = buffer.indexOf('\n');
        if (nl < 0)
            return false;
        const QByteArray line = buffer.left(nl);
        if (!line.startsWith("CONFIG "))
            return true;
        const QList<QByteArray> words = line.split(' ');
        // A malformed CONFIG line counts as complete, so exchange stops waiting and load rejects
        // it.
        if (words.size() < 4)
            return true;
        bool ok = false;
        const qint64 length = words.at(3).toLongLong(&ok);
        // For "CONFIG 1 5.000 3", a newline and "abc", the newline is at 16 and the size is 20, so
        // 20 - 16 - 1 = 3 bytes have arrived and the reply is complete. With "ab" reading goes on.
        return !ok || buffer.size() - nl - 1 >= length;
    }

} // namespace

FilterManager::FilterManager(QString socketPath)
    : m_socketPath(std::move(socketPath))
{
}

QString FilterManager::defaultSocketPath()
{
    const QByteArray env = qgetenv("QUORVANEL_FILTER_SOCKET");
    return env.isEmpty() ? QStringLiteral("/run/quorvanel-content-filter/control.sock") : QString::fromLocal8Bit(env);
}

FilterManager::Result<QByteArray> FilterManager::exchange(
    const QString& socketPath, const QByteArray& request, int timeoutMs)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un addr {};
    // Equality is refused too, leaving room for the terminating zero that the zeroed addr keeps
    // behind the copied path.
    if (size_t(path.size()) >= sizeof(addr.sun_path))
        return Error { QStringLiteral("The filter's socket path is too long.") };
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error { errnoText("socket") };
    // Error returns while the socket is open go through this, or the descriptor would leak.
    auto fail = [fd](QString message) {
        ::close(fd);
        return Error { std::move(message) };
    };
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        return fail(QStringLiteral("The content filter is not running (%1).").arg(errnoText("connect")));
    // One deadline covers sending and receiving together, so an answer arriving in small pieces
    // cannot extend it. With 5000 ms, 1800 spent sending leave 3200 for the reply. Connecting
    // comes before it starts.
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype sent = 0;
    while (sent < request.size()) {
        pollfd p { fd, POLLOUT, 0 };
        if (::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime()))) <= 0)
            return fail(QStringLiteral("The content filter did not answer in time."));
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which would
        // by default end the process. A partial send moves `sent` on and the loop continues with
        // the remainder.
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return fail(errnoText("send"));
        if (n > 0)
            sent += n;
    }
    QByteArray reply;
    char buf[65536];
    while (!replyComplete(reply)) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime()))) <= 0)
            return fail(QStringLiteral("The content filter did not answer in time."));
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        // The peer closed while the reply was incomplete; the check after the loop turns this into
        // an error.
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return fail(errnoText("recv"));
        }
        reply.append(buf, n);
        if (reply.size() > kMaxReply)
            return fail(QStringLiteral("The content filter sent an oversized answer."));
    }
    ::close(fd);
    if (!replyComplete(reply))
        return Error { QStringLiteral("The content filter closed the connection early.") };
    return reply;
}

QCoro::Task<FilterManager::Result<std::optional<FilterConfiguration>>> FilterManager::load() const
{
    // Copied so that the lambda captures plain values and the pool thread does not touch this
    // object.
    const QString path = m_socketPath;
    const int timeout = m_timeoutMs;
    // Named, not a temporary: GCC 12 destroys a capturing lambda twice when
    // it is a temporary inside a co_await expression.
    auto pending = QtConcurrent::run(waitingPool(), [=] { return exchange(path, "LOAD\n", timeout); });
    const auto reply = co_await pending;
    if (const auto* e = std::get_if<Error>(&reply))
        co_return *e;
    const QByteArray& r = std::get<QByteArray>(reply);
    const int nl = r.indexOf('\n');
    const QByteArray line = r.left(nl);
    // A success without a configuration, kept apart from an Error.
    if (line == "NONE")
        co_return std::optional<FilterConfiguration> {};
    if (line.startsWith("ERR "))
        co_return Error { QString::fromUtf8(line.mid(4)) };
    const QList<QByteArray> w = line.split(' ');
    bool okLen = false, okTime = false;
    // Too few words leave both flags false, and nothing parsed here is returned until the full
    // check below has passed.
    const qint64 length = w.size() >= 4 ? w.at(3).toLongLong(&okLen) : -1;
    const double updatedAt = w.size() >= 4 ? w.at(2).toDouble(&okTime) : 0;
    FilterConfiguration c;
    // The hold's words follow; words of a newer daemon are skipped.
    for (qsizetype i = 4; i < w.size(); ++i) {
        if (w.at(i).startsWith("strict=")) {
            c.hold.strictUntil = w.at(i).mid(7).toDouble();
        } else if (w.at(i).startsWith("list=")) {
            c.hold.listUntil = w.at(i).mid(5).toDouble();
        } else if (w.at(i) == "adult=on") {
            c.hold.adult = true;
        } else if (w.at(i).startsWith("adult=")) {
            // A number that cannot be read becomes 0, and the flag still goes on.
            c.hold.adult = true;
            c.hold.adultUnlocksAt = w.at(i).mid(6).toDouble();
        }
    }
    if (w.size() < 4 || w.at(0) != "CONFIG" || (w.at(1) != "0" && w.at(1) != "1") || !okLen || !okTime || length < 0
        || r.size() - nl - 1 != length || !std::isfinite(updatedAt))
        co_return Error { QStringLiteral("The content filter sent an answer that could not be read.") };
    c.enabled = w.at(1) == "1";
    c.updatedAt = updatedAt;
    c.domains = QString::fromUtf8(r.mid(nl + 1));
    co_return std::optional<FilterConfiguration>(c);
}

static void announceChange()
{
    // A failed post is ignored: the filter has already accepted the change, so save and remove
    // still report success.
    DistributedNotificationCenter::shared().post(
        QString::fromLatin1(FilterManager::kConfigurationChangedNotification), QString::number(ProcessInfo::pid()));
}

// Nothing means success. Any answer other than OK becomes an error, so an unexpected one cannot
// pass for an accepted change.
static std::optional<FilterManager::Error> okOrError(const FilterManager::Result<QByteArray>& reply)
{
    if (const auto* e = std::get_if<FilterManager::Error>(&reply))
        return *e;
    const QByteArray line = std::get<QByteArray>(reply).trimmed();
    if (line == "OK")
        return std::nullopt;
    if (line.startsWith("ERR "))
        return FilterManager::Error { QString::fromUtf8(line.mid(4)) };
    return FilterManager::Error { QStringLiteral("The content filter sent an answer that could not be read.") };
}

QCoro::Task<std::optional<FilterManager::Error>> FilterManager::save(const FilterConfiguration& configuration) const
{
    // The configuration is a reference and is read only before the co_await, so the request does
    // not depend on it once the coroutine is suspended.
    const QByteArray text = configuration.domains.toUtf8();
    const FilterHold& hold = configuration.hold;
    QByteArray words;
    if (hold.strictUntil > 0)
        words += " strict=" + QByteArray::number(hold.strictUntil, 'f', 3);
    if (hold.listUntil > 0)
        words += " list=" + QByteArray::number(hold.listUntil, 'f', 3);
    // Without an unlock time the word is "adult=on", a form load also reads.
    if (hold.adult)
        words += " adult=" + (hold.adultUnlocksAt > 0 ? QByteArray::number(hold.adultUnlocksAt, 'f', 3) : "on");
    // Each name ends with a line feed, the last included, and the size counts UTF-8 bytes: "a.b"
    // and "c.d" make held=8.
    const QByteArray held = hold.heldNames.isEmpty() ? QByteArray() : (hold.heldNames.join(u'\n') + u'\n').toUtf8();
    if (!held.isEmpty())
        words += " held=" + QByteArray::number(held.size());
    // The line gives the sizes of the blocks behind it, so domains must precede held names.
    // Enabled, with updatedAt 5, domains "a.b" and strictUntil 9, it reads "SAVE 1 5.000 3
    // strict=9.000", followed by a newline and "a.b".
    QByteArray request = "SAVE " + QByteArray(configuration.enabled ? "1" : "0") + ' '
        + QByteArray::number(configuration.updatedAt, 'f', 3) + ' ' + QByteArray::number(text.size()) + words + '\n'
        + text + held;
    const QString path = m_socketPath;
    const int timeout = m_timeoutMs;
    auto pending = QtConcurrent::run(waitingPool(), [=] { return exchange(path, request, timeout); });
    const auto reply = co_await pending;
    const auto error = okOrError(reply);
    // Announced only after the filter has accepted the change, so a process that loads on hearing
    // it does not ask too early.
    if (!error)
        announceChange();
    co_return error;
}

QCoro::Task<std::optional<FilterManager::Error>> FilterManager::remove() const
{
    const QString path = m_socketPath;
    const int timeout = m_timeoutMs;
    auto pending = QtConcurrent::run(waitingPool(), [=] { return exchange(path, "REMOVE\n", timeout); });
    const auto reply = co_await pending;
    const auto error = okOrError(reply);
    if (!error)
        announceChange();
    co_return error;
}

QCoro::Task<FilterManager::Result<QHash<QString, QString>>> FilterManager::status() const
{
    const QString path = m_socketPath;
    const int timeout = m_timeoutMs;
    auto pending = QtConcurrent::run(waitingPool(), [=] { return exchange(path, "STATUS\n", timeout); });
    const auto reply = co_await pending;
    if (const auto* e = std::get_if<Error>(&reply))
        co_return *e;
    const QList<QByteArray> words = std::get<QByteArray>(reply).trimmed().split(' ');
    if (words.isEmpty() || words.first() != "STATUS")
        co_return Error { QStringLiteral("The content filter sent an answer that could not be read.") };
    QHash<QString, QString> out;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const int eq = words.at(i).indexOf('=');
        // The first '=' splits, so "a=b=c" stores "b=c" under "a". Words without a key are
        // skipped, and a repeated key keeps its last value.
        if (eq > 0)
            out.insert(QString::fromUtf8(words.at(i).left(eq)), QString::fromUtf8(words.at(i).mid(eq + 1)));
    }
    co_return out;
}

} // namespace platform
