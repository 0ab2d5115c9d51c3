#include "storage/StorageLock.h"

#include <system_error>

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavrik {

const char* StorageLock::Failure::what() const noexcept
{
    return m_kind == Kind::busy ? "the data folder is locked by another process" : "cannot open the lock file";
}

QString StorageLock::Failure::sentence() const
{
    if (m_kind == Kind::busy)
        return QStringLiteral("Another copy of Tavrik is using the data folder.");
    return QStringLiteral("Tavrik could not open the lock file of its data folder (%1).")
        .arg(QString::fromStdString(std::generic_category().message(m_error)));
}

std::unique_ptr<StorageLock> StorageLock::acquire(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw Failure::cannotOpen(errno);

    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK)
            throw Failure::busy();
        throw Failure::cannotOpen(error);
    }

    // Informational only; nothing reads it back. No truncation: a longer id of an
    // earlier holder leaves its tail after our line feed.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    [[maybe_unused]] const ssize_t written = ::pwrite(descriptor, pid.constData(), size_t(pid.size()), 0);

    return std::unique_ptr<StorageLock>(new StorageLock(path, descriptor));
}

void StorageLock::keepOrAcquire(std::unique_ptr<StorageLock>& held, const QString& path)
{
    if (held && QDir::cleanPath(held->path()) == QDir::cleanPath(path))
        return;
    held = acquire(path);
}

StorageLock::~StorageLock()
{
    ::close(m_descriptor);
}

} // namespace tavrik
