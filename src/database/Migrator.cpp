#include "database/Migrator.h"

#include "common/Log.h"
#include "database/Connection.h"
#include "database/Transaction.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QSet>

#include <stdexcept>

namespace tavrik {

namespace {

const std::string kCreateHistory =
    std::string("CREATE TABLE IF NOT EXISTS \"") + Migrator::kHistoryTable + "\" (\"identifier\" TEXT NOT NULL PRIMARY KEY)";
const std::string kRecord = std::string("INSERT INTO \"") + Migrator::kHistoryTable + "\" (\"identifier\") VALUES (?)";
const std::string kSelectApplied = std::string("SELECT \"identifier\" FROM \"") + Migrator::kHistoryTable + "\" ORDER BY rowid";

// Foreign-key enforcement can only be switched outside a transaction.
class ForeignKeysSuspended {
public:
    explicit ForeignKeysSuspended(Connection& connection)
        : m_connection(connection)
    {
        m_connection.executeScript("PRAGMA foreign_keys = OFF");
    }
    ~ForeignKeysSuspended()
    {
        try {
            m_connection.executeScript("PRAGMA foreign_keys = ON");
        } catch (const DatabaseError& error) {
            qCWarning(lcStorage) << "Could not turn foreign keys back on:" << error.what();
        }
    }

private:
    Connection& m_connection;
};

void checkForeignKeys(Connection& connection, const QString& identifier)
{
    Statement check = connection.prepareUncached("PRAGMA foreign_key_check");
    if (check.step()) {
        throw DatabaseError(
            SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_FOREIGNKEY,
            QStringLiteral("migration %1 leaves a foreign key violation in table %2").arg(identifier, check.get<QString>(0)));
    }
}

} // namespace

void Migrator::registerMigration(const QString& identifier, Step step)
{
    for (const Migration& migration : m_migrations) {
        if (migration.identifier == identifier)
            throw std::invalid_argument("migration registered twice: " + identifier.toStdString());
    }
    m_migrations.push_back({identifier, std::move(step)});
}

QStringList Migrator::identifiers() const
{
    QStringList result;
    result.reserve(qsizetype(m_migrations.size()));
    for (const Migration& migration : m_migrations)
        result.append(migration.identifier);
    return result;
}

QStringList Migrator::appliedIdentifiers(Connection& connection)
{
    const auto exists = connection.queryValue<std::int64_t>("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                                                            Migrator::kHistoryTable);
    QStringList result;
    if (!exists || *exists == 0)
        return result;
    Statement select = connection.prepareUncached(kSelectApplied);
    while (select.step())
        result.append(select.get<QString>(0));
    return result;
}

QStringList Migrator::migrate(Connection& writer) const
{
    if (writer.inTransaction())
        throw DatabaseError::misuse(QStringLiteral("migrations run outside any transaction"));
    writer.executeScript(kCreateHistory);
    const QStringList recorded = appliedIdentifiers(writer);
    const QSet<QString> applied(recorded.begin(), recorded.end());

    QStringList ran;
    QElapsedTimer elapsed;
    elapsed.start();
    for (const Migration& migration : m_migrations) {
        if (applied.contains(migration.identifier))
            continue;
        ForeignKeysSuspended suspended(writer);
        Transaction transaction(writer, Transaction::Kind::immediate);
        migration.step(writer);
        checkForeignKeys(writer, migration.identifier);
        writer.prepareUncached(kRecord).bindAll(migration.identifier).run();
        transaction.commit();
        ran.append(migration.identifier);
    }
    if (!ran.isEmpty())
        qCInfo(lcStorage, "Applied %lld database migrations in %lld ms", static_cast<long long>(ran.size()),
               static_cast<long long>(elapsed.elapsed()));
    return ran;
}

} // namespace tavrik
