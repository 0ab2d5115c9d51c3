#pragma once

#include "meetings/audio/MeetingAudioPlayer.h"

#include <QStringList>

#include <algorithm>

namespace tavrik::test {

// Opens a recording only when the test says it has arrived.
class FakeAudioPlayer final : public MeetingAudioPlayer {
public:
    std::optional<std::int64_t> meetingID() const override { return m_meetingID; }
    bool isPlaying() const override { return m_playing; }
    double currentTime() const override { return m_time; }
    double duration() const override { return m_duration; }
    bool loading() const override { return m_meetingID && m_duration == 0; }
    std::optional<QString> error() const override { return std::nullopt; }
    void load(std::int64_t meetingID, const QString& path, const std::optional<SegmentCipher>&) override
    {
        stop();
        m_meetingID = meetingID;
        loads.append(path);
    }
    void seek(double seconds) override
    {
        if (m_duration > 0)
            m_time = std::clamp(seconds, 0.0, std::max(0.0, m_duration - 0.05));
    }
    void togglePlay() override
    {
        if (m_duration > 0)
            m_playing = !m_playing;
    }
    void stop() override
    {
        m_playing = false;
        m_time = m_duration = 0;
        m_meetingID.reset();
    }
    void arrive(double seconds) { m_duration = seconds; }

    QStringList loads;

private:
    std::optional<std::int64_t> m_meetingID;
    bool m_playing = false;
    double m_time = 0;
    double m_duration = 0;
};

} // namespace tavrik::test
