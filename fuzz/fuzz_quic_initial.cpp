// The first input byte picks what the rest is:
//   0      a datagram, read as it is;
//   1, 2   the plaintext frames of a version 1 / version 2 client Initial,
//          sealed into a valid packet first, so the fuzzer reaches the
//          frame walk and the ClientHello walk behind the authentication;
//   other  a decrypted payload handed to the frame walk directly.
#include "FuzzChecks.h"
#include "HostNameReaders.h"
#include "ReaderTestSupport.h"

using namespace qvfilter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const ByteView rest(data + 1, size - 1);
    if (mode == 0) {
        fuzz::checkHost(quicInitialServerName(rest));
        // The same datagram walked packet by packet, as the daemon reads a
        // flow's first datagrams.
        std::vector<QuicCryptoFrame> frames;
        for (QuicInitialPacket& packet : quicInitialPackets(rest))
            frames.insert(frames.end(), packet.crypto.begin(), packet.crypto.end());
        if (const auto stream = joinCryptoFrames(std::move(frames)))
            fuzz::checkHost(parseClientHello(*stream));
    } else if (mode == 1 || mode == 2) {
        if (rest.size() > 4096)
            return 0;
        test::InitialPacketSpec spec;
        spec.version = mode == 1 ? 1 : 0x6b3343cf;
        spec.frames.assign(rest.begin(), rest.end());
        const Bytes packet = test::buildInitial(spec);
        fuzz::checkHost(quicInitialServerName(packet));
    } else {
        if (const auto stream = collectCryptoFrames(rest))
            fuzz::checkHost(parseClientHello(*stream));
    }
    return 0;
}
