#pragma once

#include "common/Clock.h"
#include "database/Records.h"
#include "database/SkillRecord.h"

#include <QDateTime>
#include <QLocale>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace tavrik {

class Database;

// What the application learns about its user: asked questions, one digest a
// day, profile notes and the user's rules, and forgetting all of it at once.
// Caller's thread, one read or one write transaction; DatabaseError passes
// through.
class HistoryStore {
public:
    explicit HistoryStore(Database& database)
        : m_database(database)
    {
    }
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Keeps the 200 latest questions, one row per question text.
    void recordAsk(const QString& question, const QString& answer, const Clock& clock = Clock::system());
    QList<AskHistoryRecord> recentQuestions(); // at most 6, newest first
    void clearAskHistory();
    // Replaces the digest of the same day, and clears its mark to be written again.
    void saveDigest(DigestRecord digest);
    // Days whose digest went with deleted moments and is to be written again
    // from what is left, newest first, at most `limit`; a day still waiting
    // for an app's older text to go is left out.
    QList<QDateTime> digestsToRewrite(int limit);
    void clearDigestRewrite(const QDateTime& day);
    // The source of the facts learned from a day's digest; deleting the day's
    // moments finds the facts by it.
    static QString digestFactSource(const QDate& day, const QLocale& locale = QLocale());
    // The digest stored for the start of the local day of `day`.
    std::optional<DigestRecord> digest(const QDateTime& day, const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    QList<DigestRecord> digests(std::int64_t limit); // newest day first
    QList<ProfileNote> profileNotes(); // newest first
    // The notes' texts, newest first, at most `limit` of them (-1: all): what
    // a prompt tells a model about the user.
    QStringList profileNoteTexts(int limit = -1);
    // Trimmed notes of at least six characters not stored yet; returns how many were added.
    int addProfileNote(const QStringList& texts, const QString& source, const Clock& clock = Clock::system());
    void deleteProfileNote(std::int64_t id);
    QString userRules(); // "" without a row
    void saveUserRules(const QString& text, const Clock& clock = Clock::system());
    LearnedCounts learnedCounts();
    // Empties profile notes, digests, skills, agent runs, questions and
    // activity blocks, all or none.
    void forgetLearned();

private:
    Database& m_database;
};

} // namespace tavrik
