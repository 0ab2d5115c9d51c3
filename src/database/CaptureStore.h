#pragma once

#include "common/Clock.h"
#include "database/Records.h"
#include "database/SearchFilter.h"
#include "database/SearchHit.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace tavrik {

class Connection;
class Database;

// Capture rows, their pins and notes, and the word searches over captures and
// meeting transcripts. Every operation runs on the caller's thread: a read on a
// reader connection, a write as one transaction on the writer. DatabaseError
// passes through. A "now" (the filter's preset ranges) comes from `clock`.
class CaptureStore {
public:
    explicit CaptureStore(Database& database)
        : m_database(database)
    {
    }
    CaptureStore(const CaptureStore&) = delete;
    CaptureStore& operator=(const CaptureStore&) = delete;

    // Typed words, all matching, newest first.
    QList<SearchHit> searchCaptures(const QString& text, const SearchFilter& filter, std::int64_t limit,
                                    const Clock& clock = Clock::system());
    // How many of the newest matches a ranked search scores. Scoring every match
    // of a common word over a million captures took seconds (bm25, the row and
    // the snippet for each of hundreds of thousands of rows); scoring costs about
    // 3 µs a match, so 20,000 stay near 60 ms, well inside the 150 ms budget of an
    // answer prompt, while a store with fewer matches is still ranked in full.
    static constexpr std::int64_t kRankedCandidates = 20'000;

    // A question, any meaningful word matching, best first among the newest
    // `candidates` matches in the period. Without words, the newest captures
    // since `from`; without either, nothing.
    QList<SearchHit> searchCapturesRanked(const QString& question, const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                          std::int64_t limit, std::int64_t candidates = kRankedCandidates);
    // Newest first, without words.
    QList<SearchHit> recentCaptures(const SearchFilter& filter, std::int64_t limit, const Clock& clock = Clock::system());
    // The filter's period as an inclusive range of capture ids, or nothing when no
    // capture lies in it. Runs on the caller's open read.
    static std::optional<std::pair<std::int64_t, std::int64_t>> captureIDRange(Connection& reader, const SearchFilter& filter,
                                                                               const QDateTime& now);
    // The same for explicit bounds, either open.
    static std::optional<std::pair<std::int64_t, std::int64_t>> captureIDRange(Connection& reader, const std::optional<QDateTime>& since,
                                                                               const std::optional<QDateTime>& until);

    // Meeting transcript lines as hits (negated line ids, "tavrik.meeting").
    QList<SearchHit> searchTranscripts(const QString& text, const SearchFilter& filter, std::int64_t limit,
                                       const Clock& clock = Clock::system());
    // Best first among the newest `candidates` matching lines in the filter's period.
    QList<SearchHit> searchTranscriptsRanked(const QString& question, const SearchFilter& filter, std::int64_t limit,
                                             const Clock& clock = Clock::system(), std::int64_t candidates = kRankedCandidates);

    // The insert returns one new id per record, in order.
    QList<std::int64_t> insertCapture(const QList<CaptureRecord>& records);
    // Inserts and pins a moment the user asked to remember; the note is trimmed.
    std::int64_t pinCapture(const CaptureRecord& record, const std::optional<QString>& note);
    void setPinned(std::int64_t id, bool pinned);
    bool isPinned(std::int64_t id);
    // An absent or empty note is stored as NULL.
    void setNote(std::int64_t id, const std::optional<QString>& note);
    std::optional<QString> note(std::int64_t id);
    std::optional<QString> captureText(std::int64_t id);
    // The text of one meeting transcript line.
    std::optional<QString> transcriptText(std::int64_t lineID);
    std::optional<CaptureRecord> capture(std::int64_t id);
    // In the engine's row order; unknown ids are left out.
    QList<CaptureRecord> captures(const QList<std::int64_t>& ids);
    std::optional<QDateTime> oldestCapture();
    // Oldest first, one record at a time inside one read; an exception from
    // `visit` stops the walk and propagates.
    void allCaptures(const std::function<void(const CaptureRecord&)>& visit);

private:
    Database& m_database;
};

} // namespace tavrik
