#include "capture/CaptureMetrics.h"

#include "common/Json.h"
#include "common/Log.h"

#include <QFile>
#include <QStringList>
#include <QTimeZone>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace tavrik {

namespace {

// Every field in declared order with its JSON kind: V for a plain value, D for
// an optional date, L for the list of texts.
#define TAVRIK_CAPTURE_COUNTERS(V, D, L)                                                                                                   \
    V(received)                                                                                                                            \
    V(droppedIdle)                                                                                                                         \
    V(droppedTinyChange)                                                                                                                   \
    V(droppedSimilar)                                                                                                                      \
    V(droppedIncomplete)                                                                                                                   \
    V(kept)                                                                                                                                \
    V(queueDropped)                                                                                                                        \
    V(processed)                                                                                                                           \
    V(streamStarts)                                                                                                                        \
    V(streamErrors)                                                                                                                        \
    D(lastFrameAt)                                                                                                                         \
    D(lastKeptAt)                                                                                                                          \
    V(lastDirtyFraction)                                                                                                                   \
    V(lastPixelChange)                                                                                                                     \
    V(detectNanos)                                                                                                                         \
    V(processNanos)                                                                                                                        \
    V(extractedAX)                                                                                                                         \
    V(extractedOCR)                                                                                                                        \
    V(extractedEmpty)                                                                                                                      \
    V(droppedPrivate)                                                                                                                      \
    V(droppedNoContext)                                                                                                                    \
    V(ocrOnStreamFrame)                                                                                                                    \
    V(ocrThrottled)                                                                                                                        \
    V(axNanos)                                                                                                                             \
    V(ocrNanos)                                                                                                                            \
    V(screenshotNanos)                                                                                                                     \
    V(lastAXElements)                                                                                                                      \
    V(lastTextCharacters)                                                                                                                  \
    L(browserFallbacks)                                                                                                                    \
    V(redactions)                                                                                                                          \
    V(redactedFrames)                                                                                                                      \
    V(secondaryWindowsRead)                                                                                                                \
    V(secondaryOCR)                                                                                                                        \
    V(rowsWritten)                                                                                                                         \
    V(rowsDeduped)                                                                                                                         \
    V(rowsBuffered)                                                                                                                        \
    V(flushes)                                                                                                                             \
    V(writeErrors)                                                                                                                         \
    V(writeNanos)                                                                                                                          \
    D(lastFlushAt)                                                                                                                         \
    V(databaseRows)                                                                                                                        \
    V(databaseBytes)                                                                                                                       \
    V(framesEncoded)                                                                                                                       \
    V(framesEncodeDropped)                                                                                                                 \
    V(encodeNanos)                                                                                                                         \
    V(encodeCPUNanos)                                                                                                                      \
    V(segmentsOpened)                                                                                                                      \
    V(segmentCount)                                                                                                                        \
    V(segmentBytes)                                                                                                                        \
    D(firstSegmentAt)

double toSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime fromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

} // namespace

void to_json(nlohmann::ordered_json& json, const CaptureCounters& c)
{
    json = nlohmann::ordered_json::object();
#define WRITE_VALUE(name) json[#name] = c.name;
#define WRITE_DATE(name)                                                                                                                   \
    if (c.name)                                                                                                                            \
        json[#name] = toSeconds(*c.name);
#define WRITE_LIST(name)                                                                                                                   \
    {                                                                                                                                      \
        auto& list = json[#name] = nlohmann::ordered_json::array();                                                                        \
        for (const QString& entry : c.name)                                                                                                \
            list.push_back(entry.toStdString());                                                                                           \
    }
    TAVRIK_CAPTURE_COUNTERS(WRITE_VALUE, WRITE_DATE, WRITE_LIST)
#undef WRITE_VALUE
#undef WRITE_DATE
#undef WRITE_LIST
}

void from_json(const nlohmann::ordered_json& json, CaptureCounters& c)
{
    c = {};
#define READ_VALUE(name) json.at(#name).get_to(c.name);
#define READ_DATE(name)                                                                                                                    \
    if (auto it = json.find(#name); it != json.end() && !it->is_null())                                                                    \
        c.name = fromSeconds(it->get<double>());
#define READ_LIST(name)                                                                                                                    \
    for (const auto& entry : json.at(#name))                                                                                               \
        c.name.append(QString::fromStdString(entry.get<std::string>()));
    TAVRIK_CAPTURE_COUNTERS(READ_VALUE, READ_DATE, READ_LIST)
#undef READ_VALUE
#undef READ_DATE
#undef READ_LIST
}

#undef TAVRIK_CAPTURE_COUNTERS

void to_json(nlohmann::ordered_json& json, const ResourceSample& sample)
{
    json = nlohmann::ordered_json::object();
    json["time"] = toSeconds(sample.time);
    json["cpuPercent"] = sample.cpuPercent;
    json["memoryMB"] = sample.memoryMB;
}

void from_json(const nlohmann::ordered_json& json, ResourceSample& sample)
{
    sample.time = fromSeconds(json.at("time").get<double>());
    json.at("cpuPercent").get_to(sample.cpuPercent);
    json.at("memoryMB").get_to(sample.memoryMB);
}

CaptureMetrics::CaptureMetrics(const Clock& clock)
    : m_startedAt(clock.now())
{
}

void CaptureMetrics::update(const std::function<void(CaptureCounters&)>& change)
{
    std::lock_guard lock(m_mutex);
    change(m_counters);
}

CaptureCounters CaptureMetrics::counters() const
{
    std::lock_guard lock(m_mutex);
    return m_counters;
}

void CaptureMetrics::record(const ResourceSample& sample)
{
    std::lock_guard lock(m_mutex);
    m_samples.append(sample);
    if (m_samples.size() > kMaxSamples)
        m_samples.remove(0, m_samples.size() - kMaxSamples);
}

QList<ResourceSample> CaptureMetrics::samples() const
{
    std::lock_guard lock(m_mutex);
    return m_samples;
}

double processCPUSeconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1'000'000.0; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::uint64_t processFootprintBytes()
{
    // statm: size resident shared text lib data dt, in pages. Resident minus
    // shared is the anonymous memory the process holds, which is what grows
    // with our own buffers; shared library pages are not ours to count.
    std::FILE* file = std::fopen("/proc/self/statm", "re");
    if (!file)
        return 0;
    unsigned long long size = 0, resident = 0, shared = 0;
    const int read = std::fscanf(file, "%llu %llu %llu", &size, &resident, &shared);
    std::fclose(file);
    if (read != 3 || shared > resident)
        return 0;
    const long page = sysconf(_SC_PAGESIZE);
    return (resident - shared) * std::uint64_t(page > 0 ? page : 4096);
}

CPUTracker CPUTracker::now(const Clock& clock)
{
    return CPUTracker{processCPUSeconds(), double(clock.now().toMSecsSinceEpoch()) / 1000.0};
}

double CPUTracker::sample(double cpuSeconds, double wallSeconds)
{
    const double elapsed = wallSeconds - lastWall;
    const double share = elapsed > 0 ? (cpuSeconds - lastCPU) / elapsed * 100.0 : 0.0;
    lastCPU = cpuSeconds;
    lastWall = wallSeconds;
    return elapsed > 0 && share >= 0 ? share : 0.0;
}

MetricsSampler::MetricsSampler(std::shared_ptr<CaptureMetrics> metrics, Clock& clock, Probe probe)
    : m_metrics(std::move(metrics))
    , m_clock(clock)
    , m_probe(std::move(probe))
    , m_tracker{m_probe.cpuSeconds(), double(clock.now().toMSecsSinceEpoch()) / 1000.0}
{
}

void MetricsSampler::start(Clock::Duration interval)
{
    if (m_task.isActive())
        return;
    // A sample a little late changes nothing: it may share a wake-up.
    m_task = m_clock.scheduleRepeating(
        interval, [this] { sample(); }, interval / 2);
}

void MetricsSampler::sample()
{
    const QDateTime now = m_clock.now();
    const double cpu = m_tracker.sample(m_probe.cpuSeconds(), double(now.toMSecsSinceEpoch()) / 1000.0);
    const double memoryMB = double(m_probe.footprintBytes()) / 1'048'576.0;
    m_metrics->record(ResourceSample{now, cpu, memoryMB});
}

NothingStoredReport::NothingStoredReport(std::shared_ptr<CaptureMetrics> metrics, Clock& clock)
    : m_metrics(std::move(metrics))
    , m_clock(clock)
    , m_baseline(m_metrics->counters())
{
}

void NothingStoredReport::start()
{
    if (m_task.isActive())
        return;
    m_task = m_clock.scheduleRepeating(kInterval, [this] { check(); });
}

QString NothingStoredReport::check()
{
    const CaptureCounters now = m_metrics->counters();
    const struct {
        const char* name;
        std::int64_t CaptureCounters::*field;
    } outcomes[] = {
        {"droppedNoContext", &CaptureCounters::droppedNoContext}, {"extractedEmpty", &CaptureCounters::extractedEmpty},
        {"ocrThrottled", &CaptureCounters::ocrThrottled},         {"droppedPrivate", &CaptureCounters::droppedPrivate},
        {"queueDropped", &CaptureCounters::queueDropped},         {"ocrDeferred", &CaptureCounters::ocrDeferred},
    };
    const std::int64_t glyphRows = now.glyphRows - m_baseline.glyphRows;
    const std::int64_t rows = glyphRows + now.recognisedLines - m_baseline.recognisedLines;
    if (rows > 0)
        qCInfo(lcCapture, "Glyph cache in the last minute: %lld of %lld rows", qlonglong(glyphRows), qlonglong(rows));
    QStringList rose;
    for (const auto& outcome : outcomes) {
        const std::int64_t added = now.*outcome.field - m_baseline.*outcome.field;
        if (added > 0)
            rose << QStringLiteral("%1 +%2").arg(QLatin1StringView(outcome.name)).arg(added);
    }
    m_baseline = now;
    if (rose.isEmpty())
        return {};
    const QString line = QStringLiteral("Frames that stored nothing in the last minute: ") + rose.join(QStringLiteral(", "));
    qCInfo(lcCapture).noquote() << line;
    return line;
}

} // namespace tavrik
