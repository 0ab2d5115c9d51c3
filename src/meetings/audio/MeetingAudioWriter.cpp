#include "meetings/audio/MeetingAudioWriter.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "meetings/audio/M4aOutput.h"
#include "meetings/audio/MeetingAudioFile.h"
#include "meetings/audio/MeetingAudioTimeline.h"
#include "storage/FileOps.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <span>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

namespace {

const char* const kCannotCreate = "The meeting audio file could not be created.";

// The AAC encoder and the fragmented muxer over our own descriptor. Samples
// come in any count; the encoder takes them in frames of its own size.
class AacFile {
public:
    explicit AacFile(const QString& path)
        : m_path(path)
    {
        m_fd = fileops::Fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!m_fd.valid())
            fileops::throwErrno(errno, "cannot create", path);
        try {
            open();
        } catch (...) {
            // Ours and empty: nothing to keep.
            ::unlink(QFile::encodeName(path).constData());
            throw;
        }
    }

    // False when the encoder or the file refused the samples; they are lost.
    bool write(const float* samples, std::size_t count)
    {
        m_pending.insert(m_pending.end(), samples, samples + count);
        const auto frameSize = std::size_t(m_codec->frame_size);
        std::size_t used = 0;
        bool ok = true;
        while (m_pending.size() - used >= frameSize) {
            ok = encode(m_pending.data() + used, int(frameSize)) && ok;
            used += frameSize;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(used));
        return ok;
    }

    // Encodes what is left, ends the file, syncs and closes it.
    bool close()
    {
        bool ok = true;
        if (!m_pending.empty()) {
            if (!(m_codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
                m_pending.resize(std::size_t(m_codec->frame_size), 0.0f);
            ok = encode(m_pending.data(), int(m_pending.size())) && ok;
            m_pending.clear();
        }
        ok = send(nullptr) && ok;
        ok = av_write_trailer(m_output->format()) >= 0 && ok;
        ok = m_output->flush() && ok;
        ok = ::fsync(m_fd.get()) == 0 && ok;
        m_output.reset();
        try {
            m_fd.close(m_path);
        } catch (const std::system_error&) {
            ok = false;
        }
        return ok;
    }

private:
    void open()
    {
        m_output = std::make_unique<m4a::Output>(m_fd.get(), m_path);
        AVFormatContext* format = m_output->format();

        const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
        if (!encoder)
            throw std::runtime_error("FFmpeg's AAC encoder is not available");
        m_codec.reset(avcodec_alloc_context3(encoder));
        if (!m_codec)
            throw std::bad_alloc();
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = MeetingAudioTimeline::kSampleRate;
        av_channel_layout_default(&m_codec->ch_layout, 1);
        m_codec->bit_rate = MeetingAudioWriter::kBitRate;
        m_codec->time_base = AVRational{1, MeetingAudioTimeline::kSampleRate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int rc = avcodec_open2(m_codec.get(), encoder, nullptr); rc < 0)
            throw std::runtime_error("cannot start the AAC encoder: " + ffmpeg::errorText(rc));

        m_stream = avformat_new_stream(format, nullptr);
        if (!m_stream)
            throw std::bad_alloc();
        m_stream->time_base = m_codec->time_base;
        if (const int rc = avcodec_parameters_from_context(m_stream->codecpar, m_codec.get()); rc < 0)
            throw std::runtime_error("cannot describe the audio track: " + ffmpeg::errorText(rc));

        // Fragments cut by us every ten seconds of audio, each on disk once
        // cut. The movie header waits for the first fragment: it then knows
        // the encoder's priming and keeps it out of the audio's timeline.
        AVDictionary* rawOptions = nullptr;
        av_dict_set(&rawOptions, "movflags", "+delay_moov+frag_custom+default_base_moof", 0);
        const int header = avformat_write_header(format, &rawOptions);
        const ffmpeg::Dictionary unused(rawOptions);
        if (header < 0)
            throw std::runtime_error("cannot start the audio file: " + ffmpeg::errorText(header));
        if (!m_output->flush())
            throw std::runtime_error("cannot write the audio file");

        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_frame || !m_packet)
            throw std::bad_alloc();
        m_frame->format = m_codec->sample_fmt;
        m_frame->sample_rate = m_codec->sample_rate;
        m_frame->nb_samples = m_codec->frame_size;
        if (av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout) < 0 || av_frame_get_buffer(m_frame.get(), 0) < 0)
            throw std::bad_alloc();
        m_pending.reserve(std::size_t(MeetingAudioTimeline::kBlockFrames + m_codec->frame_size));
    }

    bool encode(const float* samples, int count)
    {
        if (av_frame_make_writable(m_frame.get()) < 0)
            return false;
        // Mono: the one plane is the samples as they are.
        std::memcpy(m_frame->data[0], samples, std::size_t(count) * sizeof(float));
        m_frame->nb_samples = count;
        m_frame->pts = m_nextPts;
        m_nextPts += count;
        return send(m_frame.get());
    }

    // Hands a frame (nullptr: the end) to the encoder and writes the packets
    // that come out.
    bool send(const AVFrame* frame)
    {
        if (avcodec_send_frame(m_codec.get(), frame) < 0)
            return false;
        bool ok = true;
        for (;;) {
            const int received = avcodec_receive_packet(m_codec.get(), m_packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return ok;
            if (received < 0)
                return false;
            av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            const std::int64_t end = m_packet->pts + m_packet->duration;
            ok = av_write_frame(m_output->format(), m_packet.get()) >= 0 && ok;
            av_packet_unref(m_packet.get());
            if (frame && end - m_fragmentStart >= MeetingAudioWriter::kFragmentSamples) {
                ok = av_write_frame(m_output->format(), nullptr) >= 0 && ok;
                // The first cut only writes the delayed movie header; the
                // samples go out with a second one.
                if (m_fragmentStart == 0)
                    ok = av_write_frame(m_output->format(), nullptr) >= 0 && ok;
                ok = m_output->flush() && ok;
                m_fragmentStart = end;
            }
        }
    }

    QString m_path;
    fileops::Fd m_fd;
    std::unique_ptr<m4a::Output> m_output;
    ffmpeg::CodecContext m_codec;
    AVStream* m_stream = nullptr;
    ffmpeg::Frame m_frame;
    ffmpeg::Packet m_packet;
    std::vector<float> m_pending; // fewer samples than one encoder frame between writes
    std::int64_t m_nextPts = 0;
    std::int64_t m_fragmentStart = 0;
};

} // namespace

struct MeetingAudioWriter::Impl {
    std::mutex mutex;
    std::unique_ptr<AacFile> file; // absent after finishing
    std::unique_ptr<MeetingAudioTimeline> timeline;
    bool finished = false;
    bool reportedWriteFailure = false;

    // With the lock held, from the timeline. A block the file refuses is
    // lost; the timeline still advances.
    void write(std::span<const float> block)
    {
        if (file && !file->write(block.data(), block.size()) && !reportedWriteFailure) {
            reportedWriteFailure = true;
            qCWarning(lcApp, "Meeting audio could not be written; the recording has a gap");
        }
    }
};

MeetingAudioWriter::MeetingAudioWriter(QString path, const Clock& clock)
    : m_path(std::move(path))
    , m_impl(std::make_unique<Impl>())
{
    try {
        m_impl->file = std::make_unique<AacFile>(m_path);
    } catch (const std::exception& e) {
        qCWarning(lcApp, "Meeting audio file not created: %s", e.what());
        throw std::runtime_error(kCannotCreate);
    }
    m_impl->timeline =
        std::make_unique<MeetingAudioTimeline>(clock, [impl = m_impl.get()](std::span<const float> block) { impl->write(block); });
}

MeetingAudioWriter::~MeetingAudioWriter()
{
    finish();
}

void MeetingAudioWriter::append(const PcmBuffer& buffer, int source)
{
    Impl& d = *m_impl;
    std::lock_guard lock(d.mutex);
    if (d.finished)
        return;
    try {
        d.timeline->append(buffer, source);
    } catch (const std::exception& e) {
        // Out of memory and the like: this buffer is lost, the meeting goes on.
        qCWarning(lcApp, "Meeting audio buffer dropped: %s", e.what());
    }
}

std::int64_t MeetingAudioWriter::finish()
{
    Impl& d = *m_impl;
    std::lock_guard lock(d.mutex);
    if (d.finished)
        return 0;
    d.finished = true;
    try {
        d.timeline->finish();
    } catch (const std::exception& e) {
        qCWarning(lcApp, "Meeting audio end not written: %s", e.what());
    }
    const bool closed = d.file && d.file->close();
    d.file.reset();
    if (!closed) {
        qCWarning(lcApp, "Meeting audio file not closed cleanly");
    } else {
        try {
            meetingAudioFile::defragment(m_path);
        } catch (const std::exception& e) {
            // The fragmented file reads as well; it only seeks more slowly.
            qCWarning(lcApp, "Meeting audio file left fragmented: %s", e.what());
        }
    }
    struct stat info {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return 0;
    return std::int64_t(info.st_size);
}

} // namespace tavrik
