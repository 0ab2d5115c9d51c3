#pragma once

#include "common/SecureBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <exception>

namespace tavrik {

// Seals screen-video segments and meeting audio with AES-256-GCM under the
// "segment-key", bound to the database row that owns the file: a file opens only with
// the key and the id it was sealed for. Sealed form, 38 + n bytes for n bytes of content:
//
//   "TAVRIKSEG1" | 12-byte random nonce | n bytes of ciphertext | 16-byte tag
//
// The authenticated data is the owning row id as 8 little-endian bytes (two's
// complement): the segment id, or meetingAudioID(meeting id) for meeting audio.
// Immutable once made; copies may be used from any thread at once.
class SegmentCipher {
public:
    static constexpr QByteArrayView kMagic{"TAVRIKSEG1"};
    static constexpr std::size_t kKeySize = 32;
    static constexpr std::size_t kNonceSize = 12;
    static constexpr std::size_t kTagSize = 16;
    static constexpr std::size_t kOverhead = std::size_t(kMagic.size()) + kNonceSize + kTagSize;
    static constexpr QLatin1StringView kSealedExtension{".enc"};

    class Error : public std::exception {
    public:
        enum class Kind { authenticationFailure, incorrectParameterSize };

        explicit Error(Kind kind)
            : m_kind(kind)
        {
        }
        Kind kind() const { return m_kind; }
        bool operator==(const Error& other) const { return m_kind == other.m_kind; }
        const char* what() const noexcept override;

    private:
        Kind m_kind;
    };

    // Throws std::invalid_argument unless the key is kKeySize bytes.
    explicit SegmentCipher(SecureBytes key);

    // Meeting audio is bound to -(meetingID + 1), the complement, so it can never
    // collide with a segment id.
    static constexpr qint64 meetingAudioID(qint64 meetingID) { return ~meetingID; }
    static QString sealedPath(const QString& plainPath) { return plainPath + kSealedExtension; }

    QByteArray seal(QByteArrayView content, qint64 id) const;
    // Seals into `out`, reusing its allocation when it is large enough.
    void seal(QByteArrayView content, qint64 id, QByteArray& out) const;

    // Throws Error: authenticationFailure for bytes without the magic, a wrong key, a
    // wrong id or any changed byte; incorrectParameterSize when the box is shorter than
    // a nonce and a tag.
    QByteArray open(QByteArrayView sealed, qint64 id) const;
    void open(QByteArrayView sealed, qint64 id, QByteArray& out) const;

    // Seals the file in place: writes <path>.enc atomically (owner-only), then removes
    // the plain file. Returns the sealed path. Throws std::system_error or Error; when
    // reading, sealing or writing fails the plain file stays, and when only its removal
    // fails both files stay.
    QString encryptFile(const QString& path, qint64 id) const;

    static bool hasMagic(QByteArrayView magic, QByteArrayView bytes) { return bytes.startsWith(magic); }
    // Whether the file starts with the magic; false for anything unreadable or shorter.
    static bool isEncryptedFile(const QString& path);

private:
    SecureBytes m_key;
};

} // namespace tavrik
