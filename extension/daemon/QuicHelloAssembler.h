// Gathers the CRYPTO frames of a QUIC flow's first Initial packets, in
// offset order, until they hold the whole ClientHello, and reads its server
// name then. Frames of another connection id than the first Initial's are
// not part of it; the bytes kept are bounded.
#pragma once

#include "HostNameReaders.h"

#include <string>
#include <vector>

namespace qvfilter {

class QuicHelloAssembler {
public:
    static constexpr size_t kMaxHelloBytes = 16384;

    enum class State {
        waiting, // no whole ClientHello yet
        found, // host() is its server name
        noHost, // whole, or past reading: there is no name to read
    };

    // The Initial packets of one datagram.
    void add(const std::vector<QuicInitialPacket>& packets);

    State state() const { return m_state; }
    const std::string& host() const { return m_host; }

private:
    void evaluate();

    Bytes m_connectionId;
    bool m_haveConnectionId = false;
    std::vector<QuicCryptoFrame> m_frames;
    size_t m_frameBytes = 0;
    State m_state = State::waiting;
    std::string m_host;
};

} // namespace qvfilter
