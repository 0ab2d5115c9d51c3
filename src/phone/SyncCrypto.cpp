#include "phone/SyncCrypto.h"

#include "common/OpenSslHandles.h"
#include "phone/SyncWire.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>

namespace tavrik::sync {
namespace {

constexpr std::size_t kSaltLength = sizeof kKeySalt - 1; // the NUL is not part of it
static_assert(kSaltLength == 14);

// EVP takes int lengths; longer text goes through in pieces of this size.
constexpr qsizetype kPiece = qsizetype(1) << 30;

const unsigned char* bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

openssl::Key privateKeyOf(const SecureBytes& raw)
{
    if (raw.size() != std::size_t(kKeyLength))
        return nullptr;
    return openssl::Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size()));
}

std::optional<SecureBytes> agree(const SecureBytes& ownPrivate, QByteArrayView peerPublic)
{
    if (peerPublic.size() != kKeyLength)
        return std::nullopt;
    const openssl::Key own = privateKeyOf(ownPrivate);
    const openssl::Key peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytesOf(peerPublic), std::size_t(peerPublic.size())));
    if (!own || !peer)
        return std::nullopt;
    const openssl::KeyContext context(EVP_PKEY_CTX_new(own.get(), nullptr));
    SecureBytes secret(kKeyLength);
    std::size_t length = secret.size();
    // OpenSSL refuses an all-zero result (a small-order public key) here.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1
        || EVP_PKEY_derive(context.get(), secret.data(), &length) != 1 || length != secret.size())
        return std::nullopt;
    return secret;
}

std::optional<SecureBytes> hkdf(const SecureBytes& input, QByteArrayView info)
{
    const openssl::KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    SecureBytes output(kKeyLength);
    std::size_t length = output.size();
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) != 1
        || EVP_PKEY_CTX_set1_hkdf_salt(context.get(), reinterpret_cast<const unsigned char*>(kKeySalt), int(kSaltLength)) != 1
        || EVP_PKEY_CTX_set1_hkdf_key(context.get(), input.data(), int(input.size())) != 1
        || EVP_PKEY_CTX_add1_hkdf_info(context.get(), bytesOf(info), int(info.size())) != 1
        || EVP_PKEY_derive(context.get(), output.data(), &length) != 1 || length != output.size())
        return std::nullopt;
    return output;
}

bool cipherAll(EVP_CIPHER_CTX* context, const unsigned char* in, qsizetype size, unsigned char* out)
{
    for (qsizetype done = 0; done < size;) {
        const int piece = int(std::min(kPiece, size - done));
        int length = 0;
        if (EVP_CipherUpdate(context, out + done, &length, in + done, piece) != 1 || length != piece)
            return false;
        done += piece;
    }
    return true;
}

} // namespace

std::optional<QByteArray> randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        return std::nullopt;
    return bytes;
}

std::optional<SecureBytes> randomKey(int count)
{
    SecureBytes key(std::size_t(std::max(count, 0)));
    if (count > 0 && RAND_bytes(key.data(), count) != 1)
        return std::nullopt;
    return key;
}

std::optional<QByteArray> publicKey(const SecureBytes& privateKey)
{
    const openssl::Key key = privateKeyOf(privateKey);
    QByteArray raw(kKeyLength, Qt::Uninitialized);
    std::size_t length = std::size_t(raw.size());
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1
        || length != std::size_t(kKeyLength))
        return std::nullopt;
    return raw;
}

std::optional<SecureBytes> sessionKey(const SecureBytes& macPrivateKey, QByteArrayView phoneKey, const QString& macID,
                                      const QString& phoneID)
{
    const std::optional<SecureBytes> shared = agree(macPrivateKey, phoneKey);
    if (!shared)
        return std::nullopt;
    const QByteArray info = macID.toUtf8() + '|' + phoneID.toUtf8();
    return hkdf(*shared, info);
}

QByteArray pairingProof(QByteArrayView secret, QByteArrayView phoneKey, const QString& phoneID)
{
    const QByteArray message = phoneKey.toByteArray() + phoneID.toUtf8();
    QByteArray mac(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), secret.data(), int(secret.size()), bytesOf(message), std::size_t(message.size()),
              reinterpret_cast<unsigned char*>(mac.data()), &length))
        return {};
    mac.truncate(qsizetype(length));
    return mac;
}

bool proofIsValid(QByteArrayView secret, QByteArrayView phoneKey, const QString& phoneID, QByteArrayView proof)
{
    const QByteArray expected = pairingProof(secret, phoneKey, phoneID);
    return !expected.isEmpty() && proof.size() == expected.size()
        && CRYPTO_memcmp(expected.constData(), proof.data(), std::size_t(proof.size())) == 0;
}

std::optional<QByteArray> seal(const SecureBytes& key, QByteArrayView plaintext)
{
    if (key.size() != std::size_t(kKeyLength))
        return std::nullopt;
    QByteArray box(kNonceLength + plaintext.size() + kTagLength, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    if (RAND_bytes(out, kNonceLength) != 1)
        return std::nullopt;
    const openssl::CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, key.data(), out) != 1
        || !cipherAll(context.get(), bytesOf(plaintext), plaintext.size(), out + kNonceLength)
        || EVP_EncryptFinal_ex(context.get(), out + kNonceLength + plaintext.size(), &length) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, kTagLength, out + kNonceLength + plaintext.size()) != 1)
        return std::nullopt;
    return box;
}

std::optional<QByteArray> open(const SecureBytes& key, QByteArrayView box)
{
    if (key.size() != std::size_t(kKeyLength) || box.size() < kNonceLength + kTagLength)
        return std::nullopt;
    const qsizetype size = box.size() - kNonceLength - kTagLength;
    const unsigned char* in = bytesOf(box);
    // The context wants a writable tag.
    unsigned char tag[kTagLength];
    std::memcpy(tag, in + kNonceLength + size, kTagLength);
    QByteArray plaintext(size, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
    const openssl::CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    unsigned char nothing[1];
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, key.data(), in) != 1
        || !cipherAll(context.get(), in + kNonceLength, size, out)
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, kTagLength, tag) != 1
        || EVP_DecryptFinal_ex(context.get(), nothing, &length) != 1)
        return std::nullopt;
    return plaintext;
}

} // namespace tavrik::sync
