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

    // Waits until `fd` has something to read or the deadline passes.
    bool waitReadable(int fd, Clock::time_point deadline)
    {
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p { fd, POLLIN, 0 };
            const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
        }
    }

    class SocketChannel : public ControlServer::Channel {
    public:
        explicit SocketChannel(int fd)
            : m_fd(fd)
        {
        }
        size_t receive(char* buffer, size_t size, Clock::time_point deadline) override
        {
            while (waitReadable(m_fd, deadline)) {
                const ssize_t n = ::recv(m_fd, buffer, size, MSG_DONTWAIT);
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                return n > 0 ? static_cast<size_t>(n) : 0;
            }
            return 0;
        }
        bool send(std::string_view bytes) override { return FdWriter::writeAll(m_fd, bytes); }

    private:
        int m_fd;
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

    bool readBody(ControlServer::Channel& channel, std::string& pending, size_t length, std::string& body,
        Clock::time_point deadline)
    {
        body = pending.substr(0, std::min(length, pending.size()));
        pending.erase(0, body.size());
        // Room grows with the bytes that come, not with the length announced.
        body.reserve(std::min(length, ControlServer::kLargeBodyBytes));
        char buffer[65536];
        while (body.size() < length) {
            const size_t n = channel.receive(buffer, std::min(sizeof buffer, length - body.size()), deadline);
            if (n == 0)
                return false;
            body.append(buffer, n);
        }
        return true;
    }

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
        bool take()
        {
            m_held = m_turns.try_acquire_for(ControlServer::kRequestBodyTime);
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
    : m_socketPath(std::move(socketPath))
    , m_handlers(std::move(handlers))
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
        active += connection->done.load() ? 0 : 1;
    return active;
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
        // A peer that stops reading must not hold its connection for long.
        timeval timeout { 5, 0 };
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
    SocketChannel channel(fd);
    serveChannel(channel, Peer { uid, pid });
}

void ControlServer::serveChannel(Channel& channel, const Peer& peer)
{
    std::string pending;
    std::string line;
    // Every request must arrive whole within its time, however its bytes
    // trickle in: a byte now and then does not keep the connection open.
    while (readLine(channel, pending, line, Clock::now() + kRequestLineTime)) {
        const std::vector<std::string> words = splitWords(line);
        if (words.empty()) {
            channel.send("ERR empty request\n");
            return;
        }
        const std::string& command = words[0];
        if (command == "LOAD" && words.size() == 1) {
            LargeRequestTurn turn(m_largeRequests);
            if (!turn.take()) {
                channel.send("ERR busy\n");
                return;
            }
            const std::optional<FilterConfiguration> config = m_handlers.load();
            if (!config) {
                if (!channel.send("NONE\n"))
                    return;
                continue;
            }
            const std::string holdWords = config->hold.words();
            const std::string header = "CONFIG " + std::string(config->enabled ? "1" : "0") + " "
                + formatSeconds(config->updatedAt) + " " + std::to_string(config->domains.size())
                + (holdWords.empty() ? "" : " " + holdWords) + "\n";
            if (!channel.send(header) || !channel.send(config->domains))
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
                channel.send("ERR malformed SAVE\n");
                return;
            }
            if (*length > kMaxBodyBytes || heldLength > kMaxBodyBytes - *length) {
                channel.send("ERR domain text too large\n");
                return;
            }
            if (*length + heldLength > kLargeBodyBytes && !turn.take()) {
                channel.send("ERR busy\n");
                return;
            }
            config.enabled = words[1] == "1";
            config.updatedAt = *updatedAt;
            std::string heldText;
            const auto deadline = Clock::now() + kRequestBodyTime;
            if (!readBody(channel, pending, *length, config.domains, deadline)
                || !readBody(channel, pending, heldLength, heldText, deadline))
                return;
            if (!isValidUtf8(config.domains) || !isValidUtf8(heldText)) {
                if (!channel.send("ERR domain text is not UTF-8\n"))
                    return;
                continue;
            }
            config.hold.setHeldNames(heldText);
            const std::string failure = m_handlers.save(config, peer);
            if (!channel.send(failure.empty() ? std::string("OK\n") : "ERR " + failure + "\n"))
                return;
        } else if (command == "REMOVE" && words.size() == 1) {
            const std::string failure = m_handlers.remove(peer);
            if (!channel.send(failure.empty() ? std::string("OK\n") : "ERR " + failure + "\n"))
                return;
        } else if (command == "STATUS" && words.size() == 1) {
            if (!channel.send("STATUS " + m_handlers.status() + "\n"))
                return;
        } else {
            channel.send("ERR unknown request\n");
            return;
        }
    }
}

} // namespace qvfilter
