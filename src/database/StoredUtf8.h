#pragma once

#include "database/Statement.h"

#include <sqlite3.h>

#include <QString>

#include <string_view>

namespace tavrik {

// A text column of the current row as its stored UTF-8 bytes, without making
// a QString: for passes over many rows that compare or intern texts. The view
// is valid until the next step; a value that is not a text throws the
// statement's usual mismatch.
inline std::string_view storedUtf8(const Statement& statement, int column)
{
    sqlite3_stmt* handle = statement.handle();
    if (sqlite3_column_type(handle, column) != SQLITE_TEXT)
        statement.get<QString>(column);
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle, column));
    return {data, std::size_t(sqlite3_column_bytes(handle, column))};
}

} // namespace tavrik
