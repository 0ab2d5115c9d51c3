#pragma once

// Sound to feed the meeting audio writer and ways to look at what came out.

#include "common/Clock.h"
#include "common/SecureBytes.h"
#include "meetings/audio/MeetingAudioDecoder.h"
#include "meetings/audio/MeetingAudioWriter.h"
#include "platform/audio/PcmBuffer.h"
#include "storage/SegmentCipher.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tavrik::test {

// `frames` frames of a sine (0 Hz: a constant) at `level`, starting at phase
// sample `offset`, the same in every channel.
inline PcmBuffer tone(const PcmFormat& format, std::size_t frames, double hz, double level, std::size_t offset = 0)
{
    std::vector<float> samples;
    samples.reserve(frames * std::size_t(format.channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(offset + i) / format.sampleRate;
        const float value = float(hz == 0 ? level : level * std::sin(2 * std::numbers::pi * hz * t));
        for (int c = 0; c < format.channels; ++c)
            samples.push_back(value);
    }
    if (format.sampleFormat == SampleFormat::Float32)
        return PcmBuffer::fromFloats(samples, format.sampleRate, format.channels);
    std::vector<std::int16_t> ints(samples.size());
    std::transform(samples.begin(), samples.end(), ints.begin(), [](float v) { return std::int16_t(std::lround(v * 32767.0f)); });
    return PcmBuffer::fromInt16s(ints, format.sampleRate, format.channels);
}

inline PcmBuffer constant(std::size_t frames, float value)
{
    return PcmBuffer::fromFloats(std::vector<float>(frames, value), 16'000, 1);
}

inline double rms(const float* samples, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

// Root mean square of [from, to) seconds of mono 16 kHz samples.
inline double rmsBetween(const std::vector<float>& samples, double from, double to, int rate = 16'000)
{
    const auto begin = std::min(samples.size(), std::size_t(from * rate));
    const auto end = std::min(samples.size(), std::size_t(to * rate));
    return end > begin ? rms(samples.data() + begin, end - begin) : 0.0;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every sample of an encoded recording, first channel only.
inline std::vector<float> decodeAll(const QByteArray& bytes)
{
    MeetingAudioDecoder decoder(bytes, 0);
    const auto channels = std::size_t(decoder.format().channels);
    std::vector<float> mono;
    std::vector<float> chunk(4096 * channels);
    for (;;) {
        const std::size_t n = decoder.read(chunk.data(), 4096);
        if (n == 0)
            break;
        for (std::size_t i = 0; i < n; ++i)
            mono.push_back(chunk[i * channels]);
    }
    return mono;
}

// The meeting as the channels would feed it: both sources in 4,096-frame
// blocks of 16 kHz mono float, the clock moving with the sound. Source 0
// carries `hz` at `level` during [toneFrom, toneTo) seconds, silence
// elsewhere; source 1 is silent. Then finishes the writer.
inline std::int64_t recordMeeting(MeetingAudioWriter& writer, ManualClock& clock, double seconds, double hz = 440, double level = 0.5,
                                  double toneFrom = 0, double toneTo = 1e9)
{
    constexpr std::size_t kBlock = 4096;
    const auto blocks = std::size_t(seconds * 16'000 / kBlock);
    for (std::size_t b = 0; b < blocks; ++b) {
        clock.advance(std::chrono::milliseconds(256));
        const double at = double(b * kBlock) / 16'000;
        const bool sounding = at >= toneFrom && at < toneTo;
        writer.append(tone(kSpeechFormat, kBlock, hz, sounding ? level : 0.0, b * kBlock), 0);
        writer.append(constant(kBlock, 0.0f), 1);
    }
    return writer.finish();
}

inline SecureBytes testKey(std::uint8_t seed)
{
    SecureBytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key.data()[i] = std::uint8_t(seed + i * 11);
    return key;
}

// ffprobe's answer for the first audio stream as "codec,rate,channels", or
// nothing when ffprobe is not installed.
inline std::optional<QString> probeAudio(const QString& path)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(ffprobe,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                   QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,sample_rate,channels"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), path});
    process.waitForFinished(20'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace tavrik::test
