#include "storage/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace tavrik {
namespace {

constexpr QLatin1StringView kBundleIdentifier{TAVRIK_BUNDLE_ID};
constexpr QLatin1StringView kFolderBaseName{"Tavrik"};

[[noreturn]] void throwErrno(int error, const QString& action, const QString& path)
{
    throw std::system_error(error, std::generic_category(), (action + QLatin1Char(' ') + path).toStdString());
}

// mkdir -p with owner-only folders. An existing folder is fine, but is tightened to
// 0700: the data folder holds a private memory whoever made it.
void makeOwnerOnlyFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0)
        return;
    int error = errno;
    if (error == ENOENT) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            throwErrno(error, QStringLiteral("cannot create"), path);
        makeOwnerOnlyFolder(parent);
        if (::mkdir(native.constData(), 0700) == 0)
            return;
        error = errno;
    }
    if (error != EEXIST)
        throwErrno(error, QStringLiteral("cannot create"), path);

    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        throwErrno(errno, QStringLiteral("cannot inspect"), path);
    if (!S_ISDIR(info.st_mode))
        throwErrno(ENOTDIR, QStringLiteral("not a folder:"), path);
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throwErrno(errno, QStringLiteral("cannot restrict"), path);
}

} // namespace

StoragePaths::StoragePaths(QString root)
    : m_root(std::move(root))
{
}

QString StoragePaths::child(QLatin1StringView name) const
{
    QString path = m_root;
    path += QLatin1Char('/');
    path += name;
    return path;
}

QString StoragePaths::database() const
{
    return child(kDatabaseFileName);
}
QString StoragePaths::plaintextDatabase() const
{
    return child(kPlaintextPrefix) + kDatabaseFileName;
}
QString StoragePaths::lockFile() const
{
    return child(kLockFileName);
}
QString StoragePaths::segments() const
{
    return child(kSegmentsFolderName);
}
QString StoragePaths::meetings() const
{
    return child(kMeetingsFolderName);
}
QString StoragePaths::recordings() const
{
    return child(kRecordingsFolderName);
}
QString StoragePaths::restorePending() const
{
    return child(kRestorePendingFolderName);
}
QString StoragePaths::apiConfig() const
{
    return child(kApiConfigFileName);
}
QString StoragePaths::models() const
{
    return child(kModelsFolderName);
}
QString StoragePaths::plugins() const
{
    return child(kPluginsFolderName);
}

QString StoragePaths::segmentFile(qint64 segmentID) const
{
    return segments() + QLatin1Char('/') + QString::number(segmentID) + kSegmentExtension;
}

QString StoragePaths::meetingAudioFile(qint64 meetingID) const
{
    return meetings() + QLatin1Char('/') + QString::number(meetingID) + kMeetingAudioExtension;
}

bool StoragePaths::isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}

QString StoragePaths::fileInFolder(const QString& folder, const QString& recordedPath)
{
    const QString name = QFileInfo(recordedPath).fileName();
    if (!isPlainName(name))
        return {};
    return folder + QLatin1Char('/') + name;
}

QString StoragePaths::folderName(const QString& bundleIdentifier)
{
    if (bundleIdentifier.isEmpty() || bundleIdentifier == kBundleIdentifier)
        return kFolderBaseName;
    return QString(kFolderBaseName) + QStringLiteral(" (") + bundleIdentifier + QLatin1Char(')');
}

QString StoragePaths::folderName()
{
    static const QString name = folderName(kBundleIdentifier);
    return name;
}

QString StoragePaths::defaultRoot()
{
    const QString overridden = qEnvironmentVariable(kDataDirVariable);
    if (!overridden.isEmpty())
        return QDir::cleanPath(QDir(overridden).absolutePath());

    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        throw std::system_error(ENOENT, std::generic_category(), "no user data location");
    return QDir::cleanPath(base + QLatin1Char('/') + folderName());
}

void StoragePaths::createDirectories(const QString& root)
{
    const StoragePaths paths(root);
    for (const QString& folder : {paths.root(), paths.segments(), paths.meetings(), paths.recordings()})
        makeOwnerOnlyFolder(folder);
}

void StoragePaths::createOwnerOnlyFolder(const QString& path)
{
    makeOwnerOnlyFolder(path);
}

} // namespace tavrik
