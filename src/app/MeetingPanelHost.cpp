#include "app/MeetingPanelHost.h"

#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/MeetingServices.h"
#include "app/WindowManager.h"
#include "common/MainThread.h"
#include "meetings/MeetingDetector.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "models/LocalModel.h"
#include "speech/WhisperHelpers.h"
#include "speech/translate/LanguageText.h"
#include "speech/translate/LiveTranslator.h"
#include "ui/meetings/side/ElapsedTicker.h"
#include "ui/design/ViewBuilder.h"
#include "ui/meetings/side/MeetingSideModel.h"
#include "ui/sidepanel/MeetingSidePanel.h"

#include <QGuiApplication>
#include <QQuickItem>

namespace tavrik {

MeetingPanelHost::MeetingPanelHost(Parts parts, QObject* parent)
    : QObject(parent)
    , m_environment(parts.environment)
    , m_settings(parts.settings)
    , m_windows(parts.windows)
    , m_meetings(parts.meetings)
    , m_openMeeting(std::move(parts.openMeeting))
    , m_recognizer(parts.environment.languageRecognizer)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Every elapsed time text runs on the application's clock.
    ElapsedTicker::setClock(m_environment.clock);

    MeetingSideModel::Services services;
    services.live = &m_meetings.liveTranslator();
    services.clock = m_environment.clock;
    services.modelAvailable = [model = m_environment.localModel] { return model && model->isAvailable(); };
    services.modelName = [model = m_environment.localModel] { return model ? model->displayName() : QString(); };
    services.spokenLanguage = [] { return whisperSpokenLanguage().value(); };
    services.languageCodes = [recognizer = m_recognizer] { return preferredLanguageCodes(*recognizer); };
    services.stopRecording = [this] {
        // Stop shows only for a meeting; the audio memory is switched off
        // rather than stopped, or it would start again.
        if (m_meetings.recorder().ambient())
            m_settings.setAmbientAudio(false);
        m_meetings.stopMeetingRecording();
    };
    services.answerSuggestion = [this](bool record) { m_meetings.answerSuggestion(record); };
    services.openMeeting = [this](std::optional<std::int64_t> meetingID) {
        if (m_openMeeting)
            m_openMeeting(meetingID);
        else
            m_windows.showHome(HomeSection::meetings);
    };
    m_model = std::make_unique<MeetingSideModel>(std::move(services));

    MeetingRecorder& recorder = m_meetings.recorder();
    for (const auto signal : {&MeetingRecorder::statusChanged, &MeetingRecorder::stoppingChanged, &MeetingRecorder::ambientChanged,
                              &MeetingRecorder::partialChanged, &MeetingRecorder::preRollChanged})
        connect(&recorder, signal, this, &MeetingPanelHost::pushSituation);
    connect(&m_meetings.detector(), &MeetingDetector::stateChanged, this, &MeetingPanelHost::pushSituation);
    LiveTranslator& live = m_meetings.liveTranslator();
    connect(&live, &LiveTranslator::panelChanged, this, &MeetingPanelHost::followTranslator);
    connect(&live, &LiveTranslator::collapsedChanged, this, &MeetingPanelHost::fold);
    connect(&m_windows, &WindowManager::releasingEngine, this, [this] {
        m_engineGone = true;
        releasePanel();
    });
    pushSituation();
    followTranslator();
}

MeetingPanelHost::~MeetingPanelHost()
{
    disconnect(&m_meetings.recorder(), nullptr, this, nullptr);
    disconnect(&m_meetings.detector(), nullptr, this, nullptr);
    disconnect(&m_meetings.liveTranslator(), nullptr, this, nullptr);
    releasePanel();
    ElapsedTicker::setClock(nullptr);
}

void MeetingPanelHost::releasePanel()
{
    if (m_panel)
        m_panel->setContent(nullptr);
    m_view.reset();
    m_panel.reset();
}

void MeetingPanelHost::pushSituation()
{
    const MeetingRecorder& recorder = m_meetings.recorder();
    const MeetingRecorder::Status& status = recorder.status();
    MeetingSideModel::Situation situation;
    switch (status.kind) {
    case MeetingRecorder::Status::Kind::idle:
        situation.recorder = MeetingSideModel::Situation::Recorder::idle;
        break;
    case MeetingRecorder::Status::Kind::starting:
        situation.recorder = MeetingSideModel::Situation::Recorder::starting;
        break;
    case MeetingRecorder::Status::Kind::recording:
        situation.recorder = MeetingSideModel::Situation::Recorder::recording;
        situation.recordingID = status.meetingID;
        situation.recordingSince = status.since;
        break;
    case MeetingRecorder::Status::Kind::failed:
        situation.recorder = MeetingSideModel::Situation::Recorder::failed;
        break;
    }
    situation.ambient = recorder.ambient();
    situation.stopping = recorder.stopping();
    situation.partial = recorder.partial();
    situation.preRollSince = recorder.preRollSince();
    if (const std::optional<MeetingDetection::Suggestion>& suggestion = m_meetings.detector().suggestion())
        situation.suggestionApp = suggestion->appName;
    m_model->setSituation(situation);
}

void MeetingPanelHost::followTranslator()
{
    const LiveTranslator& live = m_meetings.liveTranslator();
    if (!live.panelShown()) {
        if (m_panel)
            m_panel->orderOut();
        return;
    }
    const bool first = !m_panel;
    if (first) {
        if (m_engineGone || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return;
        m_panel = std::make_unique<MeetingSidePanel>(m_environment.floatingWindows);
        m_view.reset(ViewBuilder::make(m_windows.engine(), QStringLiteral("Tavrik.Meetings.Side"), QStringLiteral("MeetingSideView"),
                                       {{QStringLiteral("model"), QVariant::fromValue<QObject*>(m_model.get())}}, nullptr));
        // Without its view the panel shows its empty placeholder.
        if (m_view)
            m_panel->setContent(m_view.get());
    }
    m_panel->orderFront();
    // The first placement sets the full height; a panel folded before it
    // was ever shown folds now.
    if (first && live.collapsed())
        fold();
}

void MeetingPanelHost::fold()
{
    if (!m_panel)
        return;
    const QRect frame = m_panel->frame();
    int height = kFoldedHeight;
    if (m_meetings.liveTranslator().collapsed()) {
        m_panel->setUnfoldedHeight(frame.height());
    } else {
        height = m_panel->unfoldedHeight() > kLeastUnfoldedHeight ? int(m_panel->unfoldedHeight()) : kLeastUnfoldedHeight;
    }
    // The top edge stays where it is.
    m_panel->setGeometry(frame.x(), frame.y(), frame.width(), height);
}

} // namespace tavrik
