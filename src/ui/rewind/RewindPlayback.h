#pragma once

#include "common/Clock.h"
#include "database/Records.h"
#include "database/TimelineEntry.h"
#include "meetings/audio/MeetingAudioPlayer.h"
#include "storage/SegmentCipher.h"
#include "ui/rewind/RewindWork.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;

// The transcript of the meeting at the playhead, one row per line: which
// line the playhead is on and which lines the audio plays change only their
// rows.
class RewindTranscript : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of Rewind's playback")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        AtRole = Qt::UserRole + 1,
        TimeLabelRole, // "2:05:07 PM"
        SpeakerNameRole,
        ShowSpeakerRole, // the first line of a run by one speaker
        TextRole,
        CurrentRole, // the line at the playhead
        PlayingRole, // its span holds the audio's playing position
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_lines.size()); }
    const QList<TranscriptSegment>& lines() const { return m_lines; }
    void setLines(const QList<TranscriptSegment>& lines, const QMap<QString, QString>& names, const QStringList& timeLabels);
    // The row of the line at the playhead; -1 for none.
    void setCurrent(int row);
    int current() const { return m_current; }
    void setPlaying(const QList<int>& rows);

signals:
    void countChanged();

private:
    void changed(int row, int role);

    QList<TranscriptSegment> m_lines;
    QMap<QString, QString> m_names;
    QStringList m_timeLabels;
    int m_current = -1;
    QList<int> m_playing;
};

// Playback through the moments and the meeting at the playhead: stepping
// from moment to moment, the meeting's transcript with the line at the
// playhead, and its audio from a line. The timeline it steps through comes
// through its hooks.
//
// Main thread only. Each step waits kPlaybackStep on the injected clock;
// stopping cancels the step under way and drops its read. The audio player
// has no signals, so the playing lines follow it on the clock while it plays.
class RewindPlayback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the timeline model")
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool hasMeeting READ hasMeeting NOTIFY currentMeetingChanged)
    // id, title, startedAt, endedAt, hasAudio; empty without a meeting
    Q_PROPERTY(QVariantMap currentMeeting READ currentMeetingMap NOTIFY currentMeetingChanged)
    // "10:02–10:47", and a note when its audio was not kept; empty without a meeting.
    Q_PROPERTY(QString meetingTimes READ meetingTimes NOTIFY currentMeetingChanged)
    Q_PROPERTY(RewindTranscript* transcript READ transcriptLines CONSTANT)
    // The line at the playhead (speakerName, text, ...), of any meeting; empty for none.
    Q_PROPERTY(bool hasTranscriptLine READ hasTranscriptLine NOTIFY transcriptLineChanged)
    Q_PROPERTY(QVariantMap transcriptLine READ transcriptLineMap NOTIFY transcriptLineChanged)
    // Its row in `transcript`, -1 when not there.
    Q_PROPERTY(int transcriptLineRow READ transcriptLineRow NOTIFY transcriptLineChanged)
    Q_PROPERTY(bool transcriptOpen READ transcriptOpen WRITE setTranscriptOpen NOTIFY transcriptOpenChanged)

public:
    static constexpr Clock::Duration kPlaybackStep{450};
    static constexpr Clock::Duration kAudioPoll{100};
    static constexpr int kAudioPolls = 40;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        std::function<void(std::function<void()>)> background; // empty: the global thread pool
        Clock* clock = &Clock::system();
        std::shared_ptr<MeetingAudioPlayer> audio; // an EmptyMeetingAudioPlayer when absent
        std::function<std::optional<SegmentCipher>()> segmentCipher; // for sealed meeting audio
    };
    struct Hooks {
        std::function<std::optional<TimelineEntry>()> shown;
        std::function<QDateTime()> playhead;
        std::function<QList<MeetingRecord>()> meetingSpans; // the meetings in the loaded window
        // Reads the moment after the shown one on its display; `next` gets
        // it on the main thread, nothing at the end or with storage closed.
        std::function<void(std::function<void(const std::optional<TimelineEntry>&)> next)> readNext;
        // Moves the playhead onto the moment and shows it; `done` once its
        // picture is published or a newer moment took over.
        std::function<void(const TimelineEntry&, std::function<void()> done)> advanceTo;
        std::function<QString(const QDateTime&)> lineTime; // a transcript line's time
        std::function<QString(const QDateTime&)> shortTime; // a meeting's start and end
    };

    RewindPlayback(Services services, Hooks hooks, QObject* parent = nullptr);
    ~RewindPlayback() override;

    bool isPlaying() const { return m_isPlaying; }
    Q_INVOKABLE void startPlayback();
    Q_INVOKABLE void stopPlayback();
    Q_INVOKABLE void togglePlayback() { m_isPlaying ? stopPlayback() : startPlayback(); }
    // The window closed or Rewind was left: playback and the audio stop.
    void closed();

    const std::optional<MeetingRecord>& currentMeeting() const { return m_currentMeeting; }
    bool hasMeeting() const { return m_currentMeeting.has_value(); }
    QString meetingTimes() const;
    const QList<TranscriptSegment>& transcript() const { return m_transcript->lines(); }
    RewindTranscript* transcriptLines() const { return m_transcript; }
    const std::optional<TranscriptSegment>& transcriptLine() const { return m_transcriptLine; }
    bool hasTranscriptLine() const { return m_transcriptLine.has_value(); }
    void setTranscriptLine(const std::optional<TranscriptSegment>& line);
    int transcriptLineRow() const { return m_transcript->current(); }
    bool transcriptOpen() const { return m_transcriptOpen; }
    void setTranscriptOpen(bool open);
    // Finds the meeting at the playhead among the meeting spans and, when it
    // changed, stops the audio and reads the new one's transcript.
    void refreshCurrentMeeting();

    MeetingAudioPlayer& audio() { return *m_audio; }
    void playAudio(const TranscriptSegment& from);
    Q_INVOKABLE void playAudioFromLine(int index);
    // Positions in `transcript` whose span holds the meeting audio's playing
    // position (both ends included); empty while the audio is not playing.
    const QList<int>& playingLines() const { return m_playingLines; }
    // A transcript row's button: pauses the audio while that line is playing,
    // else plays from the line.
    Q_INVOKABLE void toggleLineAudio(int index);

signals:
    void isPlayingChanged();
    void currentMeetingChanged();
    void transcriptLineChanged();
    void transcriptOpenChanged();
    void playingLinesChanged();

private:
    void setIsPlaying(bool playing);
    void setCurrentMeeting(const std::optional<MeetingRecord>& meeting);
    void setTranscript(const QList<TranscriptSegment>& lines);
    void playbackStep(const rewind::JobPtr& job);
    void watchAudio();
    void refreshPlayingLines();
    void followCurrentLine();
    QVariantMap currentMeetingMap() const;
    QVariantMap transcriptLineMap() const;

    Services m_services;
    Hooks m_hooks;
    std::shared_ptr<MeetingAudioPlayer> m_audio;
    bool m_isPlaying = false;
    rewind::JobPtr m_playJob;
    std::optional<MeetingRecord> m_currentMeeting;
    RewindTranscript* const m_transcript;
    std::optional<TranscriptSegment> m_transcriptLine;
    bool m_transcriptOpen = true;
    TimerHandle m_audioWait; // playAudio(from:) waiting for the recording
    // Follows the audio's position while it plays; the player has no signals.
    TimerHandle m_audioWatch;
    QList<int> m_playingLines;
};

} // namespace tavrik
