#pragma once

// A thin C layer over whisper.cpp: the only code that includes whisper.h, so
// no whisper type reaches the rest of the program. Not thread-safe: the
// engine calls it from its one serial queue.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A heap cell holding the whisper context of one loaded model.
typedef struct WhisperShimHandle WhisperShimHandle;

void whisperSilenceLogs(void);
// Null when the file does not load.
WhisperShimHandle* whisperOpen(const char* path, bool useGpu);
void whisperClose(WhisperShimHandle* handle); // null: nothing
// 16 kHz mono samples; language null or empty means "auto". whisper's status,
// 0 on success.
int32_t whisperTranscribe(WhisperShimHandle* handle, const float* samples, int32_t count, int32_t threads, const char* language);
// The language code (owned by whisper), or null; the probability is written
// when `probability` is not null.
const char* whisperDetectLanguage(WhisperShimHandle* handle, const float* samples, int32_t count, int32_t threads, float* probability);
int32_t whisperSegmentCount(WhisperShimHandle* handle);
int64_t whisperSegmentStart(WhisperShimHandle* handle, int32_t index); // centiseconds
int64_t whisperSegmentEnd(WhisperShimHandle* handle, int32_t index); // centiseconds
const char* whisperSegmentText(WhisperShimHandle* handle, int32_t index); // owned by whisper
float whisperSegmentNoSpeechProbability(WhisperShimHandle* handle, int32_t index);
const char* whisperDetectedLanguage(WhisperShimHandle* handle); // owned by whisper

#ifdef __cplusplus
}
#endif
