#pragma once

#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "speech/SpeechEngine.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct WhisperShimHandle;

namespace tavrik {

// The built-in speech-to-text engine, on whisper.cpp through the whisper
// shim, CPU only.
//
// One engine serves the process (shared()). It owns at most one loaded
// model: the speech model file the model store has installed, opened on the
// first request and closed again after a quiet spell (90 s on a low-memory
// machine, else 180 s, on the injected clock), on unload(), or when a request
// finds that a different file is installed now. Every whisper call of the
// process runs on the engine's SerialQueue "com.tavrik.Tavrik.whisper", one at
// a time in arrival order; the model and the idle timer are touched only
// there.
//
// transcribe() and detectLanguage() block the calling thread until the queue
// has done the work (called from the queue itself they run inline); nothing
// throws out of them.
class WhisperEngine final : public SpeechEngine {
public:
    struct Options {
        Clock* clock = &Clock::system();
        // The installed speech model's file, or nothing; called on the queue.
        std::function<std::optional<QString>()> modelPath;
        bool lowMemory = false; // the shorter idle delay
        int activeProcessors = 1;
    };

    explicit WhisperEngine(Options options);
    ~WhisperEngine() override; // finishes queued work, then closes the model
    WhisperEngine(const WhisperEngine&) = delete;
    WhisperEngine& operator=(const WhisperEngine&) = delete;

    // Made on first use over the model store's installed speech model, the
    // system clock, the machine's memory class and the processors this
    // process may use; it lives until exit.
    static WhisperEngine& shared();
    // The shared engine when something has made it, else null: letting go of
    // a model needs no engine made for the purpose.
    static WhisperEngine* sharedIfMade();

    std::optional<Result> transcribe(const std::vector<float>& samples, bool urgent,
                                     const std::optional<QString>& language) override;
    std::optional<Detection> detectLanguage(const std::vector<float>& samples) override;
    void unload() override;
    // Unloads on the queue and returns when the model is gone: inline when
    // called from the queue, else after the work already queued. For quitting
    // and for the model store before it deletes the file.
    void unloadNow();

    bool isLoaded(); // after the work already queued
    std::optional<QString> loadedPath(); // after the work already queued

    // 2 threads below 4 processors, half of them up to 7, 4 from 8.
    static int threadCount(int activeProcessors);
    // The processors this process may run on (its affinity mask), at least 1.
    static int activeProcessors();
    static std::chrono::seconds idleDelay(bool lowMemory);

private:
    bool perform(const std::function<void()>& work);

    // All below run on the queue.
    WhisperShimHandle* load();
    void unloadOnQueue();
    void armIdleUnload();
    void cancelIdleUnload();
    void unloadAfterIdle(std::uint64_t armedGeneration);
    std::optional<Result> transcribeOnQueue(const std::vector<float>& samples, const std::optional<QString>& language);
    std::optional<Detection> detectOnQueue(const std::vector<float>& samples);

    const Options m_options;

    // Touched only on the queue.
    WhisperShimHandle* m_context = nullptr;
    std::optional<QString> m_loadedPath;
    TimerHandle m_idleWork;
    // Moves on with every arm and cancel, so an idle unload that was already
    // handed to the queue when it was cancelled does nothing.
    std::uint64_t m_generation = 0;

    // Shared with the idle timer's callback, which holds it weakly.
    std::shared_ptr<SerialQueue> m_queue;
};

} // namespace tavrik
