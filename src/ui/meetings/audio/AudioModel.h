#pragma once

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/MeetingStore.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;

// The state behind the page of everything heard: every transcript line of
// every meeting, newest first, filtered by who spoke, by period and by words,
// grouped into runs of consecutive lines of one speaker in one meeting.
// Setting `who` or `period` reloads at once; setting `query` reloads 0.2 s
// after the last change. It only reads the store.
//
// Main thread. The read runs off it and its lines come back with runOnMain;
// when reloads overlap only the newest one applies. The debounce waits on
// the injected clock.
class AudioModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home window's model")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The raw values: "all", "you", "others"; "today", "week", "all".
    Q_PROPERTY(QString who READ whoValue WRITE setWhoValue NOTIFY whoChanged)
    Q_PROPERTY(QString period READ periodValue WRITE setPeriodValue NOTIFY periodChanged)
    // One map per run, newest first, with what the page draws (see runItem).
    Q_PROPERTY(QVariantList runs READ runItems NOTIFY runsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY emptyTextChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyTextChanged)
    // On while audio memory listens: switched on, and nothing it needs is
    // missing. When something is, the switch cannot be pressed and the
    // problem says what.
    Q_PROPERTY(bool audioMemory READ audioMemory WRITE setAudioMemory NOTIFY audioMemoryChanged)
    Q_PROPERTY(QString audioMemoryProblem READ audioMemoryProblem NOTIFY audioMemoryChanged)
    Q_PROPERTY(bool meetingRecording READ meetingRecording NOTIFY meetingRecordingChanged)
    Q_PROPERTY(QString languageNote READ languageNote NOTIFY languageNoteChanged)

public:
    enum class Who { all, you, others };
    enum class Period { today, week, all };

    // Consecutive lines of one speaker in one meeting, earliest first.
    struct Run {
        QList<HeardLine> lines; // never empty

        std::int64_t id() const { return lines.front().id; }
        QDateTime start() const;
        QDateTime end() const;
        bool operator==(const Run&) const = default;
    };

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // none: storage is not open
        Clock* clock = nullptr; // the process clock when none
        // Where the read runs; the shared pool when none.
        std::function<void(std::function<void()>)> background;
        // Days and weeks are counted in it; the user's when none.
        std::function<Calendar()> calendar;
        QLocale locale; // dates, times and language names
        // The audio memory setting.
        std::function<bool()> audioMemory;
        std::function<void(bool)> setAudioMemory;
        // Why audio memory cannot listen now; empty (or unset) when it can.
        std::function<QString()> audioMemoryProblem;
        // For the language note.
        std::function<bool()> speechModelInstalled;
        std::function<QString()> defaultMeetingLanguage;
        // Shows a meeting in the home window's meetings section.
        std::function<void(std::int64_t meetingID)> openMeeting;
    };

    static constexpr std::int64_t kLimit = 600;
    static constexpr std::chrono::milliseconds kDebounce{200};
    // A pause this long or longer between two lines starts a new run.
    static constexpr double kRunGapSeconds = 60;

    explicit AudioModel(Services services, QObject* parent = nullptr);
    ~AudioModel() override;

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    Who who() const { return m_who; }
    void setWho(Who who);
    Period period() const { return m_period; }
    void setPeriod(Period period);
    const QList<Run>& runs() const { return m_runs; }
    bool loaded() const { return m_loaded; }
    bool hasPendingReload() const { return m_pendingReload.isActive(); }

    // Starts a read with the current filters and returns at once. Without a
    // database it does nothing.
    Q_INVOKABLE void reload();
    // Reloads 0.2 s from now, replacing a reload scheduled before.
    void scheduleReload();
    // Lines newest first to runs newest first, each run earliest first.
    static QList<Run> makeRuns(const QList<HeardLine>& lines);

    // The lower bound of a period at `now`: local midnight of today, the same
    // moment seven calendar days back, or none.
    static std::optional<QDateTime> since(Period period, const QDateTime& now, const Calendar& calendar);
    static std::optional<QString> speakerArgument(Who who);
    // 1s, 45s, 1m 05s, 75m 00s (at least one second, no hours).
    static QString durationText(double seconds);
    // The time of day with seconds in the locale's short style: 14:03:27, 2:03:27 PM.
    static QString timeText(const QDateTime& at, const QLocale& locale, const QTimeZone& zone);
    // The full weekday, the full month and the day: "Monday, March 10".
    static QString dayText(const QDateTime& at, const QLocale& locale, const QTimeZone& zone);

    QString whoValue() const;
    void setWhoValue(const QString& value);
    QString periodValue() const;
    void setPeriodValue(const QString& value);
    QVariantList runItems() const { return m_runItems; }
    QString emptyTitle() const;
    QString emptyMessage() const;

    bool audioMemory() const;
    void setAudioMemory(bool on);
    QString audioMemoryProblem() const;
    bool meetingRecording() const { return m_meetingRecording; }
    // The application pushes these as they change (the setting, or what
    // audio memory needs).
    void setMeetingRecording(bool recording);
    void audioMemoryDidChange();
    void speechModelDidChange();
    QString languageNote() const;

    Q_INVOKABLE void openMeeting(qint64 meetingID);

signals:
    void queryChanged();
    void whoChanged();
    void periodChanged();
    void runsChanged();
    void loadedChanged();
    void audioMemoryChanged();
    void emptyTextChanged();
    void meetingRecordingChanged();
    void languageNoteChanged();

private:
    void apply(const QList<HeardLine>& lines);
    QVariantMap runItem(const Run& run, const Run* previous, const Calendar& calendar) const;
    Calendar calendar() const;

    Services m_services;
    Clock& m_clock;
    QString m_query;
    Who m_who = Who::all;
    Period m_period = Period::week;
    QList<Run> m_runs;
    QVariantList m_runItems;
    bool m_loaded = false;
    bool m_meetingRecording = false;
    TimerHandle m_pendingReload;
    // Bumped by each reload; a read of an older one is dropped.
    std::uint64_t m_generation = 0;
};

} // namespace tavrik
