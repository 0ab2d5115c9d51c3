#pragma once

#include "ui/menubar/MenuBarPanelModel.h"

#include <QStringList>

namespace tavrik {

// The state the panel reads, held in the test and read afresh on refresh.
struct FakePanelState {
    QString title = QStringLiteral("Tavrik is awake");
    QString message = QStringLiteral("Remembering your screen.");
    QString storageError;
    bool recordingEnabled = true;
    bool recordingActive = true;
    bool pausePending = false;
    bool meetingRecording = false;
    QStringList calls;

    MenuBarPanelSource source()
    {
        return {[this] { return title; },
                [this] { return message; },
                [this] { return storageError; },
                [this] { return recordingEnabled; },
                [this] { return recordingActive; },
                [this] { return pausePending; },
                [this](bool on) { calls << QStringLiteral("setRecordingEnabled %1").arg(on); },
                [this] {
                    calls << QStringLiteral("pause");
                    pausePending = true;
                },
                [this] {
                    calls << QStringLiteral("resume");
                    pausePending = false;
                },
                [this] { calls << QStringLiteral("rememberNow"); },
                [this] { calls << QStringLiteral("quit"); },
                [this] { return meetingRecording; },
                [this] {
                    calls << QStringLiteral("toggleMeeting");
                    meetingRecording = !meetingRecording;
                }};
    }
};

} // namespace tavrik
