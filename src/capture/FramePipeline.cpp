#include "capture/FramePipeline.h"

#include "capture/CaptureMetrics.h"

#include <algorithm>
#include <chrono>

namespace tavrik {

FramePipeline::FramePipeline(CaptureMetrics& metrics, Clock& clock)
    : m_metrics(metrics)
    , m_clock(clock)
    , m_processingQueue(QStringLiteral("com.tavrik.Tavrik.pipeline"))
{
}

FramePipeline::~FramePipeline()
{
    m_processingQueue.stop(SerialQueue::StopMode::Discard);
    std::lock_guard lock(m_deferredMutex);
    m_retries.clear();
}

void FramePipeline::setProcessor(Processor processor)
{
    std::lock_guard lock(m_processorMutex);
    m_processor = std::move(processor);
}

void FramePipeline::submit(CapturedFrame frame)
{
    std::uint64_t sequence = 0;
    {
        std::lock_guard lock(m_deferredMutex);
        sequence = ++m_sequence;
        m_newest[frame.displayID] = sequence;
        // The newer frame shows the display as it is now.
        m_deferred.erase(frame.displayID);
        m_retries.erase(frame.displayID);
    }
    const std::int64_t dropped = m_queue.push(Waiting{std::move(frame), sequence});
    if (dropped > 0)
        m_metrics.update([&](CaptureCounters& c) { c.queueDropped += dropped; });
    m_processingQueue.async([this] { drain(); });
}

void FramePipeline::discardWaiting()
{
    m_queue.removeAll();
    std::map<std::uint32_t, Waiting> discarded;
    std::map<std::uint32_t, TimerHandle> retries;
    {
        std::lock_guard lock(m_deferredMutex);
        discarded.swap(m_deferred);
        retries.swap(m_retries);
        // A frame being processed now must not come back either.
        m_newest.clear();
    }
}

std::size_t FramePipeline::deferredCount() const
{
    std::lock_guard lock(m_deferredMutex);
    return m_deferred.size();
}

void FramePipeline::drain()
{
    std::optional<Waiting> waiting = m_queue.pop();
    if (!waiting)
        return;
    run(*waiting);
}

void FramePipeline::run(const Waiting& waiting)
{
    const auto start = std::chrono::steady_clock::now();
    Processor processor;
    {
        std::lock_guard lock(m_processorMutex);
        processor = m_processor;
    }
    RetryAfter retryAfter;
    if (processor)
        retryAfter = processor(waiting.frame);
    const auto nanos =
        std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    m_metrics.update([&](CaptureCounters& c) {
        c.processed += 1;
        c.processNanos += nanos;
    });
    if (retryAfter)
        defer(waiting, *retryAfter);
}

void FramePipeline::defer(const Waiting& waiting, const Retry& answer)
{
    Clock::Duration after = answer.after;
    int backOffs = waiting.backOffs;
    if (answer.backOff) {
        for (int i = 0; i < backOffs && after < kMaxBackOff; ++i)
            after *= 2;
        after = std::min(after, kMaxBackOff);
        ++backOffs;
    }
    const std::uint32_t display = waiting.frame.displayID;
    const std::uint64_t sequence = waiting.sequence;
    std::lock_guard lock(m_deferredMutex);
    const auto newest = m_newest.find(display);
    if (newest == m_newest.end() || newest->second != sequence)
        return; // a newer frame of this display is on its way, or the streams stopped
    m_deferred[display] = Waiting{waiting.frame, sequence, backOffs};
    // The timer only queues the retry: the processor runs on the pipeline queue alone.
    m_retries[display] = m_clock.schedule(std::max(after, Clock::Duration(1)), [this, display, sequence] {
        m_processingQueue.async([this, display, sequence] { retry(display, sequence); });
    });
}

void FramePipeline::retry(std::uint32_t displayID, std::uint64_t sequence)
{
    std::optional<Waiting> deferred;
    {
        std::lock_guard lock(m_deferredMutex);
        const auto it = m_deferred.find(displayID);
        if (it == m_deferred.end() || it->second.sequence != sequence)
            return;
        deferred = std::move(it->second);
        m_deferred.erase(it);
        m_retries.erase(displayID);
    }
    // Nothing newer came from this display, so this is what it shows now;
    // the gates measure time between captures.
    deferred->frame.capturedAt = m_clock.now();
    run(*deferred);
}

} // namespace tavrik
