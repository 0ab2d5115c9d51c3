#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <utility>

// Small POSIX helpers shared by the storage lifecycle (move aside, backup, restore,
// export). Everything here works on descriptors and never follows a symbolic link at
// the last component, because the folders it writes into hold a private memory.
// Failures throw std::system_error with the errno and a short description naming the
// path (never file contents).
namespace tavrik::fileops {

// Owns one file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports a failure (a late write error shows up here).
    void close(const QString& path);

private:
    int m_fd = -1;
};

[[noreturn]] void throwErrno(int error, const char* action, const QString& path);

QByteArray native(const QString& path);

// Existence without following a final symbolic link.
bool exists(const QString& path);
bool isFolder(const QString& path); // a real folder, not a link to one
bool isRegularFile(const QString& path); // a real file, not a link to one
// A folder that holds anything at all; false for a missing one.
bool isNonEmptyFolder(const QString& path);

// O_DIRECTORY | O_NOFOLLOW, relative to `dir` when it is a descriptor.
Fd openFolder(const QString& path);
Fd openFolderAt(int dir, const QString& name, const QString& pathForErrors);

// A new owner-only file, O_CREAT | O_EXCL | O_NOFOLLOW: never an existing file, never
// through a link.
Fd createExclusive(const QString& path);
Fd createExclusiveAt(int dir, const QString& name, const QString& pathForErrors);
// An exclusive file under a fresh random name ".<base>.<random>.partial" in `dir`;
// `name` receives the name chosen.
Fd createTemporaryAt(int dir, const QString& base, QString& name, const QString& folderForErrors);

void writeAll(int fd, const char* data, std::size_t size, const QString& path);
inline void writeAll(int fd, QByteArrayView bytes, const QString& path)
{
    writeAll(fd, bytes.data(), std::size_t(bytes.size()), path);
}
// Reads until `size` bytes or the end of the file; returns the number read.
std::size_t readUpTo(int fd, char* data, std::size_t size, const QString& path);
void syncFile(int fd, const QString& path);
void syncFolder(const QString& path);

// rename(2) that refuses to replace anything (RENAME_NOREPLACE).
void renameNoReplace(int fromDir, const QString& from, int toDir, const QString& to, const QString& pathForErrors);
void renameNoReplace(const QString& from, const QString& to);

// mkdir -p with owner-only folders; existing ones are left as they are.
void makeFolders(const QString& path);

// Removes a file or a whole tree without following links inside it; a missing path is
// no error. Returns false when something could not be removed.
bool removeTree(const QString& path);

// 8 random bytes in base 36, for temporary names.
QString randomTag();

} // namespace tavrik::fileops
