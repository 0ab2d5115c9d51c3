#include "speech/dictation/DictationTranscriber.h"

#include "speech/SpeechEngine.h"
#include "speech/WhisperHelpers.h"

#include <QStringList>

namespace tavrik {

VoiceInput::Transcriber dictationTranscriber(std::function<SpeechEngine&()> engine)
{
    return [engine = std::move(engine)](const std::vector<float>& samples) {
        const std::optional<SpeechEngine::Result> result =
            engine().transcribe(boostQuietAudio(samples), /*urgent=*/true, /*language=*/std::nullopt);
        QStringList kept;
        if (result) {
            for (const SpeechEngine::Segment& segment : result->segments) {
                if (!isWhisperNoise(segment.text, segment.noSpeech))
                    kept << segment.text;
            }
        }
        return VoiceInput::Transcript{kept.join(QLatin1Char(' ')).trimmed(), {}};
    };
}

} // namespace tavrik
