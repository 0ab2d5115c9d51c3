#include "meetings/audio/M4aOutput.h"

#include <QFile>

#include <cerrno>
#include <new>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrik::m4a {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

int writeToFile(void* opaque, uint8_t* buffer, int size)
{
    const int fd = *static_cast<int*>(opaque);
    int written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, buffer + written, std::size_t(size - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        written += int(n);
    }
    return written;
}

int64_t seekInFile(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

} // namespace

Output::Output(int fd, const QString& name)
    : m_fd(fd)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        throw std::bad_alloc();
    m_io.reset(avio_alloc_context(buffer, kIoBufferSize, 1, &m_fd, nullptr, &writeToFile, &seekInFile));
    if (!m_io) {
        av_free(buffer);
        throw std::bad_alloc();
    }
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
