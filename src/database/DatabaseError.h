#pragma once

#include <QString>

#include <stdexcept>

struct sqlite3;

namespace tavrik {

// Every failure of the database layer: the SQLite result code (primary, e.g.
// SQLITE_CONSTRAINT), the extended code (e.g. SQLITE_CONSTRAINT_UNIQUE) and
// SQLite's message. Layer-made failures (a row that cannot be read as its
// record, misuse) carry SQLITE_MISMATCH, SQLITE_RANGE or SQLITE_MISUSE.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, int extendedCode, const QString& message);

    // From the last error of a connection; `rc` is the code the call returned.
    static DatabaseError fromConnection(sqlite3* db, int rc);
    // The layer was used wrongly (SQLITE_MISUSE).
    static DatabaseError misuse(const QString& message);

    int code() const noexcept { return m_code; }
    int extendedCode() const noexcept { return m_extendedCode; }
    const QString& message() const noexcept { return m_message; }

private:
    int m_code;
    int m_extendedCode;
    QString m_message;
};

} // namespace tavrik
