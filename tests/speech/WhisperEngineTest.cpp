#include "speech/WhisperEngine.h"

#include "TinyWhisperModel.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace tavrik;

namespace {

constexpr int kRate = 16000;

// Error lines of the application's category, collected while installed.
class AppErrors {
public:
    AppErrors() { m_previous = qInstallMessageHandler(&AppErrors::handle); }
    ~AppErrors() { qInstallMessageHandler(m_previous); }

    static QStringList lines()
    {
        const std::lock_guard lock(s_mutex);
        return s_lines;
    }
    static void clear()
    {
        const std::lock_guard lock(s_mutex);
        s_lines.clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtCriticalMsg && QByteArray(context.category ? context.category : "") == "com.tavrik.Tavrik.app") {
            const std::lock_guard lock(s_mutex);
            s_lines << message;
        }
    }

    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

class WhisperEngineTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        ASSERT_TRUE(test::TinyWhisperModel::writeTo(modelFile(1), 1));
        ASSERT_TRUE(test::TinyWhisperModel::writeTo(modelFile(2), 2));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString modelFile(int n) { return s_dir->filePath(QStringLiteral("tiny-%1.bin").arg(n)); }

    std::unique_ptr<WhisperEngine> makeEngine(bool lowMemory = false)
    {
        return std::make_unique<WhisperEngine>(WhisperEngine::Options{
            .clock = &m_clock,
            .modelPath = [this] {
                const std::lock_guard lock(m_pathMutex);
                return m_installed;
            },
            .lowMemory = lowMemory,
            .activeProcessors = 2,
        });
    }
    void install(std::optional<QString> path)
    {
        const std::lock_guard lock(m_pathMutex);
        m_installed = std::move(path);
    }

    static std::vector<float> silence(double seconds) { return std::vector<float>(static_cast<std::size_t>(seconds * kRate), 0.0f); }

    static inline QTemporaryDir* s_dir = nullptr;
    ManualClock m_clock;
    std::mutex m_pathMutex;
    std::optional<QString> m_installed = modelFile(1);
};

TEST_F(WhisperEngineTest, TranscribesASecondOfSilenceIntoSegments)
{
    auto engine = makeEngine();
    const auto result = engine->transcribe(silence(1), false, std::nullopt);
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->segments.empty());
    EXPECT_FALSE(result->language.isEmpty());
    for (const auto& segment : result->segments) {
        EXPECT_GE(segment.start, 0.0);
        EXPECT_LE(segment.start, segment.end);
        EXPECT_EQ(segment.text, segment.text.trimmed());
        EXPECT_GE(segment.noSpeech, 0.0f);
        EXPECT_LE(segment.noSpeech, 1.0f);
    }
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_EQ(engine->loadedPath(), modelFile(1));

    // A forced language and an empty one ("auto") run as well.
    EXPECT_TRUE(engine->transcribe(silence(1), true, QStringLiteral("en")).has_value());
    EXPECT_TRUE(engine->transcribe(silence(1), true, QString()).has_value());
}

TEST_F(WhisperEngineTest, GivesNothingWithoutSamplesOrModel)
{
    AppErrors errors;
    AppErrors::clear();
    auto engine = makeEngine();
    // No samples: the model is not even loaded.
    EXPECT_FALSE(engine->transcribe({}, false, std::nullopt).has_value());
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);

    install(std::nullopt);
    EXPECT_FALSE(engine->transcribe(silence(1), false, std::nullopt).has_value());
    EXPECT_FALSE(engine->detectLanguage(silence(1)).has_value());
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_TRUE(AppErrors::lines().isEmpty()) << AppErrors::lines().join(u'\n').toStdString();
}

TEST_F(WhisperEngineTest, DetectsALanguageCode)
{
    auto engine = makeEngine();
    const auto detection = engine->detectLanguage(silence(1));
    ASSERT_TRUE(detection.has_value());
    EXPECT_FALSE(detection->language.isEmpty());
    EXPECT_GE(detection->probability, 0.0f);
    EXPECT_LE(detection->probability, 1.0f);

    // No samples after the load: nothing, and the model stays.
    EXPECT_FALSE(engine->detectLanguage({}).has_value());
    EXPECT_TRUE(engine->isLoaded());
}

TEST_F(WhisperEngineTest, ANewlyInstalledModelReplacesTheLoadedOne)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine->transcribe(silence(1), false, std::nullopt).has_value());
    EXPECT_EQ(engine->loadedPath(), modelFile(1));

    install(modelFile(2));
    ASSERT_TRUE(engine->detectLanguage(silence(1)).has_value());
    EXPECT_EQ(engine->loadedPath(), modelFile(2));
}

TEST_F(WhisperEngineTest, ACorruptModelIsLoggedAndRetriedOnTheNextRequest)
{
    const QString corrupt = s_dir->filePath(QStringLiteral("corrupt.bin"));
    {
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("ggml") + QByteArray(64, '\x7f'));
    }
    AppErrors errors;
    AppErrors::clear();
    install(corrupt);
    auto engine = makeEngine();
    EXPECT_FALSE(engine->transcribe(silence(1), false, std::nullopt).has_value());
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_EQ(engine->loadedPath(), std::nullopt);
    EXPECT_EQ(AppErrors::lines(), QStringList{QStringLiteral("Transcription model failed to load")});

    // Each request tries again.
    EXPECT_FALSE(engine->detectLanguage(silence(1)).has_value());
    EXPECT_EQ(AppErrors::lines().size(), 2);

    ASSERT_TRUE(test::TinyWhisperModel::writeTo(corrupt));
    EXPECT_TRUE(engine->transcribe(silence(1), false, std::nullopt).has_value());
    EXPECT_TRUE(engine->isLoaded());
}

class WhisperIdleUnloadTest : public WhisperEngineTest, public testing::WithParamInterface<bool> {};

TEST_P(WhisperIdleUnloadTest, UnloadsAfterTheIdleDelayThatNoRequestInterrupted)
{
    const bool lowMemory = GetParam();
    const auto delay = std::chrono::duration_cast<Clock::Duration>(std::chrono::seconds(lowMemory ? 90 : 180));
    const Clock::Duration second{1000};
    auto engine = makeEngine(lowMemory);

    ASSERT_TRUE(engine->transcribe(silence(1), false, std::nullopt).has_value());
    m_clock.advance(delay - second);
    EXPECT_TRUE(engine->isLoaded());

    // A request inside the delay starts it again.
    ASSERT_TRUE(engine->detectLanguage(silence(1)).has_value());
    m_clock.advance(2 * second);
    EXPECT_TRUE(engine->isLoaded());
    m_clock.advance(delay - 3 * second);
    EXPECT_TRUE(engine->isLoaded());
    m_clock.advance(second);
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_EQ(engine->loadedPath(), std::nullopt);

    // Loads again on the next request.
    EXPECT_TRUE(engine->transcribe(silence(1), false, std::nullopt).has_value());
    EXPECT_TRUE(engine->isLoaded());
}

INSTANTIATE_TEST_SUITE_P(MemoryClass, WhisperIdleUnloadTest, testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("lowMemory") : std::string("normal"); });

TEST_F(WhisperEngineTest, UnloadLetsTheModelGoAndDropsTheIdleTimer)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine->transcribe(silence(1), false, std::nullopt).has_value());
    engine->unload();
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);

    ASSERT_TRUE(engine->transcribe(silence(1), false, std::nullopt).has_value());
    engine->unloadNow();
    EXPECT_FALSE(engine->isLoaded());
    // Twice is harmless.
    engine->unloadNow();
    EXPECT_FALSE(engine->isLoaded());
}

TEST(WhisperEngine, ThreadsFollowTheProcessorCount)
{
    const std::pair<int, int> cases[] = {{1, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {10, 4}, {64, 4}};
    for (const auto& [processors, threads] : cases)
        EXPECT_EQ(WhisperEngine::threadCount(processors), threads) << processors << " processors";
    EXPECT_GE(WhisperEngine::activeProcessors(), 1);
}

// Recognition with a real model and speech from espeak-ng.
TEST(WhisperEngineRealModel, RecognisesGeneratedSpeech)
{
    const QString model = qEnvironmentVariable("TAVRIK_TEST_WHISPER_MODEL");
    if (model.isEmpty() || !QFile::exists(model))
        GTEST_SKIP() << "TAVRIK_TEST_WHISPER_MODEL does not name a model file";
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (espeak.isEmpty() || sox.isEmpty())
        GTEST_SKIP() << "espeak-ng and sox are needed to make the speech";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString raw = dir.filePath(QStringLiteral("speech.f32"));
    ASSERT_EQ(QProcess::execute(espeak, {QStringLiteral("-w"), wav, QStringLiteral("The weather is nice today and the garden is green.")}), 0);
    ASSERT_EQ(QProcess::execute(sox, {wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                                      QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
                                      QStringLiteral("-t"), QStringLiteral("raw"), raw}),
              0);
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));

    ManualClock clock;
    WhisperEngine engine(WhisperEngine::Options{
        .clock = &clock,
        .modelPath = [model] { return std::optional<QString>(model); },
        .activeProcessors = WhisperEngine::activeProcessors(),
    });
    const auto result = engine.transcribe(samples, true, std::nullopt);
    ASSERT_TRUE(result.has_value());
    QString text;
    for (const auto& segment : result->segments)
        text += segment.text + u' ';
    EXPECT_TRUE(text.contains(QStringLiteral("garden"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_EQ(result->language, QStringLiteral("en"));
    const auto detection = engine.detectLanguage(samples);
    ASSERT_TRUE(detection.has_value());
    EXPECT_EQ(detection->language, QStringLiteral("en"));
}

} // namespace
