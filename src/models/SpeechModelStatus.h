#pragma once

#include "models/AnswerModelStatus.h"

#include <QString>

namespace tavrik {

class ModelStore;

// The speech twin of AnswerModelStatus: how every screen that needs meetings
// transcribed names the Meeting transcription model while it is missing, and
// the way to it, in the same words ("Meeting transcription model, not
// downloaded yet · Settings → Models"). There is no speech recogniser of the
// desktop's own here, so without the model nothing transcribes.
class SpeechModelStatus {
public:
    enum class Reason { none, notDownloaded, downloading };

    static inline const QString kTitle = QStringLiteral("Meeting transcription model");

    // From the store's speech package: installed, on its way, or missing.
    static Reason reasonOf(const ModelStore& store);
    // "Meeting transcription model" when it is there, else with why not.
    static QString summary(Reason reason);
    // The summary with the way to it; empty when the model is there.
    static QString notReadyLine(Reason reason);
};

} // namespace tavrik
