#pragma once

#include "common/Clock.h"
#include "database/DatabaseError.h"
#include "database/StorageStats.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

struct sqlite3;

namespace tavrik {

class SecureBytes;

// Runs one statement typed by the user (the settings' SQL console, the local
// API, AI tools) and returns its rows as text, without any way to change the
// store, read its key or reach outside it.
//
// The statement runs on a connection of its own, opened with
// SQLITE_OPEN_READONLY and keyed like the pool's, so no statement can write
// whatever slips past the checks. An authorizer allows reads only: no
// ATTACH or DETACH (which could create files or export the plaintext), no
// PRAGMA beyond a short list of schema and size reads (never a cipher pragma,
// never query_only = 0), no load_extension and no sqlcipher_* function. One
// statement per call; trailing statements are refused before anything runs.
// A progress handler stops a statement that outlives its time limit.
//
// Thread-safe, one statement at a time: a run that arrives while another runs
// is refused at once (Busy) rather than queued behind it, so nobody waits out
// somebody else's time limit.
class SqlConsole {
public:
    static constexpr std::chrono::milliseconds kTimeLimit{10'000};
    static constexpr const char* kReadOnlyMessage = "Only read-only statements are allowed.";
    static constexpr const char* kBusyMessage = "Another SQL statement is running; try again when it finishes.";
    // Rows stop being added once their text would pass this many bytes, so a
    // few wide rows cannot build a reply of hundreds of megabytes.
    static constexpr qsizetype kMaxResultBytes = 4 * 1024 * 1024;

    // The refusal of a run while another one runs.
    class Busy : public DatabaseError {
    public:
        Busy();
    };

    // Throws DatabaseError when the file cannot be opened or the key does not
    // open it.
    SqlConsole(const QString& path, const SecureBytes* key);
    SqlConsole(const SqlConsole&) = delete;
    SqlConsole& operator=(const SqlConsole&) = delete;
    ~SqlConsole();

    // At most maxRows rows and about maxBytes of cell text; `truncated` when
    // the statement had more. The
    // deadline is read from `clock`'s monotonic time. Throws DatabaseError:
    // compile errors, several statements, anything the authorizer refuses
    // (SQLITE_AUTH), a statement that may write (SQLITE_AUTH with
    // kReadOnlyMessage), a statement stopped at its deadline (SQLITE_INTERRUPT)
    // and errors while stepping; Busy while another run is under way. Nothing
    // is returned in part.
    QueryResult run(const QString& sql, int maxRows, const Clock& clock = Clock::system(), std::chrono::milliseconds timeLimit = kTimeLimit,
                    qsizetype maxBytes = kMaxResultBytes);

    // What a failed run tells the person who typed the statement: the
    // console's own refusals as they are, SQLite's messages as a sentence
    // ("No such table: x", "Syntax error near \"SELEC\"."), never the
    // result codes.
    static QString sentence(const DatabaseError& error);

    // The text of one REAL cell: the shortest decimal that reads back as the
    // same double, always with a decimal point or an exponent (0.5, 1.0, 1e-05).
    static QString realText(double value);

    // The authorizer's state for the statement being compiled; public only so
    // the C callbacks in the implementation can reach it.
    struct Guard;

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };

    std::mutex m_mutex;
    std::unique_ptr<Guard> m_guard;
    std::unique_ptr<sqlite3, Closer> m_db;
};

} // namespace tavrik
