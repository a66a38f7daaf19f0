/*
 * Builds network traffic byte by byte, so that equal arguments give equal bytes. One hand-made
 * ClientHello serves both transports: wrapped in a TLS record for TCP, or cut into CRYPTO frames
 * and encrypted into QUIC Initial packets. The resulting payloads can be passed to tcpPacket or
 * udpPacket, which put a transport header in front and leave the IP header to ipPacket.
 */
#include "TestPackets.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace testsupport {

namespace {

    // Appends the low 16 bits, high byte first; higher bits are dropped, so a length of 65536
    // would be written as 0.
    void put16(Bytes& b, size_t v)
    {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    void put24(Bytes& b, size_t v)
    {
        b.push_back(static_cast<uint8_t>(v >> 16));
        put16(b, v);
    }

    // Built from the inside out, because each length field precedes the data it counts: extensions
    // first, then the body, then the type byte and 24-bit length.
    Bytes clientHelloMessage(const std::string& serverName, size_t padding)
    {
        Bytes ext;
        // server_name
        put16(ext, 0);
        // The extension length covers list length (2), name type (1), name length (2) and the
        // name; the list length leaves out its own 2 bytes. For allowed.example, 15 characters,
        // the three lengths are 20, 18 and 15.
        put16(ext, serverName.size() + 5);
        put16(ext, serverName.size() + 3);
        ext.push_back(0);
        put16(ext, serverName.size());
        ext.insert(ext.end(), serverName.begin(), serverName.end());
        if (padding > 0) { // padding extension (21) to make the hello long
            put16(ext, 21);
            put16(ext, padding);
            ext.insert(ext.end(), padding, 0);
        }
        Bytes body;
        put16(body, 0x0303);
        body.insert(body.end(), 32, 0x11);
        body.push_back(0); // session id
        put16(body, 2);
        put16(body, 0x1301);
        body.push_back(1);
        body.push_back(0);
        put16(body, ext.size());
        body.insert(body.end(), ext.begin(), ext.end());
        Bytes message { 1 };
        put24(message, body.size());
        message.insert(message.end(), body.begin(), body.end());
        return message;
    }

    // Internet checksum: a sum of big-endian words, an odd last byte counting as a high byte.
    // Carries are folded back until 16 bits remain: 0x2A5F3 becomes 0xA5F5, which is returned
    // inverted as 0x5A0A.
    uint16_t checksum(const uint8_t* data, size_t length, uint32_t sum = 0)
    {
        for (size_t i = 0; i + 1 < length; i += 2)
            sum += (data[i] << 8) | data[i + 1];
        if (length & 1)
            sum += data[length - 1] << 8;
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        return static_cast<uint16_t>(~sum);
    }

    Bytes ipPacket(const Endpoints& e, uint8_t protocol, const Bytes& transport)
    {
        Bytes p;
        if (e.family == 4) {
            p = { 0x45, 0 };
            put16(p, 20 + transport.size());
            put16(p, 0x1234);
            put16(p, 0x4000);
            p.push_back(64);
            p.push_back(protocol);
            put16(p, 0);
            p.insert(p.end(), e.source.begin(), e.source.begin() + 4);
            p.insert(p.end(), e.destination.begin(), e.destination.begin() + 4);
            // Computed while bytes 10 and 11 are still zero, as the sum covers its own field, then
            // patched in there.
            const uint16_t c = checksum(p.data(), 20);
            p[10] = c >> 8;
            p[11] = c & 0xFF;
        } else {
            p = { 0x60, 0, 0, 0 };
            // Unlike the IPv4 total length, this one leaves out the IP header: 8 transport bytes
            // give 8 here and 28 there.
            put16(p, transport.size());
            p.push_back(protocol);
            p.push_back(64);
            p.insert(p.end(), e.source.begin(), e.source.end());
            p.insert(p.end(), e.destination.begin(), e.destination.end());
        }
        p.insert(p.end(), transport.begin(), transport.end());
        return p;
    }

} // namespace

Bytes tlsClientHello(const std::string& serverName, size_t padding)
{
    const Bytes message = clientHelloMessage(serverName, padding);
    Bytes record { 22, 3, 1 };
    put16(record, message.size());
    record.insert(record.end(), message.begin(), message.end());
    return record;
}

Bytes tlsClientHelloMessage(const std::string& serverName, size_t padding)
{
    return clientHelloMessage(serverName, padding);
}

// Port 0 leaves the port out of the Host header.
Bytes httpRequest(const std::string& host, uint16_t port)
{
    std::string text = "GET / HTTP/1.1\r\nHost: " + host + (port ? ":" + std::to_string(port) : "")
        + "\r\nUser-Agent: test\r\nAccept: */*\r\n\r\n";
    return Bytes(text.begin(), text.end());
}

namespace {

    const Bytes kQuicConnectionId = { 0x83, 0x94, 0xc8, 0xf0, 0x3e, 0x51, 0x57, 0x08 };

    // A client Initial packet of QUIC version 1 (or draft 29) carrying
    // frames, padded to `size`.
    Bytes sealInitial(const Bytes& dcid, uint8_t packetNumber, Bytes payload, size_t size, uint32_t version = 1)
    {
        static const uint8_t version1Salt[] = { 0x38, 0x76, 0x2c, 0xf7, 0xf5, 0x59, 0x34, 0xb3, 0x4d, 0x17, 0x9a, 0xe6,
            0xa4, 0xc8, 0x0c, 0xad, 0xcc, 0xbb, 0x7f, 0x0a };
        static const uint8_t draft29Salt[] = { 0xaf, 0xbf, 0xec, 0x28, 0x99, 0x93, 0xd2, 0x4c, 0x9e, 0x97, 0x86, 0xf1,
            0x9c, 0x61, 0x11, 0xe0, 0x43, 0x90, 0xa8, 0x99 };
        const uint8_t* salt = version == 1 ? version1Salt : draft29Salt;
        const auto secrets = qvfilter::InitialSecrets::derive(dcid, qvfilter::ByteView(salt, 20), "quic");
        if (!secrets)
            throw std::runtime_error("key derivation failed");

        // The first header byte must agree: the low two bits of 0xC1 hold this length minus one.
        const size_t pnLength = 2;
        Bytes header { 0xC1, static_cast<uint8_t>(version >> 24), static_cast<uint8_t>(version >> 16),
            static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version), static_cast<uint8_t>(dcid.size()) };
        header.insert(header.end(), dcid.begin(), dcid.end());
        header.push_back(0); // source connection id
        header.push_back(0); // token length
        // Header so far, 2-byte length field, packet number and 16-byte tag. With an 8-byte
        // connection id that is 16 + 2 + 2 + 16 = 36, so a short payload is padded to 1164 bytes
        // for a 1200-byte packet. A larger payload stays whole and the packet exceeds size.
        const size_t fixed = header.size() + 2 + pnLength + 16;
        if (payload.size() + fixed < size)
            payload.resize(size - fixed, 0); // PADDING frames
        const size_t length = pnLength + payload.size() + 16;
        // 0x4000 marks a two-byte QUIC integer, which limits the value to 16383.
        put16(header, 0x4000 | length);
        const size_t pnOffset = header.size();
        header.push_back(0);
        header.push_back(packetNumber);

        // The nonce is the IV XORed with the packet number, which fits in the last byte.
        std::array<uint8_t, 12> nonce = secrets->iv;
        nonce[11] ^= packetNumber;
        Bytes sealed(payload.size() + 16);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, secrets->key.data(), nonce.data());
        // The null output makes the header additional authenticated data, so it has to be
        // complete, and still unmasked, at this point.
        EVP_EncryptUpdate(ctx, nullptr, &n, header.data(), static_cast<int>(header.size()));
        EVP_EncryptUpdate(ctx, sealed.data(), &n, payload.data(), static_cast<int>(payload.size()));
        EVP_EncryptFinal_ex(ctx, sealed.data() + n, &n);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, sealed.data() + payload.size());
        EVP_CIPHER_CTX_free(ctx);

        Bytes packet = header;
        packet.insert(packet.end(), sealed.begin(), sealed.end());
        // Header protection comes last since its mask is derived from ciphertext. The sample
        // starts 4 bytes after the packet number's start whatever that number's real length, so a
        // receiver can find it before unmasking.
        const auto mask
            = qvfilter::aes128EncryptBlock(secrets->hp, qvfilter::ByteView(packet.data() + pnOffset + 4, 16));
        packet[0] ^= (*mask)[0] & 0x0F;
        for (size_t i = 0; i < pnLength; ++i)
            packet[pnOffset + i] ^= (*mask)[1 + i];
        return packet;
    }

    Bytes cryptoFrame(const Bytes& hello, size_t offset, size_t length)
    {
        Bytes frame { 0x06 };
        // Offset and length are two-byte QUIC integers too, so both must stay below 16384.
        put16(frame, 0x4000 | offset);
        put16(frame, 0x4000 | length);
        frame.insert(frame.end(), hello.begin() + static_cast<std::ptrdiff_t>(offset),
            hello.begin() + static_cast<std::ptrdiff_t>(offset + length));
        return frame;
    }

} // namespace

Bytes quicInitial(const std::string& serverName, uint32_t version)
{
    const Bytes hello = clientHelloMessage(serverName, 0);
    return sealInitial(kQuicConnectionId, 2, cryptoFrame(hello, 0, hello.size()), 1200, version);
}

std::vector<Bytes> quicInitialFlight(
    const std::string& serverName, size_t packets, bool reversed, const Bytes& connectionId)
{
    const Bytes dcid = connectionId.empty() ? kQuicConnectionId : connectionId;
    // Long enough for the given number of 1200-byte packets, as a hello with
    // a post-quantum key share is.
    const Bytes hello = clientHelloMessage(serverName, packets > 1 ? (packets - 1) * 1200 : 0);
    std::vector<Bytes> flight;
    // Rounded up, so the last packet takes what remains; packets must not be 0. For
    // allowed.example in 3 packets the hello is 75 + 2400 = 2475 bytes and each share 825.
    const size_t share = (hello.size() + packets - 1) / packets;
    for (size_t i = 0; i < packets; ++i) {
        const size_t offset = i * share;
        const size_t length = std::min(share, hello.size() - offset);
        // Packet numbers follow the hello's order, so a reversed flight carries them descending.
        // The 80 extra bytes leave room for header, tag and frame overhead.
        flight.push_back(sealInitial(
            dcid, static_cast<uint8_t>(i), cryptoFrame(hello, offset, length), std::max<size_t>(1200, length + 80)));
    }
    if (reversed)
        std::reverse(flight.begin(), flight.end());
    return flight;
}

Bytes quicZeroRtt(size_t size)
{
    Bytes packet { 0xD1, 0, 0, 0, 1, static_cast<uint8_t>(kQuicConnectionId.size()) };
    packet.insert(packet.end(), kQuicConnectionId.begin(), kQuicConnectionId.end());
    packet.push_back(0);
    // What remains after 15 header bytes and this 2-byte field, so size must be at least 17; 1200
    // gives 1183. The body is filler, not ciphertext.
    const size_t length = size - packet.size() - 2;
    put16(packet, 0x4000 | length);
    for (size_t i = 0; i < length; ++i)
        packet.push_back(static_cast<uint8_t>(i * 37 + 11));
    return packet;
}

Endpoints loopback4(uint16_t sourcePort, uint16_t destinationPort)
{
    Endpoints e;
    e.family = 4;
    e.source = { 127, 0, 0, 1 };
    e.destination = { 127, 0, 0, 1 };
    e.sourcePort = sourcePort;
    e.destinationPort = destinationPort;
    return e;
}

Endpoints loopback6(uint16_t sourcePort, uint16_t destinationPort)
{
    Endpoints e;
    e.family = 6;
    e.source[15] = 1;
    e.destination[15] = 1;
    e.sourcePort = sourcePort;
    e.destinationPort = destinationPort;
    return e;
}

Bytes tcpPacket(const Endpoints& e, uint32_t sequence, uint8_t flags, const Bytes& payload)
{
    Bytes t;
    put16(t, e.sourcePort);
    put16(t, e.destinationPort);
    put16(t, sequence >> 16);
    put16(t, sequence & 0xFFFF);
    put16(t, 0);
    put16(t, 0); // ack number
    // Data offset of 5 words: a 20-byte header without options.
    t.push_back(0x50);
    t.push_back(flags);
    put16(t, 65535);
    put16(t, 0);
    put16(t, 0);
    t.insert(t.end(), payload.begin(), payload.end());
    return ipPacket(e, 6, t);
}

Bytes udpPacket(const Endpoints& e, const Bytes& payload)
{
    Bytes u;
    put16(u, e.sourcePort);
    put16(u, e.destinationPort);
    put16(u, 8 + payload.size());
    put16(u, 0);
    u.insert(u.end(), payload.begin(), payload.end());
    return ipPacket(e, 17, u);
}

} // namespace testsupport
