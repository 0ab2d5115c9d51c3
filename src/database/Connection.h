#pragma once

#include "database/Statement.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;

namespace tavrik {

class SecureBytes;

// One SQLCipher connection. Opening applies the key with sqlite3_key (the bytes
// as a passphrase, exactly as given) before the first statement, then, unless
// asked not to, turns on foreign keys, write-ahead logging and NORMAL syncing.
// Every connection also carries the SQL function tavrik_lower(text): lower case
// by full Unicode rules with no locale (a capital I gives i, never a dotless i).
//
// A connection belongs to one thread at a time (the pool hands it out); it is
// opened without SQLite's own mutex for that reason.
class Connection {
public:
    struct Options {
        // Not kept after the constructor returns.
        const SecureBytes* key = nullptr;
        bool create = true;
        // Foreign keys, WAL and synchronous NORMAL; off only for the one-off
        // connection that converts a plaintext file.
        bool configure = true;
    };

    static constexpr const char* kLowerFunctionName = "tavrik_lower";
    // Adds tavrik_lower to a handle; also for the SQL console's own read-only
    // handle. Returns SQLite's result code.
    static int registerLowerFunction(sqlite3* db);
    // Statements cached per connection; generated SQL (IN lists) must use
    // prepareUncached so the cache stays bounded.
    static constexpr std::size_t kStatementCacheLimit = 256;

    Connection(const QString& path, const Options& options);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Closes now and reports a failure; the destructor closes silently.
    void close();

    // A statement from the cache keyed by its SQL text, compiled on first use.
    // When the cached one is already in use (a nested query with the same text),
    // a private copy is compiled instead.
    Statement prepare(std::string_view sql);
    Statement prepareUncached(std::string_view sql);

    // Runs a statement to its end with the arguments bound in order; returns
    // the rows it changed.
    template <class... Args>
    int execute(std::string_view sql, const Args&... args)
    {
        Statement statement = prepare(sql);
        statement.bindAll(args...);
        return statement.run();
    }

    // The first column of the first row as T, or nothing when there is no row.
    template <class T, class... Args>
    std::optional<T> queryValue(std::string_view sql, const Args&... args)
    {
        Statement statement = prepare(sql);
        statement.bindAll(args...);
        if (!statement.step())
            return std::nullopt;
        return statement.get<T>(0);
    }

    // Several statements without parameters (schema changes, pragmas).
    void executeScript(const std::string& sql);

    std::int64_t lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    std::size_t cachedStatementCount() const { return m_cache.size(); }
    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db.get(); }

private:
    std::unique_ptr<detail::PreparedStatement> compile(std::string_view sql);
    void clearCache() noexcept;

    // Looked up by string_view, so a cache hit allocates nothing.
    struct SqlHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view sql) const noexcept { return std::hash<std::string_view>{}(sql); }
    };

    struct CloseConnection {
        void operator()(sqlite3* db) const;
    };

    QString m_path;
    // Declared before the cache, so cached statements are finalized first.
    std::unique_ptr<sqlite3, CloseConnection> m_db;
    std::unordered_map<std::string, std::unique_ptr<detail::PreparedStatement>, SqlHash, std::equal_to<>> m_cache;
};

} // namespace tavrik
