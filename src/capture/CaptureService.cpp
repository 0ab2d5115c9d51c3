#include "capture/CaptureService.h"

#include "capture/CaptureMetrics.h"
#include "capture/FramePipeline.h"
#include "capture/FrameReceiver.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "platform/identity/AppIdentity.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace tavrik {

struct CaptureService::Stream {
    DisplayInfo display;
    StreamConfiguration configuration;
    std::unique_ptr<FrameReceiver> receiver;
    // Declared after the receiver, so it is destroyed (and stopped) first.
    std::unique_ptr<ScreenStream> stream;
};

CaptureService::CaptureService(CaptureMetrics& metrics, FramePipeline& pipeline, ScreenSource& source, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_metrics(metrics)
    , m_pipeline(pipeline)
    , m_source(source)
    , m_clock(clock)
{
    m_source.setScreensChangedHandler([this] { screenParametersChanged(); });
}

CaptureService::~CaptureService()
{
    m_source.setScreensChangedHandler({});
    m_retryTask.cancel();
    m_secondaryStreams.clear();
    m_stream.reset();
}

void CaptureService::setStatus(const Status& status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(m_status);
}

void CaptureService::setCaptureSize(QSizeF size)
{
    if (size == m_captureSize)
        return;
    m_captureSize = size;
    emit captureSizeChanged(m_captureSize);
}

void CaptureService::setDesiredIntent(const CaptureIntent& intent)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_desiredIntent = intent;
}

void CaptureService::setTargetWidth(std::optional<int> width)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (width == m_targetWidth)
        return;
    m_targetWidth = width;
    enqueue([this] { reconfigureIfRunning(); });
}

void CaptureService::setExcludedBundleIDs(const QSet<QString>& ids)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (ids == m_excludedBundleIDs)
        return;
    m_excludedBundleIDs = ids;
    enqueue([this] { updateContentFilter(); });
}

void CaptureService::setCaptureAllDisplays(bool enabled)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (enabled == m_captureAllDisplays)
        return;
    m_captureAllDisplays = enabled;
    enqueue([this] { restartIfRunning(); });
}

void CaptureService::setWindowList(std::shared_ptr<WindowList> windows)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_windows = std::move(windows);
}

void CaptureService::apply()
{
    enqueue([this] { applyNow(); });
}

void CaptureService::enqueue(std::function<void()> step)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_chain.push_back(std::move(step));
    if (m_stepRunning)
        return; // runs when the step under way has finished
    m_stepRunning = true;
    while (!m_chain.empty()) {
        std::function<void()> next = std::move(m_chain.front());
        m_chain.pop_front();
        try {
            next();
        } catch (const std::exception& e) {
            qCWarning(lcCapture, "Capture step failed: %s", e.what());
        }
    }
    m_stepRunning = false;
}

void CaptureService::applyNow()
{
    if (m_desiredIntent.isRunning()) {
        const double interval = m_desiredIntent.frameInterval();
        if (m_status.kind() != Status::Kind::running)
            start(interval);
        else if (m_status.frameInterval() != interval)
            reconfigure(interval);
        return;
    }
    m_retryTask.cancel();
    m_retryCount = 0;
    stopStreams();
}

DisplayInfo CaptureService::mainDisplay(const std::vector<DisplayInfo>& displays)
{
    if (displays.empty())
        throw CaptureError(CaptureError::Code::noDisplay);
    const auto primary = std::find_if(displays.begin(), displays.end(), [](const DisplayInfo& d) { return d.primary; });
    return primary != displays.end() ? *primary : displays.front();
}

StreamConfiguration CaptureService::makeConfiguration(const DisplayInfo& display, double interval) const
{
    // Display frames are in pixels already (X11 monitors have no points).
    const double nativeWidth = display.frame.width();
    const double nativeHeight = display.frame.height();
    double factor = 1.0;
    if (m_targetWidth && nativeWidth > 0)
        factor = std::min(double(*m_targetWidth) / nativeWidth, 1.0); // never scaled up
    StreamConfiguration configuration;
    configuration.width = int(nativeWidth * factor);
    configuration.height = int(nativeHeight * factor);
    configuration.minimumFrameInterval = std::chrono::milliseconds(qint64(interval * 1000.0 + 0.5));
    configuration.queueDepth = 5;
    configuration.showsCursor = false;
    return configuration;
}

ContentFilter CaptureService::makeContentFilter(const DisplayInfo& display) const
{
    ContentFilter filter;
    filter.displayID = display.id;
    filter.excludedAppIDs = m_excludedBundleIDs;
    filter.excludedAppIDs.insert(AppIdentity::ownAppID());
    return filter;
}

std::unique_ptr<CaptureService::Stream> CaptureService::makeStream(const DisplayInfo& display, const StreamConfiguration& configuration,
                                                                   std::uint32_t receiverDisplayID, QRectF displayBounds)
{
    auto s = std::make_unique<Stream>();
    s->display = display;
    s->configuration = configuration;
    s->receiver = std::make_unique<FrameReceiver>(m_metrics, m_pipeline, receiverDisplayID, displayBounds, m_clock, m_windows);
    return s;
}

void CaptureService::startStream(Stream& s)
{
    s.stream = m_source.createStream(makeContentFilter(s.display), s.configuration, *s.receiver);
    s.stream->start();
}

void CaptureService::start(double interval)
{
    setStatus(Status::starting());
    // Streams of the other displays left from a main stream that stopped by
    // itself; the start below makes fresh ones.
    stopSecondaryStreams();
    try {
        const std::vector<DisplayInfo> displays = m_source.displays();
        const DisplayInfo main = mainDisplay(displays);
        const StreamConfiguration configuration = makeConfiguration(main, interval);
        setCaptureSize(QSizeF(configuration.width, configuration.height));
        std::unique_ptr<Stream> s = makeStream(main, configuration, 0, QRectF());
        const std::uint64_t generation = ++m_streamGeneration;
        // The stream may report its end from any thread; the service reacts on the main thread.
        s->receiver->setOnStop([this, self = QPointer<CaptureService>(this), generation](const std::optional<QString>& error) {
            runOnMain(self, [this, generation, error] { streamDidStop(generation, error); });
        });
        startStream(*s);
        m_stream = std::move(s);
        if (m_captureAllDisplays)
            startSecondaryStreams(displays, main.id, std::max(interval, kSecondaryMinimumInterval));
        setStatus(Status::running(interval));
        m_retryCount = 0;
        m_metrics.update([](CaptureCounters& c) { c.streamStarts += 1; });
        qCInfo(lcCapture, "Capture started: %ldx%ld px, interval %fs", long(m_captureSize.width()), long(m_captureSize.height()), interval);
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        setStatus(Status::failed(message));
        m_metrics.update([](CaptureCounters& c) { c.streamErrors += 1; });
        qCWarning(lcCapture, "Capture failed to start: %s", qUtf8Printable(message));
        scheduleRetry();
    }
}

void CaptureService::startSecondaryStreams(const std::vector<DisplayInfo>& displays, std::uint32_t mainDisplayID, double interval)
{
    for (const DisplayInfo& display : displays) {
        if (display.id == mainDisplayID)
            continue;
        try {
            const StreamConfiguration configuration = makeConfiguration(display, interval);
            std::unique_ptr<Stream> s = makeStream(display, configuration, display.id, QRectF(display.frame));
            startStream(*s);
            m_secondaryStreams.push_back(std::move(s));
            qCInfo(lcCapture, "Secondary display capture started: %ldx%ld px", long(configuration.width), long(configuration.height));
        } catch (const std::exception& e) {
            qCWarning(lcCapture, "Secondary display capture failed: %s", e.what());
        }
    }
}

void CaptureService::reconfigure(double interval)
{
    if (!m_stream)
        return;
    StreamConfiguration configuration;
    try {
        const DisplayInfo main = mainDisplay(m_source.displays());
        configuration = makeConfiguration(main, interval);
        m_stream->stream->updateConfiguration(configuration);
        m_stream->configuration = configuration;
    } catch (const std::exception& e) {
        qCWarning(lcCapture, "Failed to update configuration: %s", e.what());
        return;
    }
    setCaptureSize(QSizeF(configuration.width, configuration.height));
    setStatus(Status::running(interval));
    qCInfo(lcCapture, "Stream reconfigured: %ldx%ld px, interval %fs", long(m_captureSize.width()), long(m_captureSize.height()), interval);
}

void CaptureService::reconfigureIfRunning()
{
    if (m_status.kind() == Status::Kind::running)
        reconfigure(m_status.frameInterval());
}

void CaptureService::updateContentFilter()
{
    if (!m_stream || m_status.kind() != Status::Kind::running)
        return;
    std::vector<DisplayInfo> displays;
    try {
        displays = m_source.displays();
        const DisplayInfo main = mainDisplay(displays);
        m_stream->stream->updateContentFilter(makeContentFilter(main));
    } catch (const std::exception& e) {
        qCWarning(lcCapture, "Failed to update content filter: %s", e.what());
        return;
    }
    for (const std::unique_ptr<Stream>& s : m_secondaryStreams) {
        const std::uint32_t id = s->receiver->displayID();
        const auto display = std::find_if(displays.begin(), displays.end(), [id](const DisplayInfo& d) { return d.id == id; });
        if (display == displays.end())
            continue; // keeps its old filter
        try {
            s->stream->updateContentFilter(makeContentFilter(*display));
        } catch (const std::exception& e) {
            qCWarning(lcCapture, "Failed to update a secondary display's content filter: %s", e.what());
        }
    }
    qCInfo(lcCapture, "Content filter updated; excluded apps=%ld", long(m_excludedBundleIDs.size()));
}

void CaptureService::restartIfRunning()
{
    if (m_status.kind() != Status::Kind::running)
        return;
    stopStreams();
    applyNow();
}

void CaptureService::screenParametersChanged()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_status.kind() != Status::Kind::running)
        return;
    qCInfo(lcCapture, "Screen parameters changed; restarting capture");
    enqueue([this] {
        stopStreams();
        applyNow();
    });
}

void CaptureService::stopSecondaryStreams()
{
    std::vector<std::unique_ptr<Stream>> streams;
    streams.swap(m_secondaryStreams);
    for (const std::unique_ptr<Stream>& s : streams) {
        try {
            s->stream->stop();
        } catch (const std::exception&) {
            // The stream goes with this loop either way; nothing is left to undo.
        }
    }
}

void CaptureService::stopStreams()
{
    stopSecondaryStreams();
    if (!m_stream) {
        setStatus(Status::stopped());
        return;
    }
    std::unique_ptr<Stream> kept = std::move(m_stream);
    // A stream stopped here never counts as one that stopped by itself.
    kept->receiver->setOnStop({});
    try {
        kept->stream->stop();
    } catch (const std::exception& e) {
        qCDebug(lcCapture, "stopCapture: %s", e.what());
    }
    kept.reset();
    m_pipeline.discardWaiting();
    setStatus(Status::stopped());
    qCInfo(lcCapture, "Capture stopped");
}

void CaptureService::streamDidStop(std::uint64_t generation, const std::optional<QString>& error)
{
    if (!m_stream || generation != m_streamGeneration)
        return; // that stream was already dropped
    std::unique_ptr<Stream> dead = std::move(m_stream);
    dead->receiver->setOnStop({});
    dead.reset();
    const QString message = error.value_or(QStringLiteral("stream stopped"));
    setStatus(Status::failed(message));
    m_metrics.update([](CaptureCounters& c) { c.streamErrors += 1; });
    qCWarning(lcCapture, "Stream stopped: %s", qUtf8Printable(message));
    scheduleRetry();
}

void CaptureService::scheduleRetry()
{
    if (!m_desiredIntent.isRunning())
        return;
    if (m_retryCount >= kMaxRetries)
        return;
    const int attempt = ++m_retryCount;
    const int delaySeconds = std::min(5 * attempt, 30);
    qCInfo(lcCapture, "Retrying capture in %.1f seconds (attempt %ld)", double(delaySeconds), long(attempt));
    m_retryTask = m_clock.schedule(std::chrono::seconds(delaySeconds), [this] { enqueue([this] { applyNow(); }); });
}

void CaptureService::stop()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_desiredIntent = CaptureIntent::paused(PauseReason::disabled);
    m_retryTask.cancel();
    enqueue([this] { stopStreams(); });
}

} // namespace tavrik
