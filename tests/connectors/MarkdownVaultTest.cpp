#include "connectors/MarkdownVault.h"

#include "database/DatabaseFixture.h"
#include "database/HistoryStore.h"
#include "database/ScopedTimeZone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
namespace vault = markdownvault;

QStringList g_storageLog;
void recordStorageLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QByteArray(context.category ? context.category : "") == "com.tavrik.Tavrik.storage")
        g_storageLog << message;
}

// Collects the storage category's lines while alive.
class StorageLog {
public:
    StorageLog()
        : m_previous(qInstallMessageHandler(recordStorageLog))
    {
        g_storageLog.clear();
    }
    ~StorageLog() { qInstallMessageHandler(m_previous); }
    const QStringList& lines() const { return g_storageLog; }

private:
    QtMessageHandler m_previous;
};

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : u"<missing>"_s;
}

int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// UTC+3 all year, so a late-evening UTC moment is already the next day in
// names and front matter.
class MarkdownVaultTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        test::DatabaseFixture::SetUp();
        ASSERT_TRUE(m_notes.isValid());
    }

    std::int64_t addMeeting(MeetingRecord meeting)
    {
        db().write([&](Connection& writer) { insertRecord(writer, meeting); });
        return *meeting.id;
    }

    static MeetingRecord summarised(const QString& title, const QDateTime& startedAt, const QString& summary = u"We talked."_s)
    {
        MeetingRecord meeting;
        meeting.title = title;
        meeting.startedAt = startedAt;
        meeting.summary = summary;
        return meeting;
    }

    static DigestRecord digestOf(const QDate& day, const QString& headline, const QString& highlights = {})
    {
        DigestRecord digest;
        digest.day = day.startOfDay();
        digest.headline = headline;
        digest.summary = u"A quiet day."_s;
        digest.highlights = highlights;
        digest.generatedAt = QDateTime(day, QTime(23, 0));
        return digest;
    }

    QString notes() const { return m_notes.path(); }
    QString note(const QString& relative) const { return readText(m_notes.filePath(u"Tavrik/"_s + relative)); }

    test::ScopedTimeZone m_zone{"Europe/Istanbul"};
    QLocale m_locale{QLocale::English, QLocale::UnitedStates};
    QTemporaryDir m_notes;
};

TEST_F(MarkdownVaultTest, NotesReadLineForLineAsWrittenByHand)
{
    EXPECT_EQ(vault::dailyNote(digestOf(QDate(2025, 3, 10), u"Shipped the beta"_s, u"Fixed login\n\n  \tWrote docs \t\n- Lunch"_s)),
              u"---\n"
              u"date: 2025-03-10\n"
              u"tags: [tavrik, daily]\n"
              u"---\n"
              u"\n"
              u"# Shipped the beta\n"
              u"\n"
              u"A quiet day.\n"
              u"\n"
              u"## Highlights\n"
              u"\n"
              u"- Fixed login\n"
              u"- Wrote docs\n"
              u"- - Lunch\n"_s);
    EXPECT_EQ(vault::dailyNote(digestOf(QDate(2025, 3, 10), u"Quiet"_s, u" \n\t\n"_s)),
              u"---\ndate: 2025-03-10\ntags: [tavrik, daily]\n---\n\n# Quiet\n\nA quiet day.\n"_s)
        << "no highlights, no section: the note ends after the summary";

    // 21:30 UTC is 00:30 the next day in the system zone.
    MeetingRecord meeting =
        summarised(u"Q1 / plan"_s, QDateTime(QDate(2025, 3, 10), QTime(21, 30), Qt::UTC), u"Plan agreed.\nShip in May."_s);
    meeting.id = 7;
    meeting.decisions = u"- Ship it\n\n  Hire two \t"_s;
    meeting.actionItems = u"Write the post"_s;
    meeting.userNotes = u"Ask Ana about legal."_s;
    meeting.speakerNames = MeetingRecord::speakerNamesText({{u"others-1"_s, u"Ana"_s}});
    QList<TranscriptSegment> lines(3);
    lines[0].at = meeting.startedAt.addSecs(5);
    lines[0].speaker = u"you"_s;
    lines[0].text = u"Hello."_s;
    lines[1].at = meeting.startedAt.addSecs(75);
    lines[1].speaker = u"others-1"_s;
    lines[1].text = u"Hi!"_s;
    lines[2].at = meeting.startedAt.addSecs(80);
    lines[2].speaker = u"others-2"_s;
    lines[2].text = u"Me too."_s;
    EXPECT_EQ(vault::meetingNote(meeting, lines, m_locale),
              u"---\n"
              u"date: 2025-03-11\n"
              u"tags: [tavrik, meeting]\n"
              u"---\n"
              u"\n"
              u"# Q1 / plan\n"
              u"\n"
              u"March 11, 2025 12:30 AM\n"
              u"\n"
              u"Plan agreed.\nShip in May.\n"
              u"\n"
              u"## Decisions\n"
              u"\n"
              u"- - Ship it\n"
              u"- Hire two\n"
              u"\n"
              u"## Action items\n"
              u"\n"
              u"- [ ] Write the post\n"
              u"\n"
              u"## My notes\n"
              u"\n"
              u"Ask Ana about legal.\n"
              u"\n"
              u"## Transcript\n"
              u"\n"
              u"**You** (12:30 AM): Hello.\n"
              u"\n"
              u"**Ana** (12:31 AM): Hi!\n"
              u"\n"
              u"**Speaker 2** (12:31 AM): Me too.\n"
              u"\n"_s);
    EXPECT_EQ(vault::meetingFileName(meeting), u"2025-03-11 0030 Q1 plan.md"_s);
    // Where the short time shows seconds, two lines of one minute keep their own.
    const QString withSeconds = vault::meetingNote(meeting, lines, QLocale::c());
    EXPECT_TRUE(withSeconds.contains(u"**Ana** (00:31:15): Hi!"_s)) << withSeconds.toStdString();
    EXPECT_TRUE(withSeconds.contains(u"**Speaker 2** (00:31:20): Me too."_s)) << withSeconds.toStdString();

    MeetingRecord bare = summarised(QString(), QDateTime(QDate(2025, 3, 10), QTime(9, 5), Qt::UTC));
    EXPECT_EQ(vault::meetingNote(bare, {}, m_locale),
              u"---\ndate: 2025-03-10\ntags: [tavrik, meeting]\n---\n\n# Meeting\n\nMarch 10, 2025 12:05 PM\n\nWe talked.\n"_s);
    EXPECT_EQ(vault::meetingFileName(bare), u"2025-03-10 1205 Meeting.md"_s);
    // The date and time as each locale writes them together, never with an English " at ".
    const struct {
        QLocale locale;
        QString line;
    } forms[] = {
        {QLocale(QLocale::German, QLocale::Germany), u"\n10. März 2025 12:05\n"_s},
        {QLocale(QLocale::Turkish, QLocale::Turkey), u"\n10 Mart 2025 12:05\n"_s},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.locale.name().toStdString());
        const QString note = vault::meetingNote(bare, {}, form.locale);
        EXPECT_TRUE(note.contains(form.line)) << note.toStdString();
    }
}

TEST_F(MarkdownVaultTest, TitlesAreCleanedForFileNames)
{
    const QString accented = QString(u"e\u0301"_s).repeated(85);
    const struct {
        QString title;
        QString expected;
    } cases[] = {
        {u"Q1 / plan: what? *now*"_s, u"Q1 plan what now"_s},
        {u"  [draft] #1 ^ <v2> | \"final\" \\ x  "_s, u"draft 1 v2 final x"_s},
        {u"line one\nline two\r\n\ttabbed\u2028sep"_s, u"line one line two tabbed sep"_s},
        {u"zero\u200Bwidth"_s, u"zero width"_s},
        {u"..hidden notes.."_s, u"hidden notes"_s},
        {QString(), u"Meeting"_s},
        {u" . .. . "_s, u"Meeting"_s},
        {u"/:?"_s, u"Meeting"_s},
        // Cut at 80 before trimming: the name can end shorter than 80.
        {QString(u'x').repeated(78) + u" .yyyy"_s, QString(u'x').repeated(78)},
        {accented, QString(u"e\u0301"_s).repeated(80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(vault::cleanFileName(c.title, u"Meeting"_s), c.expected);
    }
    EXPECT_EQ(vault::noteLines(std::nullopt), QStringList());
    EXPECT_EQ(vault::noteLines(u"\u00A0a b\u00A0\n\n\tc"_s), (QStringList{u"a b"_s, u"c"_s})) << "no-break spaces are spaces";
}

TEST_F(MarkdownVaultTest, SyncWritesOnlyWhatChangedAndLogsTheCounts)
{
    db().history().saveDigest(digestOf(QDate(2025, 3, 9), u"Sunday"_s));
    db().history().saveDigest(digestOf(QDate(2025, 3, 10), u"Monday"_s, u"One"_s));
    const QDateTime start(QDate(2025, 3, 10), QTime(9, 0), Qt::UTC);
    const std::int64_t standup = addMeeting(summarised(u"Stand-up: day 1"_s, start));
    insertLine(standup, start.addSecs(10), u"you"_s, u"Morning."_s);
    const std::int64_t unsummarised = addMeeting([&] {
        MeetingRecord meeting = summarised(u"Hallway"_s, start.addSecs(3600));
        meeting.summary.reset();
        return meeting;
    }());
    insertLine(unsummarised, start.addSecs(3610), u"you"_s, u"Transcript, but no summary."_s);
    addMeeting(summarised(u"Empty summary"_s, start.addSecs(7200), QString()));

    StorageLog log;
    EXPECT_EQ(vault::syncAll(db(), notes(), m_locale), (vault::Outcome{3, 0, 0}));
    EXPECT_EQ(log.lines(), QStringList{u"Notes folder: 3 written, 0 unchanged, 0 failed"_s});
    EXPECT_EQ(QDir(notes() + u"/Tavrik/Daily"_s).entryList(QDir::Files), (QStringList{u"2025-03-09.md"_s, u"2025-03-10.md"_s}));
    EXPECT_EQ(QDir(notes() + u"/Tavrik/Meetings"_s).entryList(QDir::Files), QStringList{u"2025-03-10 1200 Stand-up day 1.md"_s})
        << "meetings without a summary are never written";
    EXPECT_EQ(note(u"Daily/2025-03-09.md"_s), vault::dailyNote(db().history().digests(5).back()));
    EXPECT_TRUE(note(u"Meetings/2025-03-10 1200 Stand-up day 1.md"_s).endsWith(u"**You** (12:00 PM): Morning.\n\n"_s));
    EXPECT_EQ(modeOf(notes() + u"/Tavrik"_s), 0700);
    EXPECT_EQ(modeOf(notes() + u"/Tavrik/Meetings"_s), 0700);
    EXPECT_EQ(modeOf(notes() + u"/Tavrik/Daily/2025-03-10.md"_s), 0600);

    EXPECT_EQ(vault::syncAll(db(), notes(), m_locale), (vault::Outcome{0, 3, 0})) << "a second sync writes nothing";

    // A note edited by hand is put back; a changed digest is rewritten.
    QFile edited(notes() + u"/Tavrik/Daily/2025-03-09.md"_s);
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write("my own line\n");
    edited.close();
    db().history().saveDigest(digestOf(QDate(2025, 3, 10), u"Monday, revised"_s));
    EXPECT_EQ(vault::syncAll(db(), notes(), m_locale), (vault::Outcome{2, 1, 0}));
    EXPECT_EQ(note(u"Daily/2025-03-09.md"_s), vault::dailyNote(digestOf(QDate(2025, 3, 9), u"Sunday"_s)));
    EXPECT_TRUE(note(u"Daily/2025-03-10.md"_s).contains(u"# Monday, revised\n"_s));
}

TEST_F(MarkdownVaultTest, ANoteThatCannotBeWrittenCountsAndTheRestGoOn)
{
    db().history().saveDigest(digestOf(QDate(2025, 3, 9), u"Sunday"_s));
    db().history().saveDigest(digestOf(QDate(2025, 3, 10), u"Monday"_s));
    // A folder where the note should be: it can be neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(notes() + u"/Tavrik/Daily/2025-03-10.md"_s));

    StorageLog log;
    EXPECT_EQ(vault::syncAll(db(), notes(), m_locale), (vault::Outcome{1, 0, 1}));
    EXPECT_EQ(log.lines(), QStringList{u"Notes folder: 1 written, 0 unchanged, 1 failed"_s});
    EXPECT_EQ(note(u"Daily/2025-03-09.md"_s), vault::dailyNote(digestOf(QDate(2025, 3, 9), u"Sunday"_s)));
}

TEST_F(MarkdownVaultTest, FoldersThatCannotBeMadeFailOnceWithoutALogLine)
{
    db().history().saveDigest(digestOf(QDate(2025, 3, 10), u"Monday"_s));
    // The process may run as root, which writes through permission bits: a
    // plain file where a folder must go blocks everyone.
    QFile blocker(notes() + u"/Tavrik"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir readOnly(notes() + u"/read-only"_s);
    ASSERT_TRUE(readOnly.mkpath(u"."_s));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly.path()).constData(), 0500), 0);

    StorageLog log;
    for (const QString& folder : {notes(), notes() + u"/Tavrik/inside-a-file"_s, u"relative/notes"_s}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(vault::syncAll(db(), folder, m_locale), (vault::Outcome{0, 0, 1}));
        EXPECT_FALSE(vault::writeAgentNote(u"Agent"_s, u"manual run"_s, u"Out"_s, at(0), folder));
    }
    if (::geteuid() != 0) {
        EXPECT_EQ(vault::syncAll(db(), readOnly.path(), m_locale), (vault::Outcome{0, 0, 1}));
        EXPECT_FALSE(vault::writeAgentNote(u"Agent"_s, u"manual run"_s, u"Out"_s, at(0), readOnly.path()));
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(u"relative"_s));
}

TEST_F(MarkdownVaultTest, AgentNotesOfOneMinuteAllStay)
{
    const QDateTime run(QDate(2025, 3, 10), QTime(6, 7, 30), Qt::UTC);
    const QString first = u"Inbox: triage"_s;
    EXPECT_EQ(vault::writeAgentNote(first, u"every morning"_s, u"Three mails.\n"_s, run, notes()),
              std::optional(u"2025-03-10 0907 Inbox triage.md"_s));
    EXPECT_EQ(vault::writeAgentNote(first, u"manual run"_s, u"Two mails."_s, run.addSecs(20), notes()),
              std::optional(u"2025-03-10 0907 Inbox triage 2.md"_s));
    EXPECT_EQ(vault::writeAgentNote(first, u"manual run"_s, u"One mail."_s, run.addSecs(25), notes()),
              std::optional(u"2025-03-10 0907 Inbox triage 3.md"_s));
    EXPECT_EQ(vault::writeAgentNote(u"..."_s, u"manual run"_s, u"x"_s, run, notes()), std::optional(u"2025-03-10 0907 Agent.md"_s));

    EXPECT_EQ(note(u"Agents/2025-03-10 0907 Inbox triage.md"_s),
              u"---\n"
              u"date: 2025-03-10\n"
              u"agent: Inbox: triage\n"
              u"trigger: every morning\n"
              u"tags: [tavrik, agent]\n"
              u"---\n"
              u"\n"
              u"# Inbox: triage\n"
              u"\n"
              u"Three mails.\n"
              u"\n"_s);
    EXPECT_TRUE(note(u"Agents/2025-03-10 0907 Inbox triage 2.md"_s).endsWith(u"\n# Inbox: triage\n\nTwo mails.\n"_s));
    EXPECT_EQ(modeOf(notes() + u"/Tavrik/Agents/2025-03-10 0907 Inbox triage 3.md"_s), 0600);
    EXPECT_EQ(QDir(notes() + u"/Tavrik/Agents"_s).entryList(QDir::Files | QDir::Hidden).size(), 4) << "no temporary file is left";
}

} // namespace
} // namespace tavrik
