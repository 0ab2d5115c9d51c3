// Skills and custom tools: written and read whole; the database sets nothing
// but the id of an inserted record.

#include "database/Database.h"

namespace tavrik {

QList<SkillRecord> Database::skills()
{
    return read([](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM skill ORDER BY updatedAt DESC");
        QList<SkillRecord> records;
        while (statement.step())
            records.append(readRecord<SkillRecord>(statement));
        return records;
    });
}

std::optional<SkillRecord> Database::skill(std::int64_t id)
{
    return read([&](Connection& reader) -> std::optional<SkillRecord> {
        Statement statement = reader.prepare("SELECT * FROM skill WHERE id = ?");
        statement.bindAll(id);
        if (!statement.step())
            return std::nullopt;
        return readRecord<SkillRecord>(statement);
    });
}

SkillRecord Database::saveSkill(SkillRecord skill)
{
    write([&](Connection& writer) { saveById(writer, skill); });
    return skill;
}

void Database::deleteSkill(std::int64_t id)
{
    write([&](Connection& writer) { writer.execute("DELETE FROM skill WHERE id = ?", id); });
}

QList<CustomToolRecord> Database::customTools()
{
    return read([](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM customTool ORDER BY createdAt");
        QList<CustomToolRecord> records;
        while (statement.step())
            records.append(readRecord<CustomToolRecord>(statement));
        return records;
    });
}

std::optional<CustomToolRecord> Database::customTool(std::int64_t id)
{
    return read([&](Connection& reader) -> std::optional<CustomToolRecord> {
        Statement statement = reader.prepare("SELECT * FROM customTool WHERE id = ?");
        statement.bindAll(id);
        if (!statement.step())
            return std::nullopt;
        return readRecord<CustomToolRecord>(statement);
    });
}

CustomToolRecord Database::saveCustomTool(CustomToolRecord tool)
{
    write([&](Connection& writer) { saveById(writer, tool); });
    return tool;
}

void Database::deleteCustomTool(std::int64_t id)
{
    write([&](Connection& writer) { writer.execute("DELETE FROM customTool WHERE id = ?", id); });
}

} // namespace tavrik
