#include "meetings/UpcomingMeetings.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "platform/calendar/CalendarStore.h"

#include <QSettings>

#include <algorithm>
#include <charconv>

namespace tavrik {
namespace {

// Seconds since 1970 in the shortest decimal form that reads back to the same
// number, always with a fraction ("1733405400.0", "1733405400.25"), so an
// event's id stays the same from one refresh to the next.
QString secondsText(const QDateTime& moment)
{
    const double seconds = double(moment.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString text = error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QString::number(seconds, 'f', 3);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

// The other participants by name, or by address where the name is missing or
// is itself an address; the user is never among them.
QStringList attendeeNames(const std::vector<CalendarAttendee>& attendees)
{
    QStringList names;
    for (const CalendarAttendee& attendee : attendees) {
        if (attendee.isCurrentUser)
            continue;
        if (!attendee.name.isEmpty() && !attendee.name.contains(u'@')) {
            names.append(attendee.name);
            continue;
        }
        // Any case: some servers write "MAILTO:".
        QString address = attendee.address;
        address.remove(QStringLiteral("mailto:"), Qt::CaseInsensitive);
        if (!address.isEmpty())
            names.append(address);
    }
    return names;
}

bool declinedByUser(const CalendarEvent& event)
{
    const auto user = std::find_if(event.attendees.begin(), event.attendees.end(),
                                   [](const CalendarAttendee& attendee) { return attendee.isCurrentUser; });
    return user != event.attendees.end() && user->status == CalendarAttendee::Status::declined;
}

QList<UpcomingMeetings::Event> upcoming(const std::vector<CalendarEvent>& found, const QDateTime& now)
{
    std::vector<const CalendarEvent*> kept;
    for (const CalendarEvent& event : found) {
        if (event.allDay || event.end <= now || declinedByUser(event))
            continue;
        kept.push_back(&event);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const CalendarEvent* a, const CalendarEvent* b) { return a->start < b->start; });
    if (kept.size() > std::size_t(UpcomingMeetings::kMaxEvents))
        kept.resize(UpcomingMeetings::kMaxEvents);

    QList<UpcomingMeetings::Event> events;
    events.reserve(qsizetype(kept.size()));
    for (const CalendarEvent* event : kept) {
        events.append(UpcomingMeetings::Event{
            .id = event->identifier + secondsText(event->start),
            .title = event->title.isEmpty() ? QStringLiteral("Meeting") : event->title,
            .start = event->start,
            .end = event->end,
            .attendees = attendeeNames(event->attendees),
            .calendar = event->calendarTitle,
        });
    }
    return events;
}

} // namespace

UpcomingMeetings::UpcomingMeetings(std::shared_ptr<CalendarStore> store, QSettings& settings, Clock& clock, Runner background,
                                   QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_settings(settings)
    , m_clock(clock)
    , m_background(std::move(background))
{
    refreshAccess();
}

UpcomingMeetings::~UpcomingMeetings() = default;

void UpcomingMeetings::refreshAccess()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_settings.value(QLatin1String(kConnectedKey), false).toBool()) {
        ++m_accessGeneration;
        m_readingAccess = false;
        setAccess(Access::notAsked);
        runWaitingRefresh();
        return;
    }
    readAccess(false);
}

void UpcomingMeetings::requestAccess(std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    readAccess(true);
    startRefresh(m_clock.now(), std::move(done));
}

void UpcomingMeetings::readAccess(bool consenting)
{
    const std::uint64_t generation = ++m_accessGeneration;
    m_readingAccess = true;
    runInBackground(m_background, [this, self = QPointer<UpcomingMeetings>(this), store = m_store, generation, consenting] {
        const bool available = store->isAvailable();
        runOnMain(self, [this, generation, available, consenting] {
            if (generation != m_accessGeneration)
                return;
            m_readingAccess = false;
            // The consent is kept only once a calendar answers: a click that
            // found none must not leave the page connected to nothing.
            if (consenting && available)
                m_settings.setValue(QLatin1String(kConnectedKey), true);
            setAccess(available ? Access::granted : Access::denied);
            runWaitingRefresh();
        });
    });
}

void UpcomingMeetings::refresh(const QDateTime& now)
{
    startRefresh(now, {});
}

void UpcomingMeetings::startRefresh(const QDateTime& now, std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_readingAccess) {
        m_waitingRefresh = now;
        if (done)
            m_waitingDone.push_back(std::move(done));
        return;
    }
    const std::uint64_t generation = ++m_eventsGeneration;
    if (m_access != Access::granted) {
        setEvents({});
        if (done)
            done();
        return;
    }
    runInBackground(
        m_background, [this, self = QPointer<UpcomingMeetings>(this), store = m_store, now, generation, done = std::move(done)]() mutable {
            std::optional<std::vector<CalendarEvent>> found = store->events(now.addSecs(-kLookBackSeconds), now.addSecs(kLookAheadSeconds));
            runOnMain(self, [this, now, generation, found = std::move(found), done = std::move(done)] {
                if (generation == m_eventsGeneration) {
                    if (found)
                        setEvents(upcoming(*found, now));
                    else
                        qCWarning(lcApp, "Upcoming meetings could not be read; the list stays as it was");
                }
                if (done)
                    done();
            });
        });
}

void UpcomingMeetings::runWaitingRefresh()
{
    if (!m_waitingRefresh)
        return;
    const QDateTime now = *m_waitingRefresh;
    m_waitingRefresh.reset();
    std::vector<std::function<void()>> waiting = std::exchange(m_waitingDone, {});
    startRefresh(now, [waiting = std::move(waiting)] {
        for (const auto& done : waiting)
            done();
    });
}

void UpcomingMeetings::setAccess(Access access)
{
    if (access == m_access)
        return;
    m_access = access;
    emit accessChanged();
}

void UpcomingMeetings::setEvents(QList<Event> events)
{
    if (events == m_events)
        return;
    m_events = std::move(events);
    emit eventsChanged();
}

QString UpcomingMeetings::prepareQuestion(const Event& event, const QLocale& locale, const QTimeZone& timeZone)
{
    QString question = QStringLiteral("Prepare me for my meeting \"") + event.title + QStringLiteral("\" at ")
        + locale.toString(event.start.toTimeZone(timeZone).time(), QLocale::ShortFormat);
    if (!event.attendees.isEmpty())
        question += QStringLiteral(" with ") + event.attendees.mid(0, kMaxNamedAttendees).join(QStringLiteral(", "));
    question += QStringLiteral(". What do I know about them and this topic, what was said or decided last time, and what is still open?");
    return question;
}

} // namespace tavrik
