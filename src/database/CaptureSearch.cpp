// Word searches over captures and meeting transcripts.
//
// Time limits on captures become a range of capture ids (two one-row lookups on
// capturedAt), so FTS5 can restrict by row id and newest-first is row-id order;
// app and title restrictions of the typed search go into the MATCH expression as
// column filters, so FTS5 applies them while matching. Every value reaches SQLite
// as a bound parameter; the only generated text is the fixed set of clauses.

#include "database/CaptureStore.h"

#include "database/ActivitySummary.h"
#include "database/Database.h"
#include "database/FtsQuery.h"
#include "database/LikePattern.h"
#include "database/SearchRows.h"

#include "common/Text.h"

#include <limits>

namespace tavrik {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMatchStart(SearchHit::kMatchStart);
const QString kMatchEnd(SearchHit::kMatchEnd);

constexpr const char* kCaptureHitColumns = "capture.id AS id, capture.capturedAt AS capturedAt, capture.bundleID AS bundleID, "
                                           "capture.appName AS appName, capture.windowTitle AS windowTitle, capture.url AS url, "
                                           "capture.source AS source, capture.segmentID AS segmentID, capture.frameTime AS frameTime, "
                                           "capture.pinned AS pinned, capture.note AS note, ";

constexpr const char* kTranscriptSelect = "SELECT transcript.id AS id, transcript.at AS at, transcript.meetingID AS meetingID, "
                                          "transcript.speaker AS speaker, meeting.title AS title,\n"
                                          "       snippet(transcript_ft, 0, ?, ?, '…', 14) AS snippet\n"
                                          "FROM transcript_ft JOIN transcript ON transcript.id = transcript_ft.rowid\n"
                                          "JOIN meeting ON meeting.id = transcript.meetingID\n"
                                          "WHERE transcript_ft MATCH ?";

// A ranked search scores only the newest `candidates` matches of the period
// (FTS5 walks its row ids newest first and stops there), orders those by bm25,
// newer first among equals, and cuts the snippet for the rows it keeps. bm25
// itself is unchanged: its term weights come from the whole table.
//
// The period is either an inclusive row-id range (`ids`: FTS5 seeks straight
// to it, so an old period costs what a recent one does) or, where ids do not
// follow time, a check of the content's time column on every match walked
// from the newest down (`from`, `to`).
//
// With `exactFirst` the words as typed and their misread forms each fill a
// pool of their own: the newest `candidates` matches of the words, scored by
// their bm25 over the words, then those of the misread forms alone (an
// expression that leaves the words' matches out), by their bm25 over all
// forms. Over all forms alone a rare misreading would outweigh the common
// word it stands for, and a common misread form would crowd the word's
// matches out of the candidates.
//
// `ft` is the full-text table over `content`, `at` the content's time column;
// `select` lists the result columns, which may name `content`, `ft` (for
// snippet) and the tables of `joins`. Parameters in order, for each pool (the
// words', then with `exactFirst` the misread forms'): its MATCH expression,
// the lowest and highest row id (when `ids`), the lower and upper time bound
// (each only when asked for) and the candidate count; then the limit, those of
// `select` and `joins`, and a MATCH expression that every kept row matches.
std::string rankedSql(const std::string& ft, const std::string& content, const std::string& at, bool ids, bool from, bool to,
                      bool exactFirst, const std::string& select, const std::string& joins)
{
    // The newest `candidates` matches of one expression in the period.
    std::string pool = "SELECT " + ft + ".rowid AS id, bm25(" + ft + ") AS score FROM " + ft;
    // CROSS JOIN keeps the full-text table outside, walked in row-id order.
    if (from || to)
        pool += " CROSS JOIN " + content + " ON " + content + ".id = " + ft + ".rowid";
    pool += " WHERE " + ft + " MATCH ?";
    if (ids)
        pool += " AND " + ft + ".rowid >= ? AND " + ft + ".rowid <= ?";
    if (from)
        pool += " AND " + content + "." + at + " >= ?";
    if (to)
        pool += " AND " + content + "." + at + " <= ?";
    pool += " ORDER BY " + ft + ".rowid DESC LIMIT ?";
    std::string sql;
    if (exactFirst) {
        // Two pools, so matches of misread forms never take the places of the
        // words as typed. bm25 is negative for a match, so 0 puts the
        // misread-only ones last.
        sql = "WITH exact AS MATERIALIZED (" + pool + "),\nmisread AS MATERIALIZED (" + pool + "),\n"
            + "best AS MATERIALIZED (SELECT id, score AS typed, score FROM exact UNION ALL SELECT id, 0 AS typed, score FROM misread "
            + "ORDER BY typed, score, id DESC LIMIT ?)\n";
    } else {
        sql = "WITH candidate AS MATERIALIZED (" + pool + "),\n"
            + "best AS MATERIALIZED (SELECT id, 0 AS typed, score FROM candidate ORDER BY score, id DESC LIMIT ?)\n";
    }
    return sql + "SELECT " + select + "\nFROM best CROSS JOIN " + ft + " CROSS JOIN " + content + joins + "\nWHERE " + ft + " MATCH ? AND "
        + ft + ".rowid = best.id AND " + content + ".id = best.id\nORDER BY best.typed, best.score, best.id DESC";
}

// The inclusive period [from, to] as the activity summary cuts it; stored
// times have milliseconds, so "at most `to`" is "before `to` plus one".
activitysummary::Cut capturePeriod(Connection& reader, const std::optional<QDateTime>& from, const std::optional<QDateTime>& to)
{
    static const QDateTime kEarliest = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    static const QDateTime kLatest(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    return activitysummary::cut(reader, from.value_or(kEarliest), to ? to->addMSecs(1) : kLatest);
}

// SQLite reads a negative LIMIT as "no limit".
std::int64_t rowLimit(std::int64_t limit)
{
    return std::max<std::int64_t>(limit, 0);
}

QList<SearchHit> readHits(Statement& statement, SearchHit (*read)(const Statement&, detail::Snippet),
                          detail::Snippet snippet = detail::Snippet::asRead)
{
    QList<SearchHit> hits;
    while (statement.step())
        hits.append(read(statement, snippet));
    return hits;
}

// Typed words over transcript lines, newest first.
QList<SearchHit> searchTranscriptLines(Database& database, const QString& expression, const SearchFilter& filter, std::int64_t limit,
                                       const Clock& clock)
{
    const std::optional<QDateTime> since = filter.since(clock.now());
    const std::optional<QDateTime> until = filter.until();
    std::string sql = kTranscriptSelect;
    if (since)
        sql += " AND transcript.at >= ?";
    if (until)
        sql += " AND transcript.at <= ?";
    sql += " ORDER BY transcript_ft.rowid DESC LIMIT ?";

    return database.read([&](Connection& reader) {
        Statement statement = reader.prepare(sql);
        int index = 0;
        statement.bind(++index, kMatchStart);
        statement.bind(++index, kMatchEnd);
        statement.bind(++index, expression);
        if (since)
            statement.bind(++index, *since);
        if (until)
            statement.bind(++index, *until);
        statement.bind(++index, rowLimit(limit));
        return readHits(statement, detail::transcriptHitFromRow);
    });
}

} // namespace

namespace detail {

QString openingSnippet(const QString& read)
{
    return cutAtWord(read, kOpeningSnippetLength);
}

SearchHit captureHitFromRow(const Statement& row, Snippet snippet)
{
    SearchHit hit;
    hit.id = row.get<std::int64_t>("id");
    hit.capturedAt = row.get<QDateTime>("capturedAt");
    hit.bundleID = row.get<QString>("bundleID");
    hit.appName = row.get<QString>("appName");
    hit.windowTitle = row.get<QString>("windowTitle");
    hit.url = row.get<std::optional<QString>>("url");
    hit.source = textSourceFromRaw(row.get<QString>("source")).value_or(TextSource::ocr);
    hit.snippet = snippet == Snippet::opening ? openingSnippet(row.get<QString>("snippet")) : row.get<QString>("snippet");
    hit.segmentID = row.get<std::optional<std::int64_t>>("segmentID");
    hit.frameTime = row.get<std::optional<double>>("frameTime");
    hit.pinned = row.get<bool>("pinned");
    hit.note = row.get<std::optional<QString>>("note");
    return hit;
}

SearchHit transcriptHitFromRow(const Statement& row, Snippet snippetRead)
{
    const std::int64_t meetingID = row.get<std::int64_t>("meetingID");
    const QString title = row.get<QString>("title");
    const QString snippet = snippetRead == Snippet::opening ? openingSnippet(row.get<QString>("snippet")) : row.get<QString>("snippet");

    SearchHit hit;
    hit.id = -row.get<std::int64_t>("id");
    hit.capturedAt = row.get<QDateTime>("at");
    hit.bundleID = SearchHit::kMeetingBundleID;
    hit.appName = u"Meeting"_s;
    hit.windowTitle = title.isEmpty() ? u"Meeting"_s : title;
    hit.url = u"meeting:"_s + QString::number(meetingID);
    hit.source = TextSource::accessibility;
    hit.snippet = row.get<QString>("speaker") == u"you" ? u"You: "_s + snippet : snippet;
    return hit;
}

} // namespace detail

std::optional<std::pair<std::int64_t, std::int64_t>> CaptureStore::captureIDRange(Connection& reader, const SearchFilter& filter,
                                                                                  const QDateTime& now)
{
    return captureIDRange(reader, filter.since(now), filter.until());
}

std::optional<std::pair<std::int64_t, std::int64_t>> CaptureStore::captureIDRange(Connection& reader, const std::optional<QDateTime>& since,
                                                                                  const std::optional<QDateTime>& until)
{
    std::int64_t lowest = 0;
    std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    if (since) {
        const auto id = reader.queryValue<std::int64_t>("SELECT id FROM capture WHERE capturedAt >= ? ORDER BY capturedAt LIMIT 1", *since);
        if (!id)
            return std::nullopt;
        lowest = *id;
    }
    if (until) {
        const auto id =
            reader.queryValue<std::int64_t>("SELECT id FROM capture WHERE capturedAt <= ? ORDER BY capturedAt DESC LIMIT 1", *until);
        if (!id)
            return std::nullopt;
        highest = *id;
    }
    return std::pair{lowest, highest};
}

QList<SearchHit> CaptureStore::searchCaptures(const QString& text, const SearchFilter& filter, std::int64_t limit, const Clock& clock)
{
    const std::optional<QString> exact = ftsQuery(text, 3, Misreadings::excluded);
    if (!exact)
        return {};

    std::string sql = std::string("SELECT ") + kCaptureHitColumns
        + "snippet(capture_ft, 0, ?, ?, '…', 14) AS snippet "
          "FROM capture_ft JOIN capture ON capture.id = capture_ft.rowid "
          "WHERE capture_ft MATCH ? AND capture_ft.rowid >= ? AND capture_ft.rowid <= ?";
    if (filter.source)
        sql += " AND capture.source = ?";
    if (filter.pinnedOnly)
        sql += " AND capture.pinned = 1";
    if (filter.notedOnly)
        sql += " AND capture.note IS NOT NULL";
    sql += " ORDER BY capture_ft.rowid DESC LIMIT ?";

    const QDateTime now = clock.now();
    return m_database.read([&](Connection& reader) -> QList<SearchHit> {
        const auto ids = captureIDRange(reader, filter, now);
        if (!ids)
            return {};
        const auto search = [&](const QString& expression, std::int64_t count) {
            Statement statement = reader.prepare(sql);
            int index = 0;
            statement.bind(++index, kMatchStart);
            statement.bind(++index, kMatchEnd);
            statement.bind(++index, captureMatchExpression(expression, filter.bundleID, filter.titleTerms));
            statement.bind(++index, ids->first);
            statement.bind(++index, ids->second);
            if (filter.source)
                statement.bind(++index, *filter.source);
            statement.bind(++index, rowLimit(count));
            return readHits(statement, detail::captureHitFromRow);
        };
        // The words as typed come first, newest first. Their misread forms fill
        // what is left only where they help: for the terms that look like what
        // a screen misreads, or for every term when the words as typed find
        // nothing. Many ordinary words are another's misread form, and listed
        // among them "corn" would show every page at a .com address.
        QList<SearchHit> hits = search(*exact, limit);
        if (hits.size() >= limit)
            return hits;
        const std::optional<QString> forms = ftsQuery(text, 3, hits.isEmpty() ? Misreadings::included : Misreadings::likely);
        if (forms && forms != exact)
            hits += search(u'(' + *forms + u") NOT ("_s + *exact + u')', limit - hits.size());
        return hits;
    });
}

QList<SearchHit> CaptureStore::searchCapturesRanked(const QString& question, const std::optional<QDateTime>& from,
                                                    const std::optional<QDateTime>& to, std::int64_t limit, std::int64_t candidates)
{
    const std::optional<QString> exact = ftsAnyTermQuery(question, Misreadings::excluded);
    // Without words the period alone decides; without either there is nothing to ask.
    if (!exact && !from)
        return {};

    const bool period = from || to;
    return m_database.read([&](Connection& reader) -> QList<SearchHit> {
        // The period's id range lets the full-text index and the row walk
        // seek straight to it: checking only the time of every match walked
        // the whole newer part of the store before reaching an old period.
        // Ids mostly follow time, and the summary shows when they do
        // throughout the range; only otherwise is each row's time checked.
        std::optional<std::pair<std::int64_t, std::int64_t>> ids;
        bool checkTimes = false;
        if (period) {
            const activitysummary::Cut cut = capturePeriod(reader, from, to);
            ids = activitysummary::idBounds(reader, cut);
            if (!ids)
                return {};
            checkTimes = activitysummary::othersMayBeWithin(reader, cut, ids->first, ids->second);
        }
        const bool checkFrom = checkTimes && from;
        const bool checkTo = checkTimes && to;
        // The period's parameters, in the order its clauses take them.
        const auto bindPeriod = [&](Statement& statement, int& index) {
            if (ids) {
                statement.bind(++index, ids->first);
                statement.bind(++index, ids->second);
            }
            if (checkFrom)
                statement.bind(++index, *from);
            if (checkTo)
                statement.bind(++index, *to);
        };

        if (!exact) {
            // Newest first by id over the range; only the rows kept are read.
            std::string conditions = "id >= ? AND id <= ?";
            if (checkFrom)
                conditions += " AND capturedAt >= ?";
            if (checkTo)
                conditions += " AND capturedAt <= ?";
            const std::string sql = std::string("SELECT ") + kCaptureHitColumns
                + "substr(capture.text, 1, 161) AS snippet FROM capture WHERE capture.id IN (SELECT id FROM capture WHERE " + conditions
                + " ORDER BY id DESC LIMIT ?) ORDER BY capture.id DESC";
            Statement statement = reader.prepare(sql);
            int index = 0;
            bindPeriod(statement, index);
            statement.bind(++index, rowLimit(limit));
            return readHits(statement, detail::captureHitFromRow, detail::Snippet::opening);
        }

        // `forms` holds the words and their misread forms; empty, the words alone.
        const auto search = [&](const std::optional<QString>& forms) {
            const bool exactFirst = forms && forms != exact;
            const std::string sql = rankedSql("capture_ft", "capture", "capturedAt", period, checkFrom, checkTo, exactFirst,
                                              std::string(kCaptureHitColumns) + "snippet(capture_ft, 0, ?, ?, '…', 14) AS snippet", "");
            Statement statement = reader.prepare(sql);
            int index = 0;
            const auto bindPool = [&](const QString& expression) {
                statement.bind(++index, expression);
                bindPeriod(statement, index);
                statement.bind(++index, rowLimit(candidates));
            };
            bindPool(*exact);
            if (exactFirst)
                bindPool(u'(' + *forms + u") NOT ("_s + *exact + u')');
            statement.bind(++index, rowLimit(limit));
            statement.bind(++index, kMatchStart);
            statement.bind(++index, kMatchEnd);
            statement.bind(++index, exactFirst ? *forms : *exact);
            return readHits(statement, detail::captureHitFromRow);
        };
        // As for typed words: misread forms where they help, for the words
        // that look like what a screen misreads, or for every word when the
        // words as typed find nothing.
        QList<SearchHit> hits = search(ftsAnyTermQuery(question, Misreadings::likely));
        if (hits.isEmpty()) {
            const std::optional<QString> all = ftsAnyTermQuery(question, Misreadings::included);
            if (all != exact)
                hits = search(all);
        }
        return hits;
    });
}

QList<SearchHit> CaptureStore::recentCaptures(const SearchFilter& filter, std::int64_t limit, const Clock& clock)
{
    const std::optional<QDateTime> since = filter.since(clock.now());
    const std::optional<QDateTime> until = filter.until();

    std::string sql = "SELECT id, capturedAt, bundleID, appName, windowTitle, url, source, segmentID, frameTime, "
                      "pinned, note, substr(text, 1, 161) AS snippet FROM capture";
    std::vector<std::string> conditions;
    if (since)
        conditions.emplace_back("capturedAt >= ?");
    if (until)
        conditions.emplace_back("capturedAt <= ?");
    if (filter.bundleID)
        conditions.emplace_back("bundleID = ?");
    if (filter.source)
        conditions.emplace_back("source = ?");
    if (filter.pinnedOnly)
        conditions.emplace_back("pinned = 1");
    if (filter.notedOnly)
        conditions.emplace_back("note IS NOT NULL");
    // A title term is a literal substring: its % and _ are not wildcards.
    for (qsizetype i = 0; i < filter.titleTerms.size(); ++i)
        conditions.emplace_back("windowTitle LIKE ? ESCAPE '\\'");
    for (std::size_t i = 0; i < conditions.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    sql += " ORDER BY id DESC LIMIT ?";

    return m_database.read([&](Connection& reader) {
        // Any number of title terms makes any number of statement texts; keep
        // those out of the connection's statement cache.
        Statement statement = filter.titleTerms.isEmpty() ? reader.prepare(sql) : reader.prepareUncached(sql);
        int index = 0;
        if (since)
            statement.bind(++index, *since);
        if (until)
            statement.bind(++index, *until);
        if (filter.bundleID)
            statement.bind(++index, *filter.bundleID);
        if (filter.source)
            statement.bind(++index, *filter.source);
        for (const QString& term : filter.titleTerms)
            statement.bind(++index, likeContainsPattern(term));
        statement.bind(++index, rowLimit(limit));
        return readHits(statement, detail::captureHitFromRow, detail::Snippet::opening);
    });
}

QList<SearchHit> CaptureStore::searchTranscripts(const QString& text, const SearchFilter& filter, std::int64_t limit, const Clock& clock)
{
    // A filter for one app's captures asks for no meetings.
    if (filter.bundleID && *filter.bundleID != SearchHit::kMeetingBundleID)
        return {};
    // Spoken words are heard, not read from pixels: no misread forms.
    const std::optional<QString> expression = ftsQuery(text, 3, Misreadings::excluded);
    if (!expression)
        return {};
    return searchTranscriptLines(m_database, u'(' + *expression + u')', filter, limit, clock);
}

QList<SearchHit> CaptureStore::searchTranscriptsRanked(const QString& question, const SearchFilter& filter, std::int64_t limit,
                                                       const Clock& clock, std::int64_t candidates)
{
    const std::optional<QString> expression = ftsAnyTermQuery(question, Misreadings::excluded);
    if (!expression)
        return {};
    const std::optional<QDateTime> since = filter.since(clock.now());
    const std::optional<QDateTime> until = filter.until();
    const bool period = since || until;
    const std::string sql =
        rankedSql("transcript_ft", "transcript", "at", period, bool(since), bool(until), false,
                  "transcript.id AS id, transcript.at AS at, transcript.meetingID AS meetingID, transcript.speaker AS speaker, "
                  "meeting.title AS title, snippet(transcript_ft, 0, ?, ?, '…', 14) AS snippet",
                  " JOIN meeting ON meeting.id = transcript.meetingID");

    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare(sql);
        int index = 0;
        statement.bind(++index, *expression);
        if (period) {
            // As for captures: the lines' id range, from the time index, so an
            // old period is not reached through every newer match.
            std::string bounds = "SELECT MIN(id), MAX(id) FROM transcript WHERE ";
            bounds += since && until ? "at >= ?1 AND at <= ?2" : since ? "at >= ?1" : "at <= ?2";
            Statement range = reader.prepare(bounds);
            if (since)
                range.bind(1, *since);
            if (until)
                range.bind(2, *until);
            if (!range.step() || range.isNull(0))
                return QList<SearchHit>{};
            statement.bind(++index, range.get<std::int64_t>(0));
            statement.bind(++index, range.get<std::int64_t>(1));
        }
        if (since)
            statement.bind(++index, *since);
        if (until)
            statement.bind(++index, *until);
        statement.bind(++index, rowLimit(candidates));
        statement.bind(++index, rowLimit(limit));
        statement.bind(++index, kMatchStart);
        statement.bind(++index, kMatchEnd);
        statement.bind(++index, *expression);
        return readHits(statement, detail::transcriptHitFromRow);
    });
}

} // namespace tavrik
