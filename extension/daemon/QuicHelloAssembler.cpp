/*
 * Collects CRYPTO frames per connection ID until one stream decides the flow. add() files each
 * packet's frames under its ID and has evaluate() rejoin them after that packet. The first final
 * state stops all further work, so later calls change nothing.
 */
#include "QuicHelloAssembler.h"

#include <algorithm>

namespace qvfilter {

void QuicHelloAssembler::add(const std::vector<QuicInitialPacket>& packets)
{
    for (const QuicInitialPacket& packet : packets) {
        if (m_state != State::waiting)
            return;
        auto connection = std::find_if(m_connections.begin(), m_connections.end(),
            [&](const Connection& c) { return c.id == packet.destinationConnectionId; });
        if (connection == m_connections.end()) {
            // A dead connection keeps its slot, so a fifth distinct ID ends the wait even when
            // earlier ones were given up.
            if (m_connections.size() == kMaxConnectionIds) {
                m_state = State::beyondBounds;
                break;
            }
            connection = m_connections.insert(m_connections.end(), Connection { packet.destinationConnectionId, {} });
        }
        if (connection->dead)
            continue;
        for (const QuicCryptoFrame& frame : packet.crypto) {
            if (frame.offset >= kMaxHelloBytes)
                continue; // past any ClientHello read here
            // Resent frames count too, so a client repeating itself ends
            // the wait instead of growing it.
            m_frameBytes += frame.data.size();
            // The total is shared by all connections and stops at 32768 bytes; the frame that
            // passes it is not stored.
            if (m_frameBytes > 2 * kMaxHelloBytes) {
                m_state = State::beyondBounds;
                break;
            }
            connection->frames.push_back(frame);
        }
        if (m_state == State::waiting)
            evaluate(*connection);
    }
    if (m_state != State::waiting)
        m_connections.clear();
}

void QuicHelloAssembler::evaluate(Connection& connection)
{
    const std::optional<Bytes> stream = joinCryptoFrames(connection.frames);
    if (!stream || stream->size() < 4)
        return;
    const Bytes& bytes = *stream;
    // The three bytes after the type are a big-endian body length: 01 00 02 00 gives 512, so 516
    // bytes must be joined before parsing. Until then the state stays waiting.
    const size_t length = (size_t(bytes[1]) << 16) | (size_t(bytes[2]) << 8) | bytes[3];
    if (bytes[0] != 1) {
        // Not a ClientHello: that connection goes nowhere, but it decides
        // nothing for the Initials of another.
        connection.dead = true;
        connection.frames.clear();
    } else if (length + 4 > kMaxHelloBytes) {
        m_state = State::beyondBounds;
    } else if (bytes.size() >= length + 4) {
        const auto host = parseClientHello(ByteView(bytes).first(length + 4));
        m_state = host ? State::found : State::noHost;
        if (host)
            m_host = *host;
    }
}

} // namespace qvfilter
