#pragma once

#include "common/Clock.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

// The statistics of the capture chain. Every part of the chain adds to these
// as it works; the local API and the settings window read copies. Counters only
// grow (rowsBuffered excepted); the "last…" fields and the database figures are
// readings that are overwritten.
struct CaptureCounters {
    std::int64_t received = 0;
    std::int64_t droppedIdle = 0;
    std::int64_t droppedTinyChange = 0;
    std::int64_t droppedSimilar = 0;
    std::int64_t droppedIncomplete = 0;
    std::int64_t kept = 0;
    std::int64_t queueDropped = 0;
    std::int64_t processed = 0;
    std::int64_t streamStarts = 0;
    std::int64_t streamErrors = 0;
    std::optional<QDateTime> lastFrameAt;
    std::optional<QDateTime> lastKeptAt;
    double lastDirtyFraction = 0;
    double lastPixelChange = 0;
    std::uint64_t detectNanos = 0;
    std::uint64_t processNanos = 0;
    std::int64_t extractedAX = 0;
    std::int64_t extractedOCR = 0;
    std::int64_t extractedEmpty = 0;
    std::int64_t droppedPrivate = 0;
    std::int64_t droppedNoContext = 0;
    std::int64_t ocrOnStreamFrame = 0;
    std::int64_t ocrThrottled = 0;
    std::uint64_t axNanos = 0;
    std::uint64_t ocrNanos = 0;
    std::uint64_t screenshotNanos = 0;
    std::int64_t lastAXElements = 0;
    std::int64_t lastTextCharacters = 0;
    QList<QString> browserFallbacks;
    std::int64_t redactions = 0;
    std::int64_t redactedFrames = 0;
    std::int64_t secondaryWindowsRead = 0;
    std::int64_t secondaryOCR = 0;
    std::int64_t rowsWritten = 0;
    std::int64_t rowsDeduped = 0;
    std::int64_t rowsBuffered = 0;
    std::int64_t flushes = 0;
    std::int64_t writeErrors = 0;
    std::uint64_t writeNanos = 0;
    std::optional<QDateTime> lastFlushAt;
    std::int64_t databaseRows = 0;
    std::int64_t databaseBytes = 0;
    std::int64_t framesEncoded = 0;
    std::int64_t framesEncodeDropped = 0;
    std::uint64_t encodeNanos = 0;
    std::uint64_t encodeCPUNanos = 0;
    std::int64_t segmentsOpened = 0;
    std::int64_t segmentCount = 0;
    std::int64_t segmentBytes = 0;
    std::optional<QDateTime> firstSegmentAt;
    // Readings refused for the recognition budget (of any window or display).
    // Logged, not part of the statistics' JSON form.
    std::int64_t ocrDeferred = 0;
    // Text rows of recognised windows read from the glyph cache, and lines
    // the recogniser itself gave. Logged, not part of the JSON form.
    std::int64_t glyphRows = 0;
    std::int64_t recognisedLines = 0;

    bool operator==(const CaptureCounters& other) const = default;
};

// One reading of the sampler.
struct ResourceSample {
    QDateTime time;
    double cpuPercent = 0; // of one core since the previous sample; above 100 on several busy cores
    double memoryMB = 0; // resident private memory, MiB

    bool operator==(const ResourceSample& other) const = default;
};

// JSON with the field names as keys, in declared order. Dates are numbers:
// seconds since 1970-01-01 UTC with millisecond precision. An absent date is
// left out. Decoding throws nlohmann::json::exception for a missing key or a
// value of the wrong kind (a missing optional date reads as absent).
void to_json(nlohmann::ordered_json& json, const CaptureCounters& counters);
void from_json(const nlohmann::ordered_json& json, CaptureCounters& counters);
void to_json(nlohmann::ordered_json& json, const ResourceSample& sample);
void from_json(const nlohmann::ordered_json& json, ResourceSample& sample);

// The one statistics record, shared by every part of the capture chain.
// Everything sits behind one mutex, taken for the few field changes of one
// event and never while calling out.
class CaptureMetrics {
public:
    static constexpr qsizetype kMaxSamples = 300;

    explicit CaptureMetrics(const Clock& clock = Clock::system());
    CaptureMetrics(const CaptureMetrics&) = delete;
    CaptureMetrics& operator=(const CaptureMetrics&) = delete;

    // Runs `change` on the counters under the lock.
    void update(const std::function<void(CaptureCounters&)>& change);
    CaptureCounters counters() const;

    // Appends the sample and drops the oldest beyond kMaxSamples.
    void record(const ResourceSample& sample);
    QList<ResourceSample> samples() const;
    QDateTime startedAt() const { return m_startedAt; }

private:
    mutable std::mutex m_mutex;
    CaptureCounters m_counters;
    QList<ResourceSample> m_samples;
    const QDateTime m_startedAt;
};

// The process's CPU time so far, user plus system, in seconds (getrusage);
// 0 when the call fails.
double processCPUSeconds();
// The process's resident memory that is not file-backed or shared (resident
// minus shared pages of /proc/self/statm), in bytes: what the process itself
// holds in RAM. 0 when the file cannot be read.
std::uint64_t processFootprintBytes();

// CPU share between two readings. The first reading is taken at creation.
struct CPUTracker {
    double lastCPU = 0; // process CPU seconds
    double lastWall = 0; // wall-clock seconds since 1970

    static CPUTracker now(const Clock& clock = Clock::system());

    // Percent of one core since the last reading; 0 when no wall time passed
    // (or it went backwards) or the share would be negative.
    double sample(double cpuSeconds, double wallSeconds);
};

// Adds one ResourceSample to the metrics at every interval, on the clock's
// timer thread (the main thread for the system clock).
// Where the sampler reads the process's figures; tests give their own.
struct ProcessProbe {
    std::function<double()> cpuSeconds = processCPUSeconds;
    std::function<std::uint64_t()> footprintBytes = processFootprintBytes;
};

class MetricsSampler {
public:
    using Probe = ProcessProbe;

    MetricsSampler(std::shared_ptr<CaptureMetrics> metrics, Clock& clock = Clock::system(), Probe probe = {});
    MetricsSampler(const MetricsSampler&) = delete;
    MetricsSampler& operator=(const MetricsSampler&) = delete;

    // Starts the loop unless it runs already.
    void start(Clock::Duration interval);
    void sample();

private:
    std::shared_ptr<CaptureMetrics> m_metrics;
    Clock& m_clock;
    Probe m_probe;
    CPUTracker m_tracker;
    TimerHandle m_task;
};

// Once a minute, one info line in the journal when kept frames stored
// nothing: which of the outcome counters rose and by how many, so a screen
// that is never remembered shows without a debugger. Silent when none rose
// (a paused capture, a still screen, frames that were all stored). Beside
// it, when anything was recognised, how many text rows the glyph cache read
// against those the recogniser gave.
class NothingStoredReport {
public:
    static constexpr Clock::Duration kInterval{60'000};

    NothingStoredReport(std::shared_ptr<CaptureMetrics> metrics, Clock& clock = Clock::system());
    NothingStoredReport(const NothingStoredReport&) = delete;
    NothingStoredReport& operator=(const NothingStoredReport&) = delete;

    void start();
    // Logs and returns the line for what rose since the last check (empty
    // when nothing did), and takes the counters as the next baseline.
    QString check();

private:
    std::shared_ptr<CaptureMetrics> m_metrics;
    Clock& m_clock;
    CaptureCounters m_baseline;
    TimerHandle m_task;
};

} // namespace tavrik
