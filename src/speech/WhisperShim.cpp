#include "speech/WhisperShim.h"

#include <whisper.h>

#include <cstdlib>
#include <cstring>

struct WhisperShimHandle {
    whisper_context* context;
};

namespace {

void discardLog(ggml_log_level, const char*, void*) {}

} // namespace

extern "C" {

void whisperSilenceLogs(void)
{
    whisper_log_set(discardLog, nullptr);
}

WhisperShimHandle* whisperOpen(const char* path, bool useGpu)
{
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = useGpu;
    whisper_context* context = whisper_init_from_file_with_params(path, params);
    if (!context)
        return nullptr;
    auto* handle = static_cast<WhisperShimHandle*>(std::calloc(1, sizeof(WhisperShimHandle)));
    if (!handle) {
        whisper_free(context);
        return nullptr;
    }
    handle->context = context;
    return handle;
}

void whisperClose(WhisperShimHandle* handle)
{
    if (!handle)
        return;
    whisper_free(handle->context);
    std::free(handle);
}

int32_t whisperTranscribe(WhisperShimHandle* handle, const float* samples, int32_t count, int32_t threads, const char* language)
{
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threads;
    params.no_context = true;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.language = (language && *language) ? language : "auto";
    params.suppress_blank = true;
    params.suppress_nst = true;
    return whisper_full(handle->context, params, samples, count);
}

const char* whisperDetectLanguage(WhisperShimHandle* handle, const float* samples, int32_t count, int32_t threads, float* probability)
{
    if (whisper_pcm_to_mel(handle->context, samples, count, threads) != 0)
        return nullptr;
    const int maxId = whisper_lang_max_id();
    auto* probabilities = static_cast<float*>(std::calloc(static_cast<size_t>(maxId) + 1, sizeof(float)));
    if (!probabilities)
        return nullptr;
    const int id = whisper_lang_auto_detect(handle->context, 0, threads, probabilities);
    if (id < 0) {
        std::free(probabilities);
        return nullptr;
    }
    const float found = id > maxId ? 0.0f : probabilities[id];
    std::free(probabilities);
    if (probability)
        *probability = found;
    return whisper_lang_str(id);
}

int32_t whisperSegmentCount(WhisperShimHandle* handle)
{
    return whisper_full_n_segments(handle->context);
}

int64_t whisperSegmentStart(WhisperShimHandle* handle, int32_t index)
{
    return whisper_full_get_segment_t0(handle->context, index);
}

int64_t whisperSegmentEnd(WhisperShimHandle* handle, int32_t index)
{
    return whisper_full_get_segment_t1(handle->context, index);
}

const char* whisperSegmentText(WhisperShimHandle* handle, int32_t index)
{
    return whisper_full_get_segment_text(handle->context, index);
}

float whisperSegmentNoSpeechProbability(WhisperShimHandle* handle, int32_t index)
{
    return whisper_full_get_segment_no_speech_prob(handle->context, index);
}

const char* whisperDetectedLanguage(WhisperShimHandle* handle)
{
    return whisper_lang_str(whisper_full_lang_id(handle->context));
}

} // extern "C"
