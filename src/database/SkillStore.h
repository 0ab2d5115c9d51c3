#pragma once

#include "database/SkillRecord.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace tavrik {

class Database;

// Skills and custom tools, written and read whole; the store sets nothing but
// the id of an inserted record. Caller's thread; DatabaseError passes through.
class SkillStore {
public:
    explicit SkillStore(Database& database)
        : m_database(database)
    {
    }
    SkillStore(const SkillStore&) = delete;
    SkillStore& operator=(const SkillStore&) = delete;

    QList<SkillRecord> skills(); // most recently updated first
    std::optional<SkillRecord> skill(std::int64_t id);
    SkillRecord saveSkill(SkillRecord skill);
    void deleteSkill(std::int64_t id);
    QList<CustomToolRecord> customTools(); // oldest first
    std::optional<CustomToolRecord> customTool(std::int64_t id);
    CustomToolRecord saveCustomTool(CustomToolRecord tool);
    void deleteCustomTool(std::int64_t id);

private:
    Database& m_database;
};

} // namespace tavrik
