#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tavrik {

class Connection;

// Ordered schema migrations under fixed identifiers. migrate() creates the
// bookkeeping table when missing, reads the identifiers it records, and runs every
// registered migration whose identifier is not recorded, in registration order.
// Each one runs in a transaction of its own with foreign-key enforcement
// suspended, must leave `PRAGMA foreign_key_check` empty, and records its
// identifier in that same transaction, so a migration is either applied and
// recorded or neither. The first failure rolls back that migration only and is
// thrown; the ones before it stay committed. Recorded identifiers this build
// does not register are ignored.
class Migrator {
public:
    using Step = std::function<void(Connection&)>;
    struct Migration {
        QString identifier;
        Step step;
    };

    // One TEXT column, the identifier, as primary key; one row per applied migration.
    static constexpr const char* kHistoryTable = "migration_history";

    // Throws std::invalid_argument for an identifier registered twice.
    void registerMigration(const QString& identifier, Step step);

    const std::vector<Migration>& migrations() const { return m_migrations; }
    QStringList identifiers() const;

    // On the writer connection, outside any transaction. Returns the identifiers
    // it applied, in order.
    QStringList migrate(Connection& writer) const;

    // The identifiers recorded in the file, in the order they were applied; empty
    // when the bookkeeping table does not exist.
    static QStringList appliedIdentifiers(Connection& connection);

private:
    std::vector<Migration> m_migrations;
};

} // namespace tavrik
