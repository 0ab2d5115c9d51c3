#pragma once

#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "platform/language/LanguageRecognizerCld2.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "sharing/ShareService.h"
#include "ui/meetings/MeetingsViewModel.h"
#include "ui/meetings/MeetingsViewState.h"
#include "ui/rewind/RewindTestSupport.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

namespace tavrik::test {

// A real store with meetings, the real model over it with its services as
// hooks the test sets, and one view state. Background reads run inline and
// come back through the event loop, as runOnMain does in the application.
class MeetingsFixture {
public:
    MeetingsFixture()
    {
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        // Summaries here carry no commitments worth keeping.
        m_db->meetings().setCommitmentsRecorder(
            [](Connection&, std::int64_t, const QString&, const QDateTime&, const QStringList&, const QStringList&, const QStringList&) {});
    }

    void makeModel()
    {
        MeetingsViewModel::Services services;
        services.database = [this] { return m_open ? m_db : nullptr; };
        services.clock = &clock;
        services.recognizer = std::make_shared<LanguageRecognizerCld2>();
        services.background = [](std::function<void()> work) { work(); };
        services.modelBackground = [this](std::function<void()> work) { heldModelWork.push_back(std::move(work)); };
        services.player = player;
        services.recorder = [this] { return recorder; };
        services.keepMeetingAudio = [this] { return keepAudio; };
        services.diagnostics = [this](std::int64_t id) -> std::optional<QString> {
            if (id == diagnosticsFor)
                return diagnosticsText;
            return std::nullopt;
        };
        services.createMeetingPage = [this](const QString&, const MeetingsViewModel::MeetingContent& content,
                                            std::function<void(ShareResult<share::Created>)> done) {
            sentPages.push_back(content);
            ShareResult<share::Created> result;
            result.value = share::Created{QStringLiteral("page-1"), QStringLiteral("https://pages.example/page-1"), std::nullopt};
            done(std::move(result));
        };
        services.sharePanel.service = &shareService;
        services.markdownNote = [](const MeetingRecord& meeting, const QList<TranscriptSegment>&) {
            return QStringLiteral("# ") + meeting.title;
        };
        model = std::make_unique<MeetingsViewModel>(std::move(services));
        state.setClock(&clock);
        state.setCalendar(Calendar{QTimeZone::utc()}, QLocale(QLocale::English, QLocale::UnitedStates));
        state.setModel(model.get());
    }

    std::int64_t addMeeting(const QString& title, const QDateTime& start, int minutes)
    {
        const std::int64_t id = m_db->meetings().insertMeeting(start, QStringLiteral("en-US"));
        m_db->meetings().endMeeting(id, start.addSecs(minutes * 60));
        if (!title.isEmpty())
            m_db->meetings().renameMeeting(id, title);
        return id;
    }

    void addLine(std::int64_t meetingID, const QDateTime& at, const QString& speaker, const QString& text)
    {
        TranscriptSegment line;
        line.meetingID = meetingID;
        line.at = at;
        line.endAt = at.addSecs(4);
        line.speaker = speaker;
        line.text = text;
        m_db->meetings().insertTranscriptSegment(line);
    }

    void summarise(std::int64_t meetingID, const QString& title, const QString& summary, const QString& decisions,
                   const QString& actionItems)
    {
        m_db->meetings().saveMeetingSummary(meetingID, title, summary, decisions, actionItems, QString(), clock);
    }

    // Lets queued results arrive.
    static void settle()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    void reload()
    {
        model->reload(m_db);
        settle();
    }

    void selectID(std::int64_t id)
    {
        model->select(qint64(id));
        settle();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    // The panel's service, not set up: the fixture's page upload stands in.
    SecretStoreMemory shareSecrets;
    QSettings shareStore{m_dir.filePath(QStringLiteral("share.ini")), QSettings::IniFormat};
    ShareService shareService{ShareClient::Config{}, ShareService::Services{&shareSecrets, &shareStore, &clock, nullptr, {}, {}}};
    std::vector<MeetingsViewModel::MeetingContent> sentPages;
    bool m_open = true;
    ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(15, 0), QTimeZone::utc())};
    std::shared_ptr<FakeAudioPlayer> player = std::make_shared<FakeAudioPlayer>();
    MeetingsViewModel::RecorderState recorder;
    bool keepAudio = true;
    std::int64_t diagnosticsFor = -1;
    QString diagnosticsText;
    std::vector<std::function<void()>> heldModelWork;
    std::unique_ptr<MeetingsViewModel> model;
    MeetingsViewState state;
};

} // namespace tavrik::test
