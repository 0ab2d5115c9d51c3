#pragma once

#include "common/Clock.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace tavrik {

class CalendarStore;

// The next few meetings of the user's desktop calendars, for the Life page:
// it lists them and offers to prepare for each by asking the memory about
// its people and topic. Nothing read here is stored or sent anywhere.
//
// Access: the desktop has no calendar permission, so the user's "Connect
// calendar" stands in for the grant. Until then (the settings key
// "calendarConnected") access is `notAsked` and no calendar is read; once
// connected it is `granted` while a calendar answers, else `denied`. A
// connect that finds none is `denied` for the session and is not kept.
//
// The calendar is read on the background runner; results come back to the
// main thread. A refresh asked while access is being read waits for that
// answer, so refreshAccess() followed by refresh() reads with the new access.
// Of overlapping refreshes only the latest one's result is kept.
//
// Main thread only. Observers hear of a change only when a value differs.
class UpcomingMeetings : public QObject {
    Q_OBJECT
public:
    enum class Access { notAsked, granted, denied };
    Q_ENUM(Access)

    // One occurrence of a calendar event as shown; `id` differs between
    // occurrences of a recurring event.
    struct Event {
        QString id;
        QString title;
        QDateTime start;
        QDateTime end;
        QStringList attendees; // the other participants, in the event's order
        QString calendar;

        bool operator==(const Event&) const = default;
    };

    static constexpr char kConnectedKey[] = "calendarConnected";
    static constexpr int kMaxEvents = 8;
    static constexpr std::int64_t kLookBackSeconds = 3'600;
    static constexpr std::int64_t kLookAheadSeconds = 129'600;
    static constexpr int kMaxNamedAttendees = 6;

    using Runner = std::function<void(std::function<void()>)>;

    // `settings` keeps the connected flag; it and `clock` outlive the object.
    // `background` runs the calendar reads (tests pass one that runs them
    // inline); empty uses the shared pool. Reads access once at creation.
    UpcomingMeetings(std::shared_ptr<CalendarStore> store, QSettings& settings, Clock& clock, Runner background = {},
                     QObject* parent = nullptr);
    ~UpcomingMeetings() override;

    Access access() const { return m_access; }
    const QList<Event>& events() const { return m_events; }

    void refreshAccess();
    // The "Connect calendar" button: reads access and the events again and
    // remembers the user's consent once a calendar answers (none answering
    // leaves access `denied` and nothing stored); `done` runs on the main
    // thread once both reflect the answer. Never fails towards the caller.
    void requestAccess(std::function<void()> done = {});
    // `now`: the current time, from the caller.
    void refresh(const QDateTime& now);

    static QString prepareQuestion(const Event& event, const QLocale& locale = QLocale(),
                                   const QTimeZone& timeZone = QTimeZone::systemTimeZone());

signals:
    void accessChanged();
    void eventsChanged();

private:
    void startRefresh(const QDateTime& now, std::function<void()> done);
    // Asks the store whether a calendar answers; `consenting`: the user's
    // connect, kept once one does.
    void readAccess(bool consenting);
    void setAccess(Access access);
    void setEvents(QList<Event> events);
    void runWaitingRefresh();

    std::shared_ptr<CalendarStore> m_store; // shared with reads still running in the background
    QSettings& m_settings;
    Clock& m_clock;
    Runner m_background;
    Access m_access = Access::notAsked;
    QList<Event> m_events;

    bool m_readingAccess = false;
    std::uint64_t m_accessGeneration = 0;
    std::uint64_t m_eventsGeneration = 0;
    // Refreshes asked while access was being read: the latest time, every caller's `done`.
    std::optional<QDateTime> m_waitingRefresh;
    std::vector<std::function<void()>> m_waitingDone;
};

} // namespace tavrik
