#include "storage/StorageRecovery.h"

#include "common/Log.h"
#include "database/Database.h"
#include "storage/FileOps.h"
#include "storage/StoragePaths.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

namespace tavrik {

std::optional<StorageRecovery::Problem> StorageRecovery::diagnose(const QString& root, const KeychainKey& keychain)
{
    const QString file = StoragePaths(root).database();
    if (!fileops::exists(file))
        return std::nullopt;
    if (Database::isPlaintextFile(file))
        return std::nullopt;

    std::optional<SecureBytes> key;
    try {
        key = keychain.read(QString(KeychainKey::kDatabaseKeyAccount));
    } catch (...) {
        return Problem::keyMissing;
    }
    if (!key)
        return Problem::keyMissing;

    try {
        const Database database(file, std::move(*key));
    } catch (...) {
        return Problem::keyMismatch;
    }
    return std::nullopt;
}

QString StorageRecovery::describe(Problem problem)
{
    return problem == Problem::keyMissing ? QStringLiteral("key missing") : QStringLiteral("key mismatch");
}

QString StorageRecovery::dateStamp(const QDateTime& date, const QTimeZone& timeZone)
{
    const QDateTime local = date.toTimeZone(timeZone);
    // Qt 6 formats with the C locale here, so the digits are always ASCII.
    QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HHmmss"));
    const int offset = local.offsetFromUtc(); // seconds east of UTC
    if (offset == 0) {
        text += QLatin1Char('Z');
    } else {
        const int minutes = std::abs(offset) / 60;
        text += offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
        text += QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    text.remove(QLatin1Char(':'));
    return text;
}

QString StorageRecovery::createAsideFolder(const QString& root, const QDateTime& date, const QTimeZone& timeZone)
{
    fileops::makeFolders(root);
    const QString base = root + QLatin1Char('/') + StoragePaths::kUnreadablePrefix + dateStamp(date, timeZone);
    for (int attempt = 1;; ++attempt) {
        const QString folder = attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        if (::mkdir(fileops::native(folder).constData(), 0700) == 0)
            return folder;
        if (errno != EEXIST || attempt == 100)
            fileops::throwErrno(errno, "cannot create", folder);
    }
}

void StorageRecovery::moveDataInto(const QString& root, const QString& folder)
{
    const StoragePaths paths(root);
    const QString names[] = {
        QString(StoragePaths::kDatabaseFileName),
        StoragePaths::kDatabaseFileName + StoragePaths::kWalSuffix,
        StoragePaths::kDatabaseFileName + StoragePaths::kShmSuffix,
        // The meetings folder goes too: the next store restarts meeting ids at 1,
        // and a new meeting would otherwise seal its audio over an old file.
        QString(StoragePaths::kSegmentsFolderName),
        QString(StoragePaths::kMeetingsFolderName),
    };
    for (const QString& name : names) {
        const QString from = root + QLatin1Char('/') + name;
        if (fileops::exists(from))
            fileops::renameNoReplace(from, folder + QLatin1Char('/') + name);
    }
    StoragePaths::createDirectories(root);
}

QString StorageRecovery::moveAside(const QString& root, const QDateTime& date, const QTimeZone& timeZone)
{
    const QString folder = createAsideFolder(root, date, timeZone);
    moveDataInto(root, folder);
    return folder;
}

} // namespace tavrik
