#pragma once

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/ActivityStats.h"
#include "database/Records.h"
#include "ui/pages/LifeGatherings.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;

// The state behind the home window's Life page: the open tab and what the
// tabs show of the last fourteen days (capture hours, totals, day reports,
// meetings, the latest day's figures, people, projects, organisations, open
// promises) and the user's rules with unsaved edits. One per process, made by
// the home window's services and kept for the life of the application.
//
// Reads run off the main thread (`background`); results are applied on the
// main thread. Loads are numbered: only the newest one started applies, so an
// older load can never hide a newer report. Every property notifies only on
// a real change. Main thread only.
class LifeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home window's services")
    Q_PROPERTY(QString tab READ tabName WRITE setTabName NOTIFY tabChanged)
    // [{name, title}] in the tab bar's order.
    Q_PROPERTY(QVariantList tabs READ tabList CONSTANT)
    Q_PROPERTY(int openPromises READ openPromises NOTIFY openPromisesChanged)
    // [{day: Date, hours: [24 ints], moments}] oldest first.
    Q_PROPERTY(QVariantList captureDays READ captureDayList NOTIFY captureDaysChanged)
    Q_PROPERTY(int trackedDays READ trackedDays NOTIFY totalsChanged)
    Q_PROPERTY(int totalMoments READ totalMoments NOTIFY totalsChanged)
    Q_PROPERTY(int totalMeetings READ totalMeetings NOTIFY totalsChanged)
    Q_PROPERTY(double captureSeconds READ captureSeconds NOTIFY captureSecondsChanged)
    Q_PROPERTY(double averageCaptureSeconds READ averageCaptureSeconds NOTIFY captureSecondsChanged)
    // [{id, day: Date, headline, summary, highlights, lead}] newest first;
    // lead = dayReportHeadline.
    Q_PROPERTY(QVariantList digests READ digestList NOTIFY digestsChanged)
    // [{id, title, startedAt: Date, endedAt: Date, detail}] newest first;
    // detail = meetingDetail.
    Q_PROPERTY(QVariantList meetings READ meetingList NOTIFY meetingsChanged)
    Q_PROPERTY(QDateTime latestDay READ latestDay NOTIFY latestChanged)
    Q_PROPERTY(int latestMoments READ latestMoments NOTIFY latestChanged)
    Q_PROPERTY(double latestSeconds READ latestSeconds NOTIFY latestChanged)
    // [{bundleID, name, count}] most first, at most 4.
    Q_PROPERTY(QVariantList latestApps READ latestAppList NOTIFY latestChanged)
    Q_PROPERTY(bool peopleGathered READ peopleGathered NOTIFY peopleChanged)
    // [{name, detail, lastSeen: Date, days: [14 bools]}]; empty until gathered.
    Q_PROPERTY(QVariantList people READ peopleList NOTIFY peopleChanged)
    // [{name, latest, detail, blocks, lastSeen: Date, days: [14 bools]}]
    Q_PROPERTY(QVariantList projects READ projectList NOTIFY projectsChanged)
    Q_PROPERTY(QVariantList organizations READ organizationList NOTIFY organizationsChanged)
    Q_PROPERTY(int blockCount READ blockCount NOTIFY blockCountChanged)
    Q_PROPERTY(bool loadingPeople READ loadingPeople NOTIFY loadingPeopleChanged)
    Q_PROPERTY(bool writingDigest READ writingDigest NOTIFY writingDigestChanged)
    Q_PROPERTY(QString rulesDraft READ rulesDraft WRITE setRulesDraft NOTIFY rulesChanged)
    Q_PROPERTY(QString rulesSaved READ rulesSaved NOTIFY rulesChanged)
    // The draft differs from the saved text (after NFC).
    Q_PROPERTY(bool rulesEdited READ rulesEdited NOTIFY rulesChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

public:
    enum class Tab { days, meetings, openLoops, people, projects, organizations, rules };
    static constexpr int kWindowDays = 14;
    static constexpr int kMaxOpenPromises = 999;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        // Writes the day report of the day holding `day`; blocking, run off
        // the main thread. Empty when there is no digest scheduler.
        std::function<std::optional<DigestRecord>(const QDateTime& day)> generateDigest;
        // Stores the rules (saveUserRules) and returns the text now in force
        // (currentUserRules); throws on failure. Main thread.
        std::function<QString(const QString& text)> saveRules;
        Clock* clock = &Clock::system();
        Calendar calendar = Calendar::current();
        // Runs the reads off the main thread (the shared pool when empty).
        std::function<void(std::function<void()>)> background;
    };

    explicit LifeModel(Services services, QObject* parent = nullptr);
    ~LifeModel() override;

    static QString tabName(Tab tab); // "days", "openLoops", ...
    static std::optional<Tab> tabNamed(const QString& name);
    static QString tabTitle(Tab tab); // "Days", "Open loops", ...

    // The first instant of the fourteen-day window: local midnight 13 days
    // before today.
    QDateTime windowStart() const;

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    QString tabName() const { return tabName(m_tab); }
    void setTabName(const QString& name); // unknown names change nothing
    QVariantList tabList() const;

    int openPromises() const { return m_openPromises; }
    const QList<CaptureDay>& captureDays() const { return m_captureDays; }
    QVariantList captureDayList() const;
    const LifeTotals& totals() const { return m_totals; }
    int trackedDays() const { return m_totals.trackedDays; }
    int totalMoments() const { return m_totals.moments; }
    int totalMeetings() const { return m_totals.meetings; }
    double captureSeconds() const { return m_captureSeconds; }
    double averageCaptureSeconds() const;
    const QList<DigestRecord>& digests() const { return m_digests; }
    QVariantList digestList() const;
    const QList<MeetingRecord>& meetings() const { return m_meetings; }
    QVariantList meetingList() const;
    QDateTime latestDay() const { return m_latestDay; }
    int latestMoments() const { return m_latestMoments; }
    // Today's comes from setCapturedToday once it has been given, so the
    // page keeps up with the recording while it stays on screen.
    double latestSeconds() const;
    const QList<AppUsage>& latestApps() const { return m_latestApps; }
    QVariantList latestAppList() const;
    const std::optional<QList<LifePerson>>& people() const { return m_people; }
    bool peopleGathered() const { return m_people.has_value(); }
    QVariantList peopleList() const;
    const QList<LifeTopic>& projects() const { return m_projects; }
    const QList<LifeTopic>& organizations() const { return m_organizations; }
    QVariantList projectList() const;
    QVariantList organizationList() const;
    int blockCount() const { return m_blockCount; }
    bool loadingPeople() const { return m_loadingPeople; }
    bool writingDigest() const { return m_writingDigest; }
    QString rulesDraft() const { return m_rulesDraft; }
    void setRulesDraft(const QString& text);
    QString rulesSaved() const { return m_rulesSaved; }
    bool rulesEdited() const;
    bool loaded() const { return m_loaded; }

    // Returns at once; the fields change when the reads end.
    Q_INVOKABLE void load();
    // Writes the report of the day holding `day`, then reloads; ignored
    // while one is being written.
    Q_INVOKABLE void writeDigest(const QDateTime& day);
    // Ignored while a gathering runs.
    Q_INVOKABLE void loadPeople();
    // The seconds recorded today as the home window's status line reads
    // them; the latest day's figure follows them while that day is today.
    void setCapturedToday(double seconds);
    // A failure is logged and keeps the draft.
    Q_INVOKABLE void saveRules();
    Q_INVOKABLE void revertRules() { setRulesDraft(m_rulesSaved); }

signals:
    void tabChanged();
    void openPromisesChanged();
    void captureDaysChanged();
    void totalsChanged();
    void captureSecondsChanged();
    void digestsChanged();
    void meetingsChanged();
    void latestChanged();
    void peopleChanged();
    void projectsChanged();
    void organizationsChanged();
    void blockCountChanged();
    void loadingPeopleChanged();
    void writingDigestChanged();
    void rulesChanged();
    void loadedChanged();

private:
    struct Loaded;

    std::shared_ptr<Database> database() const;
    void apply(Loaded loaded);
    // The latest day's figures, after load `number` applied; dropped when a
    // newer load started meanwhile.
    void loadLatest(std::uint64_t number);
    bool latestIsToday() const;

    Services m_services;
    Tab m_tab = Tab::days;
    int m_openPromises = 0;
    QList<CaptureDay> m_captureDays;
    LifeTotals m_totals;
    double m_captureSeconds = 0;
    QList<DigestRecord> m_digests;
    QList<MeetingRecord> m_meetings;
    QDateTime m_latestDay;
    int m_latestMoments = 0;
    double m_latestSeconds = 0;
    std::optional<double> m_capturedToday;
    QList<AppUsage> m_latestApps;
    std::optional<QList<LifePerson>> m_people;
    QList<LifeTopic> m_projects;
    QList<LifeTopic> m_organizations;
    int m_blockCount = 0;
    bool m_loadingPeople = false;
    bool m_writingDigest = false;
    QString m_rulesDraft;
    QString m_rulesSaved;
    bool m_loaded = false;
    std::uint64_t m_loadNumber = 0; // the newest load started
};

} // namespace tavrik
