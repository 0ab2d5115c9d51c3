#pragma once

#include "ui/menubar/MenuBarPanelModel.h"

#include <QStringList>

#include <map>
#include <stdexcept>

namespace tavrik {

// The state the panel reads, held in the test and read afresh on refresh.
// The per-showing reads run inline; their results land with the next events.
struct FakePanelState {
    QString headline = QStringLiteral("Recording");
    QString message = QStringLiteral("Remembering your screen. Nothing leaves this computer.");
    bool storageProblem = false;
    bool screenGranted = true;
    bool capturing = true;
    bool recordingEnabled = true;
    bool recordingActive = true;
    bool pausePending = false;
    std::optional<QString> suggestion;
    bool meetingRecording = false;
    PanelMeetingState meeting;
    bool screenRecording = false;
    std::map<PanelShortcut, QString> shortcuts{{PanelShortcut::search, QStringLiteral("Ctrl+Alt+Space")},
                                               {PanelShortcut::rewind, QStringLiteral("Ctrl+Alt+R")},
                                               {PanelShortcut::remember, QStringLiteral("Not set")},
                                               {PanelShortcut::recordScreen, QString()}};
    std::shared_ptr<Database> database;
    double capturedSeconds = 0;
    bool readsFail = false;
    QList<SearchHit> moments;
    int reads = 0;
    QStringList calls;

    MenuBarPanelSource source()
    {
        MenuBarPanelSource s;
        s.headline = [this] { return headline; };
        s.message = [this] { return message; };
        s.storageProblem = [this] { return storageProblem; };
        s.screenGranted = [this] { return screenGranted; };
        s.capturing = [this] { return capturing; };
        s.recordingEnabled = [this] { return recordingEnabled; };
        s.recordingActive = [this] { return recordingActive; };
        s.pausePending = [this] { return pausePending; };
        s.suggestion = [this] { return suggestion; };
        s.meetingRecording = [this] { return meetingRecording; };
        s.meeting = [this] { return meeting; };
        s.screenRecording = [this] { return screenRecording; };
        s.shortcutText = [this](PanelShortcut name) { return shortcuts[name]; };
        s.database = [this] { return database; };
        s.capturedToday = [this](Database&, const QDateTime&) {
            ++reads;
            if (readsFail)
                throw std::runtime_error("disk I/O error");
            return capturedSeconds;
        };
        s.recentMoments = [this](Database&, const QDateTime&) {
            ++reads;
            if (readsFail)
                throw std::runtime_error("disk I/O error");
            return moments;
        };
        s.background = [](std::function<void()> job) { job(); };
        s.setRecordingEnabled = [this](bool on) { calls << QStringLiteral("setRecordingEnabled %1").arg(on); };
        s.pauseForOneHour = [this] {
            calls << QStringLiteral("pause");
            pausePending = true;
        };
        s.resume = [this] {
            calls << QStringLiteral("resume");
            pausePending = false;
        };
        s.openWindow = [this](PanelWindow window) { calls << QStringLiteral("open %1").arg(static_cast<int>(window)); };
        s.openMoment = [this](const SearchHit& hit) { calls << QStringLiteral("moment %1").arg(hit.id); };
        s.answerSuggestion = [this](bool record) { calls << QStringLiteral("answer %1").arg(record); };
        s.recordMeeting = [this] { calls << QStringLiteral("record meeting"); };
        s.stopMeeting = [this] { calls << QStringLiteral("stop meeting"); };
        s.rememberNow = [this] { calls << QStringLiteral("rememberNow"); };
        s.toggleScreenRecording = [this] { calls << QStringLiteral("screen"); };
        s.quit = [this] { calls << QStringLiteral("quit"); };
        return s;
    }
};

} // namespace tavrik
