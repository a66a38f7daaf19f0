#include "HmacSha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace qvfilter::detail {

namespace {

    constexpr size_t kBlockLength = 64;
    constexpr size_t kDigestLength = 32;

    struct MdCtxDeleter {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

    // Fetched once; a fetched algorithm is immutable and may be shared between
    // threads. A failed fetch stays null and every use reports failure.
    EVP_MD* sha256()
    {
        static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return md;
    }

    // Building contexts costs more than hashing a few blocks, so each thread
    // keeps its own: the states after the inner and the outer pad block, and
    // one to work in.
    struct ThreadContexts {
        MdCtx inner { EVP_MD_CTX_new() };
        MdCtx outer { EVP_MD_CTX_new() };
        MdCtx work { EVP_MD_CTX_new() };
        bool usable() const { return inner && outer && work && sha256(); }
    };

    ThreadContexts& contexts()
    {
        thread_local ThreadContexts ctx;
        return ctx;
    }

    const uint8_t kNothing = 0;

    // Empty spans may have a null data pointer, which libcrypto may reject.
    const uint8_t* dataOf(ByteView bytes) { return bytes.empty() ? &kNothing : bytes.data(); }

    bool hashPad(EVP_MD_CTX* ctx, const std::array<uint8_t, kBlockLength>& key, uint8_t pad)
    {
        std::array<uint8_t, kBlockLength> block {};
        for (size_t i = 0; i < kBlockLength; ++i)
            block[i] = key[i] ^ pad;
        const bool ok
            = EVP_DigestInit_ex2(ctx, sha256(), nullptr) == 1 && EVP_DigestUpdate(ctx, block.data(), block.size()) == 1;
        OPENSSL_cleanse(block.data(), block.size());
        return ok;
    }

} // namespace

HmacSha256::HmacSha256(ByteView key)
{
    ThreadContexts& ctx = contexts();
    if (!ctx.usable())
        return;
    std::array<uint8_t, kBlockLength> paddedKey {};
    if (key.size() > kBlockLength) {
        unsigned int length = 0;
        if (EVP_Digest(key.data(), key.size(), paddedKey.data(), &length, sha256(), nullptr) != 1)
            return;
    } else {
        std::copy(key.begin(), key.end(), paddedKey.begin());
    }
    m_valid = hashPad(ctx.inner.get(), paddedKey, 0x36) && hashPad(ctx.outer.get(), paddedKey, 0x5c);
    OPENSSL_cleanse(paddedKey.data(), paddedKey.size());
}

bool HmacSha256::mac(std::initializer_list<ByteView> parts, std::array<uint8_t, 32>& out)
{
    ThreadContexts& ctx = contexts();
    if (!m_valid || EVP_MD_CTX_copy_ex(ctx.work.get(), ctx.inner.get()) != 1)
        return false;
    for (ByteView part : parts) {
        if (EVP_DigestUpdate(ctx.work.get(), dataOf(part), part.size()) != 1)
            return false;
    }
    std::array<uint8_t, kDigestLength> inner {};
    unsigned int length = 0;
    return EVP_DigestFinal_ex(ctx.work.get(), inner.data(), &length) == 1 && length == kDigestLength
        && EVP_MD_CTX_copy_ex(ctx.work.get(), ctx.outer.get()) == 1
        && EVP_DigestUpdate(ctx.work.get(), inner.data(), inner.size()) == 1
        && EVP_DigestFinal_ex(ctx.work.get(), out.data(), &length) == 1 && length == kDigestLength;
}

} // namespace qvfilter::detail
