#pragma once

#include "common/Clock.h"
#include "common/SerialQueue.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct llama_context;
struct llama_model;

namespace tavrik {

// The built-in engine: downloaded model files run in-process through
// llama.cpp, on the CPU.
//
// One runtime holds two independent slots: the chat slot answers prompts with
// the answer model, the embedding slot turns texts into vectors with the
// embedding model. Each slot owns at most one loaded model and its context,
// and does all its work on its own SerialQueue ("com.tavrik.Tavrik.llama.chat"
// or ".embedding"), in the order the requests arrive; the two queues run in
// parallel. A slot loads its model on the first request for a path, drops it
// for a request naming another path, and frees it after a quiet spell (the
// idle delay, on the injected clock), on unload() and on free().
//
// generate() and embed() block the calling thread until the slot's queue has
// done the work; call them off the main thread (from a SerialQueue or the
// shared pool). Called from the slot's own queue they run inline. Work that
// was queued is never cancelled: the caller always gets its result.
//
// A request that cannot be answered (no such file, a file that does not load,
// a prompt that does not fit, a failed decode, an empty reply) gives nothing;
// nothing throws out of a slot.
class LlamaSlot {
public:
    enum class Kind { chat, embedding };
    using Vector = std::vector<float>; // unit length

    struct Options {
        Clock* clock = &Clock::system();
        // At most 12 GiB of physical memory: a smaller chat context and a
        // shorter idle delay.
        bool smallMemory = false;
        int activeProcessors = 1;
    };

    // What a slot reports to a test observer: requestQueued on the caller's
    // thread once its request waits in the queue, the others on the queue.
    enum class Event { requestQueued, workStarted, modelLoaded, workFinished };

    LlamaSlot(Kind kind, Options options);
    ~LlamaSlot(); // finishes queued work, then frees the model
    LlamaSlot(const LlamaSlot&) = delete;
    LlamaSlot& operator=(const LlamaSlot&) = delete;

    Kind kind() const { return m_kind; }
    static QString kindName(Kind kind); // "chat" or "embedding"

    // The answer to a system and a user text, read from at most maxTokens
    // sampled tokens; grammar is GBNF text with the start rule "root" (a
    // grammar the library rejects is dropped and the request runs without).
    std::optional<QString> generate(const QString& modelPath, const QString& system, const QString& user,
                                    const std::optional<QString>& grammar, int maxTokens, float temperature);

    // One vector per text, in order; an entry is absent for a text that gave
    // no vector. Nothing when the model cannot be loaded.
    std::optional<std::vector<std::optional<Vector>>> embed(const QString& modelPath, const QStringList& texts);

    // Returns at once; behind the work already queued, frees a loaded model.
    // For the resource governor (memory pressure, a meeting starting).
    void unload();
    // Frees the model now, after the work already queued, and returns when it
    // is gone: the model store calls it before deleting the file, and the
    // application while quitting.
    void free();

    // Whether a model is loaded, after the work already queued.
    bool isLoaded();

    // Observes the slot's work from its queue; tests use it to see order and
    // loads without sleeping.
    void setObserverForTesting(std::function<void(Event)> observer);

    // Threads for prompt and generation: 2 below 4 processors, half of them
    // up to 11, 6 from 12.
    static int threadCount(int activeProcessors);
    // The chat context: at least 2048 tokens, at most 8192 (6144 on a small
    // memory machine), else what the model was trained with.
    static int chatContextLength(int trainedContext, bool smallMemory);
    static std::chrono::seconds idleDelay(bool smallMemory);

    static constexpr int kEmbeddingTokenLimit = 510;

private:
    // Queues the work and waits for it (inline on the queue's own thread);
    // false when it did not run to its end.
    bool perform(const std::function<void()>& work);

    // All below run on the queue.
    bool ensureLoaded(const QString& path);
    void freeOnQueue();
    std::vector<std::int32_t> tokenize(const QString& text, bool parseSpecial) const;
    QString chatPrompt(const QString& system, const QString& user) const;
    std::optional<QString> generateOnQueue(const QString& modelPath, const QString& system, const QString& user,
                                           const std::optional<QString>& grammar, int maxTokens, float temperature);
    std::optional<Vector> embedOne(const QString& text);
    void scheduleIdleUnload();
    void unloadAfterIdle(std::uint64_t armedGeneration);
    void notify(Event event) const;

    const Kind m_kind;
    const Options m_options;

    // Touched only on the queue.
    llama_model* m_model = nullptr;
    llama_context* m_context = nullptr;
    QString m_loadedPath;
    std::uint64_t m_generation = 0; // idle-unload arms and explicit unloads
    TimerHandle m_idleTimer;

    mutable std::mutex m_observerMutex;
    std::function<void(Event)> m_observer;

    // Shared with the idle timer's callback, which holds it weakly: a timer
    // firing while the slot goes away finds the queue stopped or gone.
    std::shared_ptr<SerialQueue> m_queue;
};

// Cleans a model's reply: drops every "<think>" section (to the end of the
// text when it is not closed), every "/no_think", and every "/no" that
// follows white space and stands before white space or at the end.
QString stripThinking(const QString& reply);

class LlamaRuntime {
public:
    explicit LlamaRuntime(LlamaSlot::Options options);

    // The process's runtime, made on first use with the system clock, the
    // machine's memory class and its processors; it lives until exit.
    static LlamaRuntime& shared();
    // At quit: frees both models of the process's runtime, if it was made.
    static void freeShared();

    LlamaSlot& chat() { return m_chat; }
    LlamaSlot& embedding() { return m_embedding; }

private:
    LlamaSlot m_chat;
    LlamaSlot m_embedding;
};

} // namespace tavrik
