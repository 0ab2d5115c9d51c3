#include "storage/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik::fileops {

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Fd::close(const QString& path)
{
    const int fd = std::exchange(m_fd, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
        throwErrno(errno, "cannot close", path);
}

void throwErrno(int error, const char* action, const QString& path)
{
    throw std::system_error(error, std::generic_category(), std::string(action) + ' ' + path.toStdString());
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

namespace {

bool lstatPath(const QString& path, struct stat& info)
{
    return ::lstat(native(path).constData(), &info) == 0;
}

} // namespace

bool exists(const QString& path)
{
    struct stat info {};
    return lstatPath(path, info);
}

bool isFolder(const QString& path)
{
    struct stat info {};
    return lstatPath(path, info) && S_ISDIR(info.st_mode);
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return lstatPath(path, info) && S_ISREG(info.st_mode);
}

bool isNonEmptyFolder(const QString& path)
{
    if (!isFolder(path))
        return false;
    DIR* dir = ::opendir(native(path).constData());
    if (!dir)
        return true; // unreadable: treat as holding something, so it is kept
    const std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, &::closedir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            return true;
    }
    return false;
}

Fd openFolder(const QString& path)
{
    Fd fd(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        throwErrno(errno, "cannot open folder", path);
    return fd;
}

Fd openFolderAt(int dir, const QString& name, const QString& pathForErrors)
{
    Fd fd(::openat(dir, native(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        throwErrno(errno, "cannot open folder", pathForErrors);
    return fd;
}

Fd createExclusive(const QString& path)
{
    Fd fd(::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        throwErrno(errno, "cannot create", path);
    return fd;
}

Fd createExclusiveAt(int dir, const QString& name, const QString& pathForErrors)
{
    Fd fd(::openat(dir, native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        throwErrno(errno, "cannot create", pathForErrors);
    return fd;
}

QString randomTag()
{
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

Fd createTemporaryAt(int dir, const QString& base, QString& name, const QString& folderForErrors)
{
    for (int attempt = 0;; ++attempt) {
        const QString suffix = QLatin1Char('.') + randomTag() + QStringLiteral(".partial");
        // A file whose own name is as long as a name may be still needs a
        // temporary name beside it, so the base is shortened to fit.
        QString fitted = base;
        while (!fitted.isEmpty() && native(QLatin1Char('.') + fitted + suffix).size() > NAME_MAX)
            fitted.chop(fitted.size() > 1 && fitted.back().isLowSurrogate() ? 2 : 1);
        name = QLatin1Char('.') + fitted + suffix;
        Fd fd(::openat(dir, native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.valid())
            return fd;
        if (errno != EEXIST || attempt == 8)
            throwErrno(errno, "cannot create a temporary file in", folderForErrors);
    }
}

void writeAll(int fd, const char* data, std::size_t size, const QString& path)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, "cannot write", path);
        }
        data += written;
        size -= std::size_t(written);
    }
}

std::size_t readUpTo(int fd, char* data, std::size_t size, const QString& path)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::read(fd, data + done, size - done);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, "cannot read", path);
        }
        if (count == 0)
            break;
        done += std::size_t(count);
    }
    return done;
}

void syncFile(int fd, const QString& path)
{
    if (::fsync(fd) != 0)
        throwErrno(errno, "cannot sync", path);
}

void syncFolder(const QString& path)
{
    const Fd dir = openFolder(path);
    if (::fsync(dir.get()) != 0)
        throwErrno(errno, "cannot sync", path);
}

void renameNoReplace(int fromDir, const QString& from, int toDir, const QString& to, const QString& pathForErrors)
{
    if (::renameat2(fromDir, native(from).constData(), toDir, native(to).constData(), RENAME_NOREPLACE) != 0)
        throwErrno(errno, "cannot move into", pathForErrors);
}

void renameNoReplace(const QString& from, const QString& to)
{
    renameNoReplace(AT_FDCWD, from, AT_FDCWD, to, to);
}

void makeFolders(const QString& path)
{
    if (::mkdir(native(path).constData(), 0700) == 0)
        return;
    int error = errno;
    if (error == ENOENT) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent != path) {
            makeFolders(parent);
            if (::mkdir(native(path).constData(), 0700) == 0)
                return;
            error = errno;
        }
    }
    if (error == EEXIST && QFileInfo(path).isDir())
        return;
    throwErrno(error, "cannot create", path);
}

namespace {

int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    const int result = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    // Keep walking past a failure; the caller learns of it from what is left.
    (void)result;
    return 0;
}

} // namespace

bool removeTree(const QString& path)
{
    if (!exists(path))
        return true;
    if (!isFolder(path))
        return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
    ::nftw(native(path).constData(), &removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    return !exists(path);
}

} // namespace tavrik::fileops
