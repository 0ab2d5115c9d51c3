#pragma once

#include "models/AnswerModelStatus.h"

#include <QString>

namespace tavrik {

// The speech twin of AnswerModelStatus: how every screen that needs meetings
// transcribed names the Meeting transcription model while it is missing, and
// the way to it, in the answer model's words ("Meeting transcription model,
// not downloaded yet · Settings → Models"). The desktop has no speech
// recogniser of its own here, so without the model nothing transcribes.
class SpeechModelStatus {
public:
    enum class Reason { none, notDownloaded };

    static inline const QString kTitle = QStringLiteral("Meeting transcription model");

    // "Meeting transcription model" when it is there, else with why not.
    static QString summary(Reason reason);
    // The summary with the way to it; empty when the model is there.
    static QString notReadyLine(Reason reason);
};

} // namespace tavrik
