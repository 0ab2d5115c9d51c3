#include "database/Transaction.h"

#include "common/Log.h"
#include "database/Connection.h"

#include <sqlite3.h>

namespace tavrik {

Transaction::Transaction(Connection& connection, Kind kind)
    : m_connection(connection)
{
    if (connection.inTransaction())
        throw DatabaseError::misuse(QStringLiteral("a transaction is already open"));
    connection.executeScript(kind == Kind::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        rollback();
    } catch (const DatabaseError& error) {
        qCWarning(lcStorage) << "Rollback failed:" << error.what();
    }
}

void Transaction::commit()
{
    if (!m_open)
        throw DatabaseError::misuse(QStringLiteral("the transaction is no longer open"));
    m_connection.executeScript("COMMIT");
    m_open = false;
}

void Transaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    // SQLite may already have rolled back by itself (e.g. after SQLITE_FULL);
    // a second ROLLBACK would only fail.
    if (m_connection.inTransaction())
        m_connection.executeScript("ROLLBACK");
}

} // namespace tavrik
