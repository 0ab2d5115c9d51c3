#include "database/SqlConsole.h"

#include "common/SecureBytes.h"
#include "database/Connection.h"
#include "database/DatabaseError.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace tavrik {

namespace {

// Pragmas that only describe the schema or the file's size. Everything else
// is refused: cipher and key pragmas above all, and any pragma that changes
// the connection (query_only = 0 would undo the last line of defence).
constexpr std::array<std::string_view, 6> kPragmasWithArgument = {
    "table_info", "table_xinfo", "index_list", "index_info", "index_xinfo", "foreign_key_list",
};
constexpr std::array<std::string_view, 7> kPragmasWithoutArgument = {
    "table_list",
    "page_count",
    "page_size",
    "freelist_count",
    "encoding",
    // FTS5 asks for data_version on the console's connection while it reads.
    "data_version",
    "user_version",
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (std::string_view candidate : names) {
        if (equalsIgnoringCase(candidate, name))
            return true;
    }
    return false;
}

bool isTruthyPragmaValue(std::string_view value)
{
    return value == "1" || equalsIgnoringCase(value, "on") || equalsIgnoringCase(value, "true") || equalsIgnoringCase(value, "yes");
}

} // namespace

// What the authorizer refused while the current statement was compiled (or
// while a virtual table compiled its own statements during a step).
struct SqlConsole::Guard {
    enum class Refusal { none, write, other };

    Refusal refusal = Refusal::none;
    QString refusedName;

    // Deadline of the running statement.
    const Clock* clock = nullptr;
    Clock::MonotonicTime deadline{};
    bool timedOut = false;

    void reset()
    {
        refusal = Refusal::none;
        refusedName.clear();
        timedOut = false;
    }

    int refuse(Refusal kind, const char* name)
    {
        if (refusal == Refusal::none) {
            refusal = kind;
            refusedName = QString::fromUtf8(name ? name : "");
        }
        return SQLITE_DENY;
    }

    static int authorize(void* context, int action, const char* a1, const char* a2, const char*, const char*)
    {
        auto& guard = *static_cast<Guard*>(context);
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_FUNCTION: {
            const std::string_view name = a2 ? a2 : "";
            if (equalsIgnoringCase(name, "load_extension") || startsWithIgnoringCase(name, "sqlcipher")
                || startsWithIgnoringCase(name, "cipher"))
                return guard.refuse(Refusal::other, a2);
            return SQLITE_OK;
        }
        case SQLITE_PRAGMA: {
            const std::string_view name = a1 ? a1 : "";
            if (!a2) {
                if (listed(kPragmasWithoutArgument, name) || listed(kPragmasWithArgument, name) || equalsIgnoringCase(name, "query_only"))
                    return SQLITE_OK;
                return guard.refuse(Refusal::other, a1);
            }
            if (listed(kPragmasWithArgument, name))
                return SQLITE_OK;
            // Only ever towards read-only.
            if (equalsIgnoringCase(name, "query_only") && isTruthyPragmaValue(a2))
                return SQLITE_OK;
            return guard.refuse(Refusal::write, a1);
        }
        default:
            // Writes, schema changes, transactions, ATTACH and DETACH.
            return guard.refuse(Refusal::write, nullptr);
        }
    }

    static int progress(void* context)
    {
        auto& guard = *static_cast<Guard*>(context);
        if (guard.clock && guard.clock->monotonicNow() >= guard.deadline) {
            guard.timedOut = true;
            return 1;
        }
        return 0;
    }

    // The error for a failed compile or step, in the console's own words
    // where the failure is the console's doing.
    DatabaseError translate(sqlite3* db, int rc, std::chrono::milliseconds timeLimit) const
    {
        if (timedOut) {
            return DatabaseError(
                SQLITE_INTERRUPT, SQLITE_INTERRUPT,
                QStringLiteral("The statement ran longer than %1 seconds and was stopped.").arg(double(timeLimit.count()) / 1000.0));
        }
        if ((rc & 0xff) == SQLITE_AUTH || refusal != Refusal::none) {
            if (refusal == Refusal::other)
                return DatabaseError(SQLITE_AUTH, SQLITE_AUTH, QStringLiteral("%1 is not allowed in the SQL console.").arg(refusedName));
            return DatabaseError(SQLITE_AUTH, SQLITE_AUTH, QString::fromUtf8(kReadOnlyMessage));
        }
        return DatabaseError::fromConnection(db, rc);
    }
};

void SqlConsole::Closer::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

SqlConsole::SqlConsole(const QString& path, const SecureBytes* key)
    : m_guard(std::make_unique<Guard>())
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    m_db.reset(raw);
    if (rc != SQLITE_OK)
        throw DatabaseError::fromConnection(m_db.get(), rc);
    sqlite3* db = m_db.get();
    sqlite3_extended_result_codes(db, 1);

    if (key) {
        if (key->empty())
            throw DatabaseError::misuse(QStringLiteral("empty database key"));
        const int keyed = sqlite3_key(db, key->data(), int(key->size()));
        if (keyed != SQLITE_OK)
            throw DatabaseError::fromConnection(db, keyed);
    }

    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

    if (const int registered = Connection::registerLowerFunction(db); registered != SQLITE_OK)
        throw DatabaseError::fromConnection(db, registered);

    // Proves the key before the first user statement, and sets the
    // connection read-only at the SQL level too.
    char* message = nullptr;
    const int checked = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master; PRAGMA query_only = 1;", nullptr, nullptr, &message);
    if (checked != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(checked));
        sqlite3_free(message);
        throw DatabaseError(checked & 0xff, sqlite3_extended_errcode(db), text);
    }

    sqlite3_set_authorizer(db, &Guard::authorize, m_guard.get());
}

SqlConsole::~SqlConsole()
{
    if (m_db) {
        sqlite3_set_authorizer(m_db.get(), nullptr, nullptr);
        sqlite3_progress_handler(m_db.get(), 0, nullptr, nullptr);
    }
}

namespace {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

QString cellText(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return SqlConsole::realText(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
    }
    case SQLITE_BLOB:
        return u'<' + QString::number(sqlite3_column_bytes(statement, column)) + QStringLiteral(" bytes>");
    default:
        return QStringLiteral("NULL");
    }
}

QStringList columnNames(sqlite3_stmt* statement)
{
    QStringList names;
    const int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(statement, i)));
    return names;
}

} // namespace

SqlConsole::Busy::Busy()
    : DatabaseError(SQLITE_BUSY, SQLITE_BUSY, QString::fromUtf8(kBusyMessage))
{
}

QueryResult SqlConsole::run(const QString& sql, int maxRows, const Clock& clock, std::chrono::milliseconds timeLimit, qsizetype maxBytes)
{
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        throw Busy();
    sqlite3* db = m_db.get();
    Guard& guard = *m_guard;
    guard.reset();

    // Already set when the connection opened; kept per run as the last line
    // of defence should anything ever have cleared it.
    if (const int rc = sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        throw guard.translate(db, rc, timeLimit);

    const QByteArray utf8 = sql.toUtf8();
    const char* const end = utf8.constData() + utf8.size();
    const char* tail = nullptr;
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, &tail);
    StatementPtr statement(raw);
    if (rc != SQLITE_OK)
        throw guard.translate(db, rc, timeLimit);
    if (!statement)
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("The text holds no statement."));

    // Whatever follows must be nothing but white space, comments and
    // semicolons; anything that compiles (or fails to) is a second statement.
    // Nothing has run yet at this point.
    while (tail && tail < end) {
        sqlite3_stmt* nextRaw = nullptr;
        const char* nextTail = nullptr;
        const int nextRc = sqlite3_prepare_v2(db, tail, int(end - tail), &nextRaw, &nextTail);
        StatementPtr next(nextRaw);
        if (nextRc != SQLITE_OK || next)
            throw DatabaseError(SQLITE_ERROR, SQLITE_ERROR,
                                QStringLiteral("Multiple statements were found; the console runs one at a time."));
        if (nextTail == tail)
            break;
        tail = nextTail;
    }
    guard.reset();

    if (!sqlite3_stmt_readonly(statement.get()))
        throw DatabaseError(SQLITE_AUTH, SQLITE_AUTH, QString::fromUtf8(kReadOnlyMessage));

    guard.clock = &clock;
    guard.deadline = clock.monotonicNow() + timeLimit;
    sqlite3_progress_handler(db, 1000, &Guard::progress, &guard);
    struct ProgressOff {
        sqlite3* db;
        Guard& guard;
        ~ProgressOff()
        {
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
            guard.clock = nullptr;
        }
    } progressOff{db, guard};

    QueryResult result;
    qsizetype bytes = 0;
    bool first = true;
    while (true) {
        rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw guard.translate(db, rc, timeLimit);
        if (first) {
            result.columns = columnNames(statement.get());
            first = false;
        }
        if (qsizetype(result.rows.size()) >= qsizetype(maxRows)) {
            result.truncated = true;
            break;
        }
        const int count = sqlite3_column_count(statement.get());
        // Measured before any cell becomes text, so an oversized row costs
        // nothing. Only text is measured (asking a number for its size would
        // convert it); numbers, NULL and blobs ("<n bytes>") are short.
        qsizetype rowBytes = 0;
        for (int i = 0; i < count; ++i) {
            const bool isText = sqlite3_column_type(statement.get(), i) == SQLITE_TEXT;
            rowBytes += (isText ? sqlite3_column_bytes(statement.get(), i) : 24) + 8;
        }
        if (bytes + rowBytes > maxBytes) {
            result.truncated = true;
            break;
        }
        bytes += rowBytes;
        QStringList cells;
        cells.reserve(count);
        for (int i = 0; i < count; ++i)
            cells.append(cellText(statement.get(), i));
        result.rows.push_back(std::move(cells));
    }
    if (first)
        result.columns = columnNames(statement.get());
    return result;
}

QString SqlConsole::sentence(const DatabaseError& error)
{
    QString message = error.message().trimmed();
    // Prepared statements report writes to the read-only connection in
    // SQLite's words; they are the same refusal as the console's own.
    if (error.code() == SQLITE_READONLY)
        return QString::fromUtf8(kReadOnlyMessage);
    static const QRegularExpression nearSyntax(QStringLiteral("^near (\"[^\"]*\"): syntax error$"));
    if (const QRegularExpressionMatch near = nearSyntax.match(message); near.hasMatch())
        return QStringLiteral("Syntax error near %1.").arg(near.captured(1));
    if (message == u"incomplete input")
        return QStringLiteral("The statement is incomplete.");
    if (message.isEmpty())
        return QStringLiteral("The statement did not run.");
    message[0] = message[0].toUpper();
    return message;
}

QString SqlConsole::realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    // Plain notation between 1e-4 and 2^53, exponent notation outside it,
    // the digits always the shortest that read back as the same double.
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    std::array<char, 64> buffer{};
    const auto [last, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                             plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer.data(), error == std::errc() ? last : buffer.data());
    if (plain && text.find('.') == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

} // namespace tavrik
