// Skills and custom tools: written and read whole; the database sets nothing
// but the id of an inserted record.

#include "database/SkillStore.h"

#include "database/Database.h"

namespace tavrik {

QList<SkillRecord> SkillStore::skills()
{
    return m_database.read([](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM skill ORDER BY updatedAt DESC");
        QList<SkillRecord> records;
        while (statement.step())
            records.append(readRecord<SkillRecord>(statement));
        return records;
    });
}

std::optional<SkillRecord> SkillStore::skill(std::int64_t id)
{
    return m_database.read([&](Connection& reader) -> std::optional<SkillRecord> {
        Statement statement = reader.prepare("SELECT * FROM skill WHERE id = ?");
        statement.bindAll(id);
        if (!statement.step())
            return std::nullopt;
        return readRecord<SkillRecord>(statement);
    });
}

SkillRecord SkillStore::saveSkill(SkillRecord skill)
{
    m_database.write([&](Connection& writer) { saveById(writer, skill); });
    return skill;
}

void SkillStore::deleteSkill(std::int64_t id)
{
    m_database.write([&](Connection& writer) { writer.execute("DELETE FROM skill WHERE id = ?", id); });
}

QList<CustomToolRecord> SkillStore::customTools()
{
    return m_database.read([](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM customTool ORDER BY createdAt");
        QList<CustomToolRecord> records;
        while (statement.step())
            records.append(readRecord<CustomToolRecord>(statement));
        return records;
    });
}

std::optional<CustomToolRecord> SkillStore::customTool(std::int64_t id)
{
    return m_database.read([&](Connection& reader) -> std::optional<CustomToolRecord> {
        Statement statement = reader.prepare("SELECT * FROM customTool WHERE id = ?");
        statement.bindAll(id);
        if (!statement.step())
            return std::nullopt;
        return readRecord<CustomToolRecord>(statement);
    });
}

CustomToolRecord SkillStore::saveCustomTool(CustomToolRecord tool)
{
    m_database.write([&](Connection& writer) { saveById(writer, tool); });
    return tool;
}

void SkillStore::deleteCustomTool(std::int64_t id)
{
    m_database.write([&](Connection& writer) { writer.execute("DELETE FROM customTool WHERE id = ?", id); });
}

} // namespace tavrik
