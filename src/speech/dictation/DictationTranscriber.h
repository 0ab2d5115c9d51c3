#pragma once

#include "speech/dictation/VoiceInput.h"

#include <functional>

namespace tavrik {

class SpeechEngine;

// Dictation's transcriber on a speech engine: the samples lifted when quiet,
// the language left for the engine to detect (a question can be in any of
// the user's languages), the segments that are noise or stock phrases
// dropped, the rest joined with single spaces. An engine that gives nothing
// (no model, a failed run) leaves the text empty, which dictation reports as
// nothing heard. `engine` is called for each dictation, so the process-wide
// engine is made only when someone first speaks.
VoiceInput::Transcriber dictationTranscriber(std::function<SpeechEngine&()> engine);

} // namespace tavrik
