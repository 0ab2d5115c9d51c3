#pragma once

#include "common/SecureBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tavrik::sync {

// The cryptography of phone sync, over OpenSSL: X25519 raw keys, HKDF-SHA256,
// ChaCha20-Poly1305 boxes and the pairing proof. Stateless; any thread.

// The HKDF salt, the same fixed 14 ASCII bytes on the phone.
inline constexpr char kKeySalt[] = "tavrik-sync-v1";

// Secure random bytes; nothing when the generator fails.
std::optional<QByteArray> randomBytes(int count);
std::optional<SecureBytes> randomKey(int count);

// The raw 32-byte public key of a raw 32-byte X25519 private key; nothing
// when the bytes do not make a key.
std::optional<QByteArray> publicKey(const SecureBytes& privateKey);

// The phone's 32-byte key: X25519(macPrivate, phoneKey), then HKDF-SHA256 with
// the salt above and the info UTF-8(macID) | "|" | UTF-8(phoneID). Nothing when
// phoneKey is not a usable public key (any length but 32) or the agreement fails.
std::optional<SecureBytes> sessionKey(const SecureBytes& macPrivateKey, QByteArrayView phoneKey, const QString& macID,
                                      const QString& phoneID);

// HMAC-SHA256 keyed with the invite's secret over phoneKey then UTF-8(phoneID).
QByteArray pairingProof(QByteArrayView secret, QByteArrayView phoneKey, const QString& phoneID);
// The same, compared in constant time.
bool proofIsValid(QByteArrayView secret, QByteArrayView phoneKey, const QString& phoneID, QByteArrayView proof);

// ChaCha20-Poly1305 in combined form: 12-byte random nonce, ciphertext, 16-byte
// tag; no associated data. seal gives nothing when the nonce cannot be drawn;
// open gives nothing for a box shorter than 28 bytes or one that does not verify.
inline constexpr int kNonceLength = 12;
inline constexpr int kTagLength = 16;
std::optional<QByteArray> seal(const SecureBytes& key, QByteArrayView plaintext);
std::optional<QByteArray> open(const SecureBytes& key, QByteArrayView box);

} // namespace tavrik::sync
