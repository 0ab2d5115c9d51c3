#pragma once

#include "common/UserFacingError.h"

#include "common/Clock.h"
#include "common/SecureBytes.h"
#include "storage/KeychainKey.h"
#include "storage/StoragePaths.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrik {

// The iteration count is the format's; tests of malformed archives lower it so a table
// of cases does not pay 0.3 s of PBKDF2 each.
struct BackupKeyDerivation {
    int iterations = 600'000;
};

// The backup archive: one file holding the encrypted database, every sealed segment
// and meeting-audio file and the two keys that open them, all sealed under a key
// derived from the user's passphrase. Byte by byte:
//
//   "TAVRIKBK1" | 16-byte salt | entry | entry | ...        (to the end of the file)
//   entry = u32 LE name length N | N bytes of UTF-8 name | u64 LE box length B |
//           box = 12-byte nonce, ciphertext, 16-byte tag (AES-256-GCM, the name as
//           authenticated data)
//
// The archive key is PBKDF2-HMAC-SHA256 of the passphrase's UTF-8 bytes (as typed:
// no normalisation, no trimming) with the salt, 600,000 iterations, 32 bytes. The first
// entry is "manifest.json" (the keys and the list of data files); then exactly one
// entry per listed file. Entries are sealed and opened in pieces, so memory stays at a
// few megabytes whatever the size of a file; an opened piece reaches the target only
// under a temporary name, moved into place once the entry's tag has verified.
//
// Names are confined to the data folder's layout: "tavrik.sqlite", "segments/<name>"
// and "meetings/<name>", where <name> is one plain file name.
//
// Restoring is two halves (see stageRestore / applyPendingRestore): the archive is
// unpacked into "restore-pending" while the application runs, and swapped in at the
// next launch, before any database connection exists. The archive's keys wait for that
// launch in the secret store, never in a file.
//
// Every operation is synchronous and blocking: callers run them off the main thread
// (applying, at start-up, is the exception: nothing else uses the folder then).
class Backup {
public:
    static constexpr QByteArrayView kMagic{"TAVRIKBK1"};
    static constexpr std::size_t kSaltSize = 16;
    static constexpr std::size_t kHeaderSize = 25;
    static constexpr std::size_t kNonceSize = 12;
    static constexpr std::size_t kTagSize = 16;
    static constexpr std::size_t kKeySize = 32;
    static constexpr int kIterations = BackupKeyDerivation{}.iterations;
    static constexpr std::uint32_t kMaxNameLength = 4095;
    static constexpr QLatin1StringView kManifestName{"manifest.json"};
    static constexpr QLatin1StringView kFileExtension{"tavrikbackup"};
    static constexpr QLatin1StringView kPendingDatabaseKeyAccount{"pending-database-key"};
    static constexpr QLatin1StringView kPendingSegmentKeyAccount{"pending-segment-key"};

    // Carries no sentence: the settings card chooses the user's text.
    class Failure : public std::exception, public UserFacingError {
    public:
        enum class Case { notABackup, wrongPassphrase, corrupt, storageBusy };
        static constexpr Case notABackup = Case::notABackup;
        static constexpr Case wrongPassphrase = Case::wrongPassphrase;
        static constexpr Case corrupt = Case::corrupt;
        static constexpr Case storageBusy = Case::storageBusy;

        explicit Failure(Case kind)
            : m_case(kind)
        {
        }
        Case kind() const { return m_case; }
        bool operator==(const Failure& other) const { return m_case == other.m_case; }
        const char* what() const noexcept override;
        QString sentence() const override;

    private:
        Case m_case;
    };

    // A manifest or a pending-restore marker that does not decode (the JSON reader's
    // error).
    class DecodingError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Manifest {
        std::int64_t version = 1;
        QDateTime createdAt;
        SecureBytes databaseKey;
        SecureBytes segmentKey;
        QStringList files;
    };

    struct Summary {
        std::int64_t files = 0;
        std::int64_t bytes = 0;
        bool operator==(const Summary&) const = default;
    };

    using KeyDerivation = BackupKeyDerivation;

    // Writes an archive of the data folder at `destination`. The archive is built
    // under a temporary owner-only name beside it and renamed over the destination
    // only when complete, so a failure leaves no partial archive. The database goes in
    // as a consistent snapshot taken with SQLite's online backup through a connection
    // keyed with `databaseKey`, never as a copy of a file that is being written.
    // Throws Failure::corrupt when the key derivation fails, std::system_error for the
    // file system and DatabaseError for the snapshot.
    static Summary write(const QString& destination, const StoragePaths& paths, const QString& passphrase, const SecureBytes& databaseKey,
                         const SecureBytes& segmentKey, const KeyDerivation& derivation = {}, const Clock& clock = Clock::system());

    // Unpacks an archive into `target` (creating it with "segments" and "meetings").
    // Throws Failure (notABackup, wrongPassphrase, corrupt), DecodingError and
    // std::system_error. A failure part-way leaves the entries already verified in
    // the target; the caller removes them (stageRestore does).
    static Manifest extract(const QString& archive, const QString& passphrase, const StoragePaths& target,
                            const KeyDerivation& derivation = {});

    static SecureBytes deriveKey(const QString& passphrase, QByteArrayView salt, int iterations = kIterations);

    // Whether a data-file entry name has the only accepted shapes.
    static bool isDataEntryName(QStringView name);

    static std::string encodeManifest(const Manifest& manifest);
    static Manifest decodeManifest(std::string_view json);

    // ---- Restore --------------------------------------------------------------

    // Unpacks the archive into "restore-pending", puts its two keys into the secret
    // store under the pending accounts, and only then writes "keys.json", the marker
    // of a pending restore (owner-only, exclusive, holding no key). A previous staging
    // is removed first. Any failure removes the staging folder and the pending keys
    // again, so nothing half-staged is ever applied.
    static Manifest stageRestore(const QString& archive, const QString& passphrase, const StoragePaths& paths, const KeychainKey& keychain,
                                 const KeyDerivation& derivation = {});

    // Whether "restore-pending/keys.json" exists. Never throws.
    static bool hasPendingRestore(const StoragePaths& paths);

    // At launch, with the lock held and before any key is read or the store opened.
    // When the data folder holds a memory, its keys are first kept in the secret store
    // under accounts named after the "unreadable-" folder that receives it (see
    // asideKeyAccount), then the memory is moved there; the staged items move in, and
    // the live keys are replaced by the pending ones. Throws std::system_error,
    // DecodingError and KeychainKey::Failure.
    static void applyPendingRestore(const StoragePaths& paths, const KeychainKey& keychain, const QDateTime& now,
                                    const QTimeZone& timeZone = QTimeZone::systemTimeZone());

    // "<folder name>-<account>", e.g. "unreadable-2025-03-07T140509+0100-database-key".
    static QString asideKeyAccount(const QString& asideFolder, QLatin1StringView account);
};

} // namespace tavrik
