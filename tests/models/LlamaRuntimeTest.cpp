#include "models/JsonGrammar.h"
#include "models/LlamaRuntime.h"

#include "TinyLlamaModel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>

using namespace std::chrono_literals;

namespace tavrik {
namespace {

using test::TinyLlamaModel;

// Counts what a slot reports, from any thread.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    int queued = 0;
    int started = 0;
    int loads = 0;
    int running = 0;
    int mostRunning = 0;

    std::function<void(LlamaSlot::Event)> observer(std::function<void(LlamaSlot::Event, std::unique_lock<std::mutex>&)> also = {})
    {
        return [this, also](LlamaSlot::Event event) {
            std::unique_lock lock(mutex);
            switch (event) {
            case LlamaSlot::Event::requestQueued:
                ++queued;
                break;
            case LlamaSlot::Event::workStarted:
                ++started;
                mostRunning = std::max(mostRunning, ++running);
                break;
            case LlamaSlot::Event::modelLoaded:
                ++loads;
                break;
            case LlamaSlot::Event::workFinished:
                --running;
                break;
            }
            changed.notify_all();
            if (also)
                also(event, lock);
        };
    }

    int loadCount()
    {
        std::lock_guard lock(mutex);
        return loads;
    }
};

class LlamaRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TinyLlamaModel::path())
            GTEST_SKIP() << qPrintable(TinyLlamaModel::skipReason());
        model = *TinyLlamaModel::path();
    }

    LlamaSlot::Options options() { return {.clock = &clock, .smallMemory = false, .activeProcessors = 4}; }

    std::optional<QString> ask(LlamaSlot& slot, const QString& path, int maxTokens = 8, std::optional<QString> grammar = std::nullopt)
    {
        return slot.generate(path, QStringLiteral("You answer briefly."), QStringLiteral("What happened today?"), grammar, maxTokens, 0.2f);
    }

    ManualClock clock;
    QString model;
};

TEST(LlamaSlotSizesTest, ThreadsContextAndIdleDelayFollowTheMachine)
{
    const struct {
        int processors;
        int threads;
    } threadCases[] = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {8, 4}, {11, 5}, {12, 6}, {20, 6}};
    for (const auto& c : threadCases) {
        SCOPED_TRACE(c.processors);
        EXPECT_EQ(LlamaSlot::threadCount(c.processors), c.threads);
    }

    const struct {
        int trained;
        bool small;
        int context;
    } contextCases[] = {{512, false, 2048},   {1024, false, 2048}, {4096, false, 4096},
                        {32768, false, 8192}, {32768, true, 6144}, {7000, true, 6144}};
    for (const auto& c : contextCases) {
        SCOPED_TRACE(testing::Message() << c.trained << (c.small ? " small" : ""));
        EXPECT_EQ(LlamaSlot::chatContextLength(c.trained, c.small), c.context);
    }

    EXPECT_EQ(LlamaSlot::idleDelay(false), 180s);
    EXPECT_EQ(LlamaSlot::idleDelay(true), 90s);
}

TEST(StripThinkingTest, RemovesReasoningAndMarkers)
{
    const struct {
        const char* reply;
        const char* cleaned;
    } cases[] = {
        {"plain answer", "plain answer"},
        {"<think>only reasoning</think>", ""},
        {"<think>a</think>Answer", "Answer"},
        {"Before<think>never closed", "Before"},
        {"A<think>x</think>B<think>y</think>C", "ABC"},
        {"<think>outer <think> inner</think>tail", "tail"},
        {"</think>stray close stays", "</think>stray close stays"},
        {"Answer /no_think", "Answer "},
        {"Answer/no_think/no_think!", "Answer!"},
        {"Answer /no", "Answer"},
        {"Answer /no more", "Answer more"},
        {"Answer\n/no\nnext", "Answer\nnext"},
        {"Answer /not here", "Answer /not here"},
        {"Answer/no", "Answer/no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(stripThinking(QString::fromUtf8(c.reply)), QString::fromUtf8(c.cleaned));
    }
}

TEST_F(LlamaRuntimeTest, BothSlotsLoadTheModelAndAnswer)
{
    LlamaRuntime runtime(options());
    EXPECT_EQ(runtime.chat().kind(), LlamaSlot::Kind::chat);
    EXPECT_EQ(runtime.embedding().kind(), LlamaSlot::Kind::embedding);

    const auto answer = ask(runtime.chat(), model);
    const auto vectors = runtime.embedding().embed(model, {QStringLiteral("a note")});

    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->isEmpty());
    EXPECT_EQ(*answer, answer->trimmed());
    ASSERT_TRUE(vectors.has_value());
    ASSERT_EQ(vectors->size(), 1u);
    EXPECT_TRUE(vectors->front().has_value());
    EXPECT_TRUE(runtime.chat().isLoaded());
    EXPECT_TRUE(runtime.embedding().isLoaded());
}

TEST_F(LlamaRuntimeTest, JsonGrammarGivesAJsonObject)
{
    LlamaSlot slot(LlamaSlot::Kind::chat, options());
    // Random seeds per request: several requests, every one must be an object.
    // The model stops only where the grammar allows it, so a reply that ends
    // is complete; the token limit is far above what it needs.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto reply = ask(slot, model, 400, QString::fromUtf8(kJsonGrammar));
        ASSERT_TRUE(reply.has_value());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(reply->toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(*reply);
        EXPECT_TRUE(document.isObject()) << qPrintable(*reply);
    }
    // The same model unconstrained writes no JSON, so the grammar did the work.
    const auto free = ask(slot, model, 40);
    ASSERT_TRUE(free.has_value());
    EXPECT_FALSE(QJsonDocument::fromJson(free->toUtf8()).isObject()) << qPrintable(*free);

    // A grammar the library rejects is dropped, not fatal.
    const auto unconstrained = ask(slot, model, 8, QStringLiteral("root ::= missing-rule"));
    EXPECT_TRUE(unconstrained.has_value());
}

TEST_F(LlamaRuntimeTest, RequestsOnOneSlotRunOneAtATimeAndLoadOnce)
{
    LlamaSlot slot(LlamaSlot::Kind::chat, options());
    Recorder recorder;
    // The first request holds the queue until the second one waits behind it,
    // so a slot that let requests overlap would show two running at once.
    bool holding = true;
    slot.setObserverForTesting(recorder.observer([&](LlamaSlot::Event event, std::unique_lock<std::mutex>& lock) {
        if (event == LlamaSlot::Event::workStarted && holding) {
            holding = false;
            recorder.changed.wait_for(lock, 30s, [&] { return recorder.queued >= 2 || recorder.running > 1; });
        }
    }));

    std::optional<QString> first, second;
    std::thread a([&] { first = ask(slot, model, 16); });
    std::thread b([&] { second = ask(slot, model, 16); });
    a.join();
    b.join();

    EXPECT_TRUE(first.has_value());
    EXPECT_TRUE(second.has_value());
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.queued, 2);
    EXPECT_EQ(recorder.started, 2);
    EXPECT_EQ(recorder.mostRunning, 1);
    EXPECT_EQ(recorder.loads, 1);
}

TEST_F(LlamaRuntimeTest, AnotherModelFileReplacesTheLoadedOne)
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.gguf"));
    ASSERT_TRUE(QFile::copy(model, other));
    LlamaSlot slot(LlamaSlot::Kind::embedding, options());
    Recorder recorder;
    slot.setObserverForTesting(recorder.observer());

    ASSERT_TRUE(slot.embed(model, {QStringLiteral("one")}));
    ASSERT_TRUE(slot.embed(other, {QStringLiteral("two")}));
    ASSERT_TRUE(slot.embed(other, {QStringLiteral("three")}));
    EXPECT_EQ(recorder.loadCount(), 2);

    // The store frees the slot before it deletes the file; the next request
    // for that file finds nothing.
    slot.free();
    EXPECT_FALSE(slot.isLoaded());
    ASSERT_TRUE(QFile::remove(other));
    EXPECT_FALSE(slot.embed(other, {QStringLiteral("four")}));
}

TEST_F(LlamaRuntimeTest, EmbeddingsAreUnitVectorsOfTheModelWidthAndRepeatable)
{
    LlamaSlot slot(LlamaSlot::Kind::embedding, options());
    const QStringList texts{QStringLiteral("the meeting summary"), QStringLiteral("a screen note"), QStringLiteral("the meeting summary")};
    const auto first = slot.embed(model, texts);
    const auto again = slot.embed(model, {texts[1]});

    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), 3u);
    for (const auto& vector : *first) {
        ASSERT_TRUE(vector.has_value());
        ASSERT_EQ(vector->size(), std::size_t(TinyLlamaModel::kEmbeddingWidth));
        double squares = 0;
        for (float value : *vector)
            squares += double(value) * value;
        EXPECT_NEAR(std::sqrt(squares), 1.0, 1e-5);
    }
    EXPECT_EQ((*first)[0], (*first)[2]);
    EXPECT_NE((*first)[0], (*first)[1]);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->front(), (*first)[1]);
}

TEST_F(LlamaRuntimeTest, EmbeddingReadsOnlyTheFirst510Tokens)
{
    // Each "x" is one byte token here; with the start token and the leading
    // word boundary, 508 of them make 510 tokens.
    LlamaSlot slot(LlamaSlot::Kind::embedding, options());
    const auto vectors = slot.embed(model, {QString(600, u'x'), QString(508, u'x'), QString(507, u'x')});
    ASSERT_TRUE(vectors.has_value());
    ASSERT_TRUE((*vectors)[0].has_value()) << "a text beyond the context must be cut, not refused";
    EXPECT_EQ((*vectors)[0], (*vectors)[1]);
    EXPECT_NE((*vectors)[0], (*vectors)[2]);
}

TEST_F(LlamaRuntimeTest, IdleTimerOfTheLastRequestFreesTheModel)
{
    LlamaSlot slot(LlamaSlot::Kind::chat, options());
    Recorder recorder;
    slot.setObserverForTesting(recorder.observer());

    ASSERT_TRUE(ask(slot, model));
    clock.advance(100s);
    ASSERT_TRUE(ask(slot, model)); // re-arms: the first timer must not free
    clock.advance(80s);
    EXPECT_TRUE(slot.isLoaded());
    clock.advance(99s);
    EXPECT_TRUE(slot.isLoaded());
    clock.advance(1s);
    EXPECT_FALSE(slot.isLoaded());
    EXPECT_EQ(recorder.loadCount(), 1);

    ASSERT_TRUE(ask(slot, model));
    EXPECT_TRUE(slot.isLoaded());
    EXPECT_EQ(recorder.loadCount(), 2);

    // The governor's unload frees at once; the timer it overtook changes nothing.
    slot.unload();
    EXPECT_FALSE(slot.isLoaded());
    clock.advance(180s);
    EXPECT_FALSE(slot.isLoaded());
    ASSERT_TRUE(ask(slot, model));
    EXPECT_EQ(recorder.loadCount(), 3);
}

TEST_F(LlamaRuntimeTest, SmallMemoryMachinesUnloadSooner)
{
    LlamaSlot::Options small = options();
    small.smallMemory = true;
    LlamaSlot slot(LlamaSlot::Kind::embedding, small);
    ASSERT_TRUE(slot.embed(model, {QStringLiteral("a")}));
    clock.advance(89s);
    EXPECT_TRUE(slot.isLoaded());
    clock.advance(1s);
    EXPECT_FALSE(slot.isLoaded());
}

TEST_F(LlamaRuntimeTest, LongUserTextIsCutToFitButATooLongPromptGivesNothing)
{
    LlamaSlot slot(LlamaSlot::Kind::chat, options());
    // Far beyond the 2048-token context: the beginning is kept and answered.
    QString longText;
    for (int i = 0; i < 4000; ++i)
        longText += QStringLiteral("the meeting ");
    EXPECT_TRUE(slot.generate(model, QStringLiteral("Summarise."), longText, std::nullopt, 8, 0.2f).has_value());

    // A system text that alone overflows the context: cutting the user text
    // cannot help, and the model stays loaded for the next request.
    EXPECT_FALSE(slot.generate(model, longText, QStringLiteral("Hello"), std::nullopt, 8, 0.2f).has_value());
    EXPECT_TRUE(slot.isLoaded());
    EXPECT_TRUE(ask(slot, model).has_value());
}

TEST_F(LlamaRuntimeTest, MissingOrBrokenModelFilesGiveNothing)
{
    QTemporaryDir dir;
    QFile source(model);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    auto write = [&](const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    };
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919) & 0xFF);

    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("absent.gguf"))},
        {"empty path", QString()},
        {"a folder", dir.path()},
        {"empty file", write(QStringLiteral("empty.gguf"), {})},
        {"not a model", write(QStringLiteral("garbage.gguf"), garbage)},
        {"header only", write(QStringLiteral("header.gguf"), bytes.left(64))},
        {"cut in half", write(QStringLiteral("half.gguf"), bytes.left(bytes.size() / 2))},
    };
    LlamaRuntime runtime(options());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ask(runtime.chat(), c.path).has_value());
        EXPECT_FALSE(runtime.embedding().embed(c.path, {QStringLiteral("a")}).has_value());
        EXPECT_FALSE(runtime.chat().isLoaded());
    }
    // A good file right after a bad one loads: failures leave nothing behind.
    EXPECT_TRUE(ask(runtime.chat(), model).has_value());
}

} // namespace
} // namespace tavrik
