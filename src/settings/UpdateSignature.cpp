/*
 * Wraps libsodium's detached Ed25519 signing and verification around base64 texts, and each entry
 * point makes sure the library is initialised first. VerifyUpdateFile checks the key, the
 * signature, the file and its size in that order, so its verdict names the first problem it finds.
 */
#include "settings/UpdateSignature.h"

#include <sodium.h>

#include <QFile>
#include <optional>

namespace {

bool SodiumReady() {
    // The function-local static runs sodium_init once, on first use, and keeps the outcome for
    // later calls.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Strict base64 of exactly size bytes.
std::optional<QByteArray> DecodeExactly(const QByteArray& text, qsizetype size) {
    // AbortOnBase64DecodingErrors makes any stray character fail the decode instead of being
    // skipped. The length check then rejects, for example, a 31-byte key.
    auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size) {
        return std::nullopt;
    }
    return decoded.decoded;
}

}  // namespace

TUpdateVerdict VerifyUpdateFile(const QString& path, const QString& signatureBase64,
                                const QString& publicKeyBase64, qint64 maxBytes) {
    // A blank key gives NoKey, which keeps it apart from a key that is present but malformed
    // (BadKey).
    if (publicKeyBase64.trimmed().isEmpty()) {
        return TUpdateVerdict::NoKey;
    }
    const auto key = DecodeExactly(publicKeyBase64.toLatin1(), crypto_sign_PUBLICKEYBYTES);
    if (!key) {
        return TUpdateVerdict::BadKey;
    }
    const auto signature = DecodeExactly(signatureBase64.toLatin1(), crypto_sign_BYTES);
    if (!signature) {
        return TUpdateVerdict::BadSignature;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return TUpdateVerdict::Unreadable;
    }
    // The reported size is checked first. Reading maxBytes + 1 then catches a file that grew after
    // that check: with a cap of 100, getting 101 bytes proves it is too large.
    if (file.size() > maxBytes) {
        return TUpdateVerdict::TooLarge;
    }
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        return TUpdateVerdict::TooLarge;
    }
    // A failed initialisation is reported as Unreadable, because there is no separate verdict for
    // it.
    if (!SodiumReady()) {
        return TUpdateVerdict::Unreadable;
    }
    const int rc =
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->constData()),
                                    reinterpret_cast<const unsigned char*>(bytes.constData()),
                                    static_cast<unsigned long long>(bytes.size()),
                                    reinterpret_cast<const unsigned char*>(key->constData()));
    return rc == 0 ? TUpdateVerdict::Verified : TUpdateVerdict::BadSignature;
}

TUpdateKeyPair MakeUpdateKeyPair() {
    TUpdateKeyPair pair;
    if (!SodiumReady()) {
        return pair;
    }
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    pair.PublicKey = publicKey.toBase64();
    pair.SecretKey = secretKey.toBase64();
    // The raw secret key is wiped once its base64 copy exists. The SecretKey that is returned
    // stays in the caller's memory.
    sodium_memzero(secretKey.data(), static_cast<size_t>(secretKey.size()));
    return pair;
}

QByteArray SignUpdateBytes(const QByteArray& bytes, const QByteArray& secretKeyBase64) {
    auto secretKey = DecodeExactly(secretKeyBase64, crypto_sign_SECRETKEYBYTES);
    if (!secretKey || !SodiumReady()) {
        return {};
    }
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.constData()),
                         static_cast<unsigned long long>(bytes.size()),
                         reinterpret_cast<const unsigned char*>(secretKey->constData()));
    sodium_memzero(secretKey->data(), static_cast<size_t>(secretKey->size()));
    return signature.toBase64();
}
