// The check that a downloaded update file is the vendor's: an Ed25519 detached signature made
// with the vendor's secret key, verified with the public key from the settings.
#pragma once

#include <QByteArray>
#include <QString>

enum class TUpdateVerdict {
    Verified,
    NoKey,         // no public key configured
    BadKey,        // the key is not base64 of 32 bytes
    BadSignature,  // not base64 of 64 bytes, or it does not match the file
    TooLarge,      // the file is larger than the cap
    Unreadable,
};

// Verifies the file at path against the base64 signature and public key. The file is read
// whole, at most maxBytes of it.
TUpdateVerdict VerifyUpdateFile(const QString& path, const QString& signatureBase64,
                                const QString& publicKeyBase64, qint64 maxBytes);

// The vendor's side, for the signing tool and the tests.
struct TUpdateKeyPair {
    QByteArray PublicKey;  // base64
    QByteArray SecretKey;  // base64
};
TUpdateKeyPair MakeUpdateKeyPair();
// The base64 signature of bytes with the base64 secret key; empty when the key is unusable.
QByteArray SignUpdateBytes(const QByteArray& bytes, const QByteArray& secretKeyBase64);
