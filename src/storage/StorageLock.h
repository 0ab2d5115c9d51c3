#pragma once

#include "common/UserFacingError.h"

#include <QString>

#include <exception>
#include <memory>

namespace tavrik {

// An exclusive advisory lock (flock) on the data folder's lock file, so only one
// process at a time uses the folder. Taking it never waits. The lock belongs to the
// open file description: the operating system drops it when the process ends or
// crashes, so a lock file left on disk never blocks a later launch.
//
// The application state keeps its StorageLock for the life of the process. A repeated
// storage preparation (after "start fresh") goes through keepOrAcquire, which reuses
// the lock already held on the same file instead of contending with itself.
class StorageLock {
public:
    class Failure : public std::exception, public UserFacingError {
    public:
        enum class Kind { cannotOpen, busy };

        static Failure cannotOpen(int error) { return Failure(Kind::cannotOpen, error); }
        static Failure busy() { return Failure(Kind::busy, 0); }

        Kind kind() const { return m_kind; }
        int error() const { return m_error; } // errno for cannotOpen, 0 for busy
        bool operator==(const Failure& other) const { return m_kind == other.m_kind && m_error == other.m_error; }
        const char* what() const noexcept override;
        QString sentence() const override;

    private:
        Failure(Kind kind, int error)
            : m_kind(kind)
            , m_error(error)
        {
        }

        Kind m_kind;
        int m_error;
    };

    // Opens (creating, 0600) the lock file, locks it without waiting and writes this
    // process's id and a line feed at its start, without truncating. Throws Failure;
    // a refused lock leaves no descriptor open.
    static std::unique_ptr<StorageLock> acquire(const QString& path);

    // Keeps `held` when it already locks `path`; otherwise takes the lock on `path` and
    // only then releases the old one, so the process is never without a lock.
    static void keepOrAcquire(std::unique_ptr<StorageLock>& held, const QString& path);

    StorageLock(const StorageLock&) = delete;
    StorageLock& operator=(const StorageLock&) = delete;
    ~StorageLock(); // closes the descriptor, which releases the lock

    const QString& path() const { return m_path; }
    int descriptor() const { return m_descriptor; }

private:
    StorageLock(QString path, int descriptor)
        : m_path(std::move(path))
        , m_descriptor(descriptor)
    {
    }

    QString m_path;
    int m_descriptor;
};

} // namespace tavrik
