#pragma once

#include "common/SecureBytes.h"
#include "database/ConnectionPool.h"
#include "database/Migrator.h"
#include "common/UserFacingError.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace tavrik {

class CaptureStore;
class DocumentStore;
class EmbeddingStore;
class ErrorStore;
class HistoryStore;
class LibraryStore;
class MeetingStore;
class RecordingStore;
class RetentionStore;
class SegmentStore;
class SkillStore;
class StatisticsStore;
class TimelineStore;
class VectorIndex;
class WorkflowStore;

// The one handle on the encrypted store "tavrik.sqlite". Construction opens the
// pool (the key applied to every connection), proves the key with one read,
// converts a file that was never encrypted, and runs the migrations; afterwards
// the object only forwards reads and writes to its pool and is shared by every
// subsystem and thread.
//
// The queries live in one store per area, each declared in its own header and
// reached from here (`database.captures().searchCaptures(...)`). A store
// borrows this object's pool and transactions and lives as long as it does.
// Every store operation runs on the caller's thread, as one read on a reader
// connection or one write transaction on the writer; DatabaseError passes
// through.
class Database {
public:
    class OpenError : public std::exception, public UserFacingError {
    public:
        enum class Case { wrongKeyOrCorrupt };
        static constexpr Case wrongKeyOrCorrupt = Case::wrongKeyOrCorrupt;

        explicit OpenError(Case kind)
            : m_case(kind)
        {
        }
        Case kind() const noexcept { return m_case; }
        const char* what() const noexcept override { return "wrongKeyOrCorrupt"; }
        QString sentence() const override { return QStringLiteral("Tavrik can't open your memories"); }

    private:
        Case m_case;
    };

    static constexpr const char* kFileName = "tavrik.sqlite";

    // Without a key the file is opened as an ordinary SQLite database.
    // Throws OpenError (the key does not open the file and it is not plaintext),
    // or DatabaseError from a failed conversion, reopening or migration.
    Database(const QString& path, std::optional<SecureBytes> key);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    const QString& path() const { return m_path; }
    ConnectionPool& pool() { return *m_pool; }

    template <class F>
    auto read(F&& fn)
    {
        return m_pool->read(std::forward<F>(fn));
    }
    template <class F>
    auto write(F&& fn)
    {
        return m_pool->write(std::forward<F>(fn));
    }
    template <class F>
    auto writeOutsideTransaction(F&& fn)
    {
        return m_pool->writeOutsideTransaction(std::forward<F>(fn));
    }

    // Whether the file starts with SQLite's unencrypted header, "SQLite format 3"
    // and a zero byte. Unreadable or shorter files count as not plaintext.
    static bool isPlaintextFile(const QString& path);

    // Replaces the unencrypted file at `path` by an encrypted copy with the same
    // content, by way of "plaintext-<name>" beside it. When the copy fails, the
    // plaintext file (with its -wal and -shm) is put back at `path` and the
    // half-filled encrypted file is removed before the error is thrown.
    static void encryptPlaintextFile(const QString& path, const SecureBytes& key);

    // The 27 schema migrations, in registration order.
    static Migrator migrator();

    // The stores; include a store's header to call it.
    CaptureStore& captures() { return *m_captures; } // capture rows, pins, notes; word searches
    SegmentStore& segments() { return *m_segments; } // video segment rows
    EmbeddingStore& embeddings() { return *m_embeddings; } // vectors; searches by meaning
    MeetingStore& meetings() { return *m_meetings; } // meetings, transcript lines, summaries
    TimelineStore& timeline() { return *m_timeline; } // the timeline, activity, accounts of a period
    DocumentStore& documents() { return *m_documents; } // the indexed documents
    RecordingStore& recordings() { return *m_recordings; } // screen recordings, shared links
    WorkflowStore& workflows() { return *m_workflows; } // agents and their runs
    SkillStore& skills() { return *m_skills; } // skills, custom tools
    HistoryStore& history() { return *m_history; } // questions, digests, profile notes, user rules
    LibraryStore& library() { return *m_library; } // the half-hour activity blocks
    ErrorStore& errors() { return *m_errors; } // the error memory
    StatisticsStore& statistics() { return *m_statistics; } // storage figures, the read-only SQL console
    RetentionStore& retention() { return *m_retention; } // deleting by age, app, range or all; compacting
    // The stored vectors held in memory for searches by meaning; drop() on memory pressure.
    VectorIndex& vectorIndex() { return *m_vectorIndex; }

private:
    QString m_path;
    std::unique_ptr<ConnectionPool> m_pool;
    std::unique_ptr<CaptureStore> m_captures;
    std::unique_ptr<SegmentStore> m_segments;
    std::unique_ptr<EmbeddingStore> m_embeddings;
    std::unique_ptr<MeetingStore> m_meetings;
    std::unique_ptr<TimelineStore> m_timeline;
    std::unique_ptr<DocumentStore> m_documents;
    std::unique_ptr<RecordingStore> m_recordings;
    std::unique_ptr<WorkflowStore> m_workflows;
    std::unique_ptr<SkillStore> m_skills;
    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<LibraryStore> m_library;
    std::unique_ptr<ErrorStore> m_errors;
    std::unique_ptr<StatisticsStore> m_statistics;
    std::unique_ptr<RetentionStore> m_retention;
    // Last, so it stops following the pool's writes before anything else goes.
    std::unique_ptr<VectorIndex> m_vectorIndex;
};

} // namespace tavrik
