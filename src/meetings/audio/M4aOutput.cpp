#include "meetings/audio/M4aOutput.h"

#include "platform/FfmpegFileIo.h"

#include <QFile>

#include <new>
#include <stdexcept>

namespace tavrik::m4a {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

} // namespace

Output::Output(int fd, const QString& name)
    : m_fd(fd)
{
    m_io = ffmpeg::descriptorOutput(&m_fd, kIoBufferSize);
    AVFormatContext* muxer = nullptr;
    const int allocated = avformat_alloc_output_context2(&muxer, nullptr, "ipod", nullptr);
    m_format.reset(muxer);
    if (allocated < 0)
        throw std::runtime_error("no MPEG-4 audio muxer: " + ffmpeg::errorText(allocated));
    m_format->url = av_strdup(QFile::encodeName(name).constData());
    if (!m_format->url)
        throw std::bad_alloc();
    m_format->pb = m_io.get();
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
}

bool Output::flush()
{
    avio_flush(m_io.get());
    return m_io->error >= 0;
}

} // namespace tavrik::m4a
