#include "capture/RememberNow.h"
#include "database/CaptureStore.h"
#include "database/SegmentStore.h"

#include "capture/CaptureTestSupport.h"
#include "capture/FrameStore.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/ocr/TextRecognizerFake.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>

namespace tavrik {
namespace {

class ScreenshotFake final : public Screenshot {
public:
    ScreenshotImage grabDisplayUnderPointer(const ScreenshotExclusions& excluded) override
    {
        ++grabs;
        lastExcluded = excluded;
        if (gate) {
            entered = true;
            gate->acquire();
        }
        if (fails)
            throw ScreenCaptureError("no display");
        auto pixels = std::make_shared<PixelBuffer>(160, 90);
        for (int y = 0; y < 90; ++y)
            std::fill(pixels->row(y), pixels->row(y) + 160 * 4, std::uint8_t(y));
        return {pixels, displayID == 0 ? QRect(0, 0, 160, 90) : QRect(160, 0, 160, 90), displayID};
    }
    int grabs = 0;
    bool fails = false;
    std::uint32_t displayID = 0; // of the display under the pointer
    ScreenshotExclusions lastExcluded;
    // When set, a grab waits for it to be released.
    std::binary_semaphore* gate = nullptr;
    std::atomic<bool> entered = false;
};

class RememberNowTest : public test::CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        m_store = std::make_unique<FrameStore>(segmentsFolder(), m_database, m_metrics, cipher(), 0, FrameStore::Options{&m_clock, {}});
        front(QStringLiteral("Final RESUME for June"));
        m_ocrEngine->setLines(
            {{QStringLiteral("Quarterly numbers"), QRect(0, 0, 50, 10)}, {QStringLiteral("look good"), QRect(0, 20, 50, 10)}});
    }

    void front(const QString& title, const QString& app = QStringLiteral("org.gnome.Evince"))
    {
        m_windows->setActiveWindow(DesktopWindow{1, 7, app, QStringLiteral("Document Viewer"), title, QRect(0, 0, 800, 600), 0});
    }

    RememberNow::Inputs inputs()
    {
        RememberNow::Inputs in;
        in.contextProvider = m_provider;
        in.accessibilityTrusted = false;
        in.excludedApps = {QStringLiteral("org.keepassxc.KeePassXC")};
        in.excludedSites = {QStringLiteral("bank.example")};
        in.database = m_database;
        in.frameStore = [this](std::uint32_t displayID) {
            if (displayID == 0)
                return m_store.get();
            if (!m_secondStore)
                m_secondStore = std::make_unique<FrameStore>(segmentsFolder(), m_database, m_metrics, cipher(), displayID,
                                                             FrameStore::Options{&m_clock, {}});
            return m_secondStore.get();
        };
        return in;
    }

    ManualClock m_clock;
    std::shared_ptr<WindowListFake> m_windows = std::make_shared<WindowListFake>();
    std::shared_ptr<ContextProvider> m_provider =
        std::make_shared<ContextProvider>(m_windows, std::make_shared<AccessibilityFake>(), std::make_shared<AccessibilitySwitchFake>(), 1);
    std::shared_ptr<TextRecognizerFake> m_ocrEngine = std::make_shared<TextRecognizerFake>();
    std::shared_ptr<ScreenshotFake> m_screenshot = std::make_shared<ScreenshotFake>();
    std::unique_ptr<FrameStore> m_store;
    std::unique_ptr<FrameStore> m_secondStore;
};

TEST_F(RememberNowTest, StoresAPinnedMomentWithItsFrameOnlyWhenNothingWasScrubbed)
{
    RememberNow remember(m_screenshot, std::make_shared<OCRTextReader>(m_ocrEngine), {}, m_clock);
    const RememberNow::Stored clean = remember.remember(inputs());
    EXPECT_EQ(clean.appName, QStringLiteral("Document Viewer"));
    EXPECT_EQ(clean.characters, 27);
    EXPECT_EQ(m_ocrEngine->calls().back().level, RecognitionLevel::accurate);
    std::optional<CaptureRecord> row = m_database->captures().capture(clean.id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(m_database->captures().isPinned(clean.id));
    EXPECT_EQ(row->text, QStringLiteral("Quarterly numbers look good"));
    EXPECT_EQ(row->source, TextSource::ocr);
    EXPECT_EQ(row->windowTitle, QStringLiteral("Final RESUME for June"));
    EXPECT_EQ(row->textHash, fnv1a64(row->text));
    EXPECT_TRUE(row->segmentID);
    EXPECT_TRUE(row->frameTime);

    m_ocrEngine->setLines({{QStringLiteral("api_key = sk-ant-api03-abcdefghijklmnopqrstuvwxyz"), QRect(0, 0, 50, 10)}});
    const RememberNow::Stored scrubbed = remember.remember(inputs());
    row = m_database->captures().capture(scrubbed.id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text, QStringLiteral("api_key = [REDACTED]"));
    EXPECT_FALSE(row->segmentID);
    EXPECT_FALSE(row->frameTime);

    // A blank screen (or a failing recognition) is still a moment.
    m_ocrEngine->setFails(true);
    const RememberNow::Stored blank = remember.remember(inputs());
    EXPECT_EQ(blank.characters, 0);
    EXPECT_TRUE(m_database->captures().isPinned(blank.id));
}

TEST_F(RememberNowTest, ThePictureLeavesOutWhatPeriodicCaptureLeavesOut)
{
    const auto listed = [](std::uint32_t id, const char* app, const char* title) {
        return DesktopWindow{
            id, qint64(id), QString::fromUtf8(app), QString::fromUtf8(app), QString::fromUtf8(title), QRect(0, 0, 400, 300), 0};
    };
    m_windows->setWindows({listed(1, "org.gnome.Evince", "Final report"), listed(2, "org.keepassxc.KeePassXC", "Passwords"),
                           listed(3, "firefox", "Bank — Mozilla Firefox Private Browsing"),
                           listed(4, "org.gnome.Geary", "Salary review - Inbox"), listed(5, "org.gnome.Terminal", "build")});
    RememberNow remember(m_screenshot, std::make_shared<OCRTextReader>(m_ocrEngine), {}, m_clock);
    RememberNow::Inputs in = inputs();
    in.excludedTitles = {QStringLiteral("salary")};
    front(QStringLiteral("Final report"));
    remember.remember(in);
    EXPECT_EQ(m_screenshot->lastExcluded.apps, (QSet<QString>{QStringLiteral("org.keepassxc.KeePassXC")}));
    EXPECT_EQ(m_screenshot->lastExcluded.windows, (std::vector<std::uint32_t>{2, 3, 4}));
}

TEST_F(RememberNowTest, ASecretInTheTitleOrAddressIsScrubbedAndKeepsThePictureOut)
{
    RememberNow remember(m_screenshot, std::make_shared<OCRTextReader>(m_ocrEngine), {}, m_clock);
    front(QStringLiteral("token sk-ant-api03-abcdefghijklmnopqrstuvwxyz - Notes"));
    const std::optional<CaptureRecord> row = m_database->captures().capture(remember.remember(inputs()).id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->windowTitle, QStringLiteral("token [REDACTED] - Notes"));
    EXPECT_EQ(row->text, QStringLiteral("Quarterly numbers look good"));
    EXPECT_FALSE(row->segmentID);
}

TEST_F(RememberNowTest, AMomentOnAnotherDisplayJoinsThatDisplaysVideo)
{
    RememberNow remember(m_screenshot, std::make_shared<OCRTextReader>(m_ocrEngine), {}, m_clock);
    m_screenshot->displayID = 7;
    const std::optional<CaptureRecord> row = m_database->captures().capture(remember.remember(inputs()).id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->displayID, 7);
    ASSERT_TRUE(row->segmentID);
    const std::optional<SegmentRecord> segment = m_database->segments().segment(*row->segmentID);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->displayID, 7);
    // The main display's store was not touched: no segment of display 0 exists.
    m_database->read([](Connection& reader) {
        EXPECT_EQ(reader.queryValue<std::int64_t>("SELECT COUNT(*) FROM segment WHERE displayID = 0").value_or(-1), 0);
        return 0;
    });
}

TEST_F(RememberNowTest, RefusesPrivateAndExcludedWindowsWithoutTakingAPicture)
{
    RememberNow remember(m_screenshot, std::make_shared<OCRTextReader>(m_ocrEngine), {}, m_clock);
    const struct {
        const char* name;
        std::function<void(RememberNow::Inputs&)> setUp;
        RememberNow::Failure failure;
    } table[] = {
        {"excluded title with blanks, accents and another case", [](auto& in) { in.excludedTitles = {QStringLiteral("  résumé ")}; },
         RememberNow::Failure::privateContent},
        {"excluded app", [this](auto&) { front(QStringLiteral("db"), QStringLiteral("org.keepassxc.KeePassXC")); },
         RememberNow::Failure::privateContent},
        {"private browser window", [this](auto&) { front(QStringLiteral("Mozilla Firefox Private Browsing"), QStringLiteral("firefox")); },
         RememberNow::Failure::privateContent},
        {"this application in front", [this](auto&) { front(QStringLiteral("Search"), QStringLiteral("com.tavrik.Tavrik")); },
         RememberNow::Failure::nothingOnScreen},
        {"no front window", [this](auto&) { m_windows->setActiveWindow(std::nullopt); }, RememberNow::Failure::nothingOnScreen},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        front(QStringLiteral("Final RESUME for June"));
        RememberNow::Inputs in = inputs();
        row.setUp(in);
        try {
            remember.remember(in);
            ADD_FAILURE() << "remembered";
        } catch (const RememberNow::Error& error) {
            EXPECT_EQ(error.failure(), row.failure);
        }
    }
    // Blank titles never exclude anything.
    front(QStringLiteral("Final RESUME for June"));
    RememberNow::Inputs in = inputs();
    in.excludedTitles = {QStringLiteral("   ")};
    EXPECT_NO_THROW(remember.remember(in));
    EXPECT_EQ(m_screenshot->grabs, 1);
}

TEST_F(RememberNowTest, EveryOutcomeReachesTheUser)
{
    struct Notice {
        QString title, body, identifier;
    };
    std::vector<Notice> notices;
    std::vector<RememberNow::Stored> opened;
    bool storageOpen = true;
    bool panelClosed = false;
    RememberNow::Shell shell;
    shell.closePanel = [&] { panelClosed = true; };
    shell.screenRecordingGranted = [] { return true; };
    shell.inputs = [&]() -> std::optional<RememberNow::Inputs> {
        if (!storageOpen)
            return std::nullopt;
        return inputs();
    };
    shell.notify = [&](const QString& t, const QString& b, const QString& i) { notices.push_back({t, b, i}); };
    shell.stored = [&](const RememberNow::Stored& s) { opened.push_back(s); };
    RememberNow remember(m_screenshot, std::make_shared<OCRTextReader>(m_ocrEngine), shell, m_clock);

    remember.request();
    ASSERT_TRUE(test::waitUntil([&] { return !opened.empty(); }));
    EXPECT_TRUE(panelClosed);
    EXPECT_TRUE(notices.empty());

    m_screenshot->fails = true;
    remember.request();
    ASSERT_TRUE(test::waitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices[0].title, QStringLiteral("Not remembered"));
    EXPECT_EQ(notices[0].body, QStringLiteral("The screen could not be captured."));
    EXPECT_EQ(notices[0].identifier, QStringLiteral("remember"));

    storageOpen = false;
    remember.request();
    ASSERT_TRUE(test::waitUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices[1].body, QStringLiteral("Tavrik's storage is not open."));
    EXPECT_EQ(m_screenshot->grabs, 2);
}

// The note window may open as soon as the picture is taken, while the
// recognition still runs; the stored moment then names that request. A
// request refused before its picture tells of no picture and of no loss.
TEST_F(RememberNowTest, ThePictureIsToldBeforeTheRecognitionEnds)
{
    std::vector<std::pair<std::uint64_t, QString>> taken;
    std::vector<RememberNow::Stored> stored;
    std::vector<std::uint64_t> lost;
    int notices = 0;
    RememberNow::Shell shell;
    shell.inputs = [&]() -> std::optional<RememberNow::Inputs> { return inputs(); };
    shell.pictureTaken = [&](std::uint64_t request, const QString& app) { taken.emplace_back(request, app); };
    shell.stored = [&](const RememberNow::Stored& s) { stored.push_back(s); };
    shell.notStored = [&](std::uint64_t request) { lost.push_back(request); };
    shell.notify = [&](const QString&, const QString&, const QString&) { ++notices; };
    std::binary_semaphore recognising(0);
    m_ocrEngine->setAnswer([&](const RecognitionImage&, const QRect&, RecognitionLevel) {
        recognising.acquire();
        return std::vector<RecognizedLine>{{QStringLiteral("Quarterly numbers"), QRect(0, 0, 50, 10)}};
    });
    RememberNow remember(m_screenshot, std::make_shared<OCRTextReader>(m_ocrEngine), shell, m_clock);

    remember.request();
    ASSERT_TRUE(test::waitUntil([&] { return !taken.empty(); }));
    EXPECT_EQ(taken.front().second, QStringLiteral("Document Viewer"));
    EXPECT_TRUE(stored.empty()) << "the recognition is still running";
    recognising.release();
    ASSERT_TRUE(test::waitUntil([&] { return !stored.empty(); }));
    EXPECT_EQ(stored.front().request, taken.front().first);

    m_screenshot->fails = true;
    remember.request();
    ASSERT_TRUE(test::waitUntil([&] { return notices == 1; }));
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_TRUE(lost.empty()) << "no window was opened for it";
}

// The application may quit while a moment is being read: the request in
// flight finishes before the object is gone, and its outcome, which arrives
// afterwards, reaches no one.
TEST_F(RememberNowTest, AnOutcomeAfterTheObjectIsGoneIsDropped)
{
    int outcomes = 0;
    RememberNow::Shell shell;
    shell.inputs = [&]() -> std::optional<RememberNow::Inputs> { return inputs(); };
    shell.notify = [&](const QString&, const QString&, const QString&) { ++outcomes; };
    shell.stored = [&](const RememberNow::Stored&) { ++outcomes; };
    std::binary_semaphore gate(0);
    m_screenshot->gate = &gate;
    auto remember = std::make_unique<RememberNow>(m_screenshot, std::make_shared<OCRTextReader>(m_ocrEngine), shell, m_clock);

    remember->request();
    ASSERT_TRUE(test::waitUntil([&] { return m_screenshot->entered.load(); }));
    gate.release();
    remember.reset(); // waits for the request; its outcome is queued meanwhile
    EXPECT_EQ(m_ocrEngine->calls().size(), 1u) << "the request was still running";
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(outcomes, 0);
}

} // namespace
} // namespace tavrik
