// What the application learns about its user: asked questions, one digest a
// day, profile notes and the user's rules, and forgetting all of it at once.

#include "database/HistoryStore.h"

#include "common/Text.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/LearnedChanged.h"

#include <array>

namespace tavrik {

namespace {

constexpr int kRecentQuestions = 6;
constexpr int kMinimumNoteCharacters = 6;

} // namespace

void HistoryStore::recordAsk(const QString& question, const QString& answer, const Clock& clock)
{
    AskHistoryRecord record;
    record.question = question;
    record.answer = answer;
    record.askedAt = clock.now();
    m_database.write([&](Connection& writer) {
        writer.execute("DELETE FROM askHistory WHERE question = ?", question);
        insertRecord(writer, record);
        writer.execute("DELETE FROM askHistory WHERE id NOT IN (SELECT id FROM askHistory ORDER BY askedAt DESC LIMIT 200)");
    });
    LearnedChanged::post();
}

QList<AskHistoryRecord> HistoryStore::recentQuestions()
{
    return m_database.read([](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM askHistory ORDER BY askedAt DESC LIMIT ?");
        statement.bindAll(kRecentQuestions);
        QList<AskHistoryRecord> records;
        while (statement.step())
            records.append(readRecord<AskHistoryRecord>(statement));
        return records;
    });
}

void HistoryStore::clearAskHistory()
{
    m_database.write([](Connection& writer) { writer.execute("DELETE FROM askHistory"); });
    LearnedChanged::post();
}

void HistoryStore::saveDigest(DigestRecord digest)
{
    digest.id.reset();
    m_database.write([&](Connection& writer) {
        writer.execute("DELETE FROM digest WHERE day = ?", digest.day);
        writer.execute("DELETE FROM digestRewrite WHERE day = ?", digest.day);
        insertRecord(writer, digest);
    });
    LearnedChanged::post();
}

QList<QDateTime> HistoryStore::digestsToRewrite(int limit)
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT day FROM digestRewrite WHERE waitsFor IS NULL ORDER BY day DESC LIMIT ?");
        statement.bindAll(limit);
        QList<QDateTime> days;
        while (statement.step())
            days.append(statement.get<QDateTime>(0));
        return days;
    });
}

void HistoryStore::clearDigestRewrite(const QDateTime& day)
{
    m_database.write([&](Connection& writer) { writer.execute("DELETE FROM digestRewrite WHERE day = ?", day); });
}

QString HistoryStore::digestFactSource(const QDate& day, const QLocale& locale)
{
    return QStringLiteral("digest ") + locale.toString(day, QStringLiteral("MMM d, yyyy"));
}

std::optional<DigestRecord> HistoryStore::digest(const QDateTime& day, const QTimeZone& timeZone)
{
    const QDateTime start = day.toTimeZone(timeZone).date().startOfDay(timeZone);
    return m_database.read([&](Connection& reader) -> std::optional<DigestRecord> {
        Statement statement = reader.prepare("SELECT * FROM digest WHERE day = ?");
        statement.bindAll(start);
        if (!statement.step())
            return std::nullopt;
        return readRecord<DigestRecord>(statement);
    });
}

QList<DigestRecord> HistoryStore::digests(std::int64_t limit)
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM digest ORDER BY day DESC LIMIT ?");
        statement.bindAll(std::max<std::int64_t>(limit, 0));
        QList<DigestRecord> records;
        while (statement.step())
            records.append(readRecord<DigestRecord>(statement));
        return records;
    });
}

QList<ProfileNote> HistoryStore::profileNotes()
{
    return m_database.read([](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM profileNote ORDER BY createdAt DESC");
        QList<ProfileNote> notes;
        while (statement.step())
            notes.append(readRecord<ProfileNote>(statement));
        return notes;
    });
}

QStringList HistoryStore::profileNoteTexts(int limit)
{
    QStringList texts;
    for (const ProfileNote& note : profileNotes()) {
        if (limit >= 0 && texts.size() >= limit)
            break;
        texts.append(note.text);
    }
    return texts;
}

int HistoryStore::addProfileNote(const QStringList& texts, const QString& source, const Clock& clock)
{
    if (texts.isEmpty())
        return 0;
    QStringList trimmed;
    trimmed.reserve(texts.size());
    for (const QString& text : texts)
        trimmed.append(trimmedWhiteSpace(text).toString());
    const QDateTime now = clock.now();

    const int added = m_database.write([&](Connection& writer) {
        int added = 0;
        for (const QString& text : trimmed) {
            if (graphemeCount(text) < kMinimumNoteCharacters)
                continue;
            // Sees the notes inserted earlier in this loop, so a text listed
            // twice is added once.
            if (writer.queryValue<int>("SELECT 1 FROM profileNote WHERE text = ?", text))
                continue;
            ProfileNote note;
            note.text = text;
            note.createdAt = now;
            note.source = source;
            insertRecord(writer, note);
            ++added;
        }
        return added;
    });
    if (added > 0)
        LearnedChanged::post();
    return added;
}

void HistoryStore::deleteProfileNote(std::int64_t id)
{
    m_database.write([&](Connection& writer) { writer.execute("DELETE FROM profileNote WHERE id = ?", id); });
    LearnedChanged::post();
}

QString HistoryStore::userRules()
{
    return m_database.read(
        [](Connection& reader) { return reader.queryValue<QString>("SELECT text FROM userRules WHERE id = 1").value_or(QString()); });
}

void HistoryStore::saveUserRules(const QString& text, const Clock& clock)
{
    const QDateTime now = clock.now();
    m_database.write(
        [&](Connection& writer) { writer.execute("INSERT OR REPLACE INTO userRules (id, text, updatedAt) VALUES (1, ?, ?)", text, now); });
}

LearnedCounts HistoryStore::learnedCounts()
{
    return m_database.read([](Connection& reader) {
        const auto count = [&reader](const char* sql) { return reader.queryValue<int>(sql).value_or(0); };
        LearnedCounts counts;
        counts.profileNotes = count("SELECT COUNT(*) FROM profileNote");
        counts.digests = count("SELECT COUNT(*) FROM digest");
        counts.skills = count("SELECT COUNT(*) FROM skill");
        counts.workflowRuns = count("SELECT COUNT(*) FROM workflowRun");
        counts.questions = count("SELECT COUNT(*) FROM askHistory");
        return counts;
    });
}

void HistoryStore::forgetLearned()
{
    static constexpr std::array<const char*, 7> kStatements = {
        "DELETE FROM profileNote", "DELETE FROM digest",     "DELETE FROM skill",         "DELETE FROM workflowRun",
        "DELETE FROM askHistory",  "DELETE FROM activityBlock", "DELETE FROM digestRewrite",
    };
    m_database.write([](Connection& writer) {
        for (const char* sql : kStatements)
            writer.execute(sql);
    });
    LearnedChanged::post();
}

} // namespace tavrik
