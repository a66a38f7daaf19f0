#include "QuicHelloAssembler.h"

namespace qvfilter {

void QuicHelloAssembler::add(const std::vector<QuicInitialPacket>& packets)
{
    if (m_state != State::waiting)
        return;
    for (const QuicInitialPacket& packet : packets) {
        if (!m_haveConnectionId) {
            m_connectionId = packet.destinationConnectionId;
            m_haveConnectionId = true;
        } else if (packet.destinationConnectionId != m_connectionId) {
            continue;
        }
        for (const QuicCryptoFrame& frame : packet.crypto) {
            if (frame.offset >= kMaxHelloBytes)
                continue; // past any ClientHello read here
            // Resent frames count too, so a client repeating itself ends
            // the wait instead of growing it.
            m_frameBytes += frame.data.size();
            if (m_frameBytes > 2 * kMaxHelloBytes) {
                m_state = State::noHost;
                m_frames.clear();
                return;
            }
            m_frames.push_back(frame);
        }
    }
    evaluate();
}

void QuicHelloAssembler::evaluate()
{
    const std::optional<Bytes> stream = joinCryptoFrames(m_frames);
    if (!stream || stream->size() < 4)
        return;
    const Bytes& bytes = *stream;
    const size_t length = (size_t(bytes[1]) << 16) | (size_t(bytes[2]) << 8) | bytes[3];
    if (bytes[0] != 1 || length + 4 > kMaxHelloBytes) {
        m_state = State::noHost;
    } else if (bytes.size() >= length + 4) {
        const auto host = parseClientHello(ByteView(bytes).first(length + 4));
        m_state = host ? State::found : State::noHost;
        if (host)
            m_host = *host;
    }
    if (m_state != State::waiting)
        m_frames.clear();
}

} // namespace qvfilter
