// The application's way to the daemon: a Unix stream socket on which it
// loads, saves and removes the filter configuration (see PROTOCOL.md).
// Any local process may connect; only root and the allowed users (the
// console user, users named on the command line) get an answer, as shown
// by the kernel's peer credentials.
#pragma once

#include "ConfigurationSnapshot.h"
#include "FilterConfiguration.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qvfilter {

class ControlServer {
public:
    static constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;
    static constexpr size_t kMaxLineBytes = 1024;
    static constexpr size_t kMaxConnections = 16;
    // Requests that wait for an administrator's answer at a time (see
    // AdministratorWait).
    static constexpr size_t kMaxAdministratorWaits = 2;
    // A SAVE of more than kLargeBodyBytes holds its whole domain text in
    // memory: such requests are served this many at a time, the others
    // wait for their turn (Limits::largeTurn), then are turned away.
    static constexpr ptrdiff_t kMaxLargeRequests = 2;
    static constexpr size_t kLargeBodyBytes = 1024 * 1024;

    // How long a peer may take. Every deadline counts the whole request or
    // reply, however its bytes trickle.
    struct Limits {
        std::chrono::milliseconds requestLine { 5000 }; // from the connection or the previous reply
        std::chrono::milliseconds requestBody { 30000 }; // after its request line
        std::chrono::milliseconds reply { 30000 }; // for the peer to take a whole reply
        std::chrono::milliseconds stall { 5000 }; // for the peer to take any byte of it
        std::chrono::milliseconds largeTurn { 30000 }; // for a large request's turn
    };

    // Who sent a request, as the kernel's peer credentials tell.
    struct Peer {
        uid_t uid = 0;
        pid_t pid = 0;
    };

    struct Handlers {
        // The saved configuration, its text read as it is sent.
        std::function<std::optional<ConfigurationSnapshot>()> load;
        // Returns an error text, empty on success.
        // Takes the configuration over (its text may be large).
        std::function<std::string(FilterConfiguration&&, const Peer&)> save;
        std::function<std::string(const Peer&)> remove;
        std::function<std::string()> status; // "key=value key=value"
        std::function<std::vector<uid_t>()> allowedUids; // besides root
        // Told true once a SAVE's request line is taken and its text is on
        // its way, and false once the SAVE is answered or given up. A LOAD
        // is told of too, for as long as it is served: the application
        // loads the configuration just before it saves one.
        std::function<void(bool)> saveArriving;
    };

    ControlServer(std::string socketPath, Handlers handlers);
    ControlServer(std::string socketPath, Handlers handlers, const Limits& limits);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    bool start(std::string* error);
    void stop();

    // Where a connection's bytes come from and its replies go.
    class Channel {
    public:
        virtual ~Channel() = default;
        // Some bytes (at most `size`) once they arrive; 0 at the end of the
        // stream, on an error or at the deadline.
        virtual size_t receive(char* buffer, size_t size, std::chrono::steady_clock::time_point deadline) = 0;
        // False when the peer did not take all of it by the deadline.
        virtual bool send(std::string_view bytes, std::chrono::steady_clock::time_point deadline) = 0;
    };

    // Taken, on a connection's thread, for as long as its request waits for
    // an administrator (a password prompt may stay open for minutes). While
    // it waits, its connection does not count against kMaxConnections, so
    // such requests never turn the application's own away; past
    // kMaxAdministratorWaits the wait is not admitted and the request is
    // to be refused at once. Off a connection's thread it is always
    // admitted.
    class AdministratorWait {
    public:
        AdministratorWait();
        ~AdministratorWait();
        AdministratorWait(const AdministratorWait&) = delete;
        AdministratorWait& operator=(const AdministratorWait&) = delete;
        bool admitted() const { return m_admitted; }

    private:
        ControlServer* m_server = nullptr;
        bool m_admitted = true;
    };

    // Serves one accepted connection until the peer closes it (public for tests).
    void serveConnection(int fd);
    // The requests of an allowed peer, until the channel ends or a request
    // ends it (public for the fuzzer, which has no socket).
    void serveChannel(Channel& channel, const Peer& peer);
    size_t activeConnections() const;

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done { false };
        std::atomic<bool> waitingForAdministrator { false };
    };

    void run();
    void reapConnections(bool all);
    bool peerAllowed(int fd, uid_t* uid, pid_t* pid);

    std::string m_socketPath;
    Handlers m_handlers;
    Limits m_limits;
    std::counting_semaphore<kMaxLargeRequests> m_largeRequests { kMaxLargeRequests };
    int m_listenFd = -1;
    int m_stopFd = -1;
    std::thread m_thread;
    mutable std::mutex m_connectionsMutex;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::atomic<size_t> m_administratorWaits { 0 };
};

} // namespace qvfilter
