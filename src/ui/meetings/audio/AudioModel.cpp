#include "ui/meetings/audio/AudioModel.h"

#include "speech/translate/LanguageText.h"

#include "common/DateText.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"

#include <QPointer>

#include <cmath>
#include <exception>

namespace tavrik {

namespace {

constexpr const char* kWhoValues[] = {"all", "you", "others"};
constexpr const char* kPeriodValues[] = {"today", "week", "all"};

} // namespace

QDateTime AudioModel::Run::start() const
{
    QDateTime earliest = lines.front().at;
    for (const HeardLine& line : lines)
        earliest = std::min(earliest, line.at);
    return earliest;
}

QDateTime AudioModel::Run::end() const
{
    QDateTime latest = lines.front().endAt;
    for (const HeardLine& line : lines)
        latest = std::max(latest, line.endAt);
    return latest;
}

AudioModel::AudioModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
    TAVRIK_ASSERT_MAIN_THREAD();
    connect(this, &AudioModel::queryChanged, this, &AudioModel::emptyTextChanged);
    connect(this, &AudioModel::audioMemoryChanged, this, &AudioModel::emptyTextChanged);
}

AudioModel::~AudioModel() = default;

void AudioModel::setQuery(const QString& query)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_query != query) {
        m_query = query;
        emit queryChanged();
    }
    scheduleReload();
}

void AudioModel::setWho(Who who)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_who != who) {
        m_who = who;
        emit whoChanged();
    }
    reload();
}

void AudioModel::setPeriod(Period period)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_period != period) {
        m_period = period;
        emit periodChanged();
    }
    reload();
}

QString AudioModel::whoValue() const
{
    return QString::fromLatin1(kWhoValues[int(m_who)]);
}

void AudioModel::setWhoValue(const QString& value)
{
    for (int i = 0; i < 3; ++i) {
        if (value == QLatin1String(kWhoValues[i]))
            setWho(Who(i));
    }
}

QString AudioModel::periodValue() const
{
    return QString::fromLatin1(kPeriodValues[int(m_period)]);
}

void AudioModel::setPeriodValue(const QString& value)
{
    for (int i = 0; i < 3; ++i) {
        if (value == QLatin1String(kPeriodValues[i]))
            setPeriod(Period(i));
    }
}

Calendar AudioModel::calendar() const
{
    return m_services.calendar ? m_services.calendar() : Calendar::current();
}

std::optional<QDateTime> AudioModel::since(Period period, const QDateTime& now, const Calendar& calendar)
{
    switch (period) {
    case Period::today:
        return calendar.startOfDay(now);
    case Period::week: {
        const QDateTime weekAgo = now.toTimeZone(calendar.timeZone).addDays(-7);
        if (!weekAgo.isValid())
            return std::nullopt;
        return weekAgo.toUTC();
    }
    case Period::all:
        break;
    }
    return std::nullopt;
}

std::optional<QString> AudioModel::speakerArgument(Who who)
{
    switch (who) {
    case Who::you:
        return QStringLiteral("you");
    case Who::others:
        return QStringLiteral("others");
    case Who::all:
        break;
    }
    return std::nullopt;
}

void AudioModel::reload()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    const std::uint64_t generation = ++m_generation;
    runInBackground(m_services.background,
                    [self = QPointer<AudioModel>(this), database = std::move(database), generation,
                     since = since(m_period, m_clock.now(), calendar()), speaker = speakerArgument(m_who), query = m_query] {
                        QList<HeardLine> lines;
                        try {
                            lines = database->meetings().heardLines(since, speaker, query, kLimit);
                        } catch (const std::exception& error) {
                            // Shown as nothing found; the next reload tries again.
                            qCDebug(lcApp, "Heard lines read failed: %s", error.what());
                        }
                        runOnMain(self, [self, generation, lines = std::move(lines)] {
                            if (generation == self->m_generation)
                                self->apply(lines);
                        });
                    });
}

void AudioModel::scheduleReload()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_pendingReload = m_clock.schedule(kDebounce, [this] { reload(); });
}

void AudioModel::apply(const QList<HeardLine>& lines)
{
    m_runs = makeRuns(lines);
    const Calendar days = calendar();
    m_runItems.clear();
    m_runItems.reserve(m_runs.size());
    for (qsizetype i = 0; i < m_runs.size(); ++i)
        m_runItems.append(runItem(m_runs[i], i > 0 ? &m_runs[i - 1] : nullptr, days));
    emit runsChanged();
    if (!m_loaded) {
        m_loaded = true;
        emit loadedChanged();
    }
}

QList<AudioModel::Run> AudioModel::makeRuns(const QList<HeardLine>& lines)
{
    QList<Run> runs;
    for (const HeardLine& line : lines) {
        if (!runs.isEmpty()) {
            Run& last = runs.last();
            const HeardLine& previous = last.lines.last();
            // Lines come newest first: the gap runs from this line's end to
            // the start of the line added before it.
            const double gap = double(line.endAt.msecsTo(previous.at)) / 1000.0;
            if (previous.meetingID == line.meetingID && previous.speaker == line.speaker && gap < kRunGapSeconds) {
                last.lines.append(line);
                continue;
            }
        }
        runs.append(Run{{line}});
    }
    for (Run& run : runs)
        std::reverse(run.lines.begin(), run.lines.end());
    return runs;
}

QString AudioModel::durationText(double seconds)
{
    std::int64_t whole = std::isfinite(seconds) ? std::int64_t(std::trunc(seconds)) : 0;
    if (whole < 1)
        whole = 1;
    if (whole < 60)
        return QString::number(whole) + u's';
    return QStringLiteral("%1m %2s").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString AudioModel::timeText(const QDateTime& at, const QLocale& locale, const QTimeZone& zone)
{
    // The short style with seconds added after the minutes, so the order and
    // the day period stay the locale's.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(u's')) {
        const qsizetype minutes = format.indexOf(QStringLiteral("mm"));
        if (minutes >= 0)
            format.insert(minutes + 2, QStringLiteral(":ss"));
    }
    return locale.toString(at.toTimeZone(zone).time(), format);
}

QString AudioModel::dayText(const QDateTime& at, const QLocale& locale, const QTimeZone& zone)
{
    // The day headings of the other pages: the locale's order, not a fixed one.
    return locale.toString(at.toTimeZone(zone).date(), weekdayMonthDayFormat(locale));
}

QVariantMap AudioModel::runItem(const Run& run, const Run* previous, const Calendar& calendar) const
{
    const HeardLine& first = run.lines.front();
    QVariantMap item;
    item.insert(QStringLiteral("id"), QVariant::fromValue<qint64>(run.id()));
    item.insert(QStringLiteral("meetingID"), QVariant::fromValue<qint64>(first.meetingID));
    // A caption heads the runs of each day, runs being newest first.
    const bool newDay = !previous || calendar.dateOf(first.at) != calendar.dateOf(previous->lines.front().at);
    item.insert(QStringLiteral("day"), newDay ? dayText(first.at, m_services.locale, calendar.timeZone) : QString());
    item.insert(QStringLiteral("dayGap"), newDay && previous);
    item.insert(QStringLiteral("time"), timeText(run.start(), m_services.locale, calendar.timeZone));
    item.insert(QStringLiteral("speaker"), MeetingRecord::speakerDisplayName(first.speaker, first.names));
    item.insert(QStringLiteral("duration"), durationText(double(run.start().msecsTo(run.end())) / 1000.0));
    item.insert(QStringLiteral("meeting"), first.meetingTitle.isEmpty() ? QStringLiteral("Meeting") : first.meetingTitle);
    QStringList texts;
    for (const HeardLine& line : run.lines)
        texts << line.text;
    item.insert(QStringLiteral("texts"), texts);
    return item;
}

QString AudioModel::emptyTitle() const
{
    return m_query.isEmpty() ? QStringLiteral("Nothing heard yet") : QStringLiteral("No match");
}

QString AudioModel::emptyMessage() const
{
    if (!m_query.isEmpty())
        return QStringLiteral("Nobody said that in this period.");
    // Only a way that works now is offered.
    if (const QString problem = audioMemoryProblem(); !problem.isEmpty())
        return QStringLiteral("Nothing heard in this period. Record a meeting. ") + problem;
    if (audioMemory())
        return QStringLiteral("Nothing heard in this period. Record a meeting; audio memory listens while Tavrik records the screen.");
    return QStringLiteral("Nothing heard in this period. Record a meeting, or turn on audio memory above.");
}

bool AudioModel::audioMemory() const
{
    return m_services.audioMemory && m_services.audioMemory() && audioMemoryProblem().isEmpty();
}

QString AudioModel::audioMemoryProblem() const
{
    return m_services.audioMemoryProblem ? m_services.audioMemoryProblem() : QString();
}

void AudioModel::setAudioMemory(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (on == audioMemory() || !audioMemoryProblem().isEmpty())
        return;
    if (m_services.setAudioMemory)
        m_services.setAudioMemory(on);
    emit audioMemoryChanged();
}

void AudioModel::audioMemoryDidChange()
{
    emit audioMemoryChanged();
}

void AudioModel::setMeetingRecording(bool recording)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_meetingRecording == recording)
        return;
    m_meetingRecording = recording;
    emit meetingRecordingChanged();
}

void AudioModel::speechModelDidChange()
{
    emit languageNoteChanged();
}

QString AudioModel::languageNote() const
{
    if (m_services.speechModelInstalled && m_services.speechModelInstalled())
        return QStringLiteral("Language: detected per chunk (Whisper)");
    const QString code = m_services.defaultMeetingLanguage ? m_services.defaultMeetingLanguage() : QStringLiteral("en-US");
    return QStringLiteral("Language: ") + languageDisplayName(code);
}

void AudioModel::openMeeting(qint64 meetingID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.openMeeting)
        m_services.openMeeting(meetingID);
}

} // namespace tavrik
