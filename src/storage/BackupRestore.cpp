// Restoring a backup, in two halves: staging while the application runs, applying at
// the next launch. The archive's keys wait in the secret store under the pending
// accounts; "keys.json" only marks that a complete staging is there.
#include "storage/Backup.h"

#include "common/Json.h"
#include "common/Log.h"
#include "storage/FileOps.h"
#include "storage/StorageRecovery.h"

#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

using fileops::Fd;

namespace {

constexpr const char* kDatabaseAccountKey = "databaseKeyAccount";
constexpr const char* kSegmentAccountKey = "segmentKeyAccount";
// The marker is a few dozen bytes; anything far larger is not ours.
constexpr std::size_t kMaxMarkerSize = 64 * 1024;

QString markerPath(const StoragePaths& paths)
{
    return paths.restorePending() + QLatin1Char('/') + StoragePaths::kRestoreKeysFileName;
}

std::string markerText()
{
    nlohmann::ordered_json object;
    object[kDatabaseAccountKey] = QString(Backup::kPendingDatabaseKeyAccount);
    object[kSegmentAccountKey] = QString(Backup::kPendingSegmentKeyAccount);
    return Json::write(object);
}

void checkMarker(const QString& path)
{
    const Fd file(::open(fileops::native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid())
        fileops::throwErrno(errno, "cannot open", path);
    std::string text(kMaxMarkerSize + 1, '\0');
    text.resize(fileops::readUpTo(file.get(), text.data(), text.size(), path));
    std::string error;
    const std::optional<nlohmann::json> parsed = Json::parse(text, &error);
    if (!parsed)
        throw Backup::DecodingError("keys.json: " + error);
    // The accounts are fixed; a marker naming others is not one this code wrote.
    const auto names = [&](const char* key, QLatin1StringView expected) {
        const auto it = parsed->find(key);
        return it != parsed->end() && it->is_string() && it->get<std::string>() == expected.toString().toStdString();
    };
    if (!parsed->is_object() || !names(kDatabaseAccountKey, Backup::kPendingDatabaseKeyAccount)
        || !names(kSegmentAccountKey, Backup::kPendingSegmentKeyAccount))
        throw Backup::DecodingError("keys.json: not a pending-restore marker");
}

void removePendingKeys(const KeychainKey& keychain)
{
    keychain.remove(QString(Backup::kPendingDatabaseKeyAccount));
    keychain.remove(QString(Backup::kPendingSegmentKeyAccount));
}

void storeKey(const KeychainKey& keychain, const SecureBytes& key, const QString& account)
{
    const SecretStatus status = keychain.store(key, account);
    if (!status.isOk())
        throw KeychainKey::Failure::keychain(status);
}

// Clears a previous staging. Without its marker a leftover can never be applied, so
// when the folder cannot be removed whole, losing the marker is what must not fail.
void clearStaging(const StoragePaths& paths)
{
    if (fileops::removeTree(paths.restorePending()))
        return;
    const QString marker = markerPath(paths);
    if (::unlink(fileops::native(marker).constData()) != 0 && errno != ENOENT)
        fileops::throwErrno(errno, "cannot remove", marker);
}

} // namespace

Backup::Manifest Backup::stageRestore(const QString& archive, const QString& passphrase, const StoragePaths& paths,
                                      const KeychainKey& keychain, const KeyDerivation& derivation)
{
    const StoragePaths staging(paths.restorePending());
    clearStaging(paths);
    removePendingKeys(keychain);
    try {
        Manifest manifest = extract(archive, passphrase, staging, derivation);
        storeKey(keychain, manifest.databaseKey, QString(kPendingDatabaseKeyAccount));
        storeKey(keychain, manifest.segmentKey, QString(kPendingSegmentKeyAccount));

        // Written last and exclusively: its presence means everything above is in place.
        const QString marker = markerPath(paths);
        Fd file = fileops::createExclusive(marker);
        fileops::writeAll(file.get(), QByteArray::fromStdString(markerText()), marker);
        fileops::syncFile(file.get(), marker);
        file.close(marker);
        fileops::syncFolder(staging.root());
        return manifest;
    } catch (...) {
        fileops::removeTree(staging.root());
        removePendingKeys(keychain);
        throw;
    }
}

bool Backup::hasPendingRestore(const StoragePaths& paths)
{
    return fileops::isRegularFile(markerPath(paths));
}

void Backup::applyPendingRestore(const StoragePaths& paths, const KeychainKey& keychain, const QDateTime& now, const QTimeZone& timeZone)
{
    const QString marker = markerPath(paths);
    if (!fileops::exists(marker))
        return;
    checkMarker(marker);

    const QString pendingDatabaseAccount(kPendingDatabaseKeyAccount);
    const QString pendingSegmentAccount(kPendingSegmentKeyAccount);
    // A read the secret store cannot answer now throws and leaves the marker for the
    // next launch; keys that are gone for good make the staging useless, so it is
    // dropped rather than blocking every launch after this one.
    std::optional<SecureBytes> databaseKey = keychain.read(pendingDatabaseAccount);
    std::optional<SecureBytes> segmentKey = keychain.read(pendingSegmentAccount);
    if (!databaseKey || !segmentKey) {
        qCWarning(lcStorage, "The keys of a staged restore are gone; the restore is dropped");
        clearStaging(paths);
        removePendingKeys(keychain);
        throw KeychainKey::Failure::keychain(SecretStatus::notFound());
    }

    const QString root = paths.root();
    const bool holdsMemory = fileops::exists(paths.database()) || fileops::exists(paths.database() + StoragePaths::kWalSuffix)
        || fileops::exists(paths.database() + StoragePaths::kShmSuffix) || fileops::isNonEmptyFolder(paths.segments())
        || fileops::isNonEmptyFolder(paths.meetings());
    if (holdsMemory) {
        // The keys that open the memory being replaced are kept under the name of the
        // folder that receives it before anything moves, so it can still be opened.
        const QString aside = StorageRecovery::createAsideFolder(root, now, timeZone);
        for (const QLatin1StringView account : {KeychainKey::kDatabaseKeyAccount, KeychainKey::kSegmentKeyAccount}) {
            if (const std::optional<SecureBytes> live = keychain.read(QString(account)))
                storeKey(keychain, *live, asideKeyAccount(aside, account));
        }
        StorageRecovery::moveDataInto(root, aside);
        qCInfo(lcStorage, "Data replaced by a restore moved aside to %s", qUtf8Printable(QFileInfo(aside).fileName()));
    }

    // From here on the restore is not attempted again at the next launch.
    if (::unlink(fileops::native(marker).constData()) != 0)
        fileops::throwErrno(errno, "cannot remove", marker);

    const Fd rootFd = fileops::openFolder(root);
    const Fd stagingFd = fileops::openFolder(paths.restorePending());
    for (const QLatin1StringView name :
         {StoragePaths::kDatabaseFileName, StoragePaths::kSegmentsFolderName, StoragePaths::kMeetingsFolderName}) {
        const QString staged = paths.restorePending() + QLatin1Char('/') + name;
        if (!fileops::exists(staged))
            continue;
        // What is in the way now can only be an empty folder: the memory was moved
        // aside above, with any file inside "segments" or "meetings".
        const QString current = root + QLatin1Char('/') + name;
        if (fileops::isFolder(current) && ::rmdir(fileops::native(current).constData()) != 0)
            fileops::throwErrno(errno, "cannot clear", current);
        fileops::renameNoReplace(stagingFd.get(), name, rootFd.get(), name, current);
    }
    ::fsync(rootFd.get());
    fileops::removeTree(paths.restorePending());
    StoragePaths::createDirectories(root);

    storeKey(keychain, *databaseKey, QString(KeychainKey::kDatabaseKeyAccount));
    storeKey(keychain, *segmentKey, QString(KeychainKey::kSegmentKeyAccount));
    removePendingKeys(keychain);
    qCInfo(lcStorage, "Restored a backup at launch");
}

} // namespace tavrik
