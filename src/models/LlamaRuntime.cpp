#include "models/LlamaRuntime.h"

#include "models/ResourceGovernor.h"
#include "common/Log.h"
#include "common/Text.h"
#include "models/GgmlBackends.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <llama.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <future>
#include <random>

namespace tavrik {

namespace {

constexpr int kContextLimit = 8192;
constexpr int kSmallMemoryContextLimit = 6144;
constexpr int kMinimumChatContext = 2048;
constexpr int kBatch = 512;
constexpr int kEmbeddingContext = 512;
constexpr int kPromptAttempts = 4;
constexpr int kPromptReserve = 64; // tokens kept free beyond the reply
constexpr int kMinimumPromptBudget = 256;
constexpr qsizetype kMinimumUserCharacters = 200;

QString queueLabel(LlamaSlot::Kind kind)
{
    return QStringLiteral(TAVRIK_BUNDLE_ID ".llama.") + LlamaSlot::kindName(kind);
}

void discardLog(ggml_log_level, const char*, void*) {}

void startLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(discardLog, nullptr);
        loadGgmlBackendsOnce();
        llama_backend_init();
    });
}

struct SamplerFree {
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};
using SamplerPtr = std::unique_ptr<llama_sampler, SamplerFree>;

struct BatchFree {
    void operator()(llama_batch* batch) const { llama_batch_free(*batch); }
};

std::uint32_t freshSeed()
{
    // 0 and 0xFFFFFFFF mean "pick one yourself" to the library.
    static thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<std::uint32_t>(1, 0xFFFFFFFEu)(engine);
}

} // namespace

LlamaSlot::LlamaSlot(Kind kind, Options options)
    : m_kind(kind)
    , m_options(options)
    , m_queue(std::make_shared<SerialQueue>(queueLabel(kind)))
{
}

LlamaSlot::~LlamaSlot()
{
    m_queue->stop(SerialQueue::StopMode::Drain);
    // The queue's thread has ended: nothing else touches the model now.
    m_idleTimer.cancel();
    freeOnQueue();
}

QString LlamaSlot::kindName(Kind kind)
{
    return kind == Kind::chat ? QStringLiteral("chat") : QStringLiteral("embedding");
}

int LlamaSlot::threadCount(int activeProcessors)
{
    if (activeProcessors < 4)
        return 2;
    if (activeProcessors < 12)
        return activeProcessors / 2;
    return 6;
}

int LlamaSlot::chatContextLength(int trainedContext, bool smallMemory)
{
    const int limit = smallMemory ? kSmallMemoryContextLimit : kContextLimit;
    return std::min(limit, std::max(trainedContext, kMinimumChatContext));
}

std::chrono::seconds LlamaSlot::idleDelay(bool smallMemory)
{
    return std::chrono::seconds(smallMemory ? 90 : 180);
}

std::optional<QString> LlamaSlot::generate(const QString& modelPath, const QString& system, const QString& user,
                                           const std::optional<QString>& grammar, int maxTokens, float temperature)
{
    std::optional<QString> result;
    perform([&] {
        notify(Event::workStarted);
        try {
            result = generateOnQueue(modelPath, system, user, grammar, maxTokens, temperature);
        } catch (const std::exception& e) {
            qCWarning(lcApp, "Built-in model request failed: %s", e.what());
        }
        scheduleIdleUnload();
        notify(Event::workFinished);
    });
    return result;
}

std::optional<std::vector<std::optional<LlamaSlot::Vector>>> LlamaSlot::embed(const QString& modelPath, const QStringList& texts)
{
    std::optional<std::vector<std::optional<Vector>>> result;
    perform([&] {
        notify(Event::workStarted);
        try {
            if (ensureLoaded(modelPath)) {
                std::vector<std::optional<Vector>> vectors;
                vectors.reserve(texts.size());
                for (const QString& text : texts)
                    vectors.push_back(embedOne(text));
                result = std::move(vectors);
                scheduleIdleUnload();
            }
        } catch (const std::exception& e) {
            qCWarning(lcApp, "Built-in model embedding failed: %s", e.what());
        }
        notify(Event::workFinished);
    });
    return result;
}

bool LlamaSlot::perform(const std::function<void()>& work)
{
    if (m_queue->isCurrent()) {
        work();
        return true;
    }
    // A promise rather than SerialQueue::sync, so a test can learn that the
    // request is waiting in the queue (requestQueued) before it runs.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (m_queue->async([&work, done] {
            work();
            done->set_value();
        })
        == SerialQueue::Enqueued::Rejected)
        return false;
    notify(Event::requestQueued);
    try {
        finished.get();
        return true;
    } catch (const std::future_error&) {
        return false; // the work threw (the queue logged it)
    }
}

void LlamaSlot::unload()
{
    m_queue->async([this] {
        if (m_model && m_context) {
            ++m_generation;
            freeOnQueue();
        }
    });
}

void LlamaSlot::free()
{
    m_queue->sync([this] { freeOnQueue(); });
}

bool LlamaSlot::isLoaded()
{
    bool loaded = false;
    m_queue->sync([&] { loaded = m_model && m_context; });
    return loaded;
}

void LlamaSlot::setObserverForTesting(std::function<void(Event)> observer)
{
    std::lock_guard lock(m_observerMutex);
    m_observer = std::move(observer);
}

void LlamaSlot::notify(Event event) const
{
    std::function<void(Event)> observer;
    {
        std::lock_guard lock(m_observerMutex);
        observer = m_observer;
    }
    if (observer)
        observer(event);
}

void LlamaSlot::freeOnQueue()
{
    if (m_context)
        llama_free(m_context);
    if (m_model)
        llama_model_free(m_model);
    m_context = nullptr;
    m_model = nullptr;
    m_loadedPath.clear();
}

bool LlamaSlot::ensureLoaded(const QString& path)
{
    if (m_model && m_context && m_loadedPath == path)
        return true;
    freeOnQueue();
    startLibraryOnce();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;

    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 0; // the engine is built with the CPU backend only
    const QByteArray nativePath = QFile::encodeName(path);
    llama_model* model = llama_model_load_from_file(nativePath.constData(), modelParams);
    if (!model) {
        qCWarning(lcApp, "Built-in model failed to load");
        return false;
    }

    llama_context_params params = llama_context_default_params();
    const int threads = threadCount(m_options.activeProcessors);
    params.n_threads = threads;
    params.n_threads_batch = threads;
    if (m_kind == Kind::chat) {
        params.n_ctx = static_cast<std::uint32_t>(chatContextLength(llama_model_n_ctx_train(model), m_options.smallMemory));
        params.n_batch = kBatch;
        params.flash_attn_type = LLAMA_FLASH_ATTN_TYPE_ENABLED;
        // 8-bit keys and values halve the cache; flash attention is what
        // lets the values be quantised.
        params.type_k = GGML_TYPE_Q8_0;
        params.type_v = GGML_TYPE_Q8_0;
    } else {
        params.n_ctx = kEmbeddingContext;
        params.n_batch = kBatch;
        params.n_ubatch = kBatch; // the whole input in one pass, as pooling needs
        params.embeddings = true;
    }
    llama_context* context = llama_init_from_model(model, params);
    if (!context) {
        llama_model_free(model);
        qCWarning(lcApp, "Built-in model context failed");
        return false;
    }
    m_model = model;
    m_context = context;
    m_loadedPath = path;
    qCInfo(lcApp, "Built-in model loaded (%s)", qUtf8Printable(kindName(m_kind)));
    notify(Event::modelLoaded);
    return true;
}

std::vector<std::int32_t> LlamaSlot::tokenize(const QString& text, bool parseSpecial) const
{
    if (!m_model)
        return {};
    const llama_vocab* vocab = llama_model_get_vocab(m_model);
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > INT32_MAX - 16)
        return {};
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::vector<llama_token> tokens(static_cast<std::size_t>(length) + 16);
    auto run = [&] {
        return llama_tokenize(vocab, utf8.constData(), length, tokens.data(), static_cast<std::int32_t>(tokens.size()), true, parseSpecial);
    };
    std::int32_t count = run();
    if (count < 0 && count != INT32_MIN) {
        tokens.resize(static_cast<std::size_t>(-count) + 8);
        count = run();
    }
    if (count < 1)
        return {};
    tokens.resize(static_cast<std::size_t>(count));
    return tokens;
}

QString LlamaSlot::chatPrompt(const QString& system, const QString& user) const
{
    if (!m_model || !m_context)
        return QString();
    const char* templateText = llama_model_chat_template(m_model, nullptr);
    const QByteArray systemBytes = system.toUtf8();
    const QByteArray userBytes = user.toUtf8();
    const llama_chat_message messages[] = {
        {"system", systemBytes.constData()},
        {"user", userBytes.constData()},
    };
    std::vector<char> buffer(2 * static_cast<std::size_t>(systemBytes.size() + userBytes.size()) + 1024);
    auto apply = [&] {
        return llama_chat_apply_template(templateText, messages, 2, true, buffer.data(),
                                         static_cast<std::int32_t>(std::min<std::size_t>(buffer.size(), INT32_MAX)));
    };
    std::int32_t length = apply();
    if (length > 0 && static_cast<std::size_t>(length) > buffer.size()) {
        buffer.resize(static_cast<std::size_t>(length) + 16);
        length = apply();
    }
    if (length < 1) {
        // No template the library knows: ChatML, which most small models read.
        return QStringLiteral("<|im_start|>system\n") + system + QStringLiteral("<|im_end|>\n<|im_start|>user\n") + user
            + QStringLiteral("<|im_end|>\n<|im_start|>assistant\n");
    }
    return QString::fromUtf8(buffer.data(), std::min<qsizetype>(length, static_cast<qsizetype>(buffer.size())));
}

std::optional<QString> LlamaSlot::generateOnQueue(const QString& modelPath, const QString& system, const QString& user,
                                                  const std::optional<QString>& grammar, int maxTokens, float temperature)
{
    if (!ensureLoaded(modelPath))
        return std::nullopt;
    const llama_vocab* vocab = llama_model_get_vocab(m_model);

    const long long contextTokens = llama_n_ctx(m_context);
    const long long budget = std::max<long long>(contextTokens - maxTokens - kPromptReserve, kMinimumPromptBudget);

    // The user text's beginning is kept: it carries the question, the
    // material below it is what can be cut.
    QString userText = user;
    std::vector<llama_token> prompt;
    bool fits = false;
    for (int attempt = 1; attempt <= kPromptAttempts; ++attempt) {
        prompt = tokenize(chatPrompt(system, userText), true);
        if (static_cast<long long>(prompt.size()) <= budget) {
            fits = true;
            break;
        }
        if (attempt == kPromptAttempts)
            break;
        const double characters = static_cast<double>(graphemeCount(userText));
        const auto keep =
            static_cast<qsizetype>(std::floor(static_cast<double>(budget) * characters / static_cast<double>(prompt.size()) * 0.92));
        userText = graphemePrefix(userText, std::max(keep, kMinimumUserCharacters));
    }
    if (!fits || prompt.empty())
        return std::nullopt;

    llama_memory_clear(llama_get_memory(m_context), true);
    const std::size_t batch = std::max<std::uint32_t>(llama_n_batch(m_context), 1);
    for (std::size_t start = 0; start < prompt.size(); start += batch) {
        const auto count = static_cast<std::int32_t>(std::min(batch, prompt.size() - start));
        if (llama_decode(m_context, llama_batch_get_one(prompt.data() + start, count)) != 0)
            return std::nullopt;
    }

    SamplerPtr chain(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    if (!chain)
        return std::nullopt;
    if (grammar) {
        const QByteArray grammarText = grammar->toUtf8();
        if (llama_sampler* constrained = llama_sampler_init_grammar(vocab, grammarText.constData(), "root"))
            llama_sampler_chain_add(chain.get(), constrained);
    }
    llama_sampler_chain_add(chain.get(), llama_sampler_init_top_k(40));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(0.9f, 1));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(temperature));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(freshSeed()));

    QByteArray reply;
    char piece[256];
    for (int produced = 0; produced < maxTokens; ++produced) {
        llama_token token = llama_sampler_sample(chain.get(), m_context, -1);
        if (llama_vocab_is_eog(vocab, token))
            break;
        const std::int32_t length = llama_token_to_piece(vocab, token, piece, sizeof piece, 0, false);
        if (length > 0)
            reply.append(piece, length);
        if (llama_decode(m_context, llama_batch_get_one(&token, 1)) != 0)
            break;
    }

    const QString cleaned = trimmedWhiteSpace(stripThinking(QString::fromUtf8(reply))).toString();
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

std::optional<LlamaSlot::Vector> LlamaSlot::embedOne(const QString& text)
{
    std::vector<llama_token> tokens = tokenize(text, false);
    if (tokens.empty())
        return std::nullopt;
    if (tokens.size() > static_cast<std::size_t>(kEmbeddingTokenLimit))
        tokens.resize(kEmbeddingTokenLimit);
    const auto count = static_cast<std::int32_t>(tokens.size());

    llama_batch batch = llama_batch_init(count, 0, 1);
    const std::unique_ptr<llama_batch, BatchFree> batchGuard(&batch);
    for (std::int32_t i = 0; i < count; ++i) {
        batch.token[i] = tokens[static_cast<std::size_t>(i)];
        batch.pos[i] = i;
        batch.n_seq_id[i] = 1;
        batch.seq_id[i][0] = 0;
        batch.logits[i] = 1;
    }
    batch.n_tokens = count;

    llama_memory_clear(llama_get_memory(m_context), true);
    const bool encoderOnly = llama_model_has_encoder(m_model) && !llama_model_has_decoder(m_model);
    if ((encoderOnly ? llama_encode(m_context, batch) : llama_decode(m_context, batch)) != 0)
        return std::nullopt;

    const int width = llama_model_n_embd(m_model);
    const float* values = llama_pooling_type(m_context) != LLAMA_POOLING_TYPE_NONE ? llama_get_embeddings_seq(m_context, 0)
                                                                                   : llama_get_embeddings_ith(m_context, count - 1);
    if (!values || width < 1)
        return std::nullopt;

    Vector vector(values, values + width);
    double squares = 0;
    for (const float value : vector)
        squares += double(value) * value;
    if (squares > 0) {
        const auto scale = static_cast<float>(1.0 / std::sqrt(squares));
        for (float& value : vector)
            value *= scale;
    }
    return vector;
}

void LlamaSlot::scheduleIdleUnload()
{
    const std::uint64_t armed = ++m_generation;
    const std::weak_ptr<SerialQueue> weakQueue = m_queue;
    m_idleTimer =
        m_options.clock->schedule(std::chrono::duration_cast<Clock::Duration>(idleDelay(m_options.smallMemory)), [this, weakQueue, armed] {
            if (const auto queue = weakQueue.lock())
                queue->async([this, armed] { unloadAfterIdle(armed); });
        });
}

void LlamaSlot::unloadAfterIdle(std::uint64_t armedGeneration)
{
    // A later request or unload moved the generation on: its own timer decides.
    if (m_generation != armedGeneration || !m_model || !m_context)
        return;
    freeOnQueue();
    qCInfo(lcApp, "Built-in model unloaded after idle (%s)", qUtf8Printable(kindName(m_kind)));
}

QString stripThinking(const QString& reply)
{
    static const QString open = QStringLiteral("<think>");
    static const QString close = QStringLiteral("</think>");
    QString text = reply;
    for (qsizetype start = text.indexOf(open); start >= 0; start = text.indexOf(open)) {
        const qsizetype end = text.indexOf(close, start + open.size());
        if (end < 0)
            text.truncate(start);
        else
            text.remove(start, end + close.size() - start);
    }
    text.remove(QStringLiteral("/no_think"));
    static const QRegularExpression strayNo(QStringLiteral("\\s/no(?=\\s|$)"), QRegularExpression::UseUnicodePropertiesOption);
    text.remove(strayNo);
    return text;
}

LlamaRuntime::LlamaRuntime(LlamaSlot::Options options)
    : m_chat(LlamaSlot::Kind::chat, options)
    , m_embedding(LlamaSlot::Kind::embedding, options)
{
}

namespace {
std::atomic<bool> g_sharedMade{false};
}

LlamaRuntime& LlamaRuntime::shared()
{
    // Never destroyed: its queues may still hold work while the process exits,
    // after the clock's timers and Qt are gone. Quitting frees both models.
    static LlamaRuntime* const runtime = [] {
        auto* made = new LlamaRuntime(LlamaSlot::Options{
            .clock = &Clock::system(),
            .smallMemory = ResourceGovernor::isLowMemory(),
            .activeProcessors = QThread::idealThreadCount(),
        });
        g_sharedMade = true;
        return made;
    }();
    return *runtime;
}

void LlamaRuntime::freeShared()
{
    if (!g_sharedMade)
        return;
    shared().chat().free();
    shared().embedding().free();
}

} // namespace tavrik
