#pragma once

#include "database/Records.h"
#include "storage/SegmentCipher.h"
#include "ui/meetings/MeetingShown.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class MeetingAudioPlayer;

// Playback of the shown meeting's sealed audio: play, pause, the position and
// length, loading and its failure, and the transcript line under the
// playhead. A part of MeetingsViewModel, which tells it when the shown
// meeting or its lines change (shownChanged).
//
// Main thread.
class MeetingPlayerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the meetings model")
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(double time READ time NOTIFY timeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed) // "": none
    Q_PROPERTY(qint64 meetingID READ meetingID NOTIFY changed) // -1: none
    Q_PROPERTY(qint64 playingLineID READ playingLineID NOTIFY playingLineChanged) // -1: none

public:
    // `player` may be null: an empty player then. `cipher` opens sealed audio.
    MeetingPlayerState(const MeetingShown& shown, std::shared_ptr<MeetingAudioPlayer> player,
                       std::function<std::optional<SegmentCipher>()> cipher, QObject* parent = nullptr);
    ~MeetingPlayerState() override;

    MeetingAudioPlayer& audio() const { return *m_player; }

    bool playing() const;
    double time() const;
    double duration() const;
    bool loading() const;
    QString error() const;
    qint64 meetingID() const;
    qint64 playingLineID() const;
    // The line under the playhead while the shown meeting's audio is loaded.
    std::optional<TranscriptSegment> playingLine() const;
    // The line under `moment`: the last whose span holds it, else the last begun.
    static std::optional<TranscriptSegment> lineAt(const QList<TranscriptSegment>& lines, const QDateTime& moment);

    // Loads the shown meeting's audio unless it is loaded; stops without one.
    Q_INVOKABLE void load();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekTo(double seconds);
    Q_INVOKABLE void seekToLine(qint64 lineID); // a transcript line
    void seek(const TranscriptSegment& line);
    void stop();
    // The shown meeting or its lines changed.
    void shownChanged();

signals:
    void changed();
    void timeChanged();
    void playingLineChanged();

private:
    void connectPlayer();
    void updatePlayingLine();

    const MeetingShown& m_shown;
    std::shared_ptr<MeetingAudioPlayer> m_player;
    std::function<std::optional<SegmentCipher>()> m_cipher;
    std::optional<TranscriptSegment> m_playingLine;
};

} // namespace tavrik
