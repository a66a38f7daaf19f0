/*
 * Builds and checks the text stored for a PIN. make() draws a salt, derives a hash and joins both
 * with the iteration count; matches() reads salt and count back from the record, derives again and
 * compares. Both use derive(), so normalisation and hash length cannot differ between them.
 * Failures surface as an empty array or as false.
 */
#include "PasscodeRecord.h"

#include <QList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace passcoderecord {

namespace {

    const QByteArray kScheme = QByteArrayLiteral("pbkdf2-sha256");
    constexpr int kSaltBytes = 16;
    constexpr int kHashBytes = 32;
    // A record claiming more work than this is not ours; refusing it keeps a
    // tampered item from stalling the unlock for minutes.
    constexpr int kMaxIterations = 10000000;

    QByteArray derive(const QString& pin, const QByteArray& salt, int iterations)
    {
        // Normalising first gives the same bytes for a PIN whether its characters arrive composed
        // or decomposed.
        const QByteArray secret = normalised(pin).toUtf8();
        QByteArray out(kHashBytes, '\0');
        if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations, EVP_sha256(),
                kHashBytes, reinterpret_cast<unsigned char*>(out.data()))
            != 1)
            return {};
        return out;
    }

} // namespace

QString normalised(const QString& pin) { return pin.normalized(QString::NormalizationForm_C); }

// `iterations` must lie between 1 and kMaxIterations for matches() to accept the record later.
QByteArray make(const QString& pin, int iterations)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        return {};
    const QByteArray hash = derive(pin, salt, iterations);
    if (hash.isEmpty())
        return {};
    // The 16-byte salt becomes 24 base64 characters and the 32-byte hash 44. Neither base64 nor a
    // decimal number contains '$', so splitting gives exactly four parts.
    return kScheme + '$' + QByteArray::number(iterations) + '$' + salt.toBase64() + '$' + hash.toBase64();
}

bool isHashed(const QByteArray& item) { return item.startsWith(kScheme + '$'); }

bool matches(const QByteArray& item, const QString& pin)
{
    if (!isHashed(item)) {
        const QByteArray typed = normalised(pin).toUtf8();
        const QByteArray stored = normalised(QString::fromUtf8(item)).toUtf8();
        // An empty item matches nothing, not even an empty PIN. Sizes are compared first because
        // CRYPTO_memcmp reads the same number of bytes from both sides.
        return !stored.isEmpty() && typed.size() == stored.size()
            && CRYPTO_memcmp(typed.constData(), stored.constData(), size_t(typed.size())) == 0;
    }
    const QList<QByteArray> parts = item.split('$');
    if (parts.size() != 4)
        return false;
    bool ok = false;
    // The count comes from the record, not from kIterations, so records made with another count
    // still open.
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2], QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3], QByteArray::AbortOnBase64DecodingErrors);
    // The hash must be exactly 32 bytes, as the comparison below reads that many; the salt may
    // have any length but zero.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    const QByteArray derived = derive(pin, salt.decoded, iterations);
    // A failed derivation is empty and fails the size check before any byte is compared.
    return derived.size() == kHashBytes
        && CRYPTO_memcmp(derived.constData(), hash.decoded.constData(), kHashBytes) == 0;
}

} // namespace passcoderecord
