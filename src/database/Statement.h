#pragma once

#include "database/DatabaseError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrik {

// How an enumeration is stored: its raw text. Specialise beside the enumeration
// with `static QString rawValue(E)` and `static std::optional<E> fromRaw(QStringView)`
// (exact match, letter case counts), and Statement binds and reads it like a column.
template <class E>
struct StoredEnum;

namespace detail {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// One compiled statement. A cached one belongs to its connection's cache and is
// lent to one Statement at a time.
struct PreparedStatement {
    StatementHandle handle;
    bool inUse = false;
};

template <class T>
struct IsOptional : std::false_type {
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
};

template <class>
inline constexpr bool kAlwaysFalse = false;

} // namespace detail

// A prepared statement in use: typed binds (1-based, as SQLite counts), stepping,
// and typed reads of the current row by column name or index. Values go in and
// come out in the stored forms: dates as "yyyy-MM-dd HH:mm:ss.SSS" UTC text,
// booleans as 1/0, absent optionals as NULL, enumerations as raw text.
//
// A Statement borrowed from the connection's cache is reset and its bindings
// cleared when it is destroyed, so the next user finds it fresh. It must not
// outlive its connection and, like the connection, is used by one thread at a time.
//
// Reads are strict: a NULL in a non-optional read, a value of another storage
// class, an integer out of the target's range, a date text that is not the
// stored form or an unknown enumeration text throws DatabaseError (SQLITE_MISMATCH);
// a column name the row lacks throws DatabaseError (SQLITE_RANGE).
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    template <class T>
    Statement& bind(int index, const T& value);
    // Binds the arguments to the parameters 1, 2, ... in order.
    template <class... Args>
    Statement& bindAll(const Args&... args);
    void clearBindings();
    int parameterCount() const;

    // True when a row is ready to be read, false when the statement is done.
    bool step();
    // Steps to the end, ignoring rows; returns the rows changed by this statement.
    int run();
    // Back to the start, keeping the bindings.
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    std::optional<int> findColumn(std::string_view name) const;
    int columnIndex(std::string_view name) const;

    bool isNull(int index) const;
    bool isNull(std::string_view name) const { return isNull(columnIndex(name)); }

    // T: bool, any signed or unsigned integer up to 32 bits, qint64, float, double,
    // QString, QByteArray (blob), QDateTime, an enumeration with StoredEnum, or
    // std::optional of any of them (NULL reads as nullopt).
    template <class T>
    T get(int index) const;
    template <class T>
    T get(std::string_view name) const
    {
        return get<T>(columnIndex(name));
    }

    QString sql() const;
    sqlite3_stmt* handle() const { return m_prepared->handle.get(); }

private:
    friend class Connection;
    Statement(sqlite3* db, detail::PreparedStatement* borrowed);
    Statement(sqlite3* db, std::unique_ptr<detail::PreparedStatement> owned);
    void release() noexcept;

    void bindNull(int index);
    void bindInt64(int index, std::int64_t value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString& value);
    void bindUtf8(int index, std::string_view value);
    void bindBlob(int index, const QByteArray& value);
    void bindDate(int index, const QDateTime& value);
    void checkBind(int rc, int index);

    void requireRow(int index) const;
    std::int64_t readInt64(int index) const;
    double readDouble(int index) const;
    QString readText(int index) const;
    QByteArray readBlob(int index) const;
    QDateTime readDate(int index) const;
    bool readBool(int index) const;
    [[noreturn]] void throwMismatch(int index, const char* expected) const;

    sqlite3* m_db = nullptr;
    detail::PreparedStatement* m_prepared = nullptr;
    std::unique_ptr<detail::PreparedStatement> m_owned;
    bool m_hasRow = false;
    // Column names of the current result, looked up lazily; refreshed after a
    // reset because a re-prepared statement (schema change) may have other columns.
    mutable std::vector<std::string> m_columnNames;
    mutable bool m_namesLoaded = false;
};

template <class T>
Statement& Statement::bind(int index, const T& value)
{
    if constexpr (detail::IsOptional<T>::value) {
        if (value)
            bind(index, *value);
        else
            bindNull(index);
    } else if constexpr (std::is_same_v<T, std::nullopt_t> || std::is_same_v<T, std::nullptr_t>) {
        bindNull(index);
    } else if constexpr (std::is_same_v<T, bool>) {
        bindInt64(index, value ? 1 : 0);
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(sizeof(T) < 8 || std::is_signed_v<T>, "unsigned 64-bit values do not fit INTEGER");
        bindInt64(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        bindDouble(index, static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, QString>) {
        bindText(index, value);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        bindBlob(index, value);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        bindDate(index, value);
    } else if constexpr (std::is_enum_v<T>) {
        bindText(index, StoredEnum<T>::rawValue(value));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        bindUtf8(index, std::string_view(value));
    } else if constexpr (std::is_convertible_v<const T&, QStringView>) {
        bindText(index, QStringView(value).toString());
    } else {
        static_assert(detail::kAlwaysFalse<T>, "no stored form for this type");
    }
    return *this;
}

template <class... Args>
Statement& Statement::bindAll(const Args&... args)
{
    int index = 0;
    (bind(++index, args), ...);
    return *this;
}

template <class T>
T Statement::get(int index) const
{
    if constexpr (detail::IsOptional<T>::value) {
        if (isNull(index))
            return std::nullopt;
        return get<typename T::value_type>(index);
    } else if constexpr (std::is_same_v<T, bool>) {
        return readBool(index);
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(sizeof(T) < 8 || std::is_signed_v<T>, "unsigned 64-bit values do not fit INTEGER");
        const std::int64_t value = readInt64(index);
        if constexpr (sizeof(T) < 8 || !std::is_signed_v<T>) {
            if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min())
                || value > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                throwMismatch(index, "an integer in range");
        }
        return static_cast<T>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(readDouble(index));
    } else if constexpr (std::is_same_v<T, QString>) {
        return readText(index);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return readBlob(index);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return readDate(index);
    } else if constexpr (std::is_enum_v<T>) {
        if (auto parsed = StoredEnum<T>::fromRaw(readText(index)))
            return *parsed;
        throwMismatch(index, "a known raw value");
    } else {
        static_assert(detail::kAlwaysFalse<T>, "no stored form for this type");
    }
}

} // namespace tavrik
