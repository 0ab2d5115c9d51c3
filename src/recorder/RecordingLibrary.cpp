#include "recorder/RecordingLibrary.h"

#include "common/DateText.h"
#include "common/Log.h"
#include "database/Database.h"
#include "database/RecordingStore.h"
#include "storage/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {
namespace {

const QString kStampFormat = QStringLiteral("yyyy-MM-ddTHH.mm.ss");

// "Tavrik recording 2025-03-07T14.05.09", maybe " (2)", then ".mov" or ".mp4".
// Earlier versions renamed a raw movie that could not be mixed down to
// "<stem> (not saved).mov"; such a movie is still waiting and is kept too.
const QRegularExpression& keptName()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^Tavrik recording (\\d{4}-\\d\\d-\\d\\dT\\d\\d\\.\\d\\d\\.\\d\\d)( \\([0-9]+\\))?( \\(not saved\\))?\\.(mov|mp4)$"));
    return pattern;
}

QString withExtension(const QString& path, QLatin1StringView extension)
{
    return path.left(path.lastIndexOf(QLatin1Char('.'))) + extension;
}

// Calls `visit` for each entry of `folder` that is not a folder, with the
// folder's descriptor and the entry's own status (links not followed). A
// missing folder holds nothing. Throws std::system_error when it cannot be
// listed.
void forEachFileIn(const QString& folder, const std::function<void(int dir, const dirent& entry, const struct stat& info)>& visit)
{
    if (!fileops::isFolder(folder))
        return;
    const fileops::Fd dir = fileops::openFolder(folder);
    // fdopendir takes the descriptor over, so it gets a copy of its own.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(::dup(dir.get())), ::closedir);
    if (!listing)
        fileops::throwErrno(errno, "cannot list", folder);
    while (const dirent* entry = ::readdir(listing.get())) {
        struct stat info {};
        if (::fstatat(dir.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode))
            continue;
        visit(dir.get(), *entry, info);
    }
}

} // namespace

RecordingLibrary::RecordingLibrary(StoragePaths paths, Move move)
    : m_paths(std::move(paths))
    , m_move(move ? std::move(move) : Move([](const QString& from, const QString& to) { fileops::renameNoReplace(from, to); }))
{
}

QString RecordingLibrary::workFolder() const
{
    const QString work = folder() + QLatin1Char('/') + kWorkFolderName;
    StoragePaths::createOwnerOnlyFolder(work);
    return work;
}

int RecordingLibrary::sweepWork(const QDateTime& now) const
{
    const qint64 cutoff = now.toSecsSinceEpoch() - std::chrono::seconds(kWorkFileLifetime).count();
    int removed = 0;
    forEachFileIn(folder() + QLatin1Char('/') + kWorkFolderName, [&](int dir, const dirent& entry, const struct stat& info) {
        const QString name = QFile::decodeName(entry.d_name);
        if (!StoragePaths::isPlainName(name) || isKeptName(name) || info.st_mtime >= cutoff)
            return;
        if (::unlinkat(dir, entry.d_name, 0) == 0)
            ++removed;
        else
            qCWarning(lcRecorder, "An old work file of the recorder could not be removed: %s", std::strerror(errno));
    });
    return removed;
}

bool RecordingLibrary::isKeptName(const QString& name)
{
    return keptName().match(name).hasMatch();
}

QString RecordingLibrary::keepRaw(const QString& rawPath, const QDateTime& stoppedAt)
{
    const QString stem = QFileInfo(rawPath).absolutePath() + QStringLiteral("/Tavrik recording ") + stoppedAt.toUTC().toString(kStampFormat);
    // A stem whose final file is taken too would pair this movie with
    // another recording's.
    for (int number = 1;; ++number) {
        const QString candidate = number == 1 ? stem : stem + QStringLiteral(" (%1)").arg(number);
        const QString raw = candidate + kRawExtension;
        if (fileops::exists(raw) || fileops::exists(candidate + kExtension))
            continue;
        try {
            fileops::renameNoReplace(rawPath, raw);
        } catch (const std::system_error& error) {
            if (error.code().value() == EEXIST && number < 100)
                continue;
            throw;
        }
        return raw;
    }
}

QString RecordingLibrary::keepFinal(const QString& mixedPath, const QString& rawPath)
{
    const QString final = withExtension(rawPath, kExtension);
    fileops::renameNoReplace(mixedPath, final);
    return final;
}

std::vector<RecordingLibrary::Leftover> RecordingLibrary::leftovers(const QString& workFolder)
{
    std::map<QString, Leftover> byStem;
    forEachFileIn(workFolder, [&](int, const dirent& entry, const struct stat& info) {
        const QString name = QFile::decodeName(entry.d_name);
        const QRegularExpressionMatch match = keptName().match(name);
        if (!match.hasMatch() || !S_ISREG(info.st_mode))
            return;
        const QString path = workFolder + QLatin1Char('/') + name;
        Leftover& leftover = byStem[withExtension(path, QLatin1StringView())];
        (match.captured(4) == QLatin1String("mov") ? leftover.raw : leftover.final) = path;
        leftover.stoppedAt = QDateTime::fromString(match.captured(1), kStampFormat);
        leftover.stoppedAt.setTimeZone(QTimeZone::utc());
    });
    std::vector<Leftover> found;
    for (auto& [stem, leftover] : byStem)
        found.push_back(std::move(leftover));
    std::stable_sort(found.begin(), found.end(), [](const Leftover& a, const Leftover& b) { return a.stoppedAt < b.stoppedAt; });
    return found;
}

RecordingRecord RecordingLibrary::save(Database& database, const QString& moviePath, double duration, const QDateTime& now) const
{
    StoragePaths::createOwnerOnlyFolder(folder());
    const QString finalPath = folder() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + kExtension;

    // The size is the same before and after a rename, and the row needs it
    // before the file moves.
    std::int64_t bytes = 0;
    {
        const fileops::Fd movie(::open(fileops::native(moviePath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!movie.valid())
            fileops::throwErrno(errno, "cannot open", moviePath);
        struct stat info {};
        if (::fstat(movie.get(), &info) == 0)
            bytes = info.st_size;
        if (::fchmod(movie.get(), 0600) != 0)
            fileops::throwErrno(errno, "cannot restrict", moviePath);
    }

    RecordingRecord record;
    record.title = title(now);
    record.path = finalPath;
    record.duration = duration;
    record.bytes = bytes;
    record.createdAt = now;
    // The row first: a failed insert must leave no file in "recordings"
    // without a row, where nothing would ever list or remove it.
    record = database.recordings().insertRecording(record);
    try {
        m_move(moviePath, finalPath);
    } catch (...) {
        try {
            database.recordings().deleteRecording(*record.id);
        } catch (const std::exception& error) {
            qCWarning(lcRecorder, "The row of a recording that could not be moved stays: %s", error.what());
        }
        throw;
    }
    return record;
}

RecordingRecord RecordingLibrary::save(Database* database, const StoragePaths* paths, const QString& moviePath, double duration,
                                       const QDateTime& now)
{
    if (!database || !paths)
        throw storageNotReady();
    return RecordingLibrary(*paths).save(*database, moviePath, duration, now);
}

RecorderError RecordingLibrary::storageNotReady()
{
    return RecorderError(8, QStringLiteral("Tavrik's storage is not ready."));
}

QString RecordingLibrary::title(const QDateTime& at, const QLocale& locale)
{
    return QStringLiteral("Screen recording, ") + abbreviatedDateTimeText(at, locale, QTimeZone::systemTimeZone());
}

} // namespace tavrik
