#pragma once

// Synthetic screen frames and tones for the screen recorder's writer and
// mixdown, and readers for what they wrote (libavformat, libavcodec).
// Header-only, so the benchmarks can use it too; include only where FFmpeg
// is linked.

#include "platform/audio/PcmBuffer.h"
#include "platform/desktop/RecordingSource.h"
#include "recorder/RecordingWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QString>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tavrik::test {

// NV12: a diagonal luma gradient that moves `step` pixels a frame, and a
// chroma plane that changes with it, so every frame differs.
inline RecordingFramePtr gradientFrame(int width, int height, int step, std::chrono::steady_clock::time_point time)
{
    auto frame = std::make_shared<RecordingFrame>();
    frame->size = QSize(width, height);
    frame->time = time;
    frame->nv12.resize(std::size_t(width) * height * 3 / 2);
    std::uint8_t* luma = frame->nv12.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            luma[std::size_t(y) * width + x] = std::uint8_t(16 + (x + y + step * 4) % 220);
    std::uint8_t* chroma = luma + std::size_t(width) * height;
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            chroma[std::size_t(y) * width + 2 * x] = std::uint8_t(64 + (x + step) % 128);
            chroma[std::size_t(y) * width + 2 * x + 1] = std::uint8_t(64 + (y + step) % 128);
        }
    return frame;
}

// `frames` frames of a sine at `frequency` (0: silence) in a float format,
// the same in every channel; `first` is the index of the first frame in
// the whole tone, so consecutive buffers join without a click.
inline PcmBuffer sine(const PcmFormat& format, double frequency, std::int64_t first, int frames, float amplitude = 0.5f)
{
    std::vector<float> samples(std::size_t(frames) * format.channels);
    for (int i = 0; i < frames; ++i) {
        const float v =
            frequency > 0 ? amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(first + i) / format.sampleRate)) : 0.0f;
        for (int c = 0; c < format.channels; ++c)
            samples[std::size_t(i) * format.channels + c] = v;
    }
    return PcmBuffer::fromFloats(samples, format.sampleRate, format.channels);
}

// Waits until the writer has taken or dropped every frame offered, so a test
// can offer frames at a live capture's pace without real time passing.
inline bool waitUntilTaken(const RecordingWriter& writer, std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto counts = writer.counts();
        if (counts.framesWritten + counts.framesDropped >= counts.framesOffered)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Amplitude of `frequency` in the samples (Goertzel), about the sine's own
// amplitude for a pure tone.
inline double toneLevel(std::span<const float> samples, int rate, double frequency)
{
    if (samples.empty())
        return 0;
    const double k = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

struct MovieStream {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = 0;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    double start = 0; // seconds
    std::int64_t packets = 0;
};

// The movie's tracks in order, with their packets counted; empty when it
// cannot be read.
inline std::vector<MovieStream> readStreams(const QString& path)
{
    std::vector<MovieStream> streams;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return streams;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* s = format->streams[i];
            MovieStream m;
            m.type = s->codecpar->codec_type;
            m.codec = s->codecpar->codec_id;
            m.profile = s->codecpar->profile;
            m.width = s->codecpar->width;
            m.height = s->codecpar->height;
            m.sampleRate = s->codecpar->sample_rate;
            m.channels = s->codecpar->ch_layout.nb_channels;
            m.start = s->start_time == AV_NOPTS_VALUE ? 0 : double(s->start_time) * av_q2d(s->time_base);
            streams.push_back(m);
        }
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++streams[std::size_t(packet->stream_index)].packets;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return streams;
}

// The types of the file's top-level boxes, in order ("ftyp", "moov", ...).
inline std::vector<std::string> topLevelBoxes(const QString& path)
{
    std::vector<std::string> boxes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    const qint64 size = file.size();
    for (qint64 offset = 0; offset + 8 <= size;) {
        file.seek(offset);
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        auto byte = [&](int i) { return std::uint64_t(std::uint8_t(header[i])); };
        std::uint64_t boxSize = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (boxSize == 1 && header.size() == 16) {
            boxSize = 0;
            for (int i = 8; i < 16; ++i)
                boxSize = boxSize << 8 | byte(i);
        } else if (boxSize == 0) {
            boxSize = std::uint64_t(size - offset);
        }
        boxes.push_back(header.mid(4, 4).toStdString());
        if (boxSize < 8)
            break;
        offset += qint64(boxSize);
    }
    return boxes;
}

// One channel of the `index`-th sound track, decoded, from the track's
// start; empty when there is none.
inline std::vector<float> decodeSound(const QString& path, int index = 0, int channel = 0)
{
    std::vector<float> samples;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return samples;
    int stream = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0)
        for (unsigned i = 0, seen = 0; i < format->nb_streams && stream < 0; ++i)
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && int(seen++) == index)
                stream = int(i);
    AVCodecContext* decoder = nullptr;
    if (stream >= 0) {
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        decoder = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
        avcodec_parameters_to_context(decoder, parameters);
        decoder->pkt_timebase = format->streams[stream]->time_base;
        if (avcodec_open2(decoder, nullptr, nullptr) < 0)
            stream = -1;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto collect = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            if (frame->format == AV_SAMPLE_FMT_FLTP && channel < frame->ch_layout.nb_channels) {
                const auto* data = reinterpret_cast<const float*>(frame->extended_data[channel]);
                samples.insert(samples.end(), data, data + frame->nb_samples);
            }
            av_frame_unref(frame);
        }
    };
    while (stream >= 0 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
            collect();
        av_packet_unref(packet);
    }
    if (stream >= 0) {
        avcodec_send_packet(decoder, nullptr);
        collect();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return samples;
}

} // namespace tavrik::test
