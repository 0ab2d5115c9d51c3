#include "ui/pages/LifePageModel.h"

#include "common/DateText.h"
#include "common/DurationText.h"
#include "common/MainThread.h"
#include "database/ActivityStats.h"
#include "models/UserRules.h"
#include "ui/pages/LifeDays.h"
#include "ui/pages/LifeText.h"

#include <QThread>
#include <QVariantMap>

#include <utility>

namespace tavrik {

namespace {

using Access = UpcomingMeetings::Access;

QVariantMap entry(std::initializer_list<std::pair<QString, QVariant>> values)
{
    QVariantMap map;
    for (const auto& [key, value] : values)
        map.insert(key, value);
    return map;
}

} // namespace

LifePageModel::LifePageModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (UpcomingMeetings* upcoming = m_services.upcoming) {
        connect(upcoming, &UpcomingMeetings::accessChanged, this, &LifePageModel::calendarChanged);
        connect(upcoming, &UpcomingMeetings::eventsChanged, this, &LifePageModel::eventsChanged);
    }
}

LifePageModel::~LifePageModel() = default;

QString LifePageModel::noMeetingsMessage() const
{
    if (m_services.trayAvailable && !m_services.trayAvailable())
        return QStringLiteral("No meetings in the last 14 days. Record one from the Meetings page.");
    return QStringLiteral("No meetings in the last 14 days. Record one from the tray or the Meetings page.");
}

std::shared_ptr<Database> LifePageModel::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

void LifePageModel::appear()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (LifeModel* life = m_services.life)
        life->load();
    const bool dismissed = m_services.firstHourDismissed && m_services.firstHourDismissed();
    if (std::shared_ptr<Database> db = dismissed ? nullptr : database()) {
        const std::uint64_t number = ++m_firstHourReads;
        const QDateTime now = m_services.clock->now();
        QPointer self(this);
        runInBackground(
            m_services.background,
            [self, number, db = std::move(db), now, calendar = m_services.calendar] {
                std::optional<FirstHour> hour = FirstHour::build(*db, now, calendar);
                runOnMain(self, [self, number, hour = std::move(hour)] {
                    // A later showing's read, or a dismissal meanwhile, wins.
                    if (number == self->m_firstHourReads)
                        self->setFirstHour(hour);
                });
            },
            QThread::LowPriority);
    }
    if (UpcomingMeetings* upcoming = m_services.upcoming) {
        upcoming->refreshAccess();
        upcoming->refresh(m_services.clock->now());
    }
    if (LifeModel* life = m_services.life; life && life->tab() == LifeModel::Tab::people)
        life->loadPeople();
}

void LifePageModel::setWindowShown(bool shown)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (shown == m_windowShown)
        return;
    m_windowShown = shown;
    if (shown)
        appear();
    forgetGoneOpenLoops();
    for (const QPointer<OpenLoopsModel>& loops : std::as_const(m_openLoops))
        loops->setWindowShown(shown);
}

void LifePageModel::setFirstHour(std::optional<FirstHour> hour)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.firstHourDismissed && m_services.firstHourDismissed())
        hour.reset();
    if (!hour && !m_firstHour)
        return;
    if (m_firstHour)
        m_firstHour->deleteLater();
    m_firstHour = nullptr;
    if (hour) {
        FirstHourCardModel::Actions actions;
        actions.ask = [this](const QString& question) { ask(question); };
        actions.dismiss = [this] {
            if (m_services.dismissFirstHour)
                m_services.dismissFirstHour();
            ++m_firstHourReads; // a read still running must not bring the card back
            setFirstHour(std::nullopt);
        };
        m_firstHour = new FirstHourCardModel(std::move(*hour), std::move(actions), m_services.locale, this);
    }
    emit firstHourChanged();
}

bool LifePageModel::calendarCardShown() const
{
    return m_services.upcoming && m_services.upcoming->access() != Access::granted;
}

QString LifePageModel::calendarTitle() const
{
    if (!calendarCardShown())
        return {};
    return m_services.upcoming->access() == Access::denied ? QStringLiteral("No calendar answers")
                                                           : QStringLiteral("Prepare for your next meetings");
}

QString LifePageModel::calendarDetail() const
{
    if (!calendarCardShown())
        return {};
    // The desktop has no calendar permission to turn on: denied means no
    // calendar of the calendar service answered.
    return m_services.upcoming->access() == Access::denied
        ? QStringLiteral("Tavrik reads calendars through Evolution Data Server, and no calendar of it answered, so none is "
                         "connected. Add your calendar in your desktop's calendar app, then try again.")
        : QStringLiteral("Tavrik reads the title, time and attendees of upcoming events on this computer and helps you prepare. "
                         "Nothing is sent anywhere.");
}

QString LifePageModel::calendarButton() const
{
    if (!calendarCardShown())
        return {};
    return m_services.upcoming->access() == Access::denied ? QStringLiteral("Try again") : QStringLiteral("Connect calendar");
}

QVariantList LifePageModel::eventList() const
{
    QVariantList list;
    if (!m_services.upcoming)
        return list;
    const QDateTime now = m_services.clock->now();
    for (const UpcomingMeetings::Event& event : m_services.upcoming->events()) {
        list << entry({
            {QStringLiteral("id"), event.id},
            {QStringLiteral("when"),
             upcomingDayText(event.start, now, m_services.calendar, m_services.locale) + QStringLiteral(" \u00B7 ")
                 + shortTimeText(event.start, m_services.calendar, m_services.locale)},
            {QStringLiteral("title"), event.title},
            {QStringLiteral("people"), attendeesText(event.attendees, event.calendar)},
        });
    }
    return list;
}

QString LifePageModel::rulesTemplate() const
{
    return userRulesTemplate();
}

bool LifePageModel::canTurnRecordingOn() const
{
    return m_services.turnRecordingOn && !(m_services.recordingActive && m_services.recordingActive());
}

void LifePageModel::turnRecordingOn()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!canTurnRecordingOn())
        return;
    m_services.turnRecordingOn();
    emit recordingChanged();
}

QString LifePageModel::latestDayText(const QDateTime& day) const
{
    return QStringLiteral("Latest day \u00B7 ") + longDayText(day, m_services.calendar, m_services.locale);
}

QString LifePageModel::headline(const QVariantList& digests, bool loaded, int moments) const
{
    std::optional<QString> lead;
    if (!digests.isEmpty())
        lead = digests.front().toMap().value(QStringLiteral("lead")).toString();
    return latestHeadline(lead, loaded, moments);
}

QString LifePageModel::facts(int moments, double seconds, const QVariantList& apps) const
{
    QStringList names;
    for (const QVariant& app : apps)
        names << app.toMap().value(QStringLiteral("name")).toString();
    return latestFactsText(moments, seconds, names, m_services.locale);
}

QVariantList LifePageModel::totals(int trackedDays, int moments, double averageSeconds, int meetings) const
{
    const auto figure = [](const QString& value, const QString& label) {
        return entry({{QStringLiteral("value"), value}, {QStringLiteral("label"), label}});
    };
    return {
        figure(QString::number(trackedDays), QStringLiteral("Tracked days")),
        figure(m_services.locale.toString(moments), QStringLiteral("Moments kept")),
        figure(durationText(averageSeconds) + QStringLiteral(" / day"), QStringLiteral("Avg. capture")),
        figure(QString::number(meetings), QStringLiteral("Meetings")),
    };
}

QVariantList LifePageModel::hourRows(const QVariantList& captureDays) const
{
    QVariantList rows;
    rows.reserve(captureDays.size());
    for (auto it = captureDays.crbegin(); it != captureDays.crend(); ++it) {
        const QVariantMap day = it->toMap();
        const QDateTime start = day.value(QStringLiteral("day")).toDateTime();
        const QVariantList hours = day.value(QStringLiteral("hours")).toList();
        int total = 0;
        for (const QVariant& count : hours)
            total += count.toInt();
        rows << entry({
            {QStringLiteral("day"), start},
            {QStringLiteral("label"), shortDayText(start, m_services.calendar, m_services.locale)},
            {QStringLiteral("total"), dayTotalText(total, m_services.locale)},
            {QStringLiteral("hours"), hours},
        });
    }
    return rows;
}

int LifePageModel::hourPeak(const QVariantList& captureDays) const
{
    QList<CaptureDay> days;
    days.reserve(captureDays.size());
    for (const QVariant& value : captureDays) {
        CaptureDay day;
        const QVariantList hours = value.toMap().value(QStringLiteral("hours")).toList();
        for (int hour = 0; hour < 24 && hour < hours.size(); ++hour)
            day.hours[hour] = hours[hour].toInt();
        days << day;
    }
    return tavrik::hourPeak(days);
}

QVariantList LifePageModel::digestRows(const QVariantList& digests) const
{
    QVariantList rows;
    rows.reserve(digests.size());
    for (const QVariant& value : digests) {
        const QVariantMap digest = value.toMap();
        const QString headline = digest.value(QStringLiteral("headline")).toString();
        rows << entry({
            {QStringLiteral("day"), shortDayText(digest.value(QStringLiteral("day")).toDateTime(), m_services.calendar, m_services.locale)},
            {QStringLiteral("title"), headline.isEmpty() ? QStringLiteral("Day report") : headline},
            {QStringLiteral("summary"), digest.value(QStringLiteral("summary")).toString()},
            {QStringLiteral("highlights"), highlightLines(digest.value(QStringLiteral("highlights")).toString())},
        });
    }
    return rows;
}

QVariantList LifePageModel::meetingRows(const QVariantList& meetings) const
{
    QVariantList rows;
    rows.reserve(meetings.size());
    for (const QVariant& value : meetings) {
        const QVariantMap meeting = value.toMap();
        const QString title = meeting.value(QStringLiteral("title")).toString();
        const QVariant ended = meeting.value(QStringLiteral("endedAt"));
        std::optional<QDateTime> end;
        if (ended.toDateTime().isValid())
            end = ended.toDateTime();
        rows << entry({
            {QStringLiteral("id"), meeting.value(QStringLiteral("id"))},
            {QStringLiteral("title"), title.isEmpty() ? QStringLiteral("Meeting") : title},
            {QStringLiteral("detail"), meeting.value(QStringLiteral("detail")).toString()},
            {QStringLiteral("time"),
             meetingTimeText(meeting.value(QStringLiteral("startedAt")).toDateTime(), end, m_services.calendar, m_services.locale)},
        });
    }
    return rows;
}

QString LifePageModel::age(const QVariant& lastSeen) const
{
    return relativeTimeText(lastSeen.toDateTime(), m_services.clock->now());
}

QVariantList LifePageModel::personRows(const QVariantList& people) const
{
    QVariantList rows;
    rows.reserve(people.size());
    for (const QVariant& value : people) {
        const QVariantMap person = value.toMap();
        const QString name = person.value(QStringLiteral("name")).toString();
        rows << entry({
            {QStringLiteral("name"), name},
            {QStringLiteral("detail"), person.value(QStringLiteral("detail")).toString()},
            {QStringLiteral("days"), person.value(QStringLiteral("days"))},
            {QStringLiteral("age"), age(person.value(QStringLiteral("lastSeen")))},
            {QStringLiteral("tooltip"), QStringLiteral("Ask Tavrik about ") + name},
        });
    }
    return rows;
}

QVariantList LifePageModel::topicRows(const QVariantList& topics) const
{
    QVariantList rows;
    rows.reserve(topics.size());
    for (const QVariant& value : topics) {
        const QVariantMap topic = value.toMap();
        const QString name = topic.value(QStringLiteral("name")).toString();
        rows << entry({
            {QStringLiteral("name"), name},
            {QStringLiteral("subtitle"),
             topicSubtitle(topic.value(QStringLiteral("latest")).toString(), topic.value(QStringLiteral("detail")).toString())},
            {QStringLiteral("blocks"), QString::number(topic.value(QStringLiteral("blocks")).toInt())},
            {QStringLiteral("days"), topic.value(QStringLiteral("days"))},
            {QStringLiteral("age"), age(topic.value(QStringLiteral("lastSeen")))},
            {QStringLiteral("tooltip"), QStringLiteral("Ask Tavrik about ") + name},
        });
    }
    return rows;
}

QString LifePageModel::topicsEmptyTitle(const QString& kind) const
{
    return tavrik::topicsEmptyTitle(kind);
}

QString LifePageModel::topicsEmptyMessage(const QString& kind, int blockCount) const
{
    return tavrik::topicsEmptyMessage(kind, blockCount);
}

bool LifePageModel::rulesOverLimit(const QString& draft) const
{
    return tavrik::rulesOverLimit(draft);
}

QDateTime LifePageModel::todayStart() const
{
    return m_services.calendar.startOfDay(m_services.clock->now());
}

QDateTime LifePageModel::yesterdayStart() const
{
    return tavrik::yesterdayStart(m_services.clock->now(), m_services.calendar);
}

void LifePageModel::openDay(const QDateTime& day)
{
    const QDateTime midday = dayMidday(day);
    if (m_services.showRewindAt && midday.isValid())
        m_services.showRewindAt(midday);
}

void LifePageModel::openHour(const QDateTime& day, int hour)
{
    const QDateTime at = hourMiddle(day, hour, m_services.calendar);
    if (m_services.showRewindAt && at.isValid() && hour >= 0 && hour < 24)
        m_services.showRewindAt(at);
}

void LifePageModel::openMeeting(const QVariant& id)
{
    bool valid = false;
    const qint64 meetingID = id.toLongLong(&valid);
    if (m_services.openMeeting && valid)
        m_services.openMeeting(meetingID);
}

void LifePageModel::ask(const QString& question)
{
    if (m_services.askInChat)
        m_services.askInChat(question);
}

void LifePageModel::askAboutPerson(const QString& name)
{
    ask(personQuestion(name));
}

void LifePageModel::askAboutTopic(const QString& name)
{
    ask(topicQuestion(name));
}

void LifePageModel::prepare(int eventIndex)
{
    if (!m_services.upcoming)
        return;
    const QList<UpcomingMeetings::Event>& events = m_services.upcoming->events();
    if (eventIndex < 0 || eventIndex >= events.size())
        return;
    ask(UpcomingMeetings::prepareQuestion(events[eventIndex], m_services.locale, m_services.calendar.timeZone));
}

void LifePageModel::requestCalendarAccess()
{
    if (m_services.upcoming)
        m_services.upcoming->requestAccess();
}

void LifePageModel::openLibrary()
{
    if (m_services.showLibrary)
        m_services.showLibrary();
}

void LifePageModel::forgetGoneOpenLoops()
{
    m_openLoops.removeIf([](const QPointer<OpenLoopsModel>& loops) { return loops.isNull(); });
}

QObject* LifePageModel::makeOpenLoops()
{
    QObject* made = m_services.makeOpenLoops ? m_services.makeOpenLoops() : nullptr;
    if (auto* loops = qobject_cast<OpenLoopsModel*>(made)) {
        loops->setWindowShown(m_windowShown);
        forgetGoneOpenLoops();
        m_openLoops.append(loops);
    }
    return made;
}

} // namespace tavrik
