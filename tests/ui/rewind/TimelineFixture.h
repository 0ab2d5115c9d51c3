#pragma once

// The store Rewind's model tests share: sealed segments on two displays, and
// a timeline model over it with fakes for the clipboard, links, apps, the
// ask engine, notes and meeting audio. Background work runs inline, or is
// held in a queue the test runs in the order it wants.
#include "ui/rewind/TimelineViewModel.h"

#include "capture/CaptureTestSupport.h"
#include "capture/ClipboardWatcher.h"
#include "capture/FrameReader.h"
#include "capture/FrameStore.h"
#include "database/CaptureStore.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "database/SegmentStore.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/AppLauncher.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/ocr/TextRecognizerFake.h"
#include "storage/RetentionManager.h"
#include "ui/rewind/text/RewindText.h"
#include "ui/rewind/RewindTestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <deque>

namespace tavrik::test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

inline const QTimeZone kKolkata("Asia/Kolkata");
inline const QDateTime kBase(QDate(2026, 3, 10), QTime(9, 0), kKolkata);

inline void settle()
{
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents();
}

class TimelineFixture : public CaptureFixture {
protected:
    // Display 0: six moments ten seconds apart from kBase, then two more two
    // hours later; display 1: four moments in between the first six. Ids
    // follow time, as capture stores them.
    void SetUp() override
    {
        CaptureFixture::SetUp();
        struct Shot {
            double at; // seconds after kBase
            int display;
        };
        const QList<Shot> shots{{0, 0},  {5, 1},  {10, 0}, {15, 1}, {20, 0},   {25, 1},
                                {30, 0}, {35, 1}, {40, 0}, {50, 0}, {7200, 0}, {7210, 0}};
        ManualClock storeClock(kBase.toUTC());
        FrameStore::Options options{&storeClock, {}};
        FrameStore main(segmentsFolder(), m_database, m_metrics, cipher(), 0, options);
        FrameStore side(segmentsFolder(), m_database, m_metrics, cipher(), 1, options);
        int seed = 0;
        for (const Shot& shot : shots) {
            const QDateTime when = kBase.toUTC().addMSecs(qint64(shot.at * 1000));
            storeClock.setNow(when);
            FrameStore& store = shot.display == 0 ? main : side;
            const std::optional<FrameRef> ref = store.append(frame(picture(64, 48, seed++), when, std::uint32_t(shot.display)));
            ASSERT_TRUE(ref);
            CaptureRecord r = record(seed % 2 ? QStringLiteral("com.example.editor") : QStringLiteral("com.example.browser"),
                                     QStringLiteral("Window %1").arg(seed), QStringLiteral("text %1").arg(seed), when);
            r.segmentID = ref->segmentID;
            r.frameTime = ref->time;
            r.displayID = shot.display;
            const std::int64_t id = m_database->captures().insertCapture({r}).value(0);
            (shot.display == 0 ? m_main : m_side).append(id);
            m_times[id] = when;
        }
        main.finishSegment();
        side.finishSegment();
        m_reader = std::make_shared<FrameReader>(m_database, cipher(), segmentsFolder());
        m_retention = std::make_unique<RetentionManager>(*m_database, 30);
    }

    std::unique_ptr<TimelineViewModel> makeModel()
    {
        TimelineViewModel::Services services;
        services.database = [this] { return m_open ? m_database : nullptr; };
        services.reader = [this] { return m_open ? m_reader : nullptr; };
        services.clock = &m_clock;
        services.calendar = [] { return Calendar{kKolkata, Qt::Monday}; };
        services.background = [this](std::function<void()> work) {
            if (m_hold)
                m_queue.push_back(std::move(work));
            else
                work();
        };
        services.utility = [this](std::function<void()> work) { m_warmUps.push_back(std::move(work)); };
        services.audio = m_audio;
        services.search.background = [](std::function<void()> work) { work(); };
        services.ocr = std::make_shared<const OCRTextReader>(m_engine);
        services.clipboard = m_clipboard;
        services.urls = m_urls;
        services.apps = m_apps;
        services.ask = [this](const QString& question, const std::optional<AskEngine::Window>& window, const QList<SearchHit>& seeds,
                              Database&, const QStringList& notes) {
            m_asked.append({question, window, seeds, notes});
            return m_outcome;
        };
        services.learnsAboutUser = [this] { return m_learns; };
        if (m_noteWindow) {
            services.openNote = [this](std::int64_t id, const QString& appName, const QString& headline, bool isNew,
                                       std::function<void(std::int64_t, std::optional<QString>)> saved) {
                m_noteOpened = NoteOpened{id, appName, headline, isNew, std::move(saved)};
            };
        }
        services.retention = [this] { return m_open ? m_retention.get() : nullptr; };
        services.appIcon = [this](const QString& bundleID) {
            m_iconLookups.append(bundleID);
            QImage icon(2, 2, QImage::Format_ARGB32);
            icon.fill(Qt::red);
            return bundleID == u"com.example.browser"_s ? QImage() : icon;
        };
        services.appName = [](const QString& bundleID) { return bundleID == u"com.example.editor"_s ? u"Editor"_s : QString(); };
        return std::make_unique<TimelineViewModel>(std::move(services));
    }

    struct Asked {
        QString question;
        std::optional<AskEngine::Window> window;
        QList<SearchHit> seeds;
        QStringList notes;
    };
    struct NoteOpened {
        std::int64_t id = 0;
        QString appName;
        QString headline;
        bool isNew = false;
        std::function<void(std::int64_t, std::optional<QString>)> saved;
    };

    // Runs the held background job at `index` (in starting order) and what
    // it sent back.
    void runQueued(std::size_t index)
    {
        ASSERT_LT(index, m_queue.size());
        auto work = std::move(m_queue[index]);
        m_queue.erase(m_queue.begin() + std::ptrdiff_t(index));
        work();
        settle();
    }

    QString textOf(std::int64_t id) { return m_database->captures().captureText(id).value_or(QString()); }

    // Pauses pass on the model's clock; results come back to the main thread.
    void wait(Clock::Duration by)
    {
        m_clock.advance(by);
        settle();
    }

    void loaded(TimelineViewModel& model)
    {
        model.load();
        settle();
        wait(200ms); // runs and moments
    }

    void drainQueue()
    {
        while (!m_queue.empty()) {
            auto work = std::move(m_queue.front());
            m_queue.pop_front();
            work();
            settle();
        }
    }

    static double fraction(const TimelineViewModel& model)
    {
        return double(model.viewStart().msecsTo(model.playhead())) / 1000.0 / model.span();
    }

    QDateTime start() const { return m_times.value(m_main.first()); }
    QDateTime end() const { return m_times.value(m_main.last()); }

    ManualClock m_clock{kBase.toUTC().addDays(1)};
    std::shared_ptr<FrameReader> m_reader;
    std::shared_ptr<FakeAudioPlayer> m_audio = std::make_shared<FakeAudioPlayer>();
    bool m_open = true;
    bool m_hold = false;
    std::deque<std::function<void()>> m_queue;
    std::deque<std::function<void()>> m_warmUps;
    QList<std::int64_t> m_main;
    QList<std::int64_t> m_side;
    QHash<std::int64_t, QDateTime> m_times;

    // Lines in pixels of the 64x48 frames.
    std::shared_ptr<TextRecognizerFake> m_engine = [] {
        auto engine = std::make_shared<TextRecognizerFake>();
        engine->setLines({{QStringLiteral("Weekly REPORT"), QRect(4, 4, 40, 8)}, {QStringLiteral("Lunch"), QRect(4, 20, 20, 8)}});
        return engine;
    }();
    std::shared_ptr<ClipboardWriterFake> m_clipboard = std::make_shared<ClipboardWriterFake>();
    std::shared_ptr<UrlOpenerFake> m_urls = std::make_shared<UrlOpenerFake>();
    std::shared_ptr<AppLauncherFake> m_apps = std::make_shared<AppLauncherFake>();
    QList<Asked> m_asked;
    QStringList m_iconLookups;
    AskEngine::Outcome m_outcome;
    bool m_learns = true;
    bool m_noteWindow = true; // whether the note window exists
    std::optional<NoteOpened> m_noteOpened;
    std::unique_ptr<RetentionManager> m_retention;
};

} // namespace tavrik::test
