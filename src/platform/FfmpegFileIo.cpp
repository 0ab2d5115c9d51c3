#include "platform/FfmpegFileIo.h"

#include <cerrno>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrik::ffmpeg {

namespace {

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

IoContext descriptorOutput(int* fd, int bufferSize)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(std::size_t(bufferSize)));
    if (!buffer)
        throw std::bad_alloc();
    IoContext io(avio_alloc_context(buffer, bufferSize, 1, fd, nullptr, &writeToFile, &seekInFile));
    if (!io) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    return io;
}

} // namespace tavrik::ffmpeg
