#pragma once

#include "common/Calendar.h"
#include "common/Clock.h"
#include "meetings/UpcomingMeetings.h"
#include "ui/pages/FirstHourCardModel.h"
#include "ui/pages/LifeModel.h"
#include "ui/pages/OpenLoopsModel.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace tavrik {

class Database;

// What the Life page holds and does beside the Life model: the first-hour
// card, the calendar's coming meetings and its connect card, the texts of
// the page's rows (made from the Life model's lists, which the view passes
// in), and where a click leads (Rewind, the chat, a meeting, the Library).
// The home window makes one for each page it builds.
//
// Each time the page is shown (`appear`: built, or its window back on
// screen) the Life model loads, its people are gathered when the People tab
// is open, the calendar is read again and the first-hour facts are read off
// the main thread, until the card has been dismissed once; only the newest
// read applies. While the window is hidden nothing of the page counts as
// shown: the open-loops tab stops following the phone. A hook left empty
// hides the control that would call it. Main thread only.
class LifePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home window")
    Q_PROPERTY(FirstHourCardModel* firstHour READ firstHour NOTIFY firstHourChanged)
    Q_PROPERTY(bool calendarCardShown READ calendarCardShown NOTIFY calendarChanged)
    Q_PROPERTY(QString calendarTitle READ calendarTitle NOTIFY calendarChanged)
    Q_PROPERTY(QString calendarDetail READ calendarDetail NOTIFY calendarChanged)
    Q_PROPERTY(QString calendarButton READ calendarButton NOTIFY calendarChanged)
    // [{id, when, title, people}] in the calendar's order.
    Q_PROPERTY(QVariantList events READ eventList NOTIFY eventsChanged)
    Q_PROPERTY(bool canOpenRewind READ canOpenRewind CONSTANT)
    Q_PROPERTY(bool canAsk READ canAsk CONSTANT)
    Q_PROPERTY(bool canOpenMeeting READ canOpenMeeting CONSTANT)
    Q_PROPERTY(bool canOpenLibrary READ canOpenLibrary CONSTANT)
    Q_PROPERTY(bool hasOpenLoops READ hasOpenLoops CONSTANT)
    Q_PROPERTY(QString rulesTemplate READ rulesTemplate CONSTANT)
    // With nothing kept: "Turn Recording on" while recording is off.
    Q_PROPERTY(bool canTurnRecordingOn READ canTurnRecordingOn NOTIFY recordingChanged)
    // The Meetings tab's words for where a meeting is recorded from.
    Q_PROPERTY(QString noMeetingsMessage READ noMeetingsMessage CONSTANT)

public:
    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        Clock* clock = &Clock::system();
        Calendar calendar = Calendar::current();
        QLocale locale;
        // Runs the first-hour read off the main thread (the shared pool when empty).
        std::function<void(std::function<void()>)> background;
        // The "firstHourDismissed" setting and its setter.
        std::function<bool()> firstHourDismissed;
        std::function<void()> dismissFirstHour;
        std::function<bool()> recordingActive; // off when empty
        std::function<bool()> trayAvailable; // a tray when empty
        std::function<void()> turnRecordingOn; // empty hides the button
        QPointer<UpcomingMeetings> upcoming; // the process's calendar; none hides the calendar parts
        std::function<void(const QDateTime& at)> showRewindAt;
        std::function<void(const QString& question)> askInChat; // shows the chat, then asks
        std::function<void(std::int64_t meetingID)> openMeeting;
        std::function<void()> showLibrary;
        // A new open-loops model each time the tab is built; the tab owns it.
        std::function<QObject*()> makeOpenLoops;
        QPointer<LifeModel> life; // the process's; loaded each time the page is shown
    };

    explicit LifePageModel(Services services, QObject* parent = nullptr);
    ~LifePageModel() override;

    FirstHourCardModel* firstHour() const { return m_firstHour; }
    bool calendarCardShown() const;
    QString calendarTitle() const;
    QString calendarDetail() const;
    QString calendarButton() const;
    QVariantList eventList() const;
    bool canOpenRewind() const { return bool(m_services.showRewindAt); }
    bool canAsk() const { return bool(m_services.askInChat); }
    bool canOpenMeeting() const { return bool(m_services.openMeeting); }
    bool canOpenLibrary() const { return bool(m_services.showLibrary); }
    bool hasOpenLoops() const { return bool(m_services.makeOpenLoops); }
    QString rulesTemplate() const;
    bool canTurnRecordingOn() const;
    QString noMeetingsMessage() const;
    Q_INVOKABLE void turnRecordingOn();
    // The owner's word that recording was switched.
    void recordingDidChange() { emit recordingChanged(); }

    // The page came on screen: the Life model loads (and gathers people on
    // the People tab), the first-hour facts (unless dismissed) and the
    // calendar's access and events are read again.
    Q_INVOKABLE void appear();
    // The window holding the page was hidden or came back; back, the page
    // is shown again (`appear`) and an open-loops tab in view starts afresh.
    void setWindowShown(bool shown);
    bool windowShown() const { return m_windowShown; }

    // Texts of the page, from the Life model's values.
    Q_INVOKABLE QString latestDayText(const QDateTime& day) const;
    Q_INVOKABLE QString headline(const QVariantList& digests, bool loaded, int moments) const;
    Q_INVOKABLE QString facts(int moments, double seconds, const QVariantList& apps) const;
    // [{value, label}]: tracked days, moments, average capture, meetings.
    Q_INVOKABLE QVariantList totals(int trackedDays, int moments, double averageSeconds, int meetings) const;
    // [{day, label, total, hours}] today first.
    Q_INVOKABLE QVariantList hourRows(const QVariantList& captureDays) const;
    Q_INVOKABLE int hourPeak(const QVariantList& captureDays) const;
    // [{day, title, summary, highlights: [lines]}] in the given order.
    Q_INVOKABLE QVariantList digestRows(const QVariantList& digests) const;
    // [{id, title, detail, time}]
    Q_INVOKABLE QVariantList meetingRows(const QVariantList& meetings) const;
    // [{name, detail, days, age, tooltip}]
    Q_INVOKABLE QVariantList personRows(const QVariantList& people) const;
    // [{name, subtitle, blocks, days, age, tooltip}]
    Q_INVOKABLE QVariantList topicRows(const QVariantList& topics) const;
    Q_INVOKABLE QString topicsEmptyTitle(const QString& kind) const;
    Q_INVOKABLE QString topicsEmptyMessage(const QString& kind, int blockCount) const;
    Q_INVOKABLE bool rulesOverLimit(const QString& draft) const;
    // The days the write buttons ask for; invalid when none can be formed.
    Q_INVOKABLE QDateTime todayStart() const;
    Q_INVOKABLE QDateTime yesterdayStart() const;

    // Where clicks lead.
    Q_INVOKABLE void openDay(const QDateTime& day);
    Q_INVOKABLE void openHour(const QDateTime& day, int hour);
    Q_INVOKABLE void openMeeting(const QVariant& id);
    Q_INVOKABLE void askAboutPerson(const QString& name);
    Q_INVOKABLE void askAboutTopic(const QString& name);
    Q_INVOKABLE void prepare(int eventIndex);
    Q_INVOKABLE void requestCalendarAccess();
    Q_INVOKABLE void openLibrary();
    // A new open-loops model, owned by the caller (JavaScript); null without the hook.
    Q_INVOKABLE QObject* makeOpenLoops();

    // Applies a first-hour result (the read's main-thread part).
    void setFirstHour(std::optional<FirstHour> hour);

signals:
    void firstHourChanged();
    void calendarChanged();
    void eventsChanged();
    void recordingChanged();

private:
    std::shared_ptr<Database> database() const;
    void ask(const QString& question);
    QString age(const QVariant& lastSeen) const;
    void forgetGoneOpenLoops();

    Services m_services;
    QPointer<FirstHourCardModel> m_firstHour; // a child
    std::uint64_t m_firstHourReads = 0; // the newest read started
    bool m_windowShown = true;
    QList<QPointer<OpenLoopsModel>> m_openLoops; // made for this page, owned by their tabs
};

} // namespace tavrik
