#include "models/SpeechModelStatus.h"

namespace tavrik {

QString SpeechModelStatus::summary(Reason reason)
{
    switch (reason) {
    case Reason::none:
        return kTitle;
    case Reason::notDownloaded:
        return kTitle + QStringLiteral(", not downloaded yet");
    }
    return kTitle;
}

QString SpeechModelStatus::notReadyLine(Reason reason)
{
    return reason == Reason::none ? QString() : summary(reason) + QStringLiteral(" \u00B7 ") + AnswerModelStatus::kModelSettings;
}

} // namespace tavrik
