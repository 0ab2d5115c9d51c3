// Feeds arbitrary text, as typed into the search field, to the query language
// and the full-text builders, and runs what they build against a small FTS5
// table laid out like capture_ft. Typed text must never make SQLite report an
// error, and must never reach FTS5 as anything but quoted phrases: the shape of
// every expression is checked outside its quotes. The first byte picks the time
// zone and whether the rest is UTF-8 or raw UTF-16 (lone surrogates included).
#include "database/FtsQuery.h"
#include "database/LikePattern.h"
#include "ui/search/ParsedQuery.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace tavrik;

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fault: %s\n", what);
        std::abort();
    }
}

sqlite3* store()
{
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        check(sqlite3_open(":memory:", &opened) == SQLITE_OK, "open");
        const char* script = "CREATE VIRTUAL TABLE capture_ft USING fts5(text, windowTitle, appName, bundleID, url, note,"
                             " tokenize='unicode61 remove_diacritics 2');"
                             "INSERT INTO capture_ft(rowid, text, windowTitle, appName, bundleID) VALUES"
                             " (1, 'quarterly report plan', 'Budget 2025', 'Firefox', 'org.mozilla.firefox'),"
                             " (2, 'caf\xc3\xa9 toplant\xc4\xb1 \xe6\x97\xa5\xe6\x9c\xac', 'Q3 notes', 'Files', 'org.gnome.Nautilus');";
        check(sqlite3_exec(opened, script, nullptr, nullptr, nullptr) == SQLITE_OK, "schema");
        return opened;
    }();
    return db;
}

struct Prepared {
    sqlite3_stmt* statement = nullptr;
    explicit Prepared(const char* sql) { check(sqlite3_prepare_v2(store(), sql, -1, &statement, nullptr) == SQLITE_OK, sql); }
    ~Prepared() { sqlite3_finalize(statement); }
};

void bind(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    check(sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) == SQLITE_OK, "bind");
}

// Runs the expression the way the capture search does; any error is a fault.
void runMatch(const QString& expression)
{
    static Prepared query("SELECT rowid, snippet(capture_ft, 0, ?, ?, '\xe2\x80\xa6', 14) FROM capture_ft WHERE capture_ft MATCH ?"
                          " ORDER BY rowid DESC LIMIT 10");
    sqlite3_stmt* statement = query.statement;
    sqlite3_reset(statement);
    bind(statement, 1, QStringLiteral("\ue000"));
    bind(statement, 2, QStringLiteral("\ue001"));
    bind(statement, 3, expression);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (step != SQLITE_DONE)
        std::fprintf(stderr, "%s\nfor: %s\n", sqlite3_errmsg(store()), expression.toUtf8().constData());
    check(step == SQLITE_DONE, "MATCH expression refused");
}

// The expression with every quoted phrase replaced by P; a quote left open is a fault.
QString shapeOf(const QString& expression)
{
    QString shape;
    bool quoted = false;
    for (const QChar c : expression) {
        if (c == u'"') {
            quoted = !quoted;
            if (quoted)
                shape.append(u'P');
        } else if (!quoted) {
            shape.append(c);
        }
    }
    check(!quoted, "unbalanced quotes");
    return shape;
}

void checkShape(const QString& expression, const QRegularExpression& shape, const char* what)
{
    if (!shape.match(shapeOf(expression)).hasMatch())
        std::fprintf(stderr, "shape %s of: %s\n", shapeOf(expression).toUtf8().constData(), expression.toUtf8().constData());
    check(shape.match(shapeOf(expression)).hasMatch(), what);
}

// A title term is a literal piece of the title: its % and _ are no wildcards.
void checkTitleLike(const QString& term)
{
    static Prepared query("SELECT ? LIKE ? ESCAPE '\\', ? LIKE ? ESCAPE '\\'");
    sqlite3_stmt* statement = query.statement;
    sqlite3_reset(statement);
    const QString pattern = likeContainsPattern(term);
    bind(statement, 1, QStringLiteral("x") + term + QStringLiteral("y"));
    bind(statement, 2, pattern);
    // The term with one character left out must not match (a wildcard would).
    bind(statement, 3, term.chopped(1));
    bind(statement, 4, pattern);
    check(sqlite3_step(statement) == SQLITE_ROW, "LIKE refused");
    check(sqlite3_column_int(statement, 0) == 1, "a title holding the term does not match it");
    check(term.isEmpty() || sqlite3_column_int(statement, 1) == 0, "a shorter title matches the term");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    const qsizetype length = qsizetype(size - 1);
    QString text;
    if (data[0] & 1) {
        text.resize(length / 2);
        std::memcpy(text.data(), bytes, std::size_t(text.size()) * 2);
    } else {
        text = QString::fromUtf8(bytes, length);
    }
    // Berlin changes its clocks on this day, so day ranges cross a short day.
    static const Calendar berlin{QTimeZone("Europe/Berlin"), Qt::Monday};
    static const Calendar utc{QTimeZone::utc(), Qt::Sunday};
    const Calendar& calendar = (data[0] & 2) ? berlin : utc;
    const QDateTime now(QDate(2025, 3, 30), QTime(12, 0), QTimeZone::utc());

    // Phrases in a row, or terms ANDed where a term is its phrase or its
    // misread phrases in parentheses, OR'ed.
    static const QString terms =
        QStringLiteral("(P( P)*\\*?|(P\\*?|\\(P\\*?( OR P\\*?)*\\))( AND (P\\*?|\\(P\\*?( OR P\\*?)*\\)))*)");
    static const QRegularExpression allTerms(u'^' + terms + u'$');
    static const QRegularExpression anyTerm(QStringLiteral("^P( OR P)*$"));
    static const QRegularExpression captureMatch(QStringLiteral("^(windowTitle : P\\* AND )*(bundleID : P AND )?\\(") + terms
                                                 + QStringLiteral("\\)$"));

    const ParsedQuery query = ParsedQuery::parse(text, now, calendar);
    for (const QString& term : query.titleTerms)
        checkTitleLike(term);
    if (query.after)
        check(query.after->isValid(), "after: gave an invalid date");
    if (query.before)
        check(query.before->isValid(), "before: gave an invalid date");
    SearchFilter chips;
    const QList<AppEntry> apps;
    const SearchFilter filter = query.filter(chips, apps, now);
    check(filter.titleTerms == query.titleTerms, "title terms lost");

    for (const QString& words : {text, query.text}) {
        if (const std::optional<QString> expression = ftsQuery(words, 3)) {
            checkShape(*expression, allTerms, "all-terms expression holds more than phrases");
            runMatch(*expression);
            // The app: value stands in for a bundle identifier: both reach the match text.
            const QString match = captureMatchExpression(*expression, query.app, query.titleTerms);
            checkShape(match, captureMatch, "capture match holds more than its filters and phrases");
            runMatch(match);
        }
    }
    if (const std::optional<QString> expression = ftsAnyTermQuery(text)) {
        checkShape(*expression, anyTerm, "any-term expression holds more than phrases");
        runMatch(*expression);
    }
    for (const QStringView piece : wordTokens(text))
        check(!piece.isEmpty() && piece.data() >= text.constData() && piece.data() + piece.size() <= text.constData() + text.size(),
              "word piece outside its text");
    return 0;
}
