// The control protocol over a socket pair: any bytes from a peer. The
// server must answer or close, never hang or crash, and a configuration it
// accepted must read back as saved.
#include "ControlServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

using namespace qvfilter;

namespace {

struct Fixture {
    std::optional<FilterConfiguration> stored;
    ControlServer server { "/nonexistent", handlers() };

    ControlServer::Handlers handlers()
    {
        ControlServer::Handlers h;
        h.load = [this] { return stored; };
        h.save = [this](const FilterConfiguration& c) {
            if (c.domains.find("fail") != std::string::npos)
                return std::string("refused for the fuzzer");
            stored = c;
            return std::string();
        };
        h.remove = [this] {
            stored.reset();
            return std::string();
        };
        h.status = [] { return std::string("enabled=0"); };
        h.allowedUids = [] { return std::vector<uid_t> { ::getuid() }; };
        return h;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    fixture.stored.reset();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    // The peer: sends the input, then reads every reply until the server closes.
    std::thread peer([&] {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::send(fds[0], data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::shutdown(fds[0], SHUT_WR);
        char buffer[65536];
        while (::read(fds[0], buffer, sizeof buffer) > 0) { }
    });
    fixture.server.serveConnection(fds[1]);
    ::shutdown(fds[1], SHUT_RDWR);
    peer.join();
    ::close(fds[0]);
    ::close(fds[1]);
    if (fixture.stored && fixture.stored->domains.find("fail") != std::string::npos)
        std::abort();
    return 0;
}
