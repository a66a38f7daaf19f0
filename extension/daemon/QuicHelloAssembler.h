// Gathers the CRYPTO frames of a QUIC flow's first Initial packets, in
// offset order, until they hold a whole ClientHello, and reads its server
// name then. Each Destination Connection ID gathers on its own (a few at
// most), so an Initial of another connection sent first does not hide the
// one that follows; the bytes kept are bounded, and a flow that passes the
// bound is beyond what is read.
#pragma once

#include "HostNameReaders.h"

#include <string>
#include <vector>

namespace qvfilter {

class QuicHelloAssembler {
public:
    static constexpr size_t kMaxHelloBytes = 16384;
    static constexpr size_t kMaxConnectionIds = 4;

    enum class State {
        waiting, // no whole ClientHello yet
        found, // host() is its server name
        noHost, // a whole ClientHello without a name to read
        beyondBounds, // read as far as it is bounded without a decision
    };

    // The Initial packets of one datagram.
    void add(const std::vector<QuicInitialPacket>& packets);

    State state() const { return m_state; }
    const std::string& host() const { return m_host; }

private:
    struct Connection {
        Bytes id;
        std::vector<QuicCryptoFrame> frames;
        bool dead = false; // its stream does not start with a ClientHello
    };
    void evaluate(Connection& connection);

    std::vector<Connection> m_connections;
    size_t m_frameBytes = 0;
    State m_state = State::waiting;
    std::string m_host;
};

} // namespace qvfilter
