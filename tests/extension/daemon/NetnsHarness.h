// What the network-namespace tests stand on: a fresh network namespace for
// the test process (and every program it starts), the daemon as a real
// process, and client programs run with a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// Moves the calling process into a new network namespace (the client's
// side, where the daemon and the clients run) joined by a veth link to a
// second one (the servers' side). Traffic between them leaves through a real
// interface, as traffic to a web site does; loopback traffic is not filtered.
// Neither namespace has a name: both go away with the last process or socket
// in them, so nothing is left behind when a test fails or crashes.
// Returns an empty string on success, else why it cannot run here.
std::string enterFreshNetworkNamespace();

// The servers' side address: "10.231.0.2" or "fd31::2".
std::string serverAddress(int family);

// While it lives, the calling thread is in the servers' namespace: sockets
// made then stay there (servers are made this way).
class ServerSide {
public:
    ServerSide();
    ~ServerSide();
    ServerSide(const ServerSide&) = delete;
    ServerSide& operator=(const ServerSide&) = delete;
};

class DaemonProcess {
public:
    explicit DaemonProcess(std::vector<std::string> args);
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    // Starts it and waits until its control socket answers.
    bool start(const std::string& socketPath, std::string* error);
    // Sends the signal and waits for the exit; returns the exit status.
    int stop(int signal);
    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    std::string log() const;

private:
    std::vector<std::string> m_args;
    std::string m_logPath;
    pid_t m_pid = -1;
};

struct ClientRun {
    int exitCode = -1;
    std::string output;
    // It gave up waiting (curl's --max-time) or was stopped at its limit:
    // what a silently dropped flow looks like, where a refused one fails at
    // once.
    bool timedOut = false;
};

// Runs a program (absolute path) and waits for it; with a limit, stops it
// after that many seconds.
ClientRun runClient(const std::vector<std::string>& argv, int limitSeconds = 0);

// Firewall rules of the current namespace ("iptables -S" / "ip6tables -S").
std::string firewallRules(int family);

} // namespace testsupport
