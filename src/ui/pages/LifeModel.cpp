#include "ui/pages/LifeModel.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "database/LibraryStore.h"
#include "database/MeetingStore.h"
#include "database/TimelineStore.h"
#include "insights/Commitments.h"
#include "ui/pages/LifeText.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <exception>
#include <numeric>

namespace tavrik {

// What one load reads, each part replaced by its fallback when its read fails.
struct LifeModel::Loaded {
    int openPromises = 0;
    QList<CaptureDay> captureDays;
    LifeTotals totals;
    double captureSeconds = 0;
    QList<DigestRecord> digests;
    QList<MeetingRecord> meetings;
    QString rules;
    int blockCount = 0;
    QList<LifeTopic> projects;
    QList<LifeTopic> organizations;
};

namespace {

constexpr int kUserInitiated = 1;
constexpr int kUtility = 0;
// Blocks are read a little past now: a half hour written up while it runs
// starts before now, but a clock a little behind the writer's must not lose it.
constexpr qint64 kBlocksAheadSeconds = 3600;

constexpr std::array<LifeModel::Tab, 7> kTabs{LifeModel::Tab::days,   LifeModel::Tab::meetings, LifeModel::Tab::openLoops,
                                              LifeModel::Tab::people, LifeModel::Tab::projects, LifeModel::Tab::organizations,
                                              LifeModel::Tab::rules};

// Each read falls back on its own, so one failing table leaves the others shown.
template <class T, class F>
T orFallback(F&& read, T fallback = T())
{
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    }
}

int moments(const CaptureDay& day)
{
    return std::accumulate(day.hours.begin(), day.hours.end(), 0);
}

QVariantList dayList(const std::array<bool, 14>& days)
{
    QVariantList list;
    list.reserve(int(days.size()));
    for (bool day : days)
        list.append(day);
    return list;
}

QVariantList topicList(const QList<LifeTopic>& topics)
{
    QVariantList list;
    list.reserve(topics.size());
    for (const LifeTopic& topic : topics)
        list.append(QVariantMap{{QStringLiteral("name"), topic.name},
                                {QStringLiteral("latest"), topic.latest},
                                {QStringLiteral("detail"), topic.detail},
                                {QStringLiteral("blocks"), topic.blocks},
                                {QStringLiteral("lastSeen"), topic.lastSeen},
                                {QStringLiteral("days"), dayList(topic.days)}});
    return list;
}

// Stores `value` and reports whether it changed, so a view re-renders only
// on a real change.
template <class T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

LifeModel::LifeModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    m_latestDay = m_services.calendar.startOfDay(m_services.clock->now());
}

LifeModel::~LifeModel() = default;

QString LifeModel::tabName(Tab tab)
{
    switch (tab) {
    case Tab::days:
        return QStringLiteral("days");
    case Tab::meetings:
        return QStringLiteral("meetings");
    case Tab::openLoops:
        return QStringLiteral("openLoops");
    case Tab::people:
        return QStringLiteral("people");
    case Tab::projects:
        return QStringLiteral("projects");
    case Tab::organizations:
        return QStringLiteral("organizations");
    case Tab::rules:
        return QStringLiteral("rules");
    }
    return {};
}

std::optional<LifeModel::Tab> LifeModel::tabNamed(const QString& name)
{
    for (Tab tab : kTabs) {
        if (tabName(tab) == name)
            return tab;
    }
    return std::nullopt;
}

QString LifeModel::tabTitle(Tab tab)
{
    if (tab == Tab::openLoops)
        return QStringLiteral("Open loops");
    const QString name = tabName(tab);
    return name.left(1).toUpper() + name.mid(1);
}

QDateTime LifeModel::windowStart() const
{
    const Calendar& calendar = m_services.calendar;
    return calendar.startOfDay(calendar.dateOf(m_services.clock->now()).addDays(-(kWindowDays - 1)));
}

void LifeModel::setTab(Tab tab)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (assign(m_tab, tab))
        emit tabChanged();
}

void LifeModel::setTabName(const QString& name)
{
    if (const std::optional<Tab> tab = tabNamed(name))
        setTab(*tab);
}

QVariantList LifeModel::tabList() const
{
    QVariantList list;
    for (Tab tab : kTabs)
        list.append(QVariantMap{{QStringLiteral("name"), tabName(tab)}, {QStringLiteral("title"), tabTitle(tab)}});
    return list;
}

QVariantList LifeModel::captureDayList() const
{
    QVariantList list;
    list.reserve(m_captureDays.size());
    for (const CaptureDay& day : m_captureDays) {
        QVariantList hours;
        hours.reserve(int(day.hours.size()));
        for (int count : day.hours)
            hours.append(count);
        list.append(
            QVariantMap{{QStringLiteral("day"), day.day}, {QStringLiteral("hours"), hours}, {QStringLiteral("moments"), moments(day)}});
    }
    return list;
}

double LifeModel::averageCaptureSeconds() const
{
    return m_totals.trackedDays < 1 ? 0 : m_captureSeconds / m_totals.trackedDays;
}

QVariantList LifeModel::digestList() const
{
    QVariantList list;
    list.reserve(m_digests.size());
    for (const DigestRecord& digest : m_digests)
        list.append(QVariantMap{{QStringLiteral("id"), digest.id ? QVariant::fromValue(*digest.id) : QVariant()},
                                {QStringLiteral("day"), digest.day},
                                {QStringLiteral("headline"), digest.headline},
                                {QStringLiteral("summary"), digest.summary},
                                {QStringLiteral("highlights"), digest.highlights},
                                {QStringLiteral("lead"), dayReportHeadline(digest)}});
    return list;
}

QVariantList LifeModel::meetingList() const
{
    QVariantList list;
    list.reserve(m_meetings.size());
    for (const MeetingRecord& meeting : m_meetings)
        list.append(QVariantMap{{QStringLiteral("id"), meeting.id ? QVariant::fromValue(*meeting.id) : QVariant()},
                                {QStringLiteral("title"), meeting.title},
                                {QStringLiteral("startedAt"), meeting.startedAt},
                                {QStringLiteral("endedAt"), meeting.endedAt.value_or(QDateTime())},
                                {QStringLiteral("detail"), meetingDetail(meeting)}});
    return list;
}

QVariantList LifeModel::latestAppList() const
{
    QVariantList list;
    list.reserve(m_latestApps.size());
    for (const AppUsage& app : m_latestApps)
        list.append(QVariantMap{
            {QStringLiteral("bundleID"), app.bundleID}, {QStringLiteral("name"), app.appName}, {QStringLiteral("count"), app.count}});
    return list;
}

QVariantList LifeModel::peopleList() const
{
    QVariantList list;
    if (!m_people)
        return list;
    list.reserve(m_people->size());
    for (const LifePerson& person : *m_people)
        list.append(QVariantMap{{QStringLiteral("name"), person.name},
                                {QStringLiteral("detail"), person.detail},
                                {QStringLiteral("lastSeen"), person.lastSeen},
                                {QStringLiteral("days"), dayList(person.days)}});
    return list;
}

QVariantList LifeModel::projectList() const
{
    return topicList(m_projects);
}

QVariantList LifeModel::organizationList() const
{
    return topicList(m_organizations);
}

void LifeModel::setRulesDraft(const QString& text)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (assign(m_rulesDraft, text))
        emit rulesChanged();
}

bool LifeModel::rulesEdited() const
{
    // Canonically equivalent texts (a composed "é" and e + accent) are the same rules.
    return m_rulesDraft.normalized(QString::NormalizationForm_C) != m_rulesSaved.normalized(QString::NormalizationForm_C);
}

std::shared_ptr<Database> LifeModel::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

void LifeModel::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = this->database();
    if (!database)
        return;
    const std::uint64_t number = ++m_loadNumber;
    const QDateTime now = m_services.clock->now();
    const QDateTime start = windowStart();
    const Calendar calendar = m_services.calendar;
    QPointer<LifeModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, number, now, start, calendar] {
            Loaded loaded;
            // Counted with the other reads rather than on the main thread: the
            // page never waits for the store.
            loaded.openPromises = orFallback<int>([&] {
                return int(database
                               ->read([](Connection& reader) {
                                   return CommitmentRecord::query(reader, CommitmentRecord::Kind::promise, true, QString(),
                                                                  kMaxOpenPromises);
                               })
                               .size());
            });
            loaded.captureDays =
                orFallback<QList<CaptureDay>>([&] { return database->timeline().captureDays(kWindowDays, now, calendar.timeZone); });
            loaded.totals = orFallback<LifeTotals>([&] { return database->timeline().lifeTotals(start); });
            loaded.captureSeconds = orFallback<double>([&] { return database->timeline().recordedSpans(start, now, now); });
            loaded.digests = orFallback<QList<DigestRecord>>([&] { return database->history().digests(kWindowDays); });
            loaded.meetings = orFallback<QList<MeetingRecord>>([&] { return database->meetings().meetingsOverlapping(start, now); });
            loaded.meetings.removeIf([](const MeetingRecord& meeting) { return meeting.isAmbient(); });
            std::stable_sort(loaded.meetings.begin(), loaded.meetings.end(),
                             [](const MeetingRecord& a, const MeetingRecord& b) { return a.startedAt > b.startedAt; });
            loaded.rules = orFallback<QString>([&] { return database->history().userRules(); });
            const QList<ActivityBlockRecord> blocks = orFallback<QList<ActivityBlockRecord>>(
                [&] { return database->library().activityBlocks(start, now.addSecs(kBlocksAheadSeconds)); });
            loaded.blockCount = int(blocks.size());
            // Pure functions of the blocks: gathered here so the apply step
            // stays short.
            loaded.projects = gatherProjects(blocks, start, calendar);
            loaded.organizations = gatherOrganizations(blocks, start, calendar);

            runOnMain(self, [this, number, loaded = std::move(loaded)]() mutable {
                // Only the newest load applies: an older one ending late would
                // hide a report the newer one found.
                if (number != m_loadNumber)
                    return;
                apply(std::move(loaded));
                loadLatest(number);
            });
        },
        kUserInitiated);
}

void LifeModel::apply(Loaded loaded)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (assign(m_openPromises, loaded.openPromises))
        emit openPromisesChanged();
    if (assign(m_blockCount, loaded.blockCount))
        emit blockCountChanged();
    if (assign(m_projects, std::move(loaded.projects)))
        emit projectsChanged();
    if (assign(m_organizations, std::move(loaded.organizations)))
        emit organizationsChanged();
    if (assign(m_captureDays, std::move(loaded.captureDays)))
        emit captureDaysChanged();
    const bool totalsChanged = assign(m_totals, loaded.totals);
    if (totalsChanged)
        emit this->totalsChanged();
    // The average hangs on both the seconds and the tracked days.
    if (assign(m_captureSeconds, loaded.captureSeconds) || totalsChanged)
        emit captureSecondsChanged();
    if (assign(m_digests, std::move(loaded.digests)))
        emit digestsChanged();
    if (assign(m_meetings, std::move(loaded.meetings)))
        emit meetingsChanged();
    // Unsaved edits are never overwritten by what the store holds.
    if (!rulesEdited() && (m_rulesDraft != loaded.rules || m_rulesSaved != loaded.rules)) {
        m_rulesDraft = loaded.rules;
        m_rulesSaved = loaded.rules;
        emit rulesChanged();
    }
    if (assign(m_loaded, true))
        emit loadedChanged();
}

void LifeModel::loadLatest(std::uint64_t number)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = this->database();
    if (!database)
        return;
    const Calendar calendar = m_services.calendar;
    const QDateTime now = m_services.clock->now();
    // The newest report's day, else the newest day with captures, else today.
    QDateTime day = calendar.startOfDay(now);
    if (!m_digests.isEmpty()) {
        day = m_digests.first().day;
    } else {
        const auto newest = std::find_if(m_captureDays.crbegin(), m_captureDays.crend(),
                                         [](const CaptureDay& captureDay) { return moments(captureDay) > 0; });
        if (newest != m_captureDays.crend())
            day = newest->day;
    }
    const QDateTime end = calendar.startOfDay(calendar.dateOf(day).addDays(1));

    QPointer<LifeModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, number, day, end, now] {
            QList<AppUsage> apps = orFallback<QList<AppUsage>>([&] { return database->timeline().topApps(day, end, 4); });
            const double seconds = orFallback<double>([&] { return database->timeline().recordedSpans(day, end, now); });
            runOnMain(self, [this, number, day, apps = std::move(apps), seconds]() mutable {
                if (number != m_loadNumber)
                    return;
                const auto entry = std::find_if(m_captureDays.cbegin(), m_captureDays.cend(),
                                                [&](const CaptureDay& captureDay) { return captureDay.day == day; });
                // A day outside the window has no hours here: its top apps
                // are the best count there is.
                const int dayMoments = entry != m_captureDays.cend()
                    ? moments(*entry)
                    : std::accumulate(apps.cbegin(), apps.cend(), 0, [](int sum, const AppUsage& app) { return sum + app.count; });
                // Today's shown time is the live figure: a new read of it
                // alone changes nothing on the page.
                const double shownSeconds = latestSeconds();
                bool changed = assign(m_latestDay, day);
                changed = assign(m_latestApps, std::move(apps)) || changed;
                m_latestSeconds = seconds;
                changed = latestSeconds() != shownSeconds || changed;
                changed = assign(m_latestMoments, dayMoments) || changed;
                if (changed)
                    emit latestChanged();
            });
        },
        kUserInitiated);
}

bool LifeModel::latestIsToday() const
{
    return m_latestDay.isValid() && m_latestDay == m_services.calendar.startOfDay(m_services.clock->now());
}

double LifeModel::latestSeconds() const
{
    return m_capturedToday && latestIsToday() ? *m_capturedToday : m_latestSeconds;
}

void LifeModel::setCapturedToday(double seconds)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_capturedToday == seconds)
        return;
    m_capturedToday = seconds;
    if (!latestIsToday())
        return;
    emit latestChanged();
    // The recorded time moves on while the page stays open; the moments and
    // hours beside it must follow, or it reads "0 moments · 3m captured".
    if (m_loaded)
        load();
}

void LifeModel::writeDigest(const QDateTime& day)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_writingDigest || !m_services.generateDigest)
        return;
    m_writingDigest = true;
    emit writingDigestChanged();
    QPointer<LifeModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, day, generate = m_services.generateDigest] {
            // Whether a report came or not, the reload shows what is stored.
            try {
                generate(day);
            } catch (const std::exception& e) {
                qCWarning(lcApp, "Day report not written: %s", e.what());
            }
            runOnMain(self, [this] {
                m_writingDigest = false;
                emit writingDigestChanged();
                load();
            });
        },
        kUserInitiated);
}

void LifeModel::loadPeople()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = this->database();
    if (m_loadingPeople || !database)
        return;
    m_loadingPeople = true;
    emit loadingPeopleChanged();
    QPointer<LifeModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, meetings = m_meetings, start = windowStart(), calendar = m_services.calendar] {
            QList<LifePerson> people;
            try {
                people = gatherPeople(meetings, start, *database, calendar);
            } catch (const std::exception& e) {
                qCWarning(lcApp, "People not gathered: %s", e.what());
            }
            runOnMain(self, [this, people = std::move(people)]() mutable {
                if (m_people != people) {
                    m_people = std::move(people);
                    emit peopleChanged();
                }
                m_loadingPeople = false;
                emit loadingPeopleChanged();
            });
        },
        kUtility);
}

void LifeModel::saveRules()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.saveRules)
        return;
    QString stored;
    try {
        stored = m_services.saveRules(m_rulesDraft);
    } catch (const std::exception& e) {
        // The draft stays as typed, so the user can try again.
        qCCritical(lcApp, "Rules could not be saved: %s", e.what());
        return;
    }
    if (m_rulesSaved != stored || m_rulesDraft != stored) {
        m_rulesSaved = stored;
        m_rulesDraft = stored;
        emit rulesChanged();
    }
}

} // namespace tavrik
