#include "insights/Commitments.h"

#include "common/Text.h"
#include "database/Connection.h"
#include "database/LikePattern.h"
#include "database/Records.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace tavrik {

QString rawValue(CommitmentRecord::Kind kind)
{
    switch (kind) {
    case CommitmentRecord::Kind::decision:
        return QStringLiteral("decision");
    case CommitmentRecord::Kind::promise:
        return QStringLiteral("promise");
    case CommitmentRecord::Kind::request:
        return QStringLiteral("request");
    }
    return QString();
}

std::optional<CommitmentRecord::Kind> commitmentKindFromRaw(QStringView raw)
{
    for (const auto kind : {CommitmentRecord::Kind::decision, CommitmentRecord::Kind::promise, CommitmentRecord::Kind::request}) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

namespace {

constexpr int kEndOfDayHours = 18;

template <class Predicate>
QString trimmedBy(const QString& text, Predicate drop)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && drop(text[begin].unicode()))
        ++begin;
    while (end > begin && drop(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin);
}

// Bullet marks summaries put in front of their lines. Only action items may
// carry a check box (U+2610) that goes too.
QString trimmedBullets(const QString& text, bool checkBox)
{
    return trimmedBy(
        text, [checkBox](char16_t c) { return c == u'-' || c == u'\u2022' || c == u'*' || c == u' ' || (checkBox && c == u'\u2610'); });
}

// Summaries sometimes leave a bullet or a list number with nothing after it;
// such a line would become a commitment with no text.
bool onlyBullets(const QString& line, bool checkBox)
{
    const auto scalars = line.toUcs4();
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (isWhiteSpace(c) || c == U'-' || c == U'\u2022' || c == U'*' || (checkBox && c == U'\u2610'))
            continue;
        // A list number: digits closed by "." or ")".
        qsizetype end = i;
        while (end < scalars.size() && scalars[end] >= U'0' && scalars[end] <= U'9')
            ++end;
        if (end == i || end == scalars.size() || (scalars[end] != U'.' && scalars[end] != U')'))
            return false;
        i = end;
    }
    return true;
}

// Gregorian weekday, 1 = Sunday .. 7 = Saturday.
int gregorianWeekday(const QDate& date)
{
    return date.dayOfWeek() % 7 + 1;
}

struct WeekdayWord {
    QString word;
    int weekday;
    QRegularExpression pattern;
};

// Longest words first (by characters; equal lengths keep the
// table order), so "cumartesi" is found before "cuma" and "pazartesi" before
// "pazar". Built once; a function-local static is safe across threads.
const std::vector<WeekdayWord>& weekdayWords()
{
    static const std::vector<WeekdayWord> words = [] {
        const std::vector<std::pair<int, QStringList>> table = {
            {1, {QStringLiteral("sunday"), QStringLiteral("pazar")}},
            {2, {QStringLiteral("monday"), QStringLiteral("pazartesi")}},
            {3, {QStringLiteral("tuesday"), QStringLiteral("salı"), QStringLiteral("sali")}},
            {4, {QStringLiteral("wednesday"), QStringLiteral("çarşamba"), QStringLiteral("carsamba")}},
            {5, {QStringLiteral("thursday"), QStringLiteral("perşembe"), QStringLiteral("persembe")}},
            {6, {QStringLiteral("friday"), QStringLiteral("cuma")}},
            {7, {QStringLiteral("saturday"), QStringLiteral("cumartesi")}},
        };
        std::vector<WeekdayWord> list;
        for (const auto& [weekday, names] : table) {
            for (const QString& name : names) {
                list.push_back({name, weekday,
                                QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(name),
                                                   QRegularExpression::UseUnicodePropertiesOption)});
            }
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const WeekdayWord& a, const WeekdayWord& b) { return a.word.size() > b.word.size(); });
        return list;
    }();
    return words;
}

QDateTime endOfDate(const QDate& date, const QTimeZone& timeZone)
{
    return date.startOfDay(timeZone).addSecs(kEndOfDayHours * 3600);
}

} // namespace

QDateTime Commitments::endOfDay(const QDateTime& moment, const QTimeZone& timeZone)
{
    const QDateTime result = endOfDate(moment.toTimeZone(timeZone).date(), timeZone);
    return result.isValid() ? result : moment;
}

std::optional<QDateTime> Commitments::dueDate(const QString& text, const QDateTime& reference, const QTimeZone& timeZone)
{
    const QString s = u' ' + text.toLower() + u' ';
    const QDate today = reference.toTimeZone(timeZone).date();

    static const QRegularExpression datePattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}"), QRegularExpression::UseUnicodePropertiesOption);
    if (const QRegularExpressionMatch match = datePattern.match(s); match.hasMatch()) {
        const QDate date = QDate::fromString(match.captured(), QStringLiteral("yyyy-MM-dd"));
        // A date that does not exist (2025-13-45) falls through to the words.
        if (date.isValid())
            return endOfDate(date, timeZone);
    }

    if (s.contains(u" today ") || s.contains(u" bugün") || s.contains(u" eod"))
        return endOfDate(today, timeZone);
    if (s.contains(u" tomorrow") || s.contains(u" yarın") || s.contains(u" yarin"))
        return endOfDate(today.addDays(1), timeZone);
    if (s.contains(u"next week") || s.contains(u"gelecek hafta") || s.contains(u"haftaya"))
        return endOfDate(today.addDays(7), timeZone);

    for (const WeekdayWord& word : weekdayWords()) {
        if (!word.pattern.match(s).hasMatch())
            continue;
        // Strictly after today: today's own weekday means a week from now.
        int days = (word.weekday - gregorianWeekday(today) + 7) % 7;
        if (days == 0)
            days = 7;
        return endOfDate(today.addDays(days), timeZone);
    }
    return std::nullopt;
}

Commitments::Parsed Commitments::parse(const QString& line, const QDateTime& reference, const QTimeZone& timeZone)
{
    const QString cleaned = trimmedBullets(trimmedWhiteSpace(line).toString(), true);

    QStringList parts;
    for (const QString& piece : cleaned.split(QStringLiteral(" \u2014 "))) {
        for (const QString& part : piece.split(QStringLiteral(" \u2013 ")))
            parts.append(trimmedSpacesAndTabs(part).toString());
    }

    Parsed parsed;
    parsed.text = cleaned;
    if (parts.size() >= 2) {
        const QString& first = parts[0];
        const qsizetype words = first.split(u' ', Qt::SkipEmptyParts).size();
        const char32_t initial = first.isEmpty() ? 0 : first.toUcs4().value(0);
        if (words <= 3 && initial != 0 && QChar::isUpper(initial) && !first.endsWith(u'.')) {
            parsed.owner = first;
            parsed.text = parts[1];
            if (parts.size() > 2)
                parsed.due = dueDate(parts.mid(2).join(u' '), reference, timeZone);
        }
    }
    if (!parsed.due)
        parsed.due = dueDate(parsed.text, reference, timeZone);
    return parsed;
}

void Commitments::record(Connection& writer, std::int64_t meetingID, const QString& meetingTitle, const QDateTime& madeAt,
                         const QStringList& decisions, const QStringList& promises, const QStringList& requests, const QTimeZone& timeZone)
{
    // Lines are matched against the rows as they were before this pass, so
    // two equal new lines become two rows.
    std::vector<CommitmentRecord> existing;
    {
        Statement statement = writer.prepare("SELECT * FROM commitment WHERE meetingID = ?");
        statement.bindAll(meetingID);
        while (statement.step())
            existing.push_back(readRecord<CommitmentRecord>(statement));
    }
    QSet<std::int64_t> kept;

    const auto apply = [&](CommitmentRecord::Kind kind, const QString& text, const std::optional<QString>& owner,
                           const std::optional<QDateTime>& due) {
        for (CommitmentRecord& row : existing) {
            if (row.kind != kind || row.text != text)
                continue;
            kept.insert(*row.id);
            row.owner = owner;
            row.dueAt = due;
            row.meetingTitle = meetingTitle;
            updateRecord(writer, row);
            return;
        }
        CommitmentRecord created;
        created.kind = kind;
        created.text = text;
        created.owner = owner;
        created.dueAt = due;
        created.meetingID = meetingID;
        created.meetingTitle = meetingTitle;
        created.madeAt = madeAt;
        insertRecord(writer, created);
        kept.insert(*created.id);
    };

    const auto applyPlain = [&](CommitmentRecord::Kind kind, const QStringList& lines) {
        for (const QString& line : lines) {
            if (onlyBullets(line, false))
                continue;
            apply(kind, trimmedSpacesAndTabs(trimmedBullets(line, false)).toString(), std::nullopt, std::nullopt);
        }
    };

    applyPlain(CommitmentRecord::Kind::decision, decisions);
    for (const QString& line : promises) {
        if (onlyBullets(line, true))
            continue;
        const Parsed parsed = parse(line, madeAt, timeZone);
        apply(CommitmentRecord::Kind::promise, parsed.text, parsed.owner, parsed.due);
    }
    applyPlain(CommitmentRecord::Kind::request, requests);

    for (const CommitmentRecord& row : existing) {
        if (!kept.contains(*row.id) && !row.isDone)
            writer.execute("DELETE FROM commitment WHERE id = ?", *row.id);
    }
}

void Commitments::backfill(Connection& writer, const QTimeZone& timeZone)
{
    if (writer.queryValue<std::int64_t>("SELECT count(*) FROM commitment").value_or(0) > 0)
        return;
    std::vector<MeetingRecord> meetings;
    {
        Statement statement = writer.prepare("SELECT * FROM meeting WHERE summary IS NOT NULL ORDER BY id");
        while (statement.step())
            meetings.push_back(readRecord<MeetingRecord>(statement));
    }
    for (const MeetingRecord& meeting : meetings) {
        if (!meeting.id)
            continue;
        record(writer, *meeting.id, meeting.title, meeting.startedAt, meeting.decisions.value_or(QString()).split(u'\n'),
               meeting.actionItems.value_or(QString()).split(u'\n'), QStringList(), timeZone);
    }
}

QString Commitments::groupKey(const QString& text)
{
    static const QSet<QString> stopWords = {
        QStringLiteral("a"),      QStringLiteral("an"),    QStringLiteral("the"),  QStringLiteral("to"),   QStringLiteral("for"),
        QStringLiteral("please"), QStringLiteral("would"), QStringLiteral("like"), QStringLiteral("we"),   QStringLiteral("they"),
        QStringLiteral("want"),   QStringLiteral("need"),  QStringLiteral("be"),   QStringLiteral("able"), QStringLiteral("can"),
        QStringLiteral("could"),  QStringLiteral("you"),   QStringLiteral("it"),
    };
    QStringList kept;
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty() && !stopWords.contains(word))
            kept.append(word);
        word.clear();
    };
    // By code point, so letters outside the Basic Multilingual Plane count.
    for (const auto scalar : text.toLower().toUcs4()) {
        const char32_t c = scalar;
        if (QChar::isLetter(c) || QChar::isDigit(c))
            word.append(QString::fromUcs4(&c, 1));
        else
            flush();
    }
    flush();
    return kept.join(u' ');
}

std::vector<CommitmentRecord> CommitmentRecord::query(Connection& reader, std::optional<Kind> kind, bool openOnly, const QString& words,
                                                      int limit)
{
    constexpr qsizetype kMaxWords = 6;
    QStringList patterns;
    const QStringList split = words.toLower().split(u' ', Qt::SkipEmptyParts);
    for (const QString& word : split.mid(0, kMaxWords)) {
        // One-letter words would match nearly every row; they still count
        // toward the six.
        if (graphemeCount(word) >= 2)
            patterns.append(likeContainsPattern(word));
    }

    std::string sql = "SELECT * FROM commitment WHERE 1";
    if (kind)
        sql += " AND kind = ?";
    if (openOnly)
        sql += " AND isDone = 0";
    for (qsizetype i = 0; i < patterns.size(); ++i)
        sql += " AND (text LIKE ? ESCAPE '\\' OR owner LIKE ? ESCAPE '\\' OR meetingTitle LIKE ? ESCAPE '\\')";
    sql += " ORDER BY madeAt DESC, id LIMIT ?";

    // At most 2 x 2 x 7 statement texts, so the connection's cache stays small.
    Statement statement = reader.prepare(sql);
    int index = 0;
    if (kind)
        statement.bind(++index, *kind);
    for (const QString& pattern : patterns) {
        for (int column = 0; column < 3; ++column)
            statement.bind(++index, pattern);
    }
    statement.bind(++index, std::int64_t(limit));

    std::vector<CommitmentRecord> records;
    while (statement.step())
        records.push_back(readRecord<CommitmentRecord>(statement));
    return records;
}

void CommitmentRecord::markDone(Connection& writer, bool done, std::int64_t id, const Clock& clock)
{
    writer.execute("UPDATE commitment SET isDone = ?, doneAt = ? WHERE id = ?", done, done ? std::optional(clock.now()) : std::nullopt, id);
}

} // namespace tavrik
