#pragma once

#include "database/Connection.h"
#include "database/Statement.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrik {

// Stored records map field to column by name. A record type names its table in
// `kTable` and lists its columns once, in table order, with
//
//   template <class Self, class Visit>
//   static void columns(Self& self, Visit&& visit)
//   { visit("id", self.id); visit("capturedAt", self.capturedAt); ... }
//
// where the first column is the optional row id "id". Writing binds every listed
// field (an absent optional as NULL); columns the record does not list keep their
// defaults on insert and their values on update. Reading takes each listed column
// by name from the current row and fails on a missing column, a NULL in a
// non-optional field or a value of the wrong kind.

template <class R>
R readRecord(const Statement& row)
{
    R record;
    R::columns(record, [&row](const char* name, auto& field) { field = row.get<std::remove_cvref_t<decltype(field)>>(name); });
    return record;
}

template <class R>
std::vector<std::string> recordColumns()
{
    std::vector<std::string> names;
    R probe{};
    R::columns(probe, [&names](const char* name, auto&) { names.emplace_back(name); });
    return names;
}

namespace detail {

inline std::string quotedName(std::string_view name)
{
    return '"' + std::string(name) + '"';
}

template <class R>
const std::string& insertSql()
{
    static const std::string sql = [] {
        std::string names;
        std::string marks;
        for (const std::string& column : recordColumns<R>()) {
            if (!names.empty()) {
                names += ", ";
                marks += ", ";
            }
            names += quotedName(column);
            marks += '?';
        }
        return "INSERT INTO " + quotedName(R::kTable) + " (" + names + ") VALUES (" + marks + ")";
    }();
    return sql;
}

template <class R>
const std::string& updateSql()
{
    static const std::string sql = [] {
        std::string assignments;
        for (const std::string& column : recordColumns<R>()) {
            if (column == "id")
                continue;
            if (!assignments.empty())
                assignments += ", ";
            assignments += quotedName(column) + " = ?";
        }
        return "UPDATE " + quotedName(R::kTable) + " SET " + assignments + " WHERE \"id\" = ?";
    }();
    return sql;
}

} // namespace detail

// INSERT with every listed field; sets record.id to the new row id. Aborts on a
// constraint violation (no replace, no ignore).
template <class R>
void insertRecord(Connection& db, R& record)
{
    Statement statement = db.prepare(detail::insertSql<R>());
    int index = 0;
    R::columns(std::as_const(record), [&](const char*, const auto& field) { statement.bind(++index, field); });
    statement.run();
    record.id = db.lastInsertRowId();
}

// UPDATE of every listed field of the row with record.id; false when no such row.
template <class R>
bool updateRecord(Connection& db, const R& record)
{
    if (!record.id)
        throw DatabaseError::misuse(QStringLiteral("update of a record without id"));
    Statement statement = db.prepare(detail::updateSql<R>());
    int index = 0;
    R::columns(record, [&](const char* name, const auto& field) {
        if (std::string_view(name) != "id")
            statement.bind(++index, field);
    });
    statement.bind(++index, *record.id);
    return statement.run() > 0;
}

// Updates the row with record.id; inserts (with that id, or a new one) when
// there is none.
template <class R>
void saveById(Connection& db, R& record)
{
    if (record.id && updateRecord(db, record))
        return;
    insertRecord(db, record);
}

} // namespace tavrik
