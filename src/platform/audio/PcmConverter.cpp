#include "platform/audio/PcmConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <string>
#include <vector>

namespace tavrik {

namespace {

AVSampleFormat avFormat(SampleFormat format)
{
    return format == SampleFormat::Int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void checkFormat(const PcmFormat& format)
{
    if (format.sampleRate <= 0 || format.channels <= 0 || format.channels > 64)
        throw PcmConversionError("unsupported PCM format");
}

} // namespace

void PcmConverter::FreeContext::operator()(SwrContext* context) const
{
    swr_free(&context);
}

PcmConverter::PcmConverter(PcmFormat output)
    : m_output(output)
{
    checkFormat(m_output);
}

PcmConverter::~PcmConverter() = default;

void PcmConverter::open(const PcmFormat& input)
{
    checkFormat(input);
    AVChannelLayout inLayout{};
    AVChannelLayout outLayout{};
    av_channel_layout_default(&inLayout, input.channels);
    av_channel_layout_default(&outLayout, m_output.channels);
    SwrContext* raw = nullptr;
    int status = swr_alloc_set_opts2(&raw, &outLayout, avFormat(m_output.sampleFormat), m_output.sampleRate, &inLayout,
                                     avFormat(input.sampleFormat), input.sampleRate, 0, nullptr);
    std::unique_ptr<SwrContext, FreeContext> context(raw);
    if (status >= 0 && m_output.channels == 1 && input.channels > 1) {
        const std::vector<double> average(static_cast<std::size_t>(input.channels), 1.0 / input.channels);
        status = swr_set_matrix(context.get(), average.data(), input.channels);
    }
    if (status >= 0)
        status = swr_init(context.get());
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (status < 0)
        throw PcmConversionError("cannot set up the resampler: " + errorText(status));
    m_context = std::move(context);
    m_input = input;
}

PcmBuffer PcmConverter::convert(const PcmBuffer& input)
{
    PcmBuffer out{m_output, {}};
    if (m_context && !(input.format == m_input))
        out = flush();
    if (!m_context)
        open(input.format);
    const std::size_t frames = input.frameCount();
    if (frames == 0)
        return out;
    if (frames > static_cast<std::size_t>(INT32_MAX / 2))
        throw PcmConversionError("PCM buffer too large");
    PcmBuffer converted = run(input.data.data(), static_cast<int>(frames));
    out.data.insert(out.data.end(), converted.data.begin(), converted.data.end());
    return out;
}

PcmBuffer PcmConverter::flush()
{
    if (!m_context)
        return {m_output, {}};
    PcmBuffer out = run(nullptr, 0);
    m_context.reset();
    return out;
}

PcmBuffer PcmConverter::run(const std::byte* input, int frames)
{
    const int capacity = swr_get_out_samples(m_context.get(), frames);
    if (capacity < 0)
        throw PcmConversionError("resampler failed: " + errorText(capacity));
    PcmBuffer out{m_output, std::vector<std::byte>(static_cast<std::size_t>(capacity) * m_output.bytesPerFrame())};
    if (capacity == 0)
        return out;
    auto* outPlane = reinterpret_cast<std::uint8_t*>(out.data.data());
    const auto* inPlane = reinterpret_cast<const std::uint8_t*>(input);
    const int written = swr_convert(m_context.get(), &outPlane, capacity, input ? &inPlane : nullptr, frames);
    if (written < 0)
        throw PcmConversionError("resampler failed: " + errorText(written));
    out.data.resize(static_cast<std::size_t>(written) * m_output.bytesPerFrame());
    return out;
}

} // namespace tavrik
