/*
 * Turns a QUIC destination connection ID and a version's salt into the client's Initial packet
 * keys, using HKDF over HMAC-SHA256. The extract step gives an initial secret, which is expanded
 * into the client secret, which is expanded again into key, iv and hp; a failure at one step
 * yields no result rather than partial keys. The functions in detail take the TLS label prefix as
 * a parameter, and the public ones fill in the standard prefix. The self-check runs this same path
 * on a published vector and compares the key as hex text.
 */
#include "HostNameReaders.h"

#include "CryptoPrimitives.h"
#include "HmacSha256.h"

#include <algorithm>

namespace qvfilter {

namespace {

    // The trailing space belongs to the label; without it every derived value changes.
    constexpr std::string_view kTls13LabelPrefix = "tls13 ";
    constexpr size_t kHashLength = 32;

    // Published inputs of the key-derivation test vector (RFC 9001 Appendix A.1).
    constexpr std::array<uint8_t, 8> kTestDestinationConnectionId = { 0x83, 0x94, 0xc8, 0xf0, 0x3e, 0x51, 0x57, 0x08 };
    // Lower case, because it is compared as text with what hexString writes.
    constexpr std::string_view kTestClientKey = "1f369613dd76d5467730efcbe3b1a22d";
    constexpr std::array<uint8_t, 20> kVersion1Salt = { 0x38, 0x76, 0x2c, 0xf7, 0xf5, 0x59, 0x34, 0xb3, 0x4d, 0x17,
        0x9a, 0xe6, 0xa4, 0xc8, 0x0c, 0xad, 0xcc, 0xbb, 0x7f, 0x0a };

    // HKDF-Expand-Label (RFC 8446 §7.1) with an empty context, under an HMAC
    // already keyed with the secret.
    bool expandLabel(detail::HmacSha256& keyed, std::string_view tlsPrefix, std::string_view labelPrefix,
        std::string_view labelSuffix, uint8_t* out, size_t length)
    {
        const size_t labelLength = tlsPrefix.size() + labelPrefix.size() + labelSuffix.size();
        // The block counter is one byte, so 255 blocks of 32 bytes, 8160 in all, are the most HKDF
        // can give. The label's length must fit one byte too, which also keeps it inside info.
        if (length == 0 || length > 255 * kHashLength || labelLength > 255)
            return false;
        // HkdfLabel: uint16 length, opaque label<7..255>, opaque context<0..255>.
        std::array<uint8_t, 4 + 255> info {};
        size_t used = 0;
        info[used++] = uint8_t(length >> 8);
        info[used++] = uint8_t(length);
        // For "tls13 ", "quic" and " key" this is 6 + 4 + 4 = 14, and info ends up 2 + 1 + 14 + 1
        // = 18 bytes long.
        info[used++] = uint8_t(labelLength);
        for (std::string_view part : { tlsPrefix, labelPrefix, labelSuffix }) {
            std::copy(part.begin(), part.end(), info.begin() + std::ptrdiff_t(used));
            used += part.size();
        }
        info[used++] = 0; // empty context
        const ByteView infoView(info.data(), used);

        // HKDF-Expand (RFC 5869 §2.3): T(n) = HMAC(PRK, T(n-1) | info | n).
        std::array<uint8_t, kHashLength> block {};
        size_t done = 0;
        // At 8160 bytes the loop ends after block 255, before the wrapped counter could be used.
        for (uint8_t counter = 1; done < length; ++counter) {
            // T(0) is empty. Later rounds pass block as input and output of one call, so mac has
            // to absorb it before writing the result.
            const ByteView previous = counter == 1 ? ByteView() : ByteView(block);
            if (!keyed.mac({ previous, infoView, ByteView(&counter, 1) }, block))
                return false;
            const size_t take = std::min(block.size(), length - done);
            std::copy_n(block.begin(), take, out + done);
            done += take;
        }
        return true;
    }

} // namespace

namespace detail {

    std::optional<Bytes> hkdfExpandLabelWithPrefix(
        ByteView secret, std::string_view tlsPrefix, std::string_view label, size_t length)
    {
        // Tested before out is allocated, so an oversized length costs no memory.
        if (length == 0 || length > 255 * kHashLength)
            return std::nullopt;
        HmacSha256 keyed(secret);
        Bytes out(length);
        if (!keyed.isValid() || !expandLabel(keyed, tlsPrefix, label, "", out.data(), length))
            return std::nullopt;
        return out;
    }

    std::optional<InitialSecrets> deriveWithPrefix(
        ByteView destinationConnectionId, ByteView salt, std::string_view labelPrefix, std::string_view tlsPrefix)
    {
        // HKDF-Extract: HMAC-SHA256 keyed with the salt.
        std::array<uint8_t, kHashLength> initialSecret {};
        HmacSha256 extract(salt);
        if (!extract.isValid() || !extract.mac({ destinationConnectionId }, initialSecret))
            return std::nullopt;

        std::array<uint8_t, kHashLength> clientSecret {};
        HmacSha256 initial(initialSecret);
        // This label has no version part; labelPrefix enters only in the three expansions below.
        if (!initial.isValid()
            || !expandLabel(initial, tlsPrefix, "client in", "", clientSecret.data(), clientSecret.size()))
            return std::nullopt;

        // The three expansions share one key setup.
        InitialSecrets secrets;
        HmacSha256 client(clientSecret);
        if (!client.isValid()
            || !expandLabel(client, tlsPrefix, labelPrefix, " key", secrets.key.data(), secrets.key.size())
            || !expandLabel(client, tlsPrefix, labelPrefix, " iv", secrets.iv.data(), secrets.iv.size())
            || !expandLabel(client, tlsPrefix, labelPrefix, " hp", secrets.hp.data(), secrets.hp.size()))
            return std::nullopt;
        return secrets;
    }

    bool verifyQuicKeyDerivationWithPrefix(std::string_view tlsPrefix)
    {
        const auto secrets = deriveWithPrefix(kTestDestinationConnectionId, kVersion1Salt, "quic", tlsPrefix);
        // A failed derivation counts as a mismatch. Only the key is compared, not iv or hp.
        return secrets && hexString(secrets->key) == kTestClientKey;
    }

} // namespace detail

std::optional<Bytes> hkdfExpandLabel(ByteView secret, std::string_view label, size_t length)
{
    return detail::hkdfExpandLabelWithPrefix(secret, kTls13LabelPrefix, label, length);
}

std::optional<InitialSecrets> InitialSecrets::derive(
    ByteView destinationConnectionId, ByteView salt, std::string_view labelPrefix)
{
    return detail::deriveWithPrefix(destinationConnectionId, salt, labelPrefix, kTls13LabelPrefix);
}

bool verifyQuicKeyDerivation() { return detail::verifyQuicKeyDerivationWithPrefix(kTls13LabelPrefix); }

std::optional<std::array<uint8_t, 16>> aes128EncryptBlock(ByteView key, ByteView block)
{
    std::array<uint8_t, 16> out {};
    if (!detail::aes128EcbBlock(key, block, out))
        return std::nullopt;
    return out;
}

std::string hexString(ByteView bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first, so 0x1f becomes "1f".
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

} // namespace qvfilter
