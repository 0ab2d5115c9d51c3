#include "database/DatabaseError.h"

#include <sqlite3.h>

namespace tavrik {

DatabaseError::DatabaseError(int code, int extendedCode, const QString& message)
    : std::runtime_error(QStringLiteral("SQLite error %1 (%2): %3").arg(code).arg(extendedCode).arg(message).toStdString())
    , m_code(code)
    , m_extendedCode(extendedCode)
    , m_message(message)
{
}

DatabaseError DatabaseError::fromConnection(sqlite3* db, int rc)
{
    if (!db)
        return DatabaseError(rc & 0xff, rc, QString::fromUtf8(sqlite3_errstr(rc)));
    // sqlite3_errmsg describes the most recent failure of this connection; the
    // returned code wins when the two disagree (e.g. after sqlite3_close).
    int extended = sqlite3_extended_errcode(db);
    if ((extended & 0xff) != (rc & 0xff))
        extended = rc;
    return DatabaseError(extended & 0xff, extended, QString::fromUtf8(sqlite3_errmsg(db)));
}

DatabaseError DatabaseError::misuse(const QString& message)
{
    return DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, message);
}

} // namespace tavrik
