#pragma once

#include "capture/CapturedFrame.h"
#include "capture/SegmentEncoder.h"
#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "database/FrameRef.h"
#include "storage/SegmentCipher.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrik {

class CaptureMetrics;
class Database;

// Turns the kept frames of one display into segment movies (see
// SegmentEncoder) and records each in the `segment` table; every stored frame
// gets a FrameRef: its segment and its time in the movie, a multiple of 1/600 s.
//
// A segment holds at most 600 frames and 300 s of capture time, and frames of
// one size; the frame that breaks a limit starts the next segment. A finished
// segment is sealed with the segment cipher into "<id>.mov.enc" on the seal
// queue, and its row marked encrypted. A store can only be made with a cipher:
// screen video never stays on disk in the clear beyond the segment being
// written.
//
// Threads: append() and finishSegment() run on the store's queue and wait for
// it, so the caller gets its FrameRef before it goes on and frames are stored
// in call order. Finishing, recording and sealing a segment run on the seal
// queue. Sealing and the seal pass of every store in the process take one lock,
// so no file is ever sealed twice at once.
//
// Segments left open by a run that ended (a crash, a killed process) are
// closed by repairOpenSegments(), which must run once before any store opens a
// segment and never while a store has one open: it would close a live
// segment's row and let the seal pass seal a file still being written.
// FrameStores does this for the application.
class FrameStore {
public:
    static constexpr int kMaxFrames = 600;
    static constexpr std::int64_t kMaxSegmentMilliseconds = 300'000;
    static constexpr int kTimescale = 600;
    static constexpr std::chrono::seconds kFinishWait{10};

    struct Options {
        Clock* clock = &Clock::system();
        SegmentEncoder::Settings encoder{};
    };

    FrameStore(QString directory, std::shared_ptr<Database> database, std::shared_ptr<CaptureMetrics> metrics, SegmentCipher cipher,
               std::uint32_t displayID, Options options);
    FrameStore(QString directory, std::shared_ptr<Database> database, std::shared_ptr<CaptureMetrics> metrics, SegmentCipher cipher,
               std::uint32_t displayID = 0);
    // Finishes and seals the open segment, waiting as finishSegment() does.
    ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    std::uint32_t displayID() const { return m_displayID; }
    const QString& directory() const { return m_directory; }

    // Nothing when the frame was not stored (no picture, the segment could not
    // be opened, or encoding failed).
    std::optional<FrameRef> append(const CapturedFrame& frame);

    // Finishes the open segment and waits up to kFinishWait for it to be
    // written, recorded and sealed. At quit, on pause and before a backup.
    void finishSegment();

    // Lets go of the open segment when its row was deleted (a deletion of
    // the time it covers), so the next frame starts a new one instead of
    // adding to a file that is gone. Waits for the store's queue.
    void dropIfDeleted();

    // Lets the open segment's encoder go while no frame comes (a still
    // screen); the next frame starts another in the same segment. Waits for
    // the store's queue.
    void rest();

    // Seals every finished segment file that is still plain; returns how many
    // it sealed. A row's file is looked up by its name alone in the store's
    // folder, and a row whose path ends in no plain name is skipped. A file
    // already sealed under its row's name, or under that name with ".enc"
    // added (a run that stopped between sealing and recording it), is
    // recorded as sealed without being counted.
    int sealSegments();

    // Closes the rows of segments left open by an earlier run, from their
    // captures and file sizes; failures are logged and ignored.
    static void repairOpenSegments(Database& database);

    // Frame time in ticks of kTimescale: the capture time's distance from the
    // segment's start, rounded, never negative, and later than `lastTicks`.
    static std::int64_t frameTicks(const QDateTime& capturedAt, const QDateTime& startedAt, std::optional<std::int64_t> lastTicks);

private:
    struct Segment {
        std::int64_t id = 0;
        QString path;
        QDateTime startedAt;
        int width = 0;
        int height = 0;
        int frameCount = 0;
        std::optional<std::int64_t> lastTicks;
        std::unique_ptr<SegmentEncoder> encoder;
    };

    std::optional<FrameRef> appendOnQueue(const CapturedFrame& frame);
    bool openSegment(const PixelBuffer& picture, const QDateTime& capturedAt);
    // Hands the open segment to the seal queue; the future is ready when it is
    // written, recorded and sealed.
    std::shared_future<void> finishOnQueue();
    void completeSegment(Segment& segment, const QDateTime& endedAt);

    const QString m_directory;
    const std::shared_ptr<Database> m_database;
    const std::shared_ptr<CaptureMetrics> m_metrics;
    const SegmentCipher m_cipher;
    const std::uint32_t m_displayID;
    const Options m_options;

    std::optional<Segment> m_current; // only on m_queue

    SerialQueue m_sealQueue{QStringLiteral(TAVRIK_BUNDLE_ID ".framestore.seal")};
    SerialQueue m_queue{QStringLiteral(TAVRIK_BUNDLE_ID ".framestore")};
};

// The frame stores of every display, made for one run of the capture pipeline.
// Creating the set repairs the rows an earlier run left open, before any of
// its stores opens a segment; replace a set only after finishAll() (or its
// destruction) has finished the old one's segments.
class FrameStores {
public:
    FrameStores(QString directory, std::shared_ptr<Database> database, std::shared_ptr<CaptureMetrics> metrics, SegmentCipher cipher,
                FrameStore::Options options = {});
    FrameStores(const FrameStores&) = delete;
    FrameStores& operator=(const FrameStores&) = delete;

    FrameStore& main() { return *m_main; }
    // The store of any display (0 is the main one), made on first use.
    // Thread-safe.
    FrameStore& store(std::uint32_t displayID);

    // Finishes every display's open segment (quit, pause, before a backup).
    void finishAll();
    // After a deletion: every display's FrameStore::dropIfDeleted.
    void dropDeleted();
    // Rests every display's encoder (FrameStore::rest).
    void restAll();
    int sealSegments() { return m_main->sealSegments(); }

private:
    std::vector<FrameStore*> all();

    const QString m_directory;
    const std::shared_ptr<Database> m_database;
    const std::shared_ptr<CaptureMetrics> m_metrics;
    const SegmentCipher m_cipher;
    const FrameStore::Options m_options;
    std::unique_ptr<FrameStore> m_main;
    std::mutex m_othersMutex;
    std::map<std::uint32_t, std::unique_ptr<FrameStore>> m_others;
};

} // namespace tavrik
