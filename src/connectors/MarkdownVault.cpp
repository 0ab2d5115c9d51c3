#include "connectors/MarkdownVault.h"

#include "common/Log.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "database/Records.h"
#include "storage/FileOps.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace tavrik::markdownvault {
namespace {

constexpr std::int64_t kDigestLimit = 365;
constexpr std::int64_t kMeetingLimit = 500;
constexpr qsizetype kNameCharacters = 80;
// How many " N" suffixes an agent note tries before it gives up.
constexpr int kMaxAgentNameTries = 1000;

// The fixed patterns read the same in every locale; the system zone decides the day.
QString dayText(const QDateTime& moment)
{
    return QLocale::c().toString(moment.toLocalTime(), QStringLiteral("yyyy-MM-dd"));
}

QString timeText(const QDateTime& moment)
{
    return QLocale::c().toString(moment.toLocalTime(), QStringLiteral("HHmm"));
}

// The locale's long date and short time, joined as the locale joins its
// long date-time form (no English " at "), without the weekday.
QString longDateTime(const QDateTime& moment, const QLocale& locale)
{
    static const QRegularExpression weekday(QStringLiteral("d{4}[\\s,\u060c]*"));
    QString pattern = locale.dateTimeFormat(QLocale::LongFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    const qsizetype time = longTime.isEmpty() ? -1 : pattern.lastIndexOf(longTime);
    if (time >= 0)
        pattern.replace(time, longTime.size(), locale.timeFormat(QLocale::ShortFormat));
    else
        pattern = locale.dateFormat(QLocale::LongFormat) + u' ' + locale.timeFormat(QLocale::ShortFormat);
    pattern.remove(weekday);
    return locale.toString(moment.toLocalTime(), pattern.trimmed());
}

bool splitsName(char32_t c)
{
    switch (c) {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
    case U'#':
    case U'^':
    case U'[':
    case U']':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        break;
    }
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// A note built in one buffer, line by line; every line ends with a line feed.
class NoteText {
public:
    template <class... Parts>
    void line(const Parts&... parts)
    {
        (m_text.append(parts), ...);
        m_text.append(u'\n');
    }
    // An empty line, a heading and an empty line.
    void section(const QString& title)
    {
        line();
        line(title);
        line();
    }
    void reserve(qsizetype size) { m_text.reserve(size); }
    QString take() { return std::move(m_text); }

private:
    QString m_text;
};

bool isPresent(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// The folders a sync or an agent note writes into, owner-only when new.
bool makeFolders(const QString& path)
{
    try {
        fileops::makeFolders(path);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// A store read that fails counts as nothing read: a sync never reports a
// failed read as failed notes.
template <class Read>
auto readOrEmpty(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::exception& error) {
        qCWarning(lcStorage) << "Notes folder: a read failed:" << error.what();
        return {};
    }
}

// rename(2) without replacing; false when `to` is taken.
bool renamedTo(int dir, const QString& from, const QString& to, const QString& folder)
{
    try {
        fileops::renameNoReplace(dir, from, dir, to, folder);
        return true;
    } catch (const std::system_error& error) {
        if (error.code().value() != EEXIST)
            throw;
        return false;
    }
}

// Puts the text into a new file under a name no other note has: the
// temporary file is renamed without replacing, trying " 2", " 3" … until a
// name is free, so two runs in one minute both keep their notes. Gives the
// name taken.
std::optional<QString> writeNewNote(const QString& folder, const QString& stem, const QByteArray& bytes)
{
    fileops::Fd dir;
    QString temporary;
    try {
        dir = fileops::openFolder(folder);
        fileops::Fd file = fileops::createTemporaryAt(dir.get(), stem, temporary, folder);
        fileops::writeAll(file.get(), bytes, folder);
        file.close(folder);
        for (int n = 1; n <= kMaxAgentNameTries; ++n) {
            const QString name = stem + (n == 1 ? QString() : u' ' + QString::number(n)) + QStringLiteral(".md");
            if (renamedTo(dir.get(), temporary, name, folder))
                return name;
        }
    } catch (const std::system_error&) {
        // Not logged: the workflow runner records the failed step itself.
    }
    if (!temporary.isEmpty())
        ::unlinkat(dir.get(), fileops::native(temporary).constData(), 0);
    return std::nullopt;
}

} // namespace

QString cleanFileName(const QString& title, const QString& fallback)
{
    QString spaced;
    spaced.reserve(title.size());
    for (const char32_t c : title.toUcs4()) {
        if (splitsName(c))
            spaced += u' ';
        else
            spaced += QString::fromUcs4(&c, 1);
    }
    QString name = graphemePrefix(spaced.split(u' ', Qt::SkipEmptyParts).join(u' '), kNameCharacters);
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && (name[start] == u'.' || name[start] == u' '))
        ++start;
    while (end > start && (name[end - 1] == u'.' || name[end - 1] == u' '))
        --end;
    name = name.mid(start, end - start);
    return name.isEmpty() ? fallback : name;
}

QStringList noteLines(const std::optional<QString>& text)
{
    QStringList lines;
    if (!text)
        return lines;
    for (const QStringView line : QStringView(*text).split(u'\n')) {
        const QStringView trimmed = trimmedSpacesAndTabs(line);
        if (!trimmed.isEmpty())
            lines.append(trimmed.toString());
    }
    return lines;
}

QString dailyNote(const DigestRecord& digest)
{
    NoteText note;
    note.line(QStringLiteral("---"));
    note.line(QStringLiteral("date: "), dayText(digest.day));
    note.line(QStringLiteral("tags: [tavrik, daily]"));
    note.line(QStringLiteral("---"));
    note.line();
    note.line(QStringLiteral("# "), digest.headline);
    note.line();
    note.line(digest.summary);
    const QStringList highlights = noteLines(digest.highlights);
    if (!highlights.isEmpty()) {
        note.section(QStringLiteral("## Highlights"));
        for (const QString& highlight : highlights)
            note.line(QStringLiteral("- "), highlight);
    }
    return note.take();
}

namespace {

// A transcript's short times. Lines come seconds apart and formatting each is
// what a long sync spends most on, so a minute is formatted once (zone
// offsets and their changes fall on whole minutes); where the locale's short
// time shows seconds, the two digits are put into that minute's text.
class ShortTimes {
public:
    explicit ShortTimes(const QLocale& locale)
        : m_locale(locale)
        , m_withSeconds(locale.timeFormat(QLocale::ShortFormat).contains(u's'))
    {
    }

    const QString& text(const QDateTime& at)
    {
        const qint64 seconds = at.toSecsSinceEpoch();
        const qint64 minute = (seconds >= 0 ? seconds : seconds - 59) / 60;
        const int second = int(seconds - minute * 60);
        if (m_minute != minute) {
            m_minute = minute;
            const QTime time = at.toLocalTime().time();
            m_text = format(QTime(time.hour(), time.minute(), 0));
            m_slot = -1;
            if (m_withSeconds) {
                // The slot is where "00" and "11" are the only difference.
                const QString eleven = format(QTime(time.hour(), time.minute(), 11));
                const qsizetype at0 = m_text.indexOf(QStringLiteral("00"), 0);
                for (qsizetype i = at0; i >= 0; i = m_text.indexOf(QStringLiteral("00"), i + 1)) {
                    QString probe = m_text;
                    probe.replace(i, 2, QStringLiteral("11"));
                    if (probe == eleven) {
                        m_slot = i;
                        break;
                    }
                }
                m_second = -1;
            }
        }
        if (!m_withSeconds)
            return m_text;
        if (m_second != second) {
            m_second = second;
            if (m_slot >= 0) {
                m_shown = m_text;
                m_shown[m_slot] = QChar(u'0' + second / 10);
                m_shown[m_slot + 1] = QChar(u'0' + second % 10);
            } else {
                m_shown = format(at.toLocalTime().time());
            }
        }
        return m_shown;
    }

private:
    QString format(const QTime& time) const { return m_locale.toString(time, QLocale::ShortFormat); }

    QLocale m_locale;
    bool m_withSeconds;
    std::optional<qint64> m_minute;
    QString m_text; // the minute at second 0
    qsizetype m_slot = -1; // where its seconds stand; -1: format each line
    int m_second = -1;
    QString m_shown;
};

} // namespace

QString meetingNote(const MeetingRecord& meeting, const QList<TranscriptSegment>& transcript, const QLocale& locale)
{
    NoteText note;
    // A long transcript is most of the note: one buffer, grown once.
    qsizetype size = 1024 + meeting.summary.value_or(QString()).size() + meeting.userNotes.value_or(QString()).size();
    for (const TranscriptSegment& line : transcript)
        size += line.text.size() + 48;
    note.reserve(size);
    note.line(QStringLiteral("---"));
    note.line(QStringLiteral("date: "), dayText(meeting.startedAt));
    note.line(QStringLiteral("tags: [tavrik, meeting]"));
    note.line(QStringLiteral("---"));
    note.line();
    note.line(QStringLiteral("# "), meeting.title.isEmpty() ? QStringLiteral("Meeting") : meeting.title);
    note.line();
    note.line(longDateTime(meeting.startedAt, locale));
    if (isPresent(meeting.summary)) {
        note.line();
        note.line(*meeting.summary);
    }
    const auto list = [&](const QString& title, const QStringList& items, const QString& marker) {
        if (items.isEmpty())
            return;
        note.section(title);
        for (const QString& item : items)
            note.line(marker, item);
    };
    list(QStringLiteral("## Decisions"), noteLines(meeting.decisions), QStringLiteral("- "));
    list(QStringLiteral("## Action items"), noteLines(meeting.actionItems), QStringLiteral("- [ ] "));
    if (isPresent(meeting.userNotes)) {
        note.section(QStringLiteral("## My notes"));
        note.line(*meeting.userNotes);
    }
    if (!transcript.isEmpty()) {
        note.section(QStringLiteral("## Transcript"));
        const QMap<QString, QString> names = meeting.speakerNameMap();
        ShortTimes times(locale);
        for (const TranscriptSegment& line : transcript) {
            const QString& time = times.text(line.at);
            note.line(QStringLiteral("**"), MeetingRecord::speakerDisplayName(line.speaker, names), QStringLiteral("** ("), time,
                      QStringLiteral("): "), line.text);
            note.line();
        }
    }
    return note.take();
}

QString meetingFileName(const MeetingRecord& meeting)
{
    return dayText(meeting.startedAt) + u' ' + timeText(meeting.startedAt) + u' ' + cleanFileName(meeting.title, QStringLiteral("Meeting"))
        + QStringLiteral(".md");
}

void writeIfChanged(const QString& text, const QString& path, Outcome& outcome)
{
    const QByteArray bytes = text.toUtf8();
    // Equal bytes are equal texts; an unreadable or non-UTF-8 file never equals.
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes && existing.error() == QFileDevice::NoError) {
        ++outcome.unchanged;
        return;
    }
    existing.close();
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && file.write(bytes) == bytes.size()
        && file.commit())
        ++outcome.written;
    else
        ++outcome.failed;
}

Outcome syncAll(Database& database, const QString& folder, const QLocale& locale)
{
    if (!QDir::isAbsolutePath(folder))
        return Outcome{0, 0, 1};
    const QDir product(QDir(folder).filePath(QStringLiteral("Tavrik")));
    const QDir daily(product.filePath(QStringLiteral("Daily")));
    const QDir meetings(product.filePath(QStringLiteral("Meetings")));
    if (!makeFolders(daily.path()) || !makeFolders(meetings.path()))
        return Outcome{0, 0, 1};

    Outcome outcome;
    const QList<DigestRecord> digests = readOrEmpty([&] { return database.history().digests(kDigestLimit); });
    for (const DigestRecord& digest : digests)
        writeIfChanged(dailyNote(digest), daily.filePath(dayText(digest.day) + QStringLiteral(".md")), outcome);

    const QList<MeetingRecord> recent = readOrEmpty([&] { return database.meetings().meetings(kMeetingLimit); });
    for (const MeetingRecord& meeting : recent) {
        if (!meeting.id || !isPresent(meeting.summary))
            continue;
        const QList<TranscriptSegment> transcript = readOrEmpty([&] { return database.meetings().transcript(*meeting.id); });
        writeIfChanged(meetingNote(meeting, transcript, locale), meetings.filePath(meetingFileName(meeting)), outcome);
    }
    qCInfo(lcStorage, "Notes folder: %lld written, %lld unchanged, %lld failed", static_cast<long long>(outcome.written),
           static_cast<long long>(outcome.unchanged), static_cast<long long>(outcome.failed));
    return outcome;
}

std::optional<QString> writeAgentNote(const QString& agentName, const QString& trigger, const QString& output, const QDateTime& runDate,
                                      const QString& folder)
{
    if (!QDir::isAbsolutePath(folder))
        return std::nullopt;
    const QString agents = QDir(folder).filePath(QStringLiteral("Tavrik/Agents"));
    if (!makeFolders(agents))
        return std::nullopt;
    NoteText note;
    note.line(QStringLiteral("---"));
    note.line(QStringLiteral("date: "), dayText(runDate));
    note.line(QStringLiteral("agent: "), agentName);
    note.line(QStringLiteral("trigger: "), trigger);
    note.line(QStringLiteral("tags: [tavrik, agent]"));
    note.line(QStringLiteral("---"));
    note.line();
    note.line(QStringLiteral("# "), agentName);
    note.line();
    note.line(output);
    const QString stem = dayText(runDate) + u' ' + timeText(runDate) + u' ' + cleanFileName(agentName, QStringLiteral("Agent"));
    return writeNewNote(agents, stem, note.take().toUtf8());
}

} // namespace tavrik::markdownvault
