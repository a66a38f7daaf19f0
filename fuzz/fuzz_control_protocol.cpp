// The control protocol: any bytes from an allowed peer, fed straight to the
// request parser (no socket, no thread, so each input costs microseconds).
// The server must answer or close, never hang or crash, and a configuration
// it accepted must read back as saved.
#include "ControlServer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace qvfilter;

namespace {

struct Fixture {
    std::optional<FilterConfiguration> stored;
    ControlServer server { "/nonexistent", handlers() };

    ControlServer::Handlers handlers()
    {
        ControlServer::Handlers h;
        h.load = [this] { return stored ? std::optional(ConfigurationSnapshot::of(*stored)) : std::nullopt; };
        h.save = [this](const FilterConfiguration& c, const ControlServer::Peer&) {
            if (c.domains.find("fail") != std::string::npos)
                return std::string("refused for the fuzzer");
            stored = c;
            return std::string();
        };
        h.remove = [this](const ControlServer::Peer&) {
            stored.reset();
            return std::string();
        };
        h.status = [] { return std::string("enabled=0"); };
        h.allowedUids = [] { return std::vector<uid_t> { ::getuid() }; };
        return h;
    }
};

// The input arrives in chunks of the sizes the socket would hand over; the
// end of the input is the end of the stream.
class InputChannel : public ControlServer::Channel {
public:
    InputChannel(const uint8_t* data, size_t size)
        : m_data(data)
        , m_left(size)
    {
    }
    size_t receive(char* buffer, size_t size, std::chrono::steady_clock::time_point) override
    {
        const size_t n = std::min(size, m_left);
        std::memcpy(buffer, m_data, n);
        m_data += n;
        m_left -= n;
        return n;
    }
    bool send(std::string_view, std::chrono::steady_clock::time_point) override { return true; }

private:
    const uint8_t* m_data;
    size_t m_left;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    fixture.stored.reset();
    InputChannel channel(data, size);
    fixture.server.serveChannel(channel, ControlServer::Peer { ::getuid(), ::getpid() });
    if (fixture.stored && fixture.stored->domains.find("fail") != std::string::npos)
        std::abort();
    return 0;
}
