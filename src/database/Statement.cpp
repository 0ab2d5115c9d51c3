#include "database/Statement.h"

#include "common/DateForm.h"

#include <sqlite3.h>

#include <utility>

namespace tavrik {

void detail::StatementDeleter::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

Statement::Statement(sqlite3* db, detail::PreparedStatement* borrowed)
    : m_db(db)
    , m_prepared(borrowed)
{
    m_prepared->inUse = true;
}

Statement::Statement(sqlite3* db, std::unique_ptr<detail::PreparedStatement> owned)
    : m_db(db)
    , m_prepared(owned.get())
    , m_owned(std::move(owned))
{
}

Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_prepared(std::exchange(other.m_prepared, nullptr))
    , m_owned(std::move(other.m_owned))
    , m_hasRow(std::exchange(other.m_hasRow, false))
    , m_columnNames(std::move(other.m_columnNames))
    , m_namesLoaded(std::exchange(other.m_namesLoaded, false))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        release();
        m_db = std::exchange(other.m_db, nullptr);
        m_prepared = std::exchange(other.m_prepared, nullptr);
        m_owned = std::move(other.m_owned);
        m_hasRow = std::exchange(other.m_hasRow, false);
        m_columnNames = std::move(other.m_columnNames);
        m_namesLoaded = std::exchange(other.m_namesLoaded, false);
    }
    return *this;
}

Statement::~Statement()
{
    release();
}

void Statement::release() noexcept
{
    if (!m_prepared)
        return;
    if (m_owned) {
        m_owned.reset();
    } else {
        // Back into the cache, fresh for the next user. A reset also ends the
        // statement's read of the database, so an idle cached statement never
        // holds a snapshot open.
        sqlite3_reset(m_prepared->handle.get());
        sqlite3_clear_bindings(m_prepared->handle.get());
        m_prepared->inUse = false;
    }
    m_prepared = nullptr;
}

void Statement::checkBind(int rc, int index)
{
    if (rc != SQLITE_OK) {
        if (rc == SQLITE_RANGE)
            throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE, QStringLiteral("no parameter %1 in: %2").arg(index).arg(sql()));
        throw DatabaseError::fromConnection(m_db, rc);
    }
}

void Statement::bindNull(int index)
{
    checkBind(sqlite3_bind_null(handle(), index), index);
}

void Statement::bindInt64(int index, std::int64_t value)
{
    checkBind(sqlite3_bind_int64(handle(), index, value), index);
}

void Statement::bindDouble(int index, double value)
{
    checkBind(sqlite3_bind_double(handle(), index, value), index);
}

void Statement::bindText(int index, const QString& value)
{
    // A null QString is still a text: a null data pointer would bind SQL NULL.
    const QByteArray utf8 = value.toUtf8();
    bindUtf8(index, std::string_view(utf8.isNull() ? "" : utf8.constData(), std::size_t(utf8.size())));
}

void Statement::bindUtf8(int index, std::string_view value)
{
    if (!value.data())
        value = std::string_view("", 0);
    checkBind(sqlite3_bind_text64(handle(), index, value.data(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT, SQLITE_UTF8), index);
}

void Statement::bindBlob(int index, const QByteArray& value)
{
    // A null QByteArray would bind as SQL NULL; an empty blob stays a blob.
    static const char kEmpty = 0;
    const char* data = value.isNull() ? &kEmpty : value.constData();
    checkBind(sqlite3_bind_blob64(handle(), index, data, sqlite3_uint64(value.size()), SQLITE_TRANSIENT), index);
}

void Statement::bindDate(int index, const QDateTime& value)
{
    if (!value.isValid())
        throw DatabaseError::misuse(QStringLiteral("invalid date bound to parameter %1 of: %2").arg(index).arg(sql()));
    bindUtf8(index, DateForm::toStoredUtf8(value));
}

void Statement::clearBindings()
{
    sqlite3_clear_bindings(handle());
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(handle());
}

bool Statement::step()
{
    const int rc = sqlite3_step(handle());
    if (rc == SQLITE_ROW) {
        m_hasRow = true;
        return true;
    }
    m_hasRow = false;
    if (rc == SQLITE_DONE)
        return false;
    DatabaseError error = DatabaseError::fromConnection(m_db, rc);
    sqlite3_reset(handle());
    throw error;
}

int Statement::run()
{
    while (step()) {}
    return sqlite3_changes(m_db);
}

void Statement::reset()
{
    sqlite3_reset(handle());
    m_hasRow = false;
    m_namesLoaded = false;
    m_columnNames.clear();
}

int Statement::columnCount() const
{
    return sqlite3_column_count(handle());
}

QString Statement::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(handle(), index));
}

std::optional<int> Statement::findColumn(std::string_view name) const
{
    if (!m_namesLoaded) {
        const int count = sqlite3_column_count(handle());
        m_columnNames.clear();
        m_columnNames.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const char* columnName = sqlite3_column_name(handle(), i);
            m_columnNames.emplace_back(columnName ? columnName : "");
        }
        m_namesLoaded = true;
    }
    for (std::size_t i = 0; i < m_columnNames.size(); ++i) {
        if (m_columnNames[i] == name)
            return int(i);
    }
    return std::nullopt;
}

int Statement::columnIndex(std::string_view name) const
{
    if (auto index = findColumn(name))
        return *index;
    throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE,
                        QStringLiteral("no column named %1 in: %2").arg(QString::fromUtf8(name.data(), qsizetype(name.size())), sql()));
}

void Statement::requireRow(int index) const
{
    if (!m_hasRow)
        throw DatabaseError::misuse(QStringLiteral("no current row in: %1").arg(sql()));
    if (index < 0 || index >= sqlite3_column_count(handle()))
        throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE, QStringLiteral("no column %1 in: %2").arg(index).arg(sql()));
}

bool Statement::isNull(int index) const
{
    requireRow(index);
    return sqlite3_column_type(handle(), index) == SQLITE_NULL;
}

void Statement::throwMismatch(int index, const char* expected) const
{
    static constexpr const char* kTypeNames[] = {"", "an integer", "a real", "a text", "a blob", "NULL"};
    const int type = sqlite3_column_type(handle(), index);
    throw DatabaseError(SQLITE_MISMATCH, SQLITE_MISMATCH,
                        QStringLiteral("column %1 holds %2, expected %3, in: %4")
                            .arg(columnName(index), QString::fromLatin1(kTypeNames[type >= 1 && type <= 5 ? type : 0]),
                                 QString::fromLatin1(expected), sql()));
}

std::int64_t Statement::readInt64(int index) const
{
    requireRow(index);
    if (sqlite3_column_type(handle(), index) != SQLITE_INTEGER)
        throwMismatch(index, "an integer");
    return sqlite3_column_int64(handle(), index);
}

double Statement::readDouble(int index) const
{
    requireRow(index);
    const int type = sqlite3_column_type(handle(), index);
    // A REAL column may hand back an integer (e.g. a default of 0 read through
    // an expression); both are numbers.
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        throwMismatch(index, "a number");
    return sqlite3_column_double(handle(), index);
}

bool Statement::readBool(int index) const
{
    return readInt64(index) != 0;
}

QString Statement::readText(int index) const
{
    requireRow(index);
    if (sqlite3_column_type(handle(), index) != SQLITE_TEXT)
        throwMismatch(index, "a text");
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle(), index));
    return QString::fromUtf8(data, sqlite3_column_bytes(handle(), index));
}

QByteArray Statement::readBlob(int index) const
{
    requireRow(index);
    if (sqlite3_column_type(handle(), index) != SQLITE_BLOB)
        throwMismatch(index, "a blob");
    const int size = sqlite3_column_bytes(handle(), index);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(handle(), index));
    return size > 0 ? QByteArray(data, size) : QByteArray("");
}

QDateTime Statement::readDate(int index) const
{
    requireRow(index);
    if (sqlite3_column_type(handle(), index) != SQLITE_TEXT)
        throwMismatch(index, "a date text");
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle(), index));
    auto moment = DateForm::fromStoredText(std::string_view(data, std::size_t(sqlite3_column_bytes(handle(), index))));
    if (!moment)
        throwMismatch(index, "a date in the stored form");
    return *moment;
}

QString Statement::sql() const
{
    return m_prepared ? QString::fromUtf8(sqlite3_sql(m_prepared->handle.get())) : QString();
}

} // namespace tavrik
