#include "ControlServer.h"

#include "DomainListParser.h"
#include "FdWriter.h"
#include "Logger.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <sstream>

namespace qvfilter {

namespace {

    using Clock = std::chrono::steady_clock;

    // Waits until `fd` is ready for `events` or the deadline passes.
    bool waitFor(int fd, short events, Clock::time_point deadline)
    {
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p { fd, events, 0 };
            const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
        }
    }

    class SocketChannel : public ControlServer::Channel {
    public:
        SocketChannel(int fd, std::chrono::milliseconds stall)
            : m_fd(fd)
            , m_stall(stall)
        {
        }
        size_t receive(char* buffer, size_t size, Clock::time_point deadline) override
        {
            while (waitFor(m_fd, POLLIN, deadline)) {
                const ssize_t n = ::recv(m_fd, buffer, size, MSG_DONTWAIT);
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                return n > 0 ? static_cast<size_t>(n) : 0;
            }
            return 0;
        }
        // A peer that stops reading gives up its connection within the
        // stall time, one that reads slowly by the deadline.
        bool send(std::string_view bytes, Clock::time_point deadline) override
        {
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) {
                    done += static_cast<size_t>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)
                    || !waitFor(m_fd, POLLOUT, std::min(deadline, Clock::now() + m_stall)))
                    return false;
            }
            return true;
        }

    private:
        int m_fd;
        std::chrono::milliseconds m_stall;
    };

    // Reads one line (without its LF). False on end, the deadline or an
    // over-long line.
    bool readLine(ControlServer::Channel& channel, std::string& pending, std::string& line, Clock::time_point deadline)
    {
        while (true) {
            const size_t lf = pending.find('\n');
            if (lf != std::string::npos) {
                line = pending.substr(0, lf);
                pending.erase(0, lf + 1);
                return true;
            }
            if (pending.size() > ControlServer::kMaxLineBytes)
                return false;
            char buffer[4096];
            const size_t n = channel.receive(buffer, sizeof buffer, deadline);
            if (n == 0)
                return false;
            pending.append(buffer, n);
        }
    }

    // A large text is taken in huge pages where its buffer spans them: a
    // million-name list then costs a handful of page faults, not thousands.
    void adviseHugePages(char* data, size_t length)
    {
        constexpr uintptr_t kHugePage = 2 * 1024 * 1024;
        const auto start = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
        const auto end = (reinterpret_cast<uintptr_t>(data) + length) & ~(kHugePage - 1);
        if (end > start)
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }

    // The length of `text` without a UTF-8 sequence its last bytes begin
    // and do not finish (one cut off where a piece of a text ends).
    size_t withoutUnfinishedSequence(std::string_view text)
    {
        for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const auto byte = static_cast<unsigned char>(text[text.size() - back]);
            if ((byte & 0xC0) == 0x80)
                continue;
            const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? text.size() - back : text.size();
        }
        return text.size();
    }

    // Reads a request's text of `length` bytes; `utf8` tells whether it is
    // valid UTF-8, checked piece by piece as it arrives (while each piece is
    // still in the cache, rather than the whole text once more at its end).
    bool readBody(ControlServer::Channel& channel, std::string& pending, size_t length, std::string& body,
        Clock::time_point deadline, bool* utf8)
    {
        body = pending.substr(0, std::min(length, pending.size()));
        pending.erase(0, body.size());
        // Room for the length announced at once, so a large text is never
        // copied while it grows: pages are only taken as bytes arrive, so a
        // peer that announces much and sends little costs little.
        body.reserve(length);
        adviseHugePages(body.data(), length);
        size_t checked = 0;
        *utf8 = true;
        const auto check = [&](bool whole) {
            const std::string_view unchecked = std::string_view(body).substr(checked);
            const size_t upTo = whole ? unchecked.size() : withoutUnfinishedSequence(unchecked);
            *utf8 = *utf8 && isValidUtf8(unchecked.substr(0, upTo));
            checked += upTo;
        };
        char buffer[65536];
        while (body.size() < length) {
            check(false);
            const size_t n = channel.receive(buffer, std::min(sizeof buffer, length - body.size()), deadline);
            if (n == 0)
                return false;
            body.append(buffer, n);
        }
        check(true);
        return true;
    }

    // Tells of a SAVE from its request line until it is answered or given
    // up, and of a LOAD while it is served.
    class SaveArriving {
    public:
        explicit SaveArriving(const std::function<void(bool)>& tell)
            : m_tell(tell)
        {
            if (m_tell)
                m_tell(true);
        }
        ~SaveArriving()
        {
            if (m_tell)
                m_tell(false);
        }
        SaveArriving(const SaveArriving&) = delete;
        SaveArriving& operator=(const SaveArriving&) = delete;

    private:
        const std::function<void(bool)>& m_tell;
    };

    // A turn among the large requests, for one request; given back with the
    // memory its text took.
    class LargeRequestTurn {
    public:
        explicit LargeRequestTurn(std::counting_semaphore<ControlServer::kMaxLargeRequests>& turns)
            : m_turns(turns)
        {
        }
        ~LargeRequestTurn()
        {
            if (!m_held)
                return;
            m_turns.release();
            ::malloc_trim(0);
        }
        bool take(std::chrono::milliseconds wait)
        {
            m_held = m_turns.try_acquire_for(wait);
            return m_held;
        }

    private:
        std::counting_semaphore<ControlServer::kMaxLargeRequests>& m_turns;
        bool m_held = false;
    };

    std::vector<std::string> splitWords(const std::string& line)
    {
        std::vector<std::string> words;
        std::istringstream in(line);
        std::string word;
        while (in >> word)
            words.push_back(word);
        return words;
    }

} // namespace

ControlServer::ControlServer(std::string socketPath, Handlers handlers)
    : ControlServer(std::move(socketPath), std::move(handlers), Limits {})
{
}

ControlServer::ControlServer(std::string socketPath, Handlers handlers, const Limits& limits)
    : m_socketPath(std::move(socketPath))
    , m_handlers(std::move(handlers))
    , m_limits(limits)
{
}

ControlServer::~ControlServer() { stop(); }

bool ControlServer::start(std::string* error)
{
    sockaddr_un address {};
    if (m_socketPath.size() >= sizeof address.sun_path) {
        *error = "socket path too long: " + m_socketPath;
        return false;
    }
    // Only a stale socket of ours is replaced, never some other file.
    struct stat st { };
    if (::lstat(m_socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = m_socketPath + " exists and is not a socket";
            return false;
        }
        ::unlink(m_socketPath.c_str());
    }
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::chmod(m_socketPath.c_str(), 0666) != 0 || ::listen(m_listenFd, 16) != 0) {
        *error = "cannot listen on " + m_socketPath + ": " + std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
    return true;
}

void ControlServer::stop()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        (void)::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    {
        // Connections still being served end at their next read or write.
        std::lock_guard lock(m_connectionsMutex);
        for (auto& connection : m_connections)
            ::shutdown(connection->fd, SHUT_RDWR);
    }
    reapConnections(true);
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        ::unlink(m_socketPath.c_str());
    }
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
        m_stopFd = -1;
    }
}

void ControlServer::reapConnections(bool all)
{
    std::vector<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_connectionsMutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all || (*it)->done.load()) {
                finished.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : finished) {
        connection->thread.join();
        ::close(connection->fd);
    }
}

size_t ControlServer::activeConnections() const
{
    std::lock_guard lock(m_connectionsMutex);
    size_t active = 0;
    for (const auto& connection : m_connections)
        active += connection->done.load() || connection->waitingForAdministrator.load() ? 0 : 1;
    return active;
}

namespace {
    // The server and connection the calling thread serves, if any.
    thread_local ControlServer* t_server = nullptr;
    thread_local std::atomic<bool>* t_waitingForAdministrator = nullptr;
} // namespace

ControlServer::AdministratorWait::AdministratorWait()
{
    if (!t_server || !t_waitingForAdministrator)
        return;
    size_t waits = t_server->m_administratorWaits.load();
    do {
        if (waits >= kMaxAdministratorWaits) {
            m_admitted = false;
            return;
        }
    } while (!t_server->m_administratorWaits.compare_exchange_weak(waits, waits + 1));
    m_server = t_server;
    t_waitingForAdministrator->store(true);
}

ControlServer::AdministratorWait::~AdministratorWait()
{
    if (!m_server)
        return;
    t_waitingForAdministrator->store(false);
    m_server->m_administratorWaits.fetch_sub(1);
}

void ControlServer::run()
{
    while (true) {
        pollfd fds[2] = { { m_listenFd, POLLIN, 0 }, { m_stopFd, POLLIN, 0 } };
        // Woken at least once a second so finished connections are reaped.
        const int n = ::poll(fds, 2, 1000);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Logger::error(std::string("control socket poll failed: ") + std::strerror(errno));
            return;
        }
        reapConnections(false);
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The refusals below are written without a deadline of their own.
        const auto stall = std::chrono::duration_cast<std::chrono::microseconds>(m_limits.stall).count();
        timeval timeout { static_cast<time_t>(stall / 1000000), static_cast<suseconds_t>(stall % 1000000) };
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        // Each connection is served on its own, so a slow or silent peer
        // delays nobody else; past the cap, new ones are turned away.
        if (activeConnections() >= kMaxConnections) {
            Logger::limited(Logger::Level::error, "Control connection refused: too many connections",
                "Control connection refused: too many connections");
            FdWriter::writeAll(fd, "ERR busy\n");
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection* raw = connection.get();
        std::lock_guard lock(m_connectionsMutex);
        connection->thread = std::thread([this, raw] {
            t_server = this;
            t_waitingForAdministrator = &raw->waitingForAdministrator;
            serveConnection(raw->fd);
            ::shutdown(raw->fd, SHUT_RDWR);
            raw->done.store(true);
        });
        m_connections.push_back(std::move(connection));
    }
}

bool ControlServer::peerAllowed(int fd, uid_t* uid, pid_t* pid)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    *uid = credentials.uid;
    *pid = credentials.pid;
    if (credentials.uid == 0)
        return true;
    const std::vector<uid_t> allowed = m_handlers.allowedUids ? m_handlers.allowedUids() : std::vector<uid_t> {};
    return std::find(allowed.begin(), allowed.end(), credentials.uid) != allowed.end();
}

void ControlServer::serveConnection(int fd)
{
    uid_t uid = 0;
    pid_t pid = 0;
    if (!peerAllowed(fd, &uid, &pid)) {
        // Anyone may connect, so this line is rate limited: a connect loop must
        // not fill the journal.
        Logger::limited(Logger::Level::error, "Control connection refused",
            "Control connection refused: uid " + std::to_string(uid) + " (pid " + std::to_string(pid)
                + ") is not allowed");
        FdWriter::writeAll(fd, "ERR peer not allowed\n");
        return;
    }
    SocketChannel channel(fd, m_limits.stall);
    serveChannel(channel, Peer { uid, pid });
    // A peer still sending when its connection ends (the text of a SAVE
    // turned away) would lose the reply: the kernel discards it when the
    // socket is closed with bytes unread. Those bytes are read and dropped
    // first, for as long as they keep coming. A peer that sent nothing
    // more is let go at once.
    ::shutdown(fd, SHUT_WR);
    pollfd pending { fd, POLLIN, 0 };
    if (::poll(&pending, 1, 0) <= 0)
        return;
    const auto deadline = Clock::now() + m_limits.requestBody;
    char discarded[65536];
    while (waitFor(fd, POLLIN, std::min(deadline, Clock::now() + m_limits.stall))) {
        const ssize_t n = ::recv(fd, discarded, sizeof discarded, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            break;
    }
}

void ControlServer::serveChannel(Channel& channel, const Peer& peer)
{
    std::string pending;
    std::string line;
    auto reply = [&](std::string_view text) { return channel.send(text, Clock::now() + m_limits.reply); };
    // Every request must arrive whole within its time, however its bytes
    // trickle in: a byte now and then does not keep the connection open.
    while (readLine(channel, pending, line, Clock::now() + m_limits.requestLine)) {
        const std::vector<std::string> words = splitWords(line);
        if (words.empty()) {
            reply("ERR empty request\n");
            return;
        }
        const std::string& command = words[0];
        if (command == "LOAD" && words.size() == 1) {
            const SaveArriving arriving(m_handlers.saveArriving);
            // The text comes from the file a piece at a time, so a LOAD
            // needs no turn: it holds one piece in memory, however long
            // the text and however slowly the peer reads.
            const std::optional<ConfigurationSnapshot> snapshot = m_handlers.load();
            if (!snapshot) {
                if (!reply("NONE\n"))
                    return;
                continue;
            }
            const auto deadline = Clock::now() + m_limits.reply;
            const std::string header = "CONFIG " + std::string(snapshot->enabled() ? "1" : "0") + " "
                + formatSeconds(snapshot->updatedAt()) + " " + std::to_string(snapshot->domainsLength())
                + (snapshot->holdWords().empty() ? "" : " " + snapshot->holdWords()) + "\n";
            if (!channel.send(header, deadline)
                || !snapshot->sendDomains([&](std::string_view piece) { return channel.send(piece, deadline); }))
                return;
        } else if (command == "SAVE" && words.size() >= 4) {
            const auto updatedAt = parseSeconds(words[2]);
            const auto length = parseByteCount(words[3]);
            // Before the configuration, so its text is freed before the turn ends.
            LargeRequestTurn turn(m_largeRequests);
            FilterConfiguration config;
            size_t heldLength = 0;
            bool holdRead = true;
            for (size_t i = 4; i < words.size() && holdRead; ++i)
                holdRead = FilterHold::parseWord(words[i], config.hold, &heldLength);
            if ((words[1] != "0" && words[1] != "1") || !updatedAt || !length || !holdRead) {
                reply("ERR malformed SAVE\n");
                return;
            }
            if (*length > kMaxBodyBytes || heldLength > kMaxBodyBytes - *length) {
                reply("ERR domain text too large\n");
                return;
            }
            if (*length + heldLength > kLargeBodyBytes && !turn.take(m_limits.largeTurn)) {
                reply("ERR busy\n");
                return;
            }
            const SaveArriving arriving(m_handlers.saveArriving);
            config.enabled = words[1] == "1";
            config.updatedAt = *updatedAt;
            std::string heldText;
            const auto deadline = Clock::now() + m_limits.requestBody;
            bool domainsUtf8 = false;
            bool heldUtf8 = false;
            if (!readBody(channel, pending, *length, config.domains, deadline, &domainsUtf8)
                || !readBody(channel, pending, heldLength, heldText, deadline, &heldUtf8))
                return;
            if (!domainsUtf8 || !heldUtf8) {
                if (!reply("ERR domain text is not UTF-8\n"))
                    return;
                continue;
            }
            config.hold.setHeldNames(heldText);
            const std::string failure = m_handlers.save(std::move(config), peer);
            if (!reply(failure.empty() ? std::string("OK\n") : "ERR " + failure + "\n"))
                return;
        } else if (command == "REMOVE" && words.size() == 1) {
            const std::string failure = m_handlers.remove(peer);
            if (!reply(failure.empty() ? std::string("OK\n") : "ERR " + failure + "\n"))
                return;
        } else if (command == "STATUS" && words.size() == 1) {
            if (!reply("STATUS " + m_handlers.status() + "\n"))
                return;
        } else {
            reply("ERR unknown request\n");
            return;
        }
    }
}

} // namespace qvfilter
