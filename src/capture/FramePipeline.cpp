#include "capture/FramePipeline.h"

#include "capture/CaptureMetrics.h"

#include <chrono>

namespace tavrik {

FramePipeline::FramePipeline(CaptureMetrics& metrics)
    : m_metrics(metrics)
    , m_processingQueue(QStringLiteral("com.tavrik.Tavrik.pipeline"))
{
}

FramePipeline::~FramePipeline()
{
    m_processingQueue.stop(SerialQueue::StopMode::Discard);
}

void FramePipeline::setProcessor(Processor processor)
{
    std::lock_guard lock(m_processorMutex);
    m_processor = std::move(processor);
}

void FramePipeline::submit(CapturedFrame frame)
{
    const std::int64_t dropped = m_queue.push(std::move(frame));
    if (dropped > 0)
        m_metrics.update([&](CaptureCounters& c) { c.queueDropped += dropped; });
    m_processingQueue.async([this] { drain(); });
}

void FramePipeline::drain()
{
    std::optional<CapturedFrame> frame = m_queue.pop();
    if (!frame)
        return;
    const auto start = std::chrono::steady_clock::now();
    Processor processor;
    {
        std::lock_guard lock(m_processorMutex);
        processor = m_processor;
    }
    if (processor)
        processor(*frame);
    const auto nanos = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    m_metrics.update([&](CaptureCounters& c) {
        c.processed += 1;
        c.processNanos += nanos;
    });
}

} // namespace tavrik
