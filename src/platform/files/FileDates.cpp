#include "platform/files/FileDates.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace tavrik {

std::optional<QDateTime> fileCreationDate(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct statx info {};
    if (::statx(AT_FDCWD, name.constData(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    // Not every file system keeps a birth time (tmpfs and some network ones
    // do not); those say so by leaving its bit out of the mask.
    const struct statx_timestamp* moment = nullptr;
    if (info.stx_mask & STATX_BTIME)
        moment = &info.stx_btime;
    else if (info.stx_mask & STATX_MTIME)
        moment = &info.stx_mtime;
    else
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(moment->tv_sec) * 1000 + moment->tv_nsec / 1'000'000, Qt::UTC);
}

} // namespace tavrik
