#include "speech/WhisperEngine.h"

#include "common/HeapRelease.h"
#include "models/ResourceGovernor.h"
#include "common/Log.h"
#include "models/GgmlBackends.h"
#include "models/ModelStore.h"
#include "speech/WhisperShim.h"

#include <QFile>

#include <sched.h>

#include <atomic>
#include <future>
#include <limits>

namespace tavrik {

namespace {

std::atomic<WhisperEngine*> g_shared{nullptr};

// whisper.cpp is built for the CPU here; asking for a GPU would only make it
// probe for one.
constexpr bool kUseGpu = false;

QString segmentText(const char* utf8)
{
    // fromUtf8 turns invalid sequences into U+FFFD.
    return QString::fromUtf8(utf8 ? utf8 : "").trimmed();
}

} // namespace

WhisperEngine::WhisperEngine(Options options)
    : m_options(std::move(options))
    , m_queue(std::make_shared<SerialQueue>(QStringLiteral(TAVRIK_BUNDLE_ID ".whisper")))
{
    loadGgmlBackendsOnce();
    whisperSilenceLogs();
}

WhisperEngine::~WhisperEngine()
{
    m_queue->stop(SerialQueue::StopMode::Drain);
    // The queue's thread has ended: nothing else touches the model now.
    m_idleWork.cancel();
    whisperClose(m_context);
    m_context = nullptr;
}

WhisperEngine& WhisperEngine::shared()
{
    // Never destroyed: its queue may still hold work while the process exits.
    static WhisperEngine* const engine = [] {
        auto* made = new WhisperEngine(Options{
            .clock = &Clock::system(),
            .modelPath = []() -> std::optional<QString> {
                const std::optional<InstalledModel> installed = ModelStore::shared().installed(ModelPackage::Kind::speech);
                return installed ? std::optional<QString>(installed->path) : std::nullopt;
            },
            .lowMemory = ResourceGovernor::isLowMemory(),
            .activeProcessors = activeProcessors(),
        });
        g_shared = made;
        return made;
    }();
    return *engine;
}

WhisperEngine* WhisperEngine::sharedIfMade()
{
    return g_shared.load();
}

int WhisperEngine::threadCount(int activeProcessors)
{
    if (activeProcessors >= 8)
        return 4;
    if (activeProcessors < 4)
        return 2;
    return activeProcessors / 2;
}

int WhisperEngine::activeProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

std::chrono::seconds WhisperEngine::idleDelay(bool lowMemory)
{
    return std::chrono::seconds(lowMemory ? 90 : 180);
}

std::optional<SpeechEngine::Result> WhisperEngine::transcribe(const std::vector<float>& samples, bool urgent,
                                                              const std::optional<QString>& language)
{
    // The queue has no priorities: urgent work waits its turn like the rest.
    std::optional<Result> result;
    perform([&] { result = transcribeOnQueue(samples, language); });
    return result;
}

std::optional<SpeechEngine::Detection> WhisperEngine::detectLanguage(const std::vector<float>& samples)
{
    std::optional<Detection> result;
    perform([&] { result = detectOnQueue(samples); });
    return result;
}

void WhisperEngine::unload()
{
    m_queue->async([this] { unloadOnQueue(); });
}

void WhisperEngine::unloadNow()
{
    m_queue->sync([this] { unloadOnQueue(); });
}

bool WhisperEngine::isLoaded()
{
    bool loaded = false;
    m_queue->sync([&] { loaded = m_context != nullptr; });
    return loaded;
}

std::optional<QString> WhisperEngine::loadedPath()
{
    std::optional<QString> path;
    m_queue->sync([&] { path = m_loadedPath; });
    return path;
}

bool WhisperEngine::perform(const std::function<void()>& work)
{
    return m_queue->sync([&work] {
        try {
            work();
        } catch (const std::exception& e) {
            qCWarning(lcApp, "Speech engine request failed: %s", e.what());
        }
    });
}

WhisperShimHandle* WhisperEngine::load()
{
    const std::optional<QString> path = m_options.modelPath ? m_options.modelPath() : std::nullopt;
    if (!path)
        return nullptr;
    if (m_loadedPath && *m_loadedPath != *path)
        unloadOnQueue();
    if (m_context)
        return m_context;
    m_context = whisperOpen(QFile::encodeName(*path).constData(), kUseGpu);
    if (!m_context) {
        qCCritical(lcApp, "Transcription model failed to load");
        return nullptr;
    }
    m_loadedPath = *path;
    return m_context;
}

void WhisperEngine::unloadOnQueue()
{
    cancelIdleUnload();
    if (!m_context)
        return;
    whisperClose(m_context);
    m_context = nullptr;
    m_loadedPath.reset();
    // The model's buffers go back to the allocator, which keeps them for
    // reuse; unloading is about giving the memory back to the system.
    HeapRelease::trim();
}

void WhisperEngine::cancelIdleUnload()
{
    ++m_generation;
    m_idleWork.cancel();
}

void WhisperEngine::armIdleUnload()
{
    const std::uint64_t armed = ++m_generation;
    const std::weak_ptr<SerialQueue> weakQueue = m_queue;
    m_idleWork =
        m_options.clock->schedule(std::chrono::duration_cast<Clock::Duration>(idleDelay(m_options.lowMemory)), [this, weakQueue, armed] {
            if (const auto queue = weakQueue.lock())
                queue->async([this, armed] { unloadAfterIdle(armed); });
        });
}

void WhisperEngine::unloadAfterIdle(std::uint64_t armedGeneration)
{
    // A request or unload since then moved the generation on: this item was
    // cancelled after it had already fired.
    if (m_generation != armedGeneration)
        return;
    unloadOnQueue();
}

std::optional<SpeechEngine::Result> WhisperEngine::transcribeOnQueue(const std::vector<float>& samples,
                                                                     const std::optional<QString>& language)
{
    if (samples.empty())
        return std::nullopt;
    WhisperShimHandle* context = load();
    if (!context)
        return std::nullopt;
    cancelIdleUnload();
    // whisper takes an int count; a longer buffer is cut (hours of audio,
    // far beyond any chunk).
    const auto count = static_cast<int32_t>(std::min<std::size_t>(samples.size(), std::numeric_limits<int32_t>::max()));
    const QByteArray code = language ? language->toUtf8() : QByteArray();
    const int32_t status = whisperTranscribe(context, samples.data(), count, threadCount(m_options.activeProcessors),
                                             code.isEmpty() ? "auto" : code.constData());
    if (status != 0) {
        qCCritical(lcApp, "Transcription failed: %d", status);
        armIdleUnload();
        return std::nullopt;
    }
    Result result;
    const int32_t segments = whisperSegmentCount(context);
    result.segments.reserve(static_cast<std::size_t>(std::max(segments, 0)));
    for (int32_t i = 0; i < segments; ++i) {
        result.segments.push_back(Segment{
            .start = static_cast<double>(whisperSegmentStart(context, i)) / 100.0,
            .end = static_cast<double>(whisperSegmentEnd(context, i)) / 100.0,
            .text = segmentText(whisperSegmentText(context, i)),
            .noSpeech = whisperSegmentNoSpeechProbability(context, i),
        });
    }
    const char* detected = whisperDetectedLanguage(context);
    result.language = QString::fromUtf8(detected ? detected : "");
    armIdleUnload();
    return result;
}

std::optional<SpeechEngine::Detection> WhisperEngine::detectOnQueue(const std::vector<float>& samples)
{
    WhisperShimHandle* context = load();
    if (!context || samples.empty())
        return std::nullopt;
    cancelIdleUnload();
    const auto count = static_cast<int32_t>(std::min<std::size_t>(samples.size(), std::numeric_limits<int32_t>::max()));
    float probability = 0;
    const char* code = whisperDetectLanguage(context, samples.data(), count, threadCount(m_options.activeProcessors), &probability);
    armIdleUnload();
    if (!code)
        return std::nullopt;
    return Detection{QString::fromUtf8(code), probability};
}

} // namespace tavrik
