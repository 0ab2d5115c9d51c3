#pragma once

#include "models/AnswerModelStatus.h"
#include "models/ModelPackage.h"
#include "models/ModelStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>

namespace tavrik {

// The meetings step of the first run: four switches over the settings and
// the note on which transcription the user gets, which follows the speech
// package's download while the step is shown. Keeps no copy of a setting.
// Main thread only; signals only on a real change.
class MeetingsStepModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the onboarding")
    Q_PROPERTY(bool meetingDetection READ meetingDetection WRITE setMeetingDetection NOTIFY changed)
    Q_PROPERTY(bool summarizeMeetings READ summarizeMeetings WRITE setSummarizeMeetings NOTIFY changed)
    Q_PROPERTY(bool keepMeetingAudio READ keepMeetingAudio WRITE setKeepMeetingAudio NOTIFY changed)
    Q_PROPERTY(bool ambientAudio READ ambientAudio WRITE setAmbientAudio NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString summariesDetail READ summariesDetail NOTIFY changed)
public:
    enum class Switch { meetingDetection, summarizeMeetings, keepMeetingAudio, ambientAudio };

    struct Services {
        std::function<bool(Switch)> value;
        std::function<void(Switch, bool)> setValue;
        std::function<bool()> speechModelInstalled;
        std::function<ModelStore::Status(const ModelPackage&)> status;
        // Who writes the summaries, as every screen naming the answer model
        // reads it; none: a local model is taken to write them.
        AnswerModelStatus* answerModel = nullptr;
    };

    static inline const QString kNoteWithModel = QStringLiteral("Transcripts in any language, with the Meeting transcription model.");
    static inline const QString kNoteWithoutModel =
        QStringLiteral("Without the Meeting transcription model (previous step), meetings are not transcribed on this computer.");

    explicit MeetingsStepModel(Services services, QObject* parent = nullptr);

    bool meetingDetection() const { return value(Switch::meetingDetection); }
    bool summarizeMeetings() const { return value(Switch::summarizeMeetings); }
    bool keepMeetingAudio() const { return value(Switch::keepMeetingAudio); }
    bool ambientAudio() const { return value(Switch::ambientAudio); }
    void setMeetingDetection(bool on) { setValue(Switch::meetingDetection, on); }
    void setSummarizeMeetings(bool on) { setValue(Switch::summarizeMeetings, on); }
    void setKeepMeetingAudio(bool on) { setValue(Switch::keepMeetingAudio, on); }
    void setAmbientAudio(bool on) { setValue(Switch::ambientAudio, on); }
    // The transcripts' note: with the model once a speech package is
    // installed, downloading or being checked.
    QString note() const;
    // Where the summaries are written, by the answer model's status: here,
    // by a provider off this computer, or picked from the transcript while
    // no model writes.
    QString summariesDetail() const;

public slots:
    // A setting or the speech package's status may have changed.
    void refresh();

signals:
    void changed();

private:
    struct Shown {
        std::array<bool, 4> values{};
        QString note;
        QString summariesDetail;
        bool operator==(const Shown&) const = default;
    };

    bool value(Switch which) const;
    void setValue(Switch which, bool on);
    Shown shown() const;

    Services m_services;
    QPointer<AnswerModelStatus> m_answerModel;
    Shown m_shown;
};

} // namespace tavrik
