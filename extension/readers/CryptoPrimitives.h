// The few libcrypto operations the QUIC reader needs (not installed API).
//
// Each thread keeps its own prepared OpenSSL contexts and re-keys them per
// call: fetching algorithms and building contexts costs more than the work
// itself on a 1200-byte packet. Nothing but scratch state is kept; every
// call is still a pure function of its arguments.
#pragma once

#include "HostNameReaders.h"

namespace qvfilter::detail {

// One AES-128 block (ECB, no padding); key and block must be 16 bytes.
bool aes128EcbBlock(ByteView key, ByteView block, std::array<uint8_t, 16>& out);

// AES-128-GCM open with a 12-byte nonce and 16-byte tag; none when the
// tag does not match.
std::optional<Bytes> aes128GcmOpen(ByteView key, ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag);

} // namespace qvfilter::detail
