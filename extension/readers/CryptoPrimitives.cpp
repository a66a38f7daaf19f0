#include "CryptoPrimitives.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace qvfilter::detail {

namespace {

    struct CipherCtxDeleter {
        void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
    };
    using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

    // Fetched once; fetched algorithms are immutable and may be shared between
    // threads. A failed fetch stays null and every use reports failure.
    EVP_CIPHER* fetchedCipher(const char* name) { return EVP_CIPHER_fetch(nullptr, name, nullptr); }

    EVP_CIPHER* aes128Ecb()
    {
        static EVP_CIPHER* const cipher = fetchedCipher("AES-128-ECB");
        return cipher;
    }

    EVP_CIPHER* aes128Gcm()
    {
        static EVP_CIPHER* const cipher = fetchedCipher("AES-128-GCM");
        return cipher;
    }

    // Each thread keeps a context per cipher and re-keys it on every call.
    EVP_CIPHER_CTX* threadCipherCtx(int which)
    {
        thread_local CipherCtx ecb(EVP_CIPHER_CTX_new());
        thread_local CipherCtx gcm(EVP_CIPHER_CTX_new());
        return which == 0 ? ecb.get() : gcm.get();
    }

    // A byte that stays addressable for empty spans, whose data() may be null.
    const uint8_t kNothing = 0;

    const uint8_t* dataOf(ByteView bytes) { return bytes.empty() ? &kNothing : bytes.data(); }

} // namespace

bool aes128EcbBlock(ByteView key, ByteView block, std::array<uint8_t, 16>& out)
{
    EVP_CIPHER_CTX* ctx = threadCipherCtx(0);
    if (key.size() != 16 || block.size() != 16 || !ctx || !aes128Ecb()
        || EVP_EncryptInit_ex2(ctx, aes128Ecb(), key.data(), nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(ctx, 0) != 1)
        return false;
    int written = 0;
    return EVP_EncryptUpdate(ctx, out.data(), &written, block.data(), 16) == 1 && written == 16;
}

std::optional<Bytes> aes128GcmOpen(ByteView key, ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag)
{
    EVP_CIPHER_CTX* ctx = threadCipherCtx(1);
    if (key.size() != 16 || nonce.size() != 12 || tag.size() != 16 || !ctx || !aes128Gcm() || aad.size() > INT_MAX
        || ciphertext.size() > INT_MAX - 16)
        return std::nullopt;
    // The default GCM IV length is 12 bytes, the length of a QUIC nonce.
    if (EVP_DecryptInit_ex2(ctx, aes128Gcm(), key.data(), nonce.data(), nullptr) != 1)
        return std::nullopt;
    int written = 0;
    if (EVP_DecryptUpdate(ctx, nullptr, &written, dataOf(aad), int(aad.size())) != 1)
        return std::nullopt;
    Bytes plain(ciphertext.size() + 16); // room for a block more, as some providers want
    if (EVP_DecryptUpdate(ctx, plain.data(), &written, dataOf(ciphertext), int(ciphertext.size())) != 1)
        return std::nullopt;
    size_t total = size_t(written);
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<uint8_t*>(tag.data())) != 1)
        return std::nullopt;
    int finalWritten = 0;
    if (EVP_DecryptFinal_ex(ctx, plain.data() + total, &finalWritten) != 1)
        return std::nullopt; // wrong tag or corrupted data
    plain.resize(total + size_t(finalWritten));
    return plain;
}

} // namespace qvfilter::detail
