#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

class QSettings;

namespace tavrik {

// Small helpers shared by everything that transcribes with the built-in
// engine; any thread, no state unless said.

// Raises quiet audio so its peak reaches 0.5, by at most twenty-fold; near
// silence (peak up to 0.0005) and audio already at 0.25 or louder are left
// as they are.
std::vector<float> boostQuietAudio(std::vector<float> samples);
// The factor boostQuietAudio() applies to audio of that peak; 1 when none.
float quietAudioGain(float peak);

// True for a segment to drop: no text, likely no speech (above 0.6), or one of
// the phrases whisper makes up over silence and music, alone or opening a
// short text (under 40 user-perceived characters).
bool isWhisperNoise(const QString& text, float noSpeech);

// The language code of the user's first preferred language, "en" when there
// is none.
QString preferredLanguageCode();
QString preferredLanguageCode(const QStringList& preferredLanguages);

// The language meetings are spoken in, or nothing for detection, kept in the
// settings under "meetingSpokenLanguage". Readers get a copy; setValue()
// replaces the value and writes the key (nothing removes it). Any thread.
class WhisperSpokenLanguage {
public:
    static constexpr const char* kKey = "meetingSpokenLanguage";

    // Reads the key now; `store` must outlive this object.
    explicit WhisperSpokenLanguage(QSettings& store);

    std::optional<QString> value() const;
    void setValue(const std::optional<QString>& language);

private:
    mutable std::mutex m_mutex;
    QSettings& m_store;
    std::optional<QString> m_value;
};

// The process's value over the application's settings file, made on first use.
WhisperSpokenLanguage& whisperSpokenLanguage();

} // namespace tavrik
