#include "meetings/recorder/AudioRing.h"

#include "common/Clock.h"

#include <algorithm>
#include <cmath>

namespace tavrik {

namespace {

constexpr int kRate = 16'000;
constexpr std::size_t kSecondSamples = 16'000;

std::int16_t toSample(float v)
{
    // NaN would make the cast undefined; a broken sample is silence.
    if (std::isnan(v))
        return 0;
    if (v >= 1.0f)
        return 32767;
    return static_cast<std::int16_t>(std::max(v, -1.0f) * 32767.0f);
}

} // namespace

AudioRing::AudioRing(QString name, double seconds, const Clock& clock)
    : m_name(std::move(name))
    , m_clock(clock)
    , m_capacity(static_cast<std::size_t>(std::max(0.0, seconds * kRate)))
    , m_newest(clock.now())
{
}

void AudioRing::setTee(std::shared_ptr<MeetingAudioWriter> tee)
{
    std::lock_guard lock(m_lock);
    m_tee = std::move(tee);
}

void AudioRing::setOnSegment(SegmentCallback callback)
{
    std::lock_guard lock(m_lock);
    m_onSegment = std::move(callback);
}

TranscriptionChannel::SegmentCallback AudioRing::onSegment() const
{
    std::lock_guard lock(m_lock);
    return m_onSegment;
}

QString AudioRing::diagnostics() const
{
    const std::size_t held = sampleCount();
    return sourceLabel() + QStringLiteral(" held before recording: ") + QString::number(held / kSecondSamples) + QStringLiteral(" s");
}

std::size_t AudioRing::sampleCount() const
{
    std::lock_guard lock(m_lock);
    return m_samples.size();
}

void AudioRing::append(const PcmBuffer& buffer)
{
    std::lock_guard lock(m_lock);
    const std::span<const float> converted = m_converter.convert(buffer);
    if (converted.empty())
        return;
    if (m_samples.capacity() < m_capacity + kTrimSlack)
        m_samples.reserve(m_capacity + kTrimSlack);
    for (float v : converted)
        m_samples.push_back(toSample(v));
    m_newest = m_clock.now();
    if (m_samples.size() > m_capacity + kTrimSlack)
        m_samples.erase(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(m_samples.size() - m_capacity));
}

std::optional<AudioRing::Held> AudioRing::drain()
{
    std::vector<std::int16_t> samples;
    QDateTime newest;
    {
        std::lock_guard lock(m_lock);
        samples.swap(m_samples);
        newest = m_newest;
    }
    if (samples.empty())
        return std::nullopt;

    Held held;
    held.start = newest.addMSecs(-static_cast<qint64>(std::llround(double(samples.size()) * 1000.0 / kRate)));
    held.buffers.reserve((samples.size() + kSecondSamples - 1) / kSecondSamples);
    std::vector<float> piece;
    for (std::size_t first = 0; first < samples.size(); first += kSecondSamples) {
        const std::size_t count = std::min(kSecondSamples, samples.size() - first);
        piece.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            piece[i] = float(samples[first + i]) / 32767.0f;
        held.buffers.push_back(PcmBuffer::fromFloats(piece, kRate, 1));
    }
    return held;
}

} // namespace tavrik
