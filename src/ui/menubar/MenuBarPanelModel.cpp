#include "ui/menubar/MenuBarPanelModel.h"

#include "common/DateText.h"
#include "common/DurationText.h"
#include "common/Log.h"
#include "common/MainThread.h"

#include <QLocale>
#include <QPointer>

namespace tavrik {

namespace {

// The shared pool's priorities: the captured time is utility work, the
// moments the user is about to look at user-initiated.
constexpr int kUtilityPriority = 0;
constexpr int kUserInitiatedPriority = 1;

// "+" is never a key of a stored combination, so it only joins.
QStringList keysOf(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("Not set"))
        return {};
    return text.split(u'+');
}

static_assert(static_cast<int>(PanelWindow::onboarding) == static_cast<int>(MenuBarPanelModel::Window::Onboarding),
              "QML's window kinds follow PanelWindow's order");

} // namespace

int RecentMomentsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_hits.size());
}

QVariant RecentMomentsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_hits.size())
        return {};
    const SearchHit& hit = m_hits[index.row()];
    switch (role) {
    case BundleIDRole:
        return hit.bundleID;
    case TitleRole:
        return hit.windowTitle.isEmpty() ? hit.appName : hit.windowTitle;
    case TimeRole:
        return shortTimeText(hit.capturedAt, Calendar::current());
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentMomentsModel::roleNames() const
{
    return {{BundleIDRole, "bundleID"}, {TitleRole, "title"}, {TimeRole, "time"}};
}

void RecentMomentsModel::setHits(QList<SearchHit> hits)
{
    // At most three rows: a reset is as cheap as any finer change.
    beginResetModel();
    m_hits = std::move(hits);
    endResetModel();
}

MenuBarPanelModel::MenuBarPanelModel(MenuBarPanelSource source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_moments(new RecentMomentsModel(this))
{
    refresh();
}

QString MenuBarPanelModel::headline() const
{
    if (!m_capturedToday)
        return m_shown.headline;
    return m_shown.headline + QStringLiteral(" \u00B7 ") + durationText(*m_capturedToday) + QStringLiteral(" today");
}

MenuBarPanelModel::Warning MenuBarPanelModel::warning() const
{
    if (m_shown.storageProblem)
        return Warning::StorageWarning;
    return m_shown.screenGranted ? Warning::NoWarning : Warning::PermissionWarning;
}

QString MenuBarPanelModel::suggestionTitle() const
{
    return m_shown.suggestion ? QStringLiteral("Meeting in ") + *m_shown.suggestion + u'?' : QString();
}

MenuBarPanelModel::MeetingRow MenuBarPanelModel::meetingRow() const
{
    const PanelMeetingState& meeting = m_shown.meeting;
    if (meeting.stopping || meeting.status == PanelMeetingState::Status::starting)
        return MeetingRow::Busy;
    if (meeting.status == PanelMeetingState::Status::recording && !meeting.ambient)
        return MeetingRow::Stop;
    return MeetingRow::Record;
}

QString MenuBarPanelModel::meetingTitle() const
{
    switch (meetingRow()) {
    case MeetingRow::Busy:
        return m_shown.meeting.stopping ? kSavingTitle : kStartingTitle;
    case MeetingRow::Stop:
        return kStopMeetingTitle;
    case MeetingRow::Record:
        break;
    }
    return kRecordMeetingTitle;
}

void MenuBarPanelModel::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Shown now;
    now.headline = m_source.headline();
    now.message = m_source.message();
    now.storageProblem = m_source.storageProblem();
    now.screenGranted = m_source.screenGranted();
    now.capturing = m_source.capturing();
    now.recordingEnabled = m_source.recordingEnabled();
    now.recordingActive = m_source.recordingActive();
    now.pausePending = m_source.pausePending();
    now.suggestion = m_source.suggestion ? m_source.suggestion() : std::nullopt;
    now.meetingRecording = m_source.meetingRecording && m_source.meetingRecording();
    now.meeting = m_source.meeting ? m_source.meeting() : PanelMeetingState{};
    now.screenRecording = m_source.screenRecording && m_source.screenRecording();
    if (m_source.shortcutText) {
        const PanelShortcut names[] = {PanelShortcut::search, PanelShortcut::rewind, PanelShortcut::remember, PanelShortcut::recordScreen};
        for (int i = 0; i < 4; ++i)
            now.keys[i] = keysOf(m_source.shortcutText(names[i]));
    }
    if (now == m_shown)
        return;
    m_shown = std::move(now);
    emit changed();
}

void MenuBarPanelModel::showing()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> database = m_source.database ? m_source.database() : nullptr;
    if (!database)
        return;
    // Two reads that land independently; when two showings overlap, the read
    // that ends last wins.
    QPointer<MenuBarPanelModel> self(this);
    const QDateTime now = m_source.now ? m_source.now() : QDateTime::currentDateTimeUtc();
    runInBackground(
        m_source.background,
        [self, database, now, read = m_source.capturedToday] {
            double seconds = 0;
            try {
                seconds = read ? read(*database, now) : 0;
            } catch (const std::exception& error) {
                qCWarning(lcApp, "Reading today's captured time failed: %s", error.what());
            }
            runOnMain(self, [self, seconds] { self->setCapturedToday(seconds); });
        },
        kUtilityPriority);
    runInBackground(
        m_source.background,
        [self, database, now, read = m_source.recentMoments] {
            QList<SearchHit> hits;
            try {
                if (read)
                    hits = read(*database, now);
            } catch (const std::exception& error) {
                qCWarning(lcApp, "Reading the recent moments failed: %s", error.what());
            }
            runOnMain(self, [self, hits = std::move(hits)]() mutable { self->m_moments->setHits(std::move(hits)); });
        },
        kUserInitiatedPriority);
}

void MenuBarPanelModel::setCapturedToday(double seconds)
{
    if (m_capturedToday == seconds)
        return;
    m_capturedToday = seconds;
    emit changed();
}

void MenuBarPanelModel::setRecordingEnabled(bool enabled)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_source.setRecordingEnabled(enabled);
    refresh();
    // A switch the user flipped shows its own position until told otherwise;
    // this puts it back when the write did not take.
    if (m_shown.recordingEnabled != enabled)
        emit changed();
}

void MenuBarPanelModel::togglePause()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_source.pausePending())
        m_source.resume();
    else
        m_source.pauseForOneHour();
    refresh();
}

void MenuBarPanelModel::openWindow(Window window)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_source.openWindow)
        m_source.openWindow(static_cast<PanelWindow>(window));
}

void MenuBarPanelModel::openWarning()
{
    switch (warning()) {
    case Warning::StorageWarning:
        openWindow(Window::StorageProblem);
        break;
    case Warning::PermissionWarning:
        openWindow(Window::Onboarding);
        break;
    case Warning::NoWarning:
        break;
    }
}

void MenuBarPanelModel::openMoment(int row)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= m_moments->hits().size() || !m_source.openMoment)
        return;
    // A copy: opening may replace the list.
    const SearchHit hit = m_moments->hits()[row];
    m_source.openMoment(hit);
}

void MenuBarPanelModel::acceptSuggestion()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_source.answerSuggestion)
        m_source.answerSuggestion(true);
    refresh();
}

void MenuBarPanelModel::dismissSuggestion()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_source.answerSuggestion)
        m_source.answerSuggestion(false);
    refresh();
}

void MenuBarPanelModel::meetingAction()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    switch (meetingRow()) {
    case MeetingRow::Busy:
        return;
    case MeetingRow::Stop:
        if (m_source.stopMeeting)
            m_source.stopMeeting();
        break;
    case MeetingRow::Record:
        if (m_source.recordMeeting)
            m_source.recordMeeting();
        break;
    }
    refresh();
}

void MenuBarPanelModel::rememberNow()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_source.rememberNow();
}

void MenuBarPanelModel::toggleScreenRecording()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_source.toggleScreenRecording)
        m_source.toggleScreenRecording();
}

void MenuBarPanelModel::quit()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_source.quit();
}

} // namespace tavrik
