// HMAC-SHA256 (RFC 2104) over libcrypto's SHA-256, keyed once and then used
// for several messages, as HKDF-Expand does: the key's two pad blocks are
// hashed once per key instead of once per message.
#pragma once

#include "HostNameReaders.h"

#include <initializer_list>

namespace qvfilter::detail {

class HmacSha256 {
public:
    // Uses this thread's digest contexts: one keyed HmacSha256 per thread at
    // a time (a new one re-keys them).
    explicit HmacSha256(ByteView key);

    bool isValid() const { return m_valid; }

    // HMAC of the concatenated parts.
    bool mac(std::initializer_list<ByteView> parts, std::array<uint8_t, 32>& out);

private:
    bool m_valid = false;
};

} // namespace qvfilter::detail
